// Test hooks of the CoreAudioKit stand-in.
#pragma once

#include "audio-toolbox/AudioUnit.h"

#include <QSize>

#include <functional>

class QWidget;

namespace CoreAudioKitSimulation {
// Offers a custom view for the unit (the factory may throw); an empty factory withdraws it.
void offerCustomView(AudioUnit unit, std::function<QWidget*(const QSize&)> factory);
void reset();
}  // namespace CoreAudioKitSimulation

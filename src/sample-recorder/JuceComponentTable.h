// The registry's plug-in interface (audio-toolbox/AudioComponentPlugIn.h) over a JUCE processor,
// shared by the bundles built from JUCE. Processors are made and destroyed on a JUCE message
// thread of the bundle's own, which runs while an instance is open; process runs the processor's
// processBlock on the host's audio thread under its callback lock; parameters are the
// processor's, normalised; the bypass is its bypass parameter; the state is its state
// information. The parameter listener hears every change the processor makes itself, on the
// message thread, never one the host made.
#pragma once

#include "audio-toolbox/AudioComponentPlugIn.h"

#include <functional>
#include <memory>

namespace juce
{
class AudioProcessor;
}

namespace JuceComponentTable
{
// An instance over the processor make returns (called on the message thread); null when it
// returns none.
AudioComponentPlugInInstance* open(const std::function<std::unique_ptr<juce::AudioProcessor>()>& make);
// The table; its open entry is null, as every bundle opens its own processors.
AudioComponentPlugInInterface interface();
} // namespace JuceComponentTable

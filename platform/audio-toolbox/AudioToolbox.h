#pragma once
// The audio-toolbox stand-in: the Audio Component registry, audio units, processing graphs and
// the Core Audio utility classes, parameter listeners. The version-3 classes are in AUAudioUnit.h.

#include "audio-toolbox/AUGraph.h"
#include "audio-toolbox/AudioComponent.h"
#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/AudioUnitUtilities.h"
#include "audio-toolbox/CARingBuffer.h"
#include "audio-toolbox/CAStreamBasicDescription.h"

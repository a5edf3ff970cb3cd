// Audio formats shared by the engine's buffer tests.
#pragma once

#include "av-engine/NVAVAudioFormat.h"

namespace avtest {

// 48 kHz, two interleaved 16-bit channels.
inline const NVAVAudioFormat kStereo16(48000, 2, NVAVAudioSampleTypeInt16, 0);

}  // namespace avtest

// Helpers shared by the mixing engine's tests.
#pragma once

#include "core-audio/CoreAudioTypes.h"

#include <cstdint>

namespace enginetest {

// One millisecond in the nanoseconds of the simulated clocks.
constexpr uint64_t kMs = 1'000'000ull;

// Interleaved 32-bit float linear PCM.
inline AudioStreamBasicDescription floatFormat(Float64 rate, UInt32 channels)
{
    return {rate, kAudioFormatLinearPCM, 41, 4, 1, 4, channels, 32, 0};
}

}  // namespace enginetest

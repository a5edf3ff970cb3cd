// The last net before the daemon: what every output stream (a device's, a published node's)
// writes into PipeWire's port buffers passes here. A sample that is not finite becomes 0 and the
// rest are held within +12 dBFS, so nothing a mix carries (an effect gone NaN, or at +100 dB)
// reaches a device as a full-scale square wave, or as NaN that silences every other program the
// device's mix takes in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace CoreAudioInternal {

constexpr float kMaxOutputSample = 3.98107171f;  // +12 dBFS

// Data thread: no allocation, no branch on the samples (the compiler makes selects of it).
inline void copyWithinOutputBound(float* to, const float* from, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &from[i], sizeof bits);
        const float finite = (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : from[i];
        to[i] = std::min(std::max(finite, -kMaxOutputSample), kMaxOutputSample);
    }
}

}  // namespace CoreAudioInternal

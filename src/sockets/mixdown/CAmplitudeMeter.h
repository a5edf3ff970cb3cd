// One channel's amplitude statistics, filled by CAmplitudeMeterSet.
//
// Threads: any; not synchronised.
#pragma once

#include <cmath>
#include <cstdint>

struct CAmplitudeMeter {
    double sumOfSquares = 0.0;  // of the normalised samples
    float peak = 0.0f;          // largest magnitude; both full-scale int16 values read 1.0
    int32_t sampleCount = 0;
    int32_t clipCount = 0;
    int32_t largestClipBurst = 0;  // most clipped samples within one period

    // sqrt(sum of squares / sample count); 0 for an untouched meter.
    double GetRMSAmp() const { return sampleCount > 0 ? std::sqrt(sumOfSquares / sampleCount) : 0.0; }
};

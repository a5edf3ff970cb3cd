// Key of a polyphase resampling filter: window, rate ratio L / M and taps per phase.
//
// Only the data is here so far; the sample loops read it through the coefficient table
// (TResamplingFilterCoefficients). A plain value, copied freely on any thread.
#pragma once

#include <cstdint>

struct CResamplingFilterSpec {
    double (*windowFunction)(double) = nullptr;  // window applied to the sinc kernel
    int32_t interpolation = 1;                   // L: output rate / gcd, the number of phases
    int32_t decimation = 1;                      // M: input rate / gcd, the phase step
    int32_t tapsPerPhase = 8;                    // N: a multiple of 8, at least 8
    float cutoffScale = 1.0f;                    // factor on the cutoff frequency
};

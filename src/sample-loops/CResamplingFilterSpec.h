// Key of a polyphase resampling filter: window, rate ratio L / M and taps per phase, with the
// windows and helpers of the filter design. Also the key of the coefficient cache
// (TSpeccedConstant).
//
// Threads: a plain value, copied freely on any thread; the static functions are pure.
#pragma once

#include <cstdint>

struct CResamplingFilterSpec {
    using WindowFunction = double (*)(double);

    WindowFunction windowFunction = nullptr;  // window applied to the sinc kernel
    int32_t interpolation = 1;                // L: output rate / gcd, the number of phases
    int32_t decimation = 1;                   // M: input rate / gcd, the phase step
    int32_t tapsPerPhase = 8;                 // N: a multiple of 8, at least 8
    float cutoffScale = 1.0f;                 // factor on the cutoff frequency

    static constexpr double kPi = 3.141592653589793;

    // 1 at 0, else sin(x) / x.
    static double Sinc(double x);
    // Euclid on int32; GCD(a, 0) is a.
    static int32_t GCD(int32_t a, int32_t b);
    // Hann, Hamming, Blackman and Lanczos are 0 outside -pi .. pi; the rectangle is 1 everywhere.
    static double HannWindow(double x);
    static double HammingWindow(double x);
    static double BlackmanWindow(double x);
    static double RectangularWindow(double x);
    static double LanczosWindow(double x);
    // 1 Hann, 2 Hamming, 3 Blackman, 4 Rectangular, 5 Lanczos; another function hashes its address.
    static uint32_t CalcWindowFunctionHash(WindowFunction window);

    // The filter spec for converting sourceRate to outputRate with taps per phase and window.
    static CResamplingFilterSpec FromRates(int32_t sourceRate, int32_t outputRate, int32_t taps, WindowFunction window);
};

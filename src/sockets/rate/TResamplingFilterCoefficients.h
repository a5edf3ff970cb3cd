// Coefficient table of a polyphase resampling filter: L rows of N coefficients, row r
// for phase r, on a 16-byte boundary.
//
// Only the data is here so far (the resampling kernels of the sample loops read it); a
// table is immutable once built and may be read from any thread.
#pragma once

#include "sockets/rate/CResamplingFilterSpec.h"

template <class Coefficient, class Gain>
struct TResamplingFilterCoefficients : CResamplingFilterSpec {
    void* storage = nullptr;                // owned raw block, or null
    Coefficient* coefficients = nullptr;
    Gain* phaseGains = nullptr;             // L values, or null
};

// Coefficient table of a polyphase resampling filter: L rows of N coefficients, row r for
// phase r, on a 16-byte boundary, each row normalised to a sum of 1, and the L row sums before
// normalisation (phase gains). Two instances: float and double coefficients, double gains.
//
// The sample loops' kernels read the fields directly; keep the layout. A table is immutable
// once built and may be read from any thread; the design runs on the constructing thread.
#pragma once

#include "sample-loops/CResamplingFilterSpec.h"

#include <cstdlib>

template <class Coefficient, class Gain>
struct TResamplingFilterCoefficients : CResamplingFilterSpec {
    // An empty table (the fields are set by hand).
    TResamplingFilterCoefficients() = default;
    // Designs the table for spec. With arrays given nothing is allocated: the coefficients (L x N)
    // and, when not null, the gains (L) are written there. Throws 0x8007000E without memory.
    explicit TResamplingFilterCoefficients(const CResamplingFilterSpec& spec, Coefficient* coefficientArray = nullptr,
                                           Gain* gainArray = nullptr);
    ~TResamplingFilterCoefficients() { std::free(storage); }
    TResamplingFilterCoefficients(const TResamplingFilterCoefficients&) = delete;
    TResamplingFilterCoefficients& operator=(const TResamplingFilterCoefficients&) = delete;

    void* storage = nullptr;                // owned raw block, or null
    Coefficient* coefficients = nullptr;
    Gain* phaseGains = nullptr;             // L values, or null
};

extern template struct TResamplingFilterCoefficients<float, double>;
extern template struct TResamplingFilterCoefficients<double, double>;

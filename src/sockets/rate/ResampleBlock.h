// One block of polyphase resampling: n float output frames from interleaved 16-bit (type 2)
// or float (type 6) input, starting at phase (0 <= phase < L), with a float or a double table.
// Mono and stereo with a float table go to the sample loops' vector kernels; anything else is
// computed by the scalar loop (float sums for a float table, double sums for a double one;
// 16-bit input scaled by 2^-15 after the sum). Other input types, and a phase outside 0..L-1,
// leave the block unwritten and answer false.
//
// Threads: any; no allocation, no lock (audio threads may call it).
#pragma once

#include "sample-loops/TResamplingFilterCoefficients.h"

using CFloatFilterTable = TResamplingFilterCoefficients<float, double>;
using CDoubleFilterTable = TResamplingFilterCoefficients<double, double>;

// Exactly one of floatTable and doubleTable is set.
bool ResampleBlock(float* out, const void* in, int32_t inputType, int32_t channels, int32_t phase, int32_t n,
                   const CFloatFilterTable* floatTable, const CDoubleFilterTable* doubleTable);

// Whether the processor's AVX2 bit is set (tests may flip the detected features).
bool ResampleHasAVX2();

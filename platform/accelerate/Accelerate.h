// The vDSP vector operations the engine uses, with their platform signatures.
//
// Threads: any thread; they touch only the caller's memory and allocate nothing.
#pragma once

typedef long vDSP_Stride;
typedef unsigned long vDSP_Length;

extern "C" {
// C[n * strideC] = A[n * strideA] * B[0] for n below count (may work in place).
void vDSP_vsmul(const float* a, vDSP_Stride strideA, const float* b, float* c, vDSP_Stride strideC,
                vDSP_Length count);
}

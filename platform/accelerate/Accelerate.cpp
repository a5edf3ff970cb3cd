/*
 * Multiplies a float vector by one scalar, with a separate loop for data that is contiguous on
 * both sides.
 */
#include "accelerate/Accelerate.h"

extern "C" void vDSP_vsmul(const float* a, vDSP_Stride strideA, const float* b, float* c, vDSP_Stride strideC,
                           vDSP_Length count)
{
    // Read once before anything is written, so the factor stays fixed even if c overlaps b.
    const float scalar = *b;
    if (strideA == 1 && strideC == 1) {
        for (vDSP_Length n = 0; n < count; ++n)
            c[n] = a[n] * scalar;
        return;
    }
    for (vDSP_Length n = 0; n < count; ++n)
        c[n * strideC] = a[n * strideA] * scalar;
}

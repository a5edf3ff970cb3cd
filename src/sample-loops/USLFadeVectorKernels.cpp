// The 128-bit fade kernels (eight-lane group V2_S2, four-lane group V1_S2) and the two
// 256-bit groups, which take nothing. The eight-lane byte-swapped kernels use the SSSE3 byte
// shuffle where the processor has it (USLFadeVectorSSSE3.cpp) and shifts elsewhere.
#include "sample-loops/USLFadeKernels.h"
#include "sample-loops/USLFadeVectorBody.h"

#include "portable-core/system/ProcessorDetection.h"

// SSSE3 builds of the eight-lane format-3 kernels, indexed by R * 4 + M * 2 + L.
extern USLKernel<USLFadePars> const sUSLFadeSwappedShuffleKernels[8];

namespace {

template <int W, bool Linear, bool Mix, int Format, bool Limited>
void Fade128(USLFadePars* pars)
{
    if constexpr (W == 8 && Format == 3) {
        if (__UP_StaticVars.features & (1u << kUPFeatureSSSE3)) {
            sUSLFadeSwappedShuffleKernels[(Linear ? 4 : 0) + (Mix ? 2 : 0) + (Limited ? 1 : 0)](pars);
            return;
        }
    }
    VectorFade<W, Linear, Mix, Format, Limited, false>(pars);
}

}  // namespace

#define USL_FADE_DEFINE_V2_S2(GRP, R, M, F, L)                                                      \
    void USL_FADE_NAME(GRP, R, M, F, L)(USLFadePars * pars) { Fade128<8, R == 1, M == 1, F, L == 1>(pars); }
#define USL_FADE_DEFINE_V1_S2(GRP, R, M, F, L)                                                      \
    void USL_FADE_NAME(GRP, R, M, F, L)(USLFadePars * pars) { Fade128<4, R == 1, M == 1, F, L == 1>(pars); }
#define USL_FADE_DEFINE_S3(GRP, R, M, F, L)                                                         \
    void USL_FADE_NAME(GRP, R, M, F, L)(USLFadePars * pars) { pars->processed = 0; }

USL_FADE_VARIANTS(USL_FADE_DEFINE_S3, V2_S3)
USL_FADE_VARIANTS(USL_FADE_DEFINE_S3, V1_S3)
USL_FADE_VARIANTS(USL_FADE_DEFINE_V2_S2, V2_S2)
USL_FADE_VARIANTS(USL_FADE_DEFINE_V1_S2, V1_S2)

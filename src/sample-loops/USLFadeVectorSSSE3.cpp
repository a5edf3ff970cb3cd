// The eight-lane byte-swapped fade kernels with the SSSE3 byte shuffle. Built with -mssse3
// and called only when the processor feature word reports SSSE3.
#include "sample-loops/TMultiBuildSelector.h"
#include "sample-loops/USLFadeVectorBody.h"

#if !defined(__SSSE3__)
#error "USLFadeVectorSSSE3.cpp must be built with SSSE3 enabled"
#endif

extern USLKernel<USLFadePars> const sUSLFadeSwappedShuffleKernels[8];

USLKernel<USLFadePars> const sUSLFadeSwappedShuffleKernels[8] = {
    &VectorFade<8, false, false, 3, false, true>, &VectorFade<8, false, false, 3, true, true>,
    &VectorFade<8, false, true, 3, false, true>,  &VectorFade<8, false, true, 3, true, true>,
    &VectorFade<8, true, false, 3, false, true>,  &VectorFade<8, true, false, 3, true, true>,
    &VectorFade<8, true, true, 3, false, true>,   &VectorFade<8, true, true, 3, true, true>,
};

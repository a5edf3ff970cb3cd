// The 26 dispatchers and their build-slot tables; the fade dispatcher is in USLFastFade.cpp.
#include "sample-loops/USLKernels.h"
#include "sample-loops/USoundLoops.h"

// Binds each operation to its implementation in two steps: a constant table of four kernel
// pointers, and a one-line method that passes that table and the caller's record to
// USLCallPreferredBuild. The index in a table is the build number, which is why the functions
// ending in _3 sit in the last place. The methods keep no state and the tables are const, so
// concurrent calls share nothing writable here as long as each has its own record and buffers.
USLKernel<USLInterleavePars> const sUSLDeinterleaveSlots[4] = {nullptr, nullptr, nullptr, &USLFastDeinterleaveSamples_3};
USLKernel<USLInterleavePars> const sUSLInterleaveSlots[4] = {nullptr, nullptr, nullptr, &USLFastInterleaveSamples_3};
// This table and the next have the same type, as do the tables within the metering, convolution
// and resampling groups. A kernel entered in the wrong table of its group still compiles, so check
// the names by eye.
USLKernel<USLMixdownPars> const sUSLMixdownSlots[4] = {nullptr, nullptr, nullptr, &USLFastMixdownSamples_3};
USLKernel<USLMixdownPars> const sUSLReplicateSlots[4] = {nullptr, nullptr, nullptr, &USLFastReplicateSamples_3};
USLKernel<USLAmpMeterIteration> const sUSLAccumulateAlignedFloatsSlots[4] = {nullptr, nullptr, nullptr, &USLFastAccumulateAlignedFloats_3};
USLKernel<USLAmpMeterIteration> const sUSLAccumulateUnalignedFloatsSlots[4] = {nullptr, nullptr, nullptr, &USLFastAccumulateUnalignedFloats_3};
USLKernel<USLAmpMeterIteration> const sUSLAccumulateNativeAlignedShortsSlots[4] = {nullptr, nullptr, nullptr, &USLFastAccumulateNativeAlignedShorts_3};
USLKernel<USLAmpMeterIteration> const sUSLAccumulateSwappedAlignedShortsSlots[4] = {nullptr, nullptr, nullptr, &USLFastAccumulateSwappedAlignedShorts_3};
USLKernel<USLAmpMeterIteration> const sUSLAccumulateNativeUnalignedShortsSlots[4] = {nullptr, nullptr, nullptr, &USLFastAccumulateNativeUnalignedShorts_3};
USLKernel<USLAmpMeterIteration> const sUSLAccumulateSwappedUnalignedShortsSlots[4] = {nullptr, nullptr, nullptr, &USLFastAccumulateSwappedUnalignedShorts_3};
USLKernel<USLConvolutionPars> const sUSLConvolveMonoFloatFloatSlots[4] = {nullptr, nullptr, nullptr, &USLFastConvolveMonoFloatFloat_3};
USLKernel<USLConvolutionPars> const sUSLConvolveStereoFloatFloatSlots[4] = {nullptr, nullptr, nullptr, &USLFastConvolveStereoFloatFloat_3};
USLKernel<USLConvolutionPars> const sUSLConvolveMonoShortFloatSlots[4] = {nullptr, nullptr, nullptr, &USLFastConvolveMonoShortFloat_3};
USLKernel<USLConvolutionPars> const sUSLConvolveStereoShortFloatSlots[4] = {nullptr, nullptr, nullptr, &USLFastConvolveStereoShortFloat_3};
// The double forms fill slot 3 like the others, so declining is the kernel's own doing and not the
// effect of an empty table.
USLKernel<USLConvolutionPars> const sUSLConvolveMonoFloatDoubleSlots[4] = {nullptr, nullptr, nullptr, &USLFastConvolveMonoFloatDouble_3};
USLKernel<USLConvolutionPars> const sUSLConvolveStereoFloatDoubleSlots[4] = {nullptr, nullptr, nullptr, &USLFastConvolveStereoFloatDouble_3};
USLKernel<USLConvolutionPars> const sUSLConvolveMonoShortDoubleSlots[4] = {nullptr, nullptr, nullptr, &USLFastConvolveMonoShortDouble_3};
USLKernel<USLConvolutionPars> const sUSLConvolveStereoShortDoubleSlots[4] = {nullptr, nullptr, nullptr, &USLFastConvolveStereoShortDouble_3};
USLKernel<USLResamplePars> const sUSLResampleMonoFloatFloatSlots[4] = {nullptr, nullptr, nullptr, &USLFastResampleMonoFloatFloat_3};
USLKernel<USLResamplePars> const sUSLResampleStereoFloatFloatSlots[4] = {nullptr, nullptr, nullptr, &USLFastResampleStereoFloatFloat_3};
USLKernel<USLResamplePars> const sUSLResampleMonoShortFloatSlots[4] = {nullptr, nullptr, nullptr, &USLFastResampleMonoShortFloat_3};
USLKernel<USLResamplePars> const sUSLResampleStereoShortFloatSlots[4] = {nullptr, nullptr, nullptr, &USLFastResampleStereoShortFloat_3};
USLKernel<USLResamplePars> const sUSLResampleMonoFloatDoubleSlots[4] = {nullptr, nullptr, nullptr, &USLFastResampleMonoFloatDouble_3};
USLKernel<USLResamplePars> const sUSLResampleStereoFloatDoubleSlots[4] = {nullptr, nullptr, nullptr, &USLFastResampleStereoFloatDouble_3};
USLKernel<USLResamplePars> const sUSLResampleMonoShortDoubleSlots[4] = {nullptr, nullptr, nullptr, &USLFastResampleMonoShortDouble_3};
USLKernel<USLResamplePars> const sUSLResampleStereoShortDoubleSlots[4] = {nullptr, nullptr, nullptr, &USLFastResampleStereoShortDouble_3};

// Source is the address of a pointer cell and destination an array of pointers, and both are
// advanced. A caller that needs the original positions afterwards must keep copies.
void USoundLoops::FastDeinterleaveSamples(USLInterleavePars* pars) { USLCallPreferredBuild(sUSLDeinterleaveSlots, pars); }
// The roles are reversed here: destination is the cell, and source is the array, in which null
// entries are not allowed.
void USoundLoops::FastInterleaveSamples(USLInterleavePars* pars) { USLCallPreferredBuild(sUSLInterleaveSlots, pars); }
// With 21 frames the kernel does 16 and the caller continues at frame 16. A misaligned destination
// leaves processed unchanged, so with a preset of 0 the same continuation covers the whole block.
void USoundLoops::FastMixdownSamples(USLMixdownPars* pars) { USLCallPreferredBuild(sUSLMixdownSlots, pars); }
// When expanding in place, the caller must write or save the tail before this call. With 21
// samples of 2 bytes, the kernel's 16 frames fill bytes 0 to 63, while the five leftover inputs
// lie at bytes 32 to 41 and are overwritten.
void USoundLoops::FastReplicateSamples(USLMixdownPars* pars) { USLCallPreferredBuild(sUSLReplicateSlots, pars); }
// This record has no processed field; end, preset to null, tells the caller where the metered data
// stopped.
void USoundLoops::FastAccumulateAlignedFloats(USLAmpMeterIteration* pars) { USLCallPreferredBuild(sUSLAccumulateAlignedFloatsSlots, pars); }
void USoundLoops::FastAccumulateUnalignedFloats(USLAmpMeterIteration* pars) { USLCallPreferredBuild(sUSLAccumulateUnalignedFloatsSlots, pars); }
// Scalar code that meters leftover frames has to use USLIsClippedShort and kUSLShortSquareScale,
// or its figures will not match. A sample of 16384 adds 0.25 to the sum of squares; -32768 adds
// 1.0 and counts as clipped.
void USoundLoops::FastAccumulateNativeAlignedShorts(USLAmpMeterIteration* pars) { USLCallPreferredBuild(sUSLAccumulateNativeAlignedShortsSlots, pars); }
void USoundLoops::FastAccumulateSwappedAlignedShorts(USLAmpMeterIteration* pars) { USLCallPreferredBuild(sUSLAccumulateSwappedAlignedShortsSlots, pars); }
void USoundLoops::FastAccumulateNativeUnalignedShorts(USLAmpMeterIteration* pars) { USLCallPreferredBuild(sUSLAccumulateNativeUnalignedShortsSlots, pars); }
void USoundLoops::FastAccumulateSwappedUnalignedShorts(USLAmpMeterIteration* pars) { USLCallPreferredBuild(sUSLAccumulateSwappedUnalignedShortsSlots, pars); }
// The filter output is not finished on return: the caller still adds up the partial sums in
// result. Because processed is rounded up, it can exceed tapCount, so a test for equality with
// tapCount would wrongly take a completed call for a declined one.
void USoundLoops::FastConvolveMonoFloatFloat(USLConvolutionPars* pars) { USLCallPreferredBuild(sUSLConvolveMonoFloatFloatSlots, pars); }
void USoundLoops::FastConvolveStereoFloatFloat(USLConvolutionPars* pars) { USLCallPreferredBuild(sUSLConvolveStereoFloatFloatSlots, pars); }
void USoundLoops::FastConvolveMonoShortFloat(USLConvolutionPars* pars) { USLCallPreferredBuild(sUSLConvolveMonoShortFloatSlots, pars); }
void USoundLoops::FastConvolveStereoShortFloat(USLConvolutionPars* pars) { USLCallPreferredBuild(sUSLConvolveStereoShortFloatSlots, pars); }
// From here to the last double form, processed stays 0 and the caller has to compute the output
// itself.
void USoundLoops::FastConvolveMonoFloatDouble(USLConvolutionPars* pars) { USLCallPreferredBuild(sUSLConvolveMonoFloatDoubleSlots, pars); }
void USoundLoops::FastConvolveStereoFloatDouble(USLConvolutionPars* pars) { USLCallPreferredBuild(sUSLConvolveStereoFloatDoubleSlots, pars); }
void USoundLoops::FastConvolveMonoShortDouble(USLConvolutionPars* pars) { USLCallPreferredBuild(sUSLConvolveMonoShortDoubleSlots, pars); }
void USoundLoops::FastConvolveStereoShortDouble(USLConvolutionPars* pars) { USLCallPreferredBuild(sUSLConvolveStereoShortDoubleSlots, pars); }
// Destination, source and phase are left as they were, so a caller that continues a stream works
// out the next position and phase from processed.
void USoundLoops::FastResampleMonoFloatFloat(USLResamplePars* pars) { USLCallPreferredBuild(sUSLResampleMonoFloatFloatSlots, pars); }
void USoundLoops::FastResampleStereoFloatFloat(USLResamplePars* pars) { USLCallPreferredBuild(sUSLResampleStereoFloatFloatSlots, pars); }
void USoundLoops::FastResampleMonoShortFloat(USLResamplePars* pars) { USLCallPreferredBuild(sUSLResampleMonoShortFloatSlots, pars); }
void USoundLoops::FastResampleStereoShortFloat(USLResamplePars* pars) { USLCallPreferredBuild(sUSLResampleStereoShortFloatSlots, pars); }
// The filter table type carries both float and double, but these forms decline, so a caller needs
// its own loop for double coefficients.
void USoundLoops::FastResampleMonoFloatDouble(USLResamplePars* pars) { USLCallPreferredBuild(sUSLResampleMonoFloatDoubleSlots, pars); }
void USoundLoops::FastResampleStereoFloatDouble(USLResamplePars* pars) { USLCallPreferredBuild(sUSLResampleStereoFloatDoubleSlots, pars); }
void USoundLoops::FastResampleMonoShortDouble(USLResamplePars* pars) { USLCallPreferredBuild(sUSLResampleMonoShortDoubleSlots, pars); }
void USoundLoops::FastResampleStereoShortDouble(USLResamplePars* pars) { USLCallPreferredBuild(sUSLResampleStereoShortDoubleSlots, pars); }

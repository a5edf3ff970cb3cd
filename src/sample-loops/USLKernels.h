// The build-3 kernels of the sample loops and their build-slot tables. Product code calls
// the USoundLoops dispatchers instead; this header serves the dispatchers and the tests.
#pragma once

#include "sample-loops/TMultiBuildSelector.h"
#include "sample-loops/USLRecords.h"

// Declares the functions that do the sample work and, for each operation, the table its dispatcher
// picks from. Control goes from a USoundLoops method through its table into one of these
// functions, which returns nothing: results and the count of work done come back in the record. A
// caller that goes straight to a function must preset the result field just as a dispatcher's
// caller does, since a function that declines may leave the field as it was.
void USLFastDeinterleaveSamples_3(USLInterleavePars* pars);
void USLFastInterleaveSamples_3(USLInterleavePars* pars);
void USLFastMixdownSamples_3(USLMixdownPars* pars);
// Shares its record type with the mixdown but takes only the sign of mode, as a direction, so a
// format code left there from a mixdown means forward.
void USLFastReplicateSamples_3(USLMixdownPars* pars);

void USLFastAccumulateAlignedFloats_3(USLAmpMeterIteration* pars);
void USLFastAccumulateUnalignedFloats_3(USLAmpMeterIteration* pars);
void USLFastAccumulateNativeAlignedShorts_3(USLAmpMeterIteration* pars);
void USLFastAccumulateSwappedAlignedShorts_3(USLAmpMeterIteration* pars);
void USLFastAccumulateNativeUnalignedShorts_3(USLAmpMeterIteration* pars);
void USLFastAccumulateSwappedUnalignedShorts_3(USLAmpMeterIteration* pars);

// Samples and coefficients travel as void const* and the record has no format or channel field, so
// the compiler cannot catch 16-bit or stereo data given to the wrong form. The name called is the
// only statement of the layout.
void USLFastConvolveMonoFloatFloat_3(USLConvolutionPars* pars);
void USLFastConvolveStereoFloatFloat_3(USLConvolutionPars* pars);
void USLFastConvolveMonoShortFloat_3(USLConvolutionPars* pars);
void USLFastConvolveStereoShortFloat_3(USLConvolutionPars* pars);
void USLFastConvolveMonoFloatDouble_3(USLConvolutionPars* pars);
void USLFastConvolveStereoFloatDouble_3(USLConvolutionPars* pars);
void USLFastConvolveMonoShortDouble_3(USLConvolutionPars* pars);
void USLFastConvolveStereoShortDouble_3(USLConvolutionPars* pars);

// The record's channelCount is not read by these forms, so a stereo record handed to a mono form
// goes unnoticed.
void USLFastResampleMonoFloatFloat_3(USLResamplePars* pars);
void USLFastResampleStereoFloatFloat_3(USLResamplePars* pars);
void USLFastResampleMonoShortFloat_3(USLResamplePars* pars);
void USLFastResampleStereoShortFloat_3(USLResamplePars* pars);
void USLFastResampleMonoFloatDouble_3(USLResamplePars* pars);
void USLFastResampleStereoFloatDouble_3(USLResamplePars* pars);
void USLFastResampleMonoShortDouble_3(USLResamplePars* pars);
void USLFastResampleStereoShortDouble_3(USLResamplePars* pars);

// Build-slot tables of the 26 dispatchers (slot 3 filled, slots 0 to 2 null).
extern USLKernel<USLInterleavePars> const sUSLDeinterleaveSlots[4];
// A const object at namespace scope has internal linkage unless an earlier declaration says
// extern. The definitions in USoundLoops.cpp therefore need this header included first, or other
// units could not link to the tables. The bound of 4 has to match there too.
extern USLKernel<USLInterleavePars> const sUSLInterleaveSlots[4];
extern USLKernel<USLMixdownPars> const sUSLMixdownSlots[4];
extern USLKernel<USLMixdownPars> const sUSLReplicateSlots[4];
extern USLKernel<USLAmpMeterIteration> const sUSLAccumulateAlignedFloatsSlots[4];
extern USLKernel<USLAmpMeterIteration> const sUSLAccumulateUnalignedFloatsSlots[4];
extern USLKernel<USLAmpMeterIteration> const sUSLAccumulateNativeAlignedShortsSlots[4];
extern USLKernel<USLAmpMeterIteration> const sUSLAccumulateSwappedAlignedShortsSlots[4];
extern USLKernel<USLAmpMeterIteration> const sUSLAccumulateNativeUnalignedShortsSlots[4];
extern USLKernel<USLAmpMeterIteration> const sUSLAccumulateSwappedUnalignedShortsSlots[4];
extern USLKernel<USLConvolutionPars> const sUSLConvolveMonoFloatFloatSlots[4];
extern USLKernel<USLConvolutionPars> const sUSLConvolveStereoFloatFloatSlots[4];
extern USLKernel<USLConvolutionPars> const sUSLConvolveMonoShortFloatSlots[4];
extern USLKernel<USLConvolutionPars> const sUSLConvolveStereoShortFloatSlots[4];
extern USLKernel<USLConvolutionPars> const sUSLConvolveMonoFloatDoubleSlots[4];
extern USLKernel<USLConvolutionPars> const sUSLConvolveStereoFloatDoubleSlots[4];
extern USLKernel<USLConvolutionPars> const sUSLConvolveMonoShortDoubleSlots[4];
extern USLKernel<USLConvolutionPars> const sUSLConvolveStereoShortDoubleSlots[4];
extern USLKernel<USLResamplePars> const sUSLResampleMonoFloatFloatSlots[4];
extern USLKernel<USLResamplePars> const sUSLResampleStereoFloatFloatSlots[4];
extern USLKernel<USLResamplePars> const sUSLResampleMonoShortFloatSlots[4];
extern USLKernel<USLResamplePars> const sUSLResampleStereoShortFloatSlots[4];
extern USLKernel<USLResamplePars> const sUSLResampleMonoFloatDoubleSlots[4];
extern USLKernel<USLResamplePars> const sUSLResampleStereoFloatDoubleSlots[4];
extern USLKernel<USLResamplePars> const sUSLResampleMonoShortDoubleSlots[4];
extern USLKernel<USLResamplePars> const sUSLResampleStereoShortDoubleSlots[4];

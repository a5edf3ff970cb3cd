// Entry points of the sample loops: one static dispatcher per operation. Each takes the
// address of its record, calls the kernel of the preferred build (TMultiBuildSelector)
// and returns; the caller finishes whatever the kernel left (see the record's result field).
//
// Every dispatcher is reentrant and may be called from any thread, audio threads included:
// no allocation, no lock, no system call, no exception. One record serves one call at a time.
#pragma once

#include "sample-loops/USLRecords.h"

class USoundLoops {
public:
    // Interleaved frames to channel buffers and back; always the whole block.
    static void FastDeinterleaveSamples(USLInterleavePars* pars);
    static void FastInterleaveSamples(USLInterleavePars* pars);

    // Stereo to mono (average) and mono to stereo (duplicate), whole groups of 8 frames.
    static void FastMixdownSamples(USLMixdownPars* pars);
    static void FastReplicateSamples(USLMixdownPars* pars);

    // Level-meter figures: peak, sum of squares and clip counts per channel.
    static void FastAccumulateAlignedFloats(USLAmpMeterIteration* pars);
    static void FastAccumulateUnalignedFloats(USLAmpMeterIteration* pars);
    static void FastAccumulateNativeAlignedShorts(USLAmpMeterIteration* pars);
    static void FastAccumulateSwappedAlignedShorts(USLAmpMeterIteration* pars);
    static void FastAccumulateNativeUnalignedShorts(USLAmpMeterIteration* pars);
    static void FastAccumulateSwappedUnalignedShorts(USLAmpMeterIteration* pars);

    // One FIR output as four partial sums. The double-coefficient forms decline (processed 0).
    static void FastConvolveMonoFloatFloat(USLConvolutionPars* pars);
    static void FastConvolveStereoFloatFloat(USLConvolutionPars* pars);
    static void FastConvolveMonoShortFloat(USLConvolutionPars* pars);
    static void FastConvolveStereoShortFloat(USLConvolutionPars* pars);
    static void FastConvolveMonoFloatDouble(USLConvolutionPars* pars);
    static void FastConvolveStereoFloatDouble(USLConvolutionPars* pars);
    static void FastConvolveMonoShortDouble(USLConvolutionPars* pars);
    static void FastConvolveStereoShortDouble(USLConvolutionPars* pars);

    // Polyphase resampling. The double-coefficient forms decline (processed 0).
    static void FastResampleMonoFloatFloat(USLResamplePars* pars);
    static void FastResampleStereoFloatFloat(USLResamplePars* pars);
    static void FastResampleMonoShortFloat(USLResamplePars* pars);
    static void FastResampleStereoShortFloat(USLResamplePars* pars);
    static void FastResampleMonoFloatDouble(USLResamplePars* pars);
    static void FastResampleStereoFloatDouble(USLResamplePars* pars);
    static void FastResampleMonoShortDouble(USLResamplePars* pars);
    static void FastResampleStereoShortDouble(USLResamplePars* pars);

    // Gain ramp over a block of interleaved samples, in place or mixing, optionally
    // soft-limited. Fades the whole block for 1 to 8 channels and formats 1 to 3 and sets
    // processed to the frames faded; any other channel count or format is refused
    // (processed 0, nothing written).
    static void FastFade(USLFadePars* pars);
};

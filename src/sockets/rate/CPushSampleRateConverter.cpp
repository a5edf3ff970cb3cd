/*
 * Translates rates and a quality record into the filter spec, coefficient precision and buffer
 * size that CPushSampleRateConverterExact needs. The conversion itself is inherited.
 */
#include "sockets/rate/CPushSampleRateConverter.h"

#include "portable-core/runtime/NPLResult.h"

#include "sockets/rate/CSampleRateConverter.h"
#include "sockets/rate/ResampleBlock.h"

namespace {

// Evaluated as an argument of the delegated constructor, so the destination has to be checked
// here, before its sample rate is read as the output rate.
CResamplingFilterSpec PushSpec(const CCountedPtr<CSoundPushSocket>& destination, int inputRate,
                               const CSoundFilterQuality& quality, CResamplingFilterSpec::WindowFunction window)
{
    if (!destination)
        NPLThrow(kNPLResultInvalidPointer);
    return CResamplingFilterSpec::FromRates(inputRate, destination->GetSampleRate(),
                                            CSampleRateConverter::ComputeFilterTaps(quality.quality), window);
}

}  // namespace

CPushSampleRateConverter::CPushSampleRateConverter(const CCountedPtr<CSoundPushSocket>& destination, int inputRate,
                                                   const CSampleType& inputType, const CSoundFilterQuality& quality,
                                                   CResamplingFilterSpec::WindowFunction window)
    : CPushSampleRateConverter(destination, PushSpec(destination, inputRate, quality, window), inputType, quality)
{
}

CPushSampleRateConverter::CPushSampleRateConverter(const CCountedPtr<CSoundPushSocket>& destination,
                                                   const CResamplingFilterSpec& spec, const CSampleType& inputType,
                                                   const CSoundFilterQuality& quality)
    : CPushSampleRateConverterExact(destination, spec, inputType, UseDoubleCoeffs(inputType, quality),
                                    GetBufferFrames(quality), quality.bleedingTail)
{
}

bool CPushSampleRateConverter::UseDoubleCoeffs(const CSampleType&, const CSoundFilterQuality& quality)
{
    // The processor has a say, so the same quality record can give different coefficient precision
    // on two machines.
    return quality.mode == 1 || ResampleHasAVX2();
}

int CPushSampleRateConverter::GetBufferFrames(const CSoundFilterQuality& quality)
{
    // 65536 bytes give 4096 frames; 524288 give 32768, cut to 16384 in mode 4. The base class
    // refuses 127 frames or fewer, so bufferBytes must be at least 2048, and more for long
    // filters.
    const int frames = quality.bufferBytes / 16;
    return quality.mode == 4 && frames > 16384 ? 16384 : frames;
}

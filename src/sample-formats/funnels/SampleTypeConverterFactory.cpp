/*
 * Picks a funnel from the numeric ids of the sample types. A conversion first has both ids
 * checked, then goes to the quantizer for float into either int16 form, and otherwise to one of
 * four tables, split by input id, that yields a creator function for the pair. The overload
 * without a filter runs the same path with an empty pointer, while the in-place filter is chosen
 * by a plain switch.
 */
#include "sample-formats/funnels/SampleTypeConverterFactory.h"

#include "sample-formats/funnels/RARUFloatShortQuantizer.h"
#include "sample-formats/funnels/SampleConverterTable.h"
#include "sample-formats/funnels/TSampleFilter.h"

CSampleFunnel* NplAudio_CreateSampleTypeConverter(const CSampleType& input, const CSampleType& output, int channels,
                                                  const CCountedPtr<CSampleFunnelFilter>& filter)
{
    const int in = input.GetId();
    const int out = output.GetId();
    // Comes first because the last table branch has no upper bound: an input id of 27 would
    // otherwise reach the table for 20 to 26.
    if (in < 1 || in > 26 || out < 1 || out > 26)
        return nullptr;
    if (in == 6 && (out == 2 || out == 14))
        return new RARUFloatShortQuantizer(input, output, channels, out == 14, filter);
    SampleConverterCreateFn create;
    if (in <= 7)
        create = GetSampleConverterCreatorForInputs1To7(in, out);
    else if (in <= 13)
        create = GetSampleConverterCreatorForInputs8To13(in, out);
    else if (in <= 19)
        create = GetSampleConverterCreatorForInputs14To19(in, out);
    else
        create = GetSampleConverterCreatorForInputs20To26(in, out);
    // A pair without a creator gives null.
    return create != nullptr ? create(filter) : nullptr;
}

CSampleFunnel* NplAudio_CreateSampleTypeConverter(const CSampleType& input, const CSampleType& output, int channels)
{
    return NplAudio_CreateSampleTypeConverter(input, output, channels, CCountedPtr<CSampleFunnelFilter>());
}

CSampleFunnel* NplAudio_CreateAudioProcessingFilter(const CSampleType& type, const CCountedPtr<CSampleFunnelFilter>& filter)
{
    switch (type.GetId()) {
    case 1:
        return new TSampleFilter<TSampleTraitsForId<1>::Type>(filter);
    case 2:
        return new TSampleFilter<TSampleTraitsForId<2>::Type>(filter);
    case 5:
        return new TSampleFilter<TSampleTraitsForId<5>::Type>(filter);
    case 6:
        return new TSampleFilter<TSampleTraitsForId<6>::Type>(filter);
    case 7:
        return new TSampleFilter<TSampleTraitsForId<7>::Type>(filter);
    default:
        return nullptr;
    }
}

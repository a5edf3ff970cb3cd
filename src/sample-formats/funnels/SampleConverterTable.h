// The 26 x 26 converter instances, generated from TSampleConverter through constexpr tables of
// creator functions. The instances are split over a few translation units by input id (see
// SampleConverterInstancesN.cpp) to keep each one quick to compile.
//
// Threads: any; the tables are constant.
#pragma once

#include "sample-formats/funnels/CSampleFunnel.h"
#include "sample-formats/funnels/SampleTraits.h"
#include "sample-formats/funnels/TSampleConverter.h"

#include <array>
#include <utility>

using SampleConverterCreateFn = CSampleFunnel* (*)(const CCountedPtr<CSampleFunnelFilter>& filter);

template <int In, int Out>
CSampleFunnel* NewSampleConverter(const CCountedPtr<CSampleFunnelFilter>& filter)
{
    return new TSampleConverter<typename TSampleTraitsForId<In>::Type, typename TSampleTraitsForId<Out>::Type>(
        CSampleType(In), CSampleType(Out), filter);
}

// Null for float to int16 and to byte-swapped int16: the factory makes the quantizer there.
template <int In, int Out>
constexpr SampleConverterCreateFn SampleConverterCreator()
{
    if constexpr (In == 6 && (Out == 2 || Out == 14))
        return nullptr;
    else
        return &NewSampleConverter<In, Out>;
}

template <int In, int... OutMinusOne>
constexpr std::array<SampleConverterCreateFn, 26> MakeSampleConverterRow(std::integer_sequence<int, OutMinusOne...>)
{
    return {SampleConverterCreator<In, OutMinusOne + 1>()...};
}

// The rows of inputs First .. First + N - 1.
template <int First, int... Offset>
constexpr std::array<std::array<SampleConverterCreateFn, 26>, sizeof...(Offset)> MakeSampleConverterRows(
    std::integer_sequence<int, Offset...>)
{
    return {MakeSampleConverterRow<First + Offset>(std::make_integer_sequence<int, 26>())...};
}

// Each returns the creator for (input, output) with input in its group's range and output in
// 1 .. 26; null for the quantizer pairs.
SampleConverterCreateFn GetSampleConverterCreatorForInputs1To7(int input, int output);
SampleConverterCreateFn GetSampleConverterCreatorForInputs8To13(int input, int output);
SampleConverterCreateFn GetSampleConverterCreatorForInputs14To19(int input, int output);
SampleConverterCreateFn GetSampleConverterCreatorForInputs20To26(int input, int output);

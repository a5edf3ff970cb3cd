// Converter traits: the storage (or marker) type, range and id of each sample format, and the
// map from an id to its traits. The range gives the constants of the format's rules
// (SampleFormatRules.h); the value type of a swapped format is the native type of the same
// width and signedness.
//
// Threads: compile-time only.
#pragma once

#include "sample-formats/types/SampleStorageTypes.h"

// Serves the formats whose stored type also stands for their value, so both aliases name the same
// type. For the marker types, such as Packed24 of id 3, ValueType is therefore the marker itself
// and not an int.
template <class Storage, long long Minimum, long long Maximum, int Id>
struct TSampleTraits {
    using StorageType = Storage;
    using ValueType = Storage;
    // The bounds are long long for every format, because 4294967295 of id 12 and -2147483648 of id
    // 5 must both fit one type.
    static constexpr long long kMinimum = Minimum;
    static constexpr long long kMaximum = Maximum;
    static constexpr int kId = Id;
};

// Storage here is a wrapper around swapped bytes, so the native type cannot be taken from it and
// is passed as Value. Id 15 stores SwappedPacked24Sample and computes with int.
template <class Sample, long long Minimum, long long Maximum, int Id, class Value>
struct TSwappedSampleTraits {
    using StorageType = Sample;
    using ValueType = Value;
    static constexpr long long kMinimum = Minimum;
    static constexpr long long kMaximum = Maximum;
    static constexpr int kId = Id;
};

// Declared without a body, so an id that has no row below stops the build instead of picking up
// default traits.
template <int Id>
struct TSampleTraitsForId;

// Variadic because the preprocessor splits macro arguments at the commas inside the angle
// brackets; __VA_ARGS__ joins the pieces into one type again.
#define NPL_SAMPLE_TRAITS_FOR_ID(id, ...) \
    template <>                           \
    struct TSampleTraitsForId<id> {       \
        using Type = __VA_ARGS__;         \
    }

// Each row writes its id twice, as the key of the map and as kId. The two must agree, since
// TSampleFilter picks its format through kId and not through the key.
NPL_SAMPLE_TRAITS_FOR_ID(1, TSampleTraits<char, -128ll, 127ll, 1>);
NPL_SAMPLE_TRAITS_FOR_ID(2, TSampleTraits<short, -32768ll, 32767ll, 2>);
NPL_SAMPLE_TRAITS_FOR_ID(3, TSampleTraits<Packed24, -8388608ll, 8388607ll, 3>);
NPL_SAMPLE_TRAITS_FOR_ID(4, TSampleTraits<Wide24, -8388608ll, 8388607ll, 4>);
NPL_SAMPLE_TRAITS_FOR_ID(5, TSampleTraits<int, -2147483648ll, 2147483647ll, 5>);
// The floating rows give the nominal full scale, not a limit of the type.
NPL_SAMPLE_TRAITS_FOR_ID(6, TSampleTraits<float, -1ll, 1ll, 6>);
NPL_SAMPLE_TRAITS_FOR_ID(7, TSampleTraits<double, -1ll, 1ll, 7>);
NPL_SAMPLE_TRAITS_FOR_ID(8, TSampleTraits<unsigned char, 0ll, 255ll, 8>);
NPL_SAMPLE_TRAITS_FOR_ID(9, TSampleTraits<unsigned short, 0ll, 65535ll, 9>);
NPL_SAMPLE_TRAITS_FOR_ID(10, TSampleTraits<UnsignedPacked24, 0ll, 16777215ll, 10>);
NPL_SAMPLE_TRAITS_FOR_ID(11, TSampleTraits<UnsignedWide24, 0ll, 16777215ll, 11>);
NPL_SAMPLE_TRAITS_FOR_ID(12, TSampleTraits<unsigned int, 0ll, 4294967295ll, 12>);
NPL_SAMPLE_TRAITS_FOR_ID(13, TSwappedSampleTraits<Swapped8Sample, -128ll, 127ll, 13, char>);
NPL_SAMPLE_TRAITS_FOR_ID(14, TSwappedSampleTraits<Swapped16Sample, -32768ll, 32767ll, 14, short>);
NPL_SAMPLE_TRAITS_FOR_ID(15, TSwappedSampleTraits<SwappedPacked24Sample, -8388608ll, 8388607ll, 15, int>);
NPL_SAMPLE_TRAITS_FOR_ID(16, TSwappedSampleTraits<SwappedWide24Sample, -8388608ll, 8388607ll, 16, int>);
NPL_SAMPLE_TRAITS_FOR_ID(17, TSwappedSampleTraits<Swapped32Sample, -2147483648ll, 2147483647ll, 17, int>);
NPL_SAMPLE_TRAITS_FOR_ID(18, TSwappedSampleTraits<SwappedFloatSample, -1ll, 1ll, 18, float>);
NPL_SAMPLE_TRAITS_FOR_ID(19, TSwappedSampleTraits<SwappedDoubleSample, -1ll, 1ll, 19, double>);
NPL_SAMPLE_TRAITS_FOR_ID(20, TSwappedSampleTraits<SwappedUnsigned8Sample, 0ll, 255ll, 20, unsigned char>);
NPL_SAMPLE_TRAITS_FOR_ID(21, TSwappedSampleTraits<SwappedUnsigned16Sample, 0ll, 65535ll, 21, unsigned short>);
NPL_SAMPLE_TRAITS_FOR_ID(22, TSwappedSampleTraits<SwappedUnsignedPacked24Sample, 0ll, 16777215ll, 22, unsigned int>);
NPL_SAMPLE_TRAITS_FOR_ID(23, TSwappedSampleTraits<SwappedUnsignedWide24Sample, 0ll, 16777215ll, 23, unsigned int>);
NPL_SAMPLE_TRAITS_FOR_ID(24, TSwappedSampleTraits<SwappedUnsigned32Sample, 0ll, 4294967295ll, 24, unsigned int>);
NPL_SAMPLE_TRAITS_FOR_ID(25, TSampleTraits<Wide25, -16777216ll, 16777215ll, 25>);
NPL_SAMPLE_TRAITS_FOR_ID(26, TSwappedSampleTraits<SwappedWide25Sample, -16777216ll, 16777215ll, 26, int>);

#undef NPL_SAMPLE_TRAITS_FOR_ID

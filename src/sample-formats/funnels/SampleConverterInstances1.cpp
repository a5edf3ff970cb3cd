// Converter instances for input ids 1 to 7.
#include "sample-formats/funnels/SampleConverterTable.h"

namespace {
constexpr auto kRows = MakeSampleConverterRows<1>(std::make_integer_sequence<int, 7 - 1 + 1>());
}  // namespace

SampleConverterCreateFn GetSampleConverterCreatorForInputs1To7(int input, int output)
{
    return kRows[size_t(input - 1)][size_t(output - 1)];
}

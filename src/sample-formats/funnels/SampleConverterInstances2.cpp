// Converter instances for input ids 8 to 13.
#include "sample-formats/funnels/SampleConverterTable.h"

namespace {
constexpr auto kRows = MakeSampleConverterRows<8>(std::make_integer_sequence<int, 13 - 8 + 1>());
}  // namespace

SampleConverterCreateFn GetSampleConverterCreatorForInputs8To13(int input, int output)
{
    return kRows[size_t(input - 8)][size_t(output - 1)];
}

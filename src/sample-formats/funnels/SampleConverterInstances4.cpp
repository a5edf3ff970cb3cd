// Converter instances for input ids 20 to 26.
#include "sample-formats/funnels/SampleConverterTable.h"

namespace {
constexpr auto kRows = MakeSampleConverterRows<20>(std::make_integer_sequence<int, 26 - 20 + 1>());
}  // namespace

SampleConverterCreateFn GetSampleConverterCreatorForInputs20To26(int input, int output)
{
    return kRows[size_t(input - 20)][size_t(output - 1)];
}

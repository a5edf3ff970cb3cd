// Converter instances for input ids 14 to 19.
#include "sample-formats/funnels/SampleConverterTable.h"

namespace {
constexpr auto kRows = MakeSampleConverterRows<14>(std::make_integer_sequence<int, 19 - 14 + 1>());
}  // namespace

SampleConverterCreateFn GetSampleConverterCreatorForInputs14To19(int input, int output)
{
    return kRows[size_t(input - 14)][size_t(output - 1)];
}

// Per-call cost of the iconv conversion (it opens and closes a converter every call, and
// the JSON reader calls it for every escaped or non-ASCII run) and of the UTF-8 check.
#include "portable-core/text/NplString.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void ConvertUtf16EscapeToUtf8(benchmark::State& state)
{
    const char unit[] = {'\xE9', '\x00'};  // one "\u00e9" escape of the JSON reader
    char out[8];
    for (auto _ : state)
        benchmark::DoNotOptimize(NplString_ConvertString2(unit, 2, "UTF-16LE", out, sizeof out, "UTF-8"));
}
BENCHMARK(ConvertUtf16EscapeToUtf8);

void ConvertUtf8Run(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < state.range(0); ++i)
        text += "a\xC3\xA9";
    std::string out;
    for (auto _ : state)
        benchmark::DoNotOptimize(NplString_ConvertString(text.data(), static_cast<int>(text.size()),
                                                         "UTF-8", out, "UTF-8"));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(ConvertUtf8Run)->Arg(8)->Arg(4096);

void ValidUtf8(benchmark::State& state)
{
    std::string text;
    for (int i = 0; i < 4096; ++i)
        text += "a\xC3\xA9\xE2\x82\xAC";
    for (auto _ : state)
        benchmark::DoNotOptimize(NplString_IsValidUtf8(text.data(), text.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(ValidUtf8);

} // namespace

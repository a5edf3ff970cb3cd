// Cost of a disabled log statement beside an empty loop body.
#include "portable-core/log/DebugPrint.h"

#include <benchmark/benchmark.h>

namespace {

NPL_DBG_MODULE("LogGateBench");

void EmptyLoop(benchmark::State& state)
{
    int value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(value);
}
BENCHMARK(EmptyLoop);

void DisabledStatement(benchmark::State& state)
{
    int value = 0;
    for (auto _ : state) {
        NPL_DBG("value %d", ++value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(DisabledStatement);

} // namespace

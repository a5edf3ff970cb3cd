// Cost of a trace scope whose level is off: the time query and the flag test, no lock.
#include "portable-core/log/TraceScope.h"

#include <benchmark/benchmark.h>

namespace {

NPL_DBG_MODULE("TraceScopeBench");

__attribute__((noinline)) int Traced(int x)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelDebug);
    return x + 1;
}

__attribute__((noinline)) int Untraced(int x) { return x + 1; }

void BM_InactiveTraceScope(benchmark::State& state)
{
    dbgsetflagvalue(s_dbgModule.handle().moduleIndex, eDbgPrintLevelDebug, 0);
    int x = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(x = Traced(x));
}
BENCHMARK(BM_InactiveTraceScope);

void BM_NoTraceScope(benchmark::State& state)
{
    int x = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(x = Untraced(x));
}
BENCHMARK(BM_NoTraceScope);

}  // namespace

// Cost of the clocks and time-out conversions that every log line and timed wait uses
// (expected: one vDSO clock read, no system call, no allocation).
#include "../../src/portable-core/tests/AllocationCounter.h"

#include "portable-core/time/NplTime.h"

#include <benchmark/benchmark.h>

namespace {

template <typename Call>
void measure(benchmark::State& state, Call call)
{
    long allocations = 0;
    for (auto _ : state) {
        AllocationCounter counter;
        benchmark::DoNotOptimize(call());
        allocations += counter.count();
    }
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void WallClockNanoseconds(benchmark::State& state)
{
    measure(state, [] { return NplGetTimeOfDayNanoseconds(); });
}
BENCHMARK(WallClockNanoseconds);

void MonotonicNanoseconds(benchmark::State& state)
{
    measure(state, [] { return NplTime_GetMonotonicNanoseconds(); });
}
BENCHMARK(MonotonicNanoseconds);

void RelativeTimespec(benchmark::State& state)
{
    NplRelativeTimeout timeout(1500000000);
    measure(state, [&timeout] {
        benchmark::DoNotOptimize(timeout);
        return NplMakeRelativeTimespec(timeout).tv_nsec;
    });
}
BENCHMARK(RelativeTimespec);

} // namespace

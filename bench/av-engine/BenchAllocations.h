// The benchmarks' allocation report: allocations per iteration, which must read 0 where the path
// is one that audio blocks take.
#pragma once

#include "portable-core/tests/AllocationCounter.h"

#include <benchmark/benchmark.h>

inline void reportAllocations(benchmark::State& state, const AllocationCounter& counter)
{
    state.counters["allocations"] = benchmark::Counter(double(counter.count()), benchmark::Counter::kAvgIterations);
}

// The spin-lock word against std::mutex, uncontended (1 thread) and contended (2-8 threads on
// one lock around a short critical section).
#include "portable-core/sync/CBarebonesSpinLocker.h"

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

BarebonesSpinWord sWord = 0;
std::mutex sMutex;
int64_t sProtected = 0;

void BM_SpinLock(benchmark::State& state)
{
    for (auto _ : state) {
        CBarebonesSpinLocker lock(&sWord);
        benchmark::DoNotOptimize(++sProtected);
    }
}
BENCHMARK(BM_SpinLock)->ThreadRange(1, 8)->UseRealTime();

void BM_StdMutex(benchmark::State& state)
{
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(sMutex);
        benchmark::DoNotOptimize(++sProtected);
    }
}
BENCHMARK(BM_StdMutex)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

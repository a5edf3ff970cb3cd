// Counted objects against std::shared_ptr: creation and release, and pointer copies.
#include "portable-core/objects/CCountedObject.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Measures the cost of reference counting by running the same steps on a counted object and on a
// std::shared_ptr with an equal payload. Creation and release happen inside the loop, whereas the
// copy benchmarks share one long-lived object among up to eight threads. Both payloads are a
// single int, so the difference lies in the counting.
struct Counted : public virtual CCountedObject {
    int value = 1;
};

struct Plain {
    int value = 1;
};

void BM_CountedCreateRelease(benchmark::State& state)
{
    for (auto _ : state) {
        CCountedPtr<Counted> p(new Counted());
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_CountedCreateRelease);

void BM_MakeSharedCreateRelease(benchmark::State& state)
{
    for (auto _ : state) {
        auto p = std::make_shared<Plain>();
        benchmark::DoNotOptimize(p.get());
    }
}
BENCHMARK(BM_MakeSharedCreateRelease);

// The stack test runs in every counted constructor; this is its cost alone.
void BM_CountedStackConstruct(benchmark::State& state)
{
    for (auto _ : state) {
        Counted local;
        benchmark::DoNotOptimize(&local);
    }
}
BENCHMARK(BM_CountedStackConstruct);

void BM_CountedPtrCopy(benchmark::State& state)
{
    // A function-local static is initialised once even when several threads arrive together, so
    // all of them copy the same pointer and contend for one count.
    static CCountedPtr<Counted> shared(new Counted());
    for (auto _ : state) {
        CCountedPtr<Counted> copy = shared;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_CountedPtrCopy)->ThreadRange(1, 8);

void BM_SharedPtrCopy(benchmark::State& state)
{
    static std::shared_ptr<Plain> shared = std::make_shared<Plain>();
    for (auto _ : state) {
        std::shared_ptr<Plain> copy = shared;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_SharedPtrCopy)->ThreadRange(1, 8);

}  // namespace

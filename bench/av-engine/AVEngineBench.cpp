// Costs of the engine's object model and rate-limited logger on the paths that run often:
// a property get and set by name against a direct member call, and a slow-log call that is not
// due against an empty function. Each reports the heap allocations per iteration, which must
// be 0.
#include "av-engine/NVAVObject.h"
#include "av-engine/NVAVSlowLog.h"
#include "BenchAllocations.h"

#include <benchmark/benchmark.h>

namespace {

class Meter : public NVAVObject {
public:
    Meter() : NVAVObject("meter", GetMyObjectProperties()) {}
    static KVCMap* GetMyObjectProperties()
    {
        static KVCMap* const map = [] {
            auto* table = new KVCMap(*NVAVObject::GetMyObjectProperties());
            table->Add(new KVCIntProperty<Meter>("Level", &Meter::SetLevel, &Meter::GetLevel));
            return table;
        }();
        return map;
    }
    void SetLevel(int64_t v) { level = v; }
    int64_t GetLevel() const { return level; }
    int64_t level = 0;
};

void PropertyGetByName(benchmark::State& state)
{
    Meter meter;
    AllocationCounter counter;
    for (auto _ : state)
        benchmark::DoNotOptimize(meter.GetIntProperty("Level"));
    reportAllocations(state, counter);
}
BENCHMARK(PropertyGetByName);

// Every set changes the value and notifies (no observers registered).
void PropertySetByName(benchmark::State& state)
{
    Meter meter;
    int64_t value = 0;
    AllocationCounter counter;
    for (auto _ : state)
        meter.SetIntProperty("Level", ++value);
    reportAllocations(state, counter);
}
BENCHMARK(PropertySetByName);

void DirectMemberCall(benchmark::State& state)
{
    Meter meter;
    int64_t value = 0;
    for (auto _ : state) {
        meter.SetLevel(++value);
        benchmark::DoNotOptimize(meter.GetLevel());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DirectMemberCall);

void SlowLogUndueCall(benchmark::State& state)
{
    NVAVSlowLog slow(1 << 30, eDbgPrintLevelDebug);
    slow.Log(__func__, "first %d", 0);  // the first call is due; the rest are not
    AllocationCounter counter;
    for (auto _ : state)
        benchmark::DoNotOptimize(slow.Log(__func__, "dropped %d", 1));
    reportAllocations(state, counter);
}
BENCHMARK(SlowLogUndueCall);

void SlowLogUndueCallByInterval(benchmark::State& state)
{
    NVAVSlowLog slow(NVAVDuration::OneHour(), eDbgPrintLevelDebug, false);
    slow.Log(__func__, "first %d", 0);
    AllocationCounter counter;
    for (auto _ : state)
        benchmark::DoNotOptimize(slow.Log(__func__, "dropped %d", 1));
    reportAllocations(state, counter);
}
BENCHMARK(SlowLogUndueCallByInterval);

__attribute__((noinline)) bool emptyFunction(const char*, const char*, int value)
{
    benchmark::DoNotOptimize(value);
    return false;
}

void EmptyFunctionCall(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(emptyFunction(__func__, "dropped %d", 1));
}
BENCHMARK(EmptyFunctionCall);

}  // namespace

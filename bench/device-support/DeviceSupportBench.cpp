// Hot-path costs of the device support library: host time stamps and results built from plain
// codes run on the engine's audio and buffer-queue threads for every frame.
#include "device-support/NVAVResult.h"
#include "device-support/NVAVTime.h"

#include <benchmark/benchmark.h>

namespace {

void HostTime(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NVAVGetHostTime());
}
BENCHMARK(HostTime);

void DurationScaling(benchmark::State& state)
{
    NVAVTimestamp t(0);
    for (auto _ : state) {
        t += NVAVDuration::OneMillisecond() * 1.5;
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(DurationScaling);

void ResultFromCodeAndTest(benchmark::State& state)
{
    int32_t code = 1;
    for (auto _ : state) {
        NVAVResult result(code);
        benchmark::DoNotOptimize(result.Succeeded());
        code = -code;
    }
}
BENCHMARK(ResultFromCodeAndTest);

// The off-path cost, for comparison: a result with a formatted message.
void ResultWithMessage(benchmark::State& state)
{
    for (auto _ : state) {
        NVAVResult result(NVAVResult::ErrTimeOut, "request %d timed out after %d ms", 7, 500);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(ResultWithMessage);

// Logging a success through LogError skips the expansion entirely.
void LogErrorOfASuccess(benchmark::State& state)
{
    const NVAVResult ok(NVAVResult::Ok);
    for (auto _ : state)
        ok.LogError("ReadMicrophoneConfiguration %d", 1);
}
BENCHMARK(LogErrorOfASuccess);

}  // namespace

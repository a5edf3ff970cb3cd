// Lines per second through the line builder to the callback and to the log file, with
// the heap allocations per line reported as a counter (expected: 0).
#include "../../src/portable-core/tests/AllocationCounter.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/DebugSettings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void discardLine(void* context, int, const char*, int length)
{
    *static_cast<long*>(context) += length;
}

void logOneLine(int i)
{
    dbgprintf_(eDbgPrintLevelInfo, "npl", "NVTSApplicationController",
               "void NVTSApplicationController::Init(bool, bool, const QString &)",
               "device %d opened at %.1f Hz with %s", i, 48000.0, "two channels");
}

void runLines(benchmark::State& state)
{
    long allocations = 0;
    int i = 0;
    for (auto _ : state) {
        AllocationCounter counter;
        logOneLine(++i);
        allocations += counter.count();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs/line"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}

void LineToCallback(benchmark::State& state)
{
    long bytes = 0;
    dbgsetcallback(&discardLine, &bytes);
    sDbgSettings.sinks = kDbgSinkCallback;
    logOneLine(0);  // zone rules load once
    runLines(state);
    sDbgSettings.sinks = kDbgSinkSystemLog;
    dbgsetcallback(nullptr, nullptr);
}
BENCHMARK(LineToCallback);

// One write and one data flush per line: bounded by the device's flush latency.
void LineToFile(benchmark::State& state)
{
    char path[] = "/tmp/tessaro-bench-log-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    sDbgSettings.logFilePath = strdup(path);
    sDbgSettings.sinks = kDbgSinkLogFile;
    logOneLine(0);  // opens the file
    runLines(state);
    sDbgSettings.sinks = kDbgSinkSystemLog;
    dbgForgetLogFilePath();
    unlink(path);
}
BENCHMARK(LineToFile);

} // namespace

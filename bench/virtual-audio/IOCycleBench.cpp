// Cost of one 512-frame IO operation of the driver against the 5.33 ms period at 96 kHz, with
// allocations counted (the IO path must make none), beside a plain memcpy of the same frames.
#include "core-audio/PlugInHost.h"
#include "portable-core/tests/SourceTree.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
std::atomic<long> gAllocations{0};
}

// Exported from the executable, so the dlopen'ed driver's allocations are counted too.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr UInt32 kFrames = 512;
constexpr double kPeriodSeconds = kFrames / 96000.0;

struct Loaded {
    Loaded() {
        const std::string folder = (std::filesystem::temp_directory_path() / ("tva-bench-" + std::to_string(getpid()))).string();
        std::string error;
        host = PlugInHost::load(PathFromProgram(TESSARO_VIRTUAL_AUDIO_MODULE), folder, &error);
        if (!host || host->start() != 0) std::abort();
        host->setProcessBundleID(9001, "com.norvane.Tessaro");
        host->addClient(266, 7, 9001);
        host->addClient(276, 8, 9002);
        const long beforeStart = gAllocations.load();
        host->driverInterface().StartIO(host->driver(), 266, 7);
        host->driverInterface().StartIO(host->driver(), 276, 8);
        if (gAllocations.load() == beforeStart) std::abort();  // the counter must see the driver's ring
    }
    std::unique_ptr<PlugInHost> host;
};

Loaded& loaded() {
    static Loaded l;
    return l;
}

void report(benchmark::State& state, long allocations) {
    state.counters["allocations_per_op"] =
        benchmark::Counter(double(allocations) / double(state.iterations()), benchmark::Counter::kDefaults);
    // How many such operations fit into one 512-frame period (5.33 ms) of real time.
    state.counters["ops_per_period"] =
        benchmark::Counter(double(state.iterations()) * kPeriodSeconds, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 8);
}

// The GUI program's write of one cycle's mix into the Out device, cycle after cycle.
void runWriteMix(benchmark::State& state) {
    auto& host = *loaded().host;
    const auto& d = host.driverInterface();
    std::vector<float> frames(kFrames * 2, 0.25f);
    AudioServerPlugInIOCycleInfo cycle{};
    Float64 t = 0;
    const long before = gAllocations.load();
    for (auto _ : state) {
        cycle.mOutputTime.mSampleTime = t;
        d.DoIOOperation(host.driver(), 266, 267, 7, kAudioServerPlugInIOOperationWriteMix, kFrames, &cycle,
                        frames.data(), nullptr);
        t += kFrames;
        benchmark::ClobberMemory();
    }
    report(state, gAllocations.load() - before);
}

void BM_DriverWriteMix(benchmark::State& state) { runWriteMix(state); }
BENCHMARK(BM_DriverWriteMix);

void BM_DriverReadInput(benchmark::State& state) {
    auto& host = *loaded().host;
    const auto& d = host.driverInterface();
    std::vector<float> frames(kFrames * 2, 0.25f);
    AudioServerPlugInIOCycleInfo cycle{};
    for (Float64 t = 0; t < 16384; t += kFrames) {  // a full ring of current frames
        cycle.mOutputTime.mSampleTime = t;
        d.DoIOOperation(host.driver(), 266, 267, 7, kAudioServerPlugInIOOperationWriteMix, kFrames, &cycle,
                        frames.data(), nullptr);
    }
    Float64 t = 0;
    const long before = gAllocations.load();
    for (auto _ : state) {
        cycle.mInputTime.mSampleTime = t;
        d.DoIOOperation(host.driver(), 276, 277, 8, kAudioServerPlugInIOOperationReadInput, kFrames, &cycle,
                        frames.data(), nullptr);
        t = t + kFrames >= 16384 ? 0 : t + kFrames;
        benchmark::DoNotOptimize(frames.data());
    }
    report(state, gAllocations.load() - before);
}
BENCHMARK(BM_DriverReadInput);

// The same write while another thread keeps the driver's state lock busy with property calls:
// the IO path takes no lock a property call holds, so its cost should not move.
void BM_DriverWriteMixUnderPropertyLoad(benchmark::State& state) {
    auto& host = *loaded().host;
    const auto& d = host.driverInterface();
    std::atomic<bool> stop{false};
    std::thread load([&] {
        const AudioObjectPropertyAddress rate{kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, 0};
        Float64 value;
        UInt32 size;
        while (!stop.load(std::memory_order_relaxed))
            d.GetPropertyData(host.driver(), 266, getpid(), &rate, 0, nullptr, sizeof value, &size, &value);
    });
    runWriteMix(state);
    stop = true;
    load.join();
}
BENCHMARK(BM_DriverWriteMixUnderPropertyLoad);

void BM_DriverZeroTimeStamp(benchmark::State& state) {
    auto& host = *loaded().host;
    const auto& d = host.driverInterface();
    Float64 sample;
    UInt64 hostTime, seed;
    const long before = gAllocations.load();
    for (auto _ : state) {
        d.GetZeroTimeStamp(host.driver(), 266, 7, &sample, &hostTime, &seed);
        benchmark::DoNotOptimize(sample);
    }
    report(state, gAllocations.load() - before);
}
BENCHMARK(BM_DriverZeroTimeStamp);

// The floor: copying the same frames once.
void BM_Memcpy512Frames(benchmark::State& state) {
    std::vector<float> from(kFrames * 2, 0.25f), to(kFrames * 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kFrames * 8);
        benchmark::ClobberMemory();
    }
    report(state, 0);
}
BENCHMARK(BM_Memcpy512Frames);

}  // namespace

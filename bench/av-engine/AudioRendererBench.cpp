// The audio renderer sink's IO cycle (512 stereo frames at 48 kHz) while a producer thread
// pushes 10 ms buffers: mean and worst time the output unit takes per cycle (measured between two
// probe IO procs around it on the device's IO thread), allocations on that thread between the
// probes, and the cycles that found the producer holding the lock (try-lock misses, silence).
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVSinkAudioRendererAudioUnit.h"
#include "core-audio/AudioHardware.h"
#include "core-audio/Simulation.h"
#include "portable-core/tests/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point gCycleStart;
double gTotalMicroseconds = 0;
double gWorstMicroseconds = 0;
int64_t gCycles = 0;

OSStatus Before(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                const AudioTimeStamp*, void*)
{
    AllocationCounting::countOnThisThread(true);
    gCycleStart = Clock::now();
    return noErr;
}

OSStatus After(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
               const AudioTimeStamp*, void*)
{
    const double microseconds = std::chrono::duration<double, std::micro>(Clock::now() - gCycleStart).count();
    AllocationCounting::countOnThisThread(false);
    gTotalMicroseconds += microseconds;
    gWorstMicroseconds = std::max(gWorstMicroseconds, microseconds);
    ++gCycles;
    return noErr;
}

std::shared_ptr<NVAVAudioBuffer> Tone(size_t& position)
{
    const NVAVAudioFormat format(48000, 2, NVAVAudioSampleTypeFloat, 0, true);
    std::vector<float> samples(2 * 480);
    for (size_t f = 0; f < 480; ++f)
        samples[f] = samples[480 + f] = float(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(position + f) / 48000.0));
    position += 480;
    return NVAVAudioBuffer::GetAudioBuffer("tone", 3840, format, samples.data(), 3840);
}

void BM_RendererIOCycleWhileAProducerPushes(benchmark::State& state)
{
    CoreAudioSimulation::reset();
    CoreAudioSimulation::useDrivenClock();
    const AudioObjectID phones = CoreAudioSimulation::addDevice(CoreAudioSimulation::headphones());
    NVAVSinkConfig config;
    config.sinkType = NVAVSinkTypeAudioRenderer;
    std::shared_ptr<NVAVSink> sink;
    NVAVManager::GetNVAVManager()->CreateSink(config, sink, nullptr, true);
    auto renderer = std::dynamic_pointer_cast<NVAVSinkAudioRendererAudioUnit>(sink);
    renderer->SetDevicePath(std::to_string(phones));
    renderer->SetUnitState(NVAVUnitStateRunning);

    // Procs run in the order they were made: the output unit's runs between the two probes.
    AudioDeviceIOProcID before = nullptr, after = nullptr;
    AudioDeviceCreateIOProcID(phones, &Before, nullptr, &before);
    AudioDeviceStart(phones, before);
    size_t position = 0;
    renderer->SendAudioFrame(Tone(position));
    renderer->SendAudioFrame(Tone(position));
    AudioDeviceCreateIOProcID(phones, &After, nullptr, &after);
    AudioDeviceStart(phones, after);

    // The producer keeps about 40 ms queued, pushing 10 ms buffers as the device drains them.
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        size_t produced = 0;
        const auto buffer = Tone(produced);  // the ring copies: one buffer serves every push
        while (!stop.load()) {
            if (renderer->GetNumberOfBufferedFrames() < 1920)
                renderer->SendAudioFrame(buffer);
            else
                std::this_thread::yield();
        }
    });
    CoreAudioSimulation::advanceClock(100'000'000ull);
    gTotalMicroseconds = gWorstMicroseconds = 0;
    gCycles = 0;
    AllocationCounting::resetTotal();
    const int64_t missesBefore = renderer->GetTryLockMisses();
    const int64_t underrunsBefore = renderer->GetUnderruns();
    for (auto _ : state) {
        // The driven clock runs cycles far faster than real time: give the producer its real
        // share (a refill) before each one, as 10.7 ms of device time would.
        while (renderer->GetNumberOfBufferedFrames() < 1024)
            std::this_thread::yield();
        CoreAudioSimulation::advanceClock(10'666'667ull);  // one 512-frame cycle
    }
    stop.store(true);
    producer.join();

    state.counters["cycles"] = double(gCycles);
    state.counters["mean_us"] = gCycles ? gTotalMicroseconds / double(gCycles) : 0.0;
    state.counters["worst_us"] = gWorstMicroseconds;
    state.counters["io_allocations"] = double(AllocationCounting::total());
    state.counters["trylock_misses"] = double(renderer->GetTryLockMisses() - missesBefore);
    state.counters["underruns"] = double(renderer->GetUnderruns() - underrunsBefore);
    AudioDeviceStop(phones, before);
    AudioDeviceStop(phones, after);
    AudioDeviceDestroyIOProcID(phones, before);
    AudioDeviceDestroyIOProcID(phones, after);
    NVAVManager::GetNVAVManager()->RemoveUnit(sink);
    sink->Deinit();
    CoreAudioSimulation::reset();
    CoreAudioSimulation::useRealTime();
}
BENCHMARK(BM_RendererIOCycleWhileAProducerPushes)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// A bare copy of the same cycle (two channels of 512 floats) for comparison.
void BM_PlainCopyOfOneCycle(benchmark::State& state)
{
    std::vector<float> source(1024, 0.25f), target(1024);
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), target.begin());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopyOfOneCycle);

}  // namespace

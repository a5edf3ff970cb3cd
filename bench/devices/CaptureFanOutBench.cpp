// The capture io block's work per cycle: splitting an interleaved stereo block into the two
// buffers and calling one to three callbacks, beside a memcpy of the same bytes; and its
// worst cycle while the GUI thread keeps adding and removing a callback.
#include "audio-buffers/NVTSAppAudioFormat.h"
#include "audio-buffers/NVTSSimpleRingBuffer.h"
#include "devices/NVTSARKCallbackFanOut.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Measures delivery through a fan-out against a plain copy. Capture supplies an interleaved stereo
// block and the two-buffer list that Deliver is handed with it, and Sink is the callback
// registered with the fan-out. Sink adds samples from both buffers to the float behind its context
// pointer, so each registration has its own running sum. Two benchmarks time Deliver, one with a
// fixed set of callbacks and one while a second thread changes the set; the third times the memcpy
// baseline.
void Sink(AudioBufferList* list, UInt64 frames, Float64, int64_t, void* context)
{
    const float* left = static_cast<const float*>(list->mBuffers[0].mData);
    // Needs at least one frame: with frames at 0 the unsigned index frames - 1 would wrap around.
    const float* right = static_cast<const float*>(list->mBuffers[1].mData);
    *static_cast<float*>(context) += left[frames - 1] + right[0];
}

struct Capture {
    explicit Capture(uint32_t frames) : samples(size_t(frames) * 2)
    {
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(i % 1000) / 1000.0f;
        AudioStreamBasicDescription format{};
        NVTSAppAudioFormat::GetStreamDescriptionForAppAudioRingBuffer(format, 48000.0);
        // 4096 matches the capacity passed to Deliver and the largest block benchmarked, so raise
        // them together.
        buffer = NVTSSimpleRingBuffer::CreateAudioBufferListWithFormat(format, 4096);
    }
    ~Capture() { NVTSSimpleRingBuffer::FreeAudioBufferList(buffer); }
    std::vector<float> samples;
    AudioBufferList* buffer;
};

void BM_IOBlockCycle(benchmark::State& state)
{
    const auto frames = uint32_t(state.range(0));
    Capture capture(frames);
    NVTSARKCallbackFanOut fanOut;
    // Sized before the loop because each element's address is registered as a context; growing the
    // vector later would leave those pointers dangling.
    std::vector<float> sums(size_t(state.range(1)));
    for (size_t i = 0; i < sums.size(); ++i)
        fanOut.Add(Sink, &sums[i], "mix" + std::to_string(i));
    for (auto _ : state) {
        fanOut.Deliver(capture.buffer, 4096, capture.samples.data(), frames, 2, 48000.0, 0);
        benchmark::DoNotOptimize(sums.data());
    }
    // Two float channels: 512 frames count as 4096 bytes, the same as in the memcpy run, so the
    // throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * frames * 2 * int64_t(sizeof(float)));
}
BENCHMARK(BM_IOBlockCycle)->ArgsProduct({{128, 512, 1024, 4096}, {1, 2, 3}});

void BM_MemcpySameBytes(benchmark::State& state)
{
    const auto frames = size_t(state.range(0));
    std::vector<float> from(frames * 2, 0.5f), to(frames * 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), frames * 2 * sizeof(float));
        benchmark::DoNotOptimize(to.data());
        // Nothing reads the copy, so without this the compiler could drop it.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frames * 2 * sizeof(float)));
}
BENCHMARK(BM_MemcpySameBytes)->Arg(128)->Arg(512)->Arg(1024)->Arg(4096);

// The worst single cycle (ns) while another thread adds and removes a second callback.
void BM_IOBlockWorstCycleWhileCallbacksChange(benchmark::State& state)
{
    const auto frames = uint32_t(state.range(0));
    Capture capture(frames);
    NVTSARKCallbackFanOut fanOut;
    float kept = 0, churned = 0;
    fanOut.Add(Sink, &kept, "mixA");
    std::atomic<bool> stop{false};
    std::thread gui([&] {
        while (!stop.load()) {
            fanOut.Add(Sink, &churned, "mixB");
            fanOut.Remove(&churned);
        }
    });
    int64_t worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        fanOut.Deliver(capture.buffer, 4096, capture.samples.data(), frames, 2, 48000.0, 0);
        worst = std::max<int64_t>(worst, (std::chrono::steady_clock::now() - start).count());
    }
    // Must precede the join, or the loop never ends; the join must come before fanOut and churned,
    // which the thread uses, go out of scope.
    stop = true;
    gui.join();
    state.counters["worst_ns"] = double(worst);
}
BENCHMARK(BM_IOBlockWorstCycleWhileCallbacksChange)->Arg(512)->Arg(4096);

}  // namespace

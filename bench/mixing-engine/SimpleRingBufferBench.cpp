// The application-audio ring: a 512-frame stereo block stored on one thread and fetched on
// another, beside a plain copy of the same bytes. "allocations" must stay 0.

#include "audio-buffers/NVTSSimpleRingBuffer.h"
#include "portable-core/tests/AllocationCounter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Runs one writer and one reader thread against a single shared ring and compares the throughput
// with two plain copies. Thread 0 creates the ring, stores into it and deletes it; thread 1 only
// fetches. Each thread has a buffer list of its own, so the ring is the only audio data they
// share.
constexpr int kFrames = 512;

AudioStreamBasicDescription stereo()
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = 48000;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = 41;
    f.mBytesPerFrame = 4;
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = 2;
    f.mBitsPerChannel = 32;
    return f;
}

// Written by thread 0 alone, outside the timed loop. The library holds all threads at the loop's
// start and end, so the reader sees the ring created and has finished with it before the delete.
NVTSSimpleRingBuffer* gRing = nullptr;

void BM_StoreAndFetchOnTwoThreads(benchmark::State& state)
{
    if (state.thread_index() == 0) gRing = new NVTSSimpleRingBuffer(stereo(), kFrames * 1000, "mix", "in");
    AudioBufferList* list = NVTSSimpleRingBuffer::CreateAudioBufferListWithFormat(stereo(), kFrames);
    const bool writer = state.thread_index() == 0;
    AllocationCounting::resetTotal();
    AllocationCounting::countOnThisThread(true);
    for (auto _ : state) {
        if (writer) gRing->Store(list, kFrames);
        else gRing->Fetch(list, kFrames);
        benchmark::ClobberMemory();
    }
    AllocationCounting::countOnThisThread(false);
    state.counters["allocations"] = static_cast<double>(AllocationCounting::total());
    state.SetBytesProcessed(state.iterations() * kFrames * 8);
    NVTSSimpleRingBuffer::FreeAudioBufferList(list);
    if (state.thread_index() == 0) {
        delete gRing;
        gRing = nullptr;
    }
}
// Wall-clock time is used, since the two threads work at the same time.
BENCHMARK(BM_StoreAndFetchOnTwoThreads)->Threads(2)->UseRealTime();

void BM_MemcpySameBytes(benchmark::State& state)
{
    std::vector<float> from(kFrames * 2, 0.5f), to(kFrames * 2);
    for (auto _ : state) {
        // One copy of 2048 bytes per channel, as the ring's format keeps the channels in separate
        // buffers.
        std::memcpy(to.data(), from.data(), kFrames * 4);
        std::memcpy(to.data() + kFrames, from.data() + kFrames, kFrames * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrames * 8);
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace

BENCHMARK_MAIN();

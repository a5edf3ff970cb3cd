// The media-buffer paths every audio block takes: a pool hand-out and return with 240 entries
// (the linear scan finds the one free block last) against malloc and free of the same size, a
// whole 10 ms buffer through GetAudioBuffer, and the threaded queue's delivery latency (its
// thread polls every millisecond for new items) against a queue whose consumer is woken by a
// condition variable. Allocations per iteration are reported where they must be 0.
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVMemoryPoolRAM.h"
#include "av-engine/NVAVThreadedBufferQueue.h"
#include "BenchAllocations.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void PoolGetReturnWith240Entries(benchmark::State& state)
{
    NVAVMemoryPoolRAM pool("bench pool", 240, 4096);
    std::vector<unsigned char*> held;
    for (int i = 0; i < 240; ++i) {
        long long size = 1920;
        held.push_back(pool.GetBuffer("bench", &size, true));
    }
    pool.ReturnBuffer(held.back());  // the only free block is the last entry
    AllocationCounter counter;
    for (auto _ : state) {
        long long size = 1920;
        unsigned char* block = pool.GetBuffer("bench", &size, true);
        benchmark::DoNotOptimize(block);
        pool.ReturnBuffer(block);
    }
    reportAllocations(state, counter);
    for (size_t i = 0; i + 1 < held.size(); ++i)
        pool.ReturnBuffer(held[i]);
}
BENCHMARK(PoolGetReturnWith240Entries);

void MallocFree1920(benchmark::State& state)
{
    for (auto _ : state) {
        void* block = std::malloc(1920);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(MallocFree1920);

void AudioBuffer10ms(benchmark::State& state)
{
    const NVAVAudioFormat format(48000, 2, NVAVAudioSampleTypeInt16, 0);
    std::vector<unsigned char> data(1920, 1);
    NVAVAudioBuffer::GetAudioBuffer("warm", 1920, format, data.data(), 1920);
    AllocationCounter counter;
    for (auto _ : state) {
        auto buffer = NVAVAudioBuffer::GetAudioBuffer("bench", 1920, format, data.data(), 1920);
        benchmark::DoNotOptimize(buffer.get());
    }
    reportAllocations(state, counter);
}
BENCHMARK(AudioBuffer10ms);

struct Arrival {
    std::atomic<bool> arrived{false};
    Clock::time_point at;
};

void ThreadedQueueDeliveryLatency(benchmark::State& state)
{
    Arrival arrival;
    NVAVThreadedBufferQueue queue("latency", NVAVThreadedBufferQueue::kModeThreaded, 30, 1 << 30);
    queue.InitWithLambda(
        [](void* context, std::shared_ptr<NVAVMediaBuffer>) {
            auto* a = static_cast<Arrival*>(context);
            a->at = Clock::now();
            a->arrived.store(true, std::memory_order_release);
        },
        &arrival);
    auto buffer = NVAVAudioBuffer::GetAudioBuffer("bench", 1920, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeInt16, 0),
                                                  nullptr, 0);
    buffer->timestamp = NVAVTimestamp(0);
    for (auto _ : state) {
        arrival.arrived = false;
        const auto start = Clock::now();
        queue.AddBuffer(buffer);
        while (!arrival.arrived.load(std::memory_order_acquire))
            std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(arrival.at - start).count());
    }
    queue.Deinit();
}
BENCHMARK(ThreadedQueueDeliveryLatency)->UseManualTime()->Iterations(500);

// The baseline: the producer appends under a mutex and notifies the consumer.
void ConditionVariableQueueLatency(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Clock::time_point> items;
    bool running = true;
    Arrival arrival;
    std::thread consumer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (running) {
            wake.wait(lock, [&] { return !running || !items.empty(); });
            while (!items.empty()) {
                items.pop_front();
                arrival.at = Clock::now();
                arrival.arrived.store(true, std::memory_order_release);
            }
        }
    });
    for (auto _ : state) {
        arrival.arrived = false;
        const auto start = Clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex);
            items.push_back(start);
        }
        wake.notify_one();
        while (!arrival.arrived.load(std::memory_order_acquire))
            std::this_thread::yield();
        state.SetIterationTime(std::chrono::duration<double>(arrival.at - start).count());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        running = false;
    }
    wake.notify_one();
    consumer.join();
}
BENCHMARK(ConditionVariableQueueLatency)->UseManualTime()->Iterations(500);

}  // namespace

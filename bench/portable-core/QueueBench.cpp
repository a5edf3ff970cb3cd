// The lock-free fixed-element queue against std::mutex + std::deque, 1 to 8 threads, each thread
// putting one element and taking one per iteration.
#include "portable-core/buffers/OCQueue.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Shared by all threads of a run. Thread 0 creates it before the loop and deletes it after,
// relying on the library holding every thread at the loop's start and end.
OCQueue* sQueue = nullptr;

void BM_OCQueueEnqueueDequeue(benchmark::State& state)
{
    if (state.thread_index() == 0)
        sQueue = new OCQueue(1024, sizeof(int64_t));
    // Google Benchmark starts every thread's loop together after the setup above.
    int64_t value = state.thread_index();
    for (auto _ : state) {
        while (!sQueue->Enqueue(&value))
            std::this_thread::yield();
        int64_t out = 0;
        // Each thread puts an element before it takes one, so there are enough for everybody, but
        // a thread may receive another one's value. A false result is retried after yielding.
        while (!sQueue->Dequeue(&out))
            std::this_thread::yield();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        delete sQueue;
        sQueue = nullptr;
    }
}
BENCHMARK(BM_OCQueueEnqueueDequeue)->ThreadRange(1, 8)->UseRealTime();

std::mutex sMutex;
std::deque<int64_t> sDeque;

void BM_MutexDequeEnqueueDequeue(benchmark::State& state)
{
    int64_t value = state.thread_index();
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> lock(sMutex);
            sDeque.push_back(value);
        }
        int64_t out = 0;
        // The lock is released at the end of each attempt. As each thread pushes before it pops,
        // the deque holds an element for it, and it is empty again once a run is over.
        for (;;) {
            std::lock_guard<std::mutex> lock(sMutex);
            if (!sDeque.empty()) {
                out = sDeque.front();
                sDeque.pop_front();
                break;
            }
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexDequeEnqueueDequeue)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

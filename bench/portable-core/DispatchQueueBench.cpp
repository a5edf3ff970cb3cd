// Dispatch queue throughput: jobs per second through 1 and N workers, each batch dispatched from
// one thread and waited for until the last job ran.
#include "portable-core/threads/NplDispatchQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

void BM_DispatchQueueJobs(benchmark::State& state)
{
    NplDispatchQueue queue("bench", static_cast<uint64_t>(state.range(0)));
    const int batch = 10000;
    for (auto _ : state) {
        std::atomic<int> remaining{batch};
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        for (int i = 0; i < batch; ++i) {
            queue.dispatch([&] {
                if (--remaining == 0) {
                    std::lock_guard<std::mutex> lock(mutex);
                    done = true;
                    finished.notify_one();
                }
            });
        }
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&] { return done; });
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * batch);
}
BENCHMARK(BM_DispatchQueueJobs)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

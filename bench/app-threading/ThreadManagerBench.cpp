// Hand-offs to the GUI thread: jobs per second and the latency from another thread, for the
// thread manager (a single-shot timer per job) beside Qt's queued functor call.
#include "app-threading/NVTSThreadManager.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "app-threading-bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

enum class Way { ThreadManager, InvokeMethod };

void dispatch(Way way, std::function<void()> job)
{
    if (way == Way::ThreadManager)
        NVTSThreadManager::dispatchToMainThread(std::move(job));
    else
        QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
}

// Jobs dispatched on the GUI thread in batches, then run by its event loop.
void throughput(benchmark::State& state, Way way)
{
    app();
    const int batch = int(state.range(0));
    int ran = 0;
    for (auto _ : state) {
        ran = 0;
        for (int i = 0; i < batch; ++i)
            dispatch(way, [&ran] { ++ran; });
        while (ran < batch)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

// One job from a worker thread: time from the dispatch to the job's start on the GUI thread.
void latency(benchmark::State& state, Way way)
{
    app();
    std::mutex mutex;
    std::condition_variable wake;
    int requested = 0;
    bool stop = false;
    std::atomic<bool> ran{false};
    std::chrono::steady_clock::time_point sent;
    std::chrono::steady_clock::time_point arrived;
    std::thread worker([&] {
        int served = 0;
        for (;;) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stop || requested > served; });
            if (stop)
                return;
            ++served;
            lock.unlock();
            sent = std::chrono::steady_clock::now();
            dispatch(way, [&] {
                arrived = std::chrono::steady_clock::now();
                ran = true;
            });
        }
    });
    for (auto _ : state) {
        ran = false;
        {
            std::lock_guard lock(mutex);
            ++requested;
        }
        wake.notify_one();
        while (!ran)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(std::chrono::duration<double>(arrived - sent).count());
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
}

}  // namespace

BENCHMARK_CAPTURE(throughput, thread_manager, Way::ThreadManager)->Arg(1000);
BENCHMARK_CAPTURE(throughput, invoke_method_queued, Way::InvokeMethod)->Arg(1000);
BENCHMARK_CAPTURE(latency, thread_manager, Way::ThreadManager)->UseManualTime();
BENCHMARK_CAPTURE(latency, invoke_method_queued, Way::InvokeMethod)->UseManualTime();

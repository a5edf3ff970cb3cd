/*
 * Runs queued jobs on worker threads that share one Impl. A dispatch appends under the mutex and
 * wakes a worker, which takes the front job, releases the mutex while the job runs, and locks it
 * again to look for more. The destructor raises stop, wakes all workers, joins them and only then
 * frees Impl, because the workers reach it through a raw pointer.
 */
#include "portable-core/threads/NplDispatchQueue.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/CNplThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {
// Shared with the engine manager's source: both log through one module entry.
NPL_DBG_MODULE("NVAVManager");
}  // namespace

struct NplDispatchQueue::Impl {
    explicit Impl(std::string queueName) : name(std::move(queueName)) {}

    void dispatch_thread_handler();
    void Append(std::function<void()>&& job);

    std::string name;
    std::mutex mutex;
    std::vector<std::thread> threads;
    std::deque<std::function<void()>> jobs;
    std::condition_variable condition;
    bool stop = false;
    // Copy of jobs.size(), stored under the mutex after each push and pop, so that
    // GetNumQueuedItems can read it without locking.
    std::atomic<int32_t> queued{0};
};

void NplDispatchQueue::Impl::dispatch_thread_handler()
{
    CNplThread::SetCurrentThreadName(name.c_str());
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // The loop covers spurious wake-ups and jobs that another worker took first.
        while (jobs.empty()) {
            if (stop)
                return;
            condition.wait(lock);
        }
        // The stop flag is examined before every job: jobs queued at destruction never run.
        while (!jobs.empty() && !stop) {
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            queued.store(static_cast<int32_t>(jobs.size()), std::memory_order_relaxed);
            // Unlocked so that other workers can take jobs meanwhile and the job itself can call
            // dispatch; the mutex is not recursive.
            lock.unlock();
            // An exception leaving a thread function ends the process, so it is logged here and
            // the worker goes on.
            try {
                job();
            } catch (const std::exception& e) {
                NPL_ERR("%s: a job threw: %s", name.c_str(), e.what());
            } catch (...) {
                NPL_ERR("%s: a job threw", name.c_str());
            }
            lock.lock();
            // Captured objects may be destroyed here, so their destructors must not call dispatch
            // on this queue: that would lock the same mutex again.
            job = nullptr;  // destroyed under the mutex, as the job was taken
        }
        if (stop)
            return;
    }
}

void NplDispatchQueue::Impl::Append(std::function<void()>&& job)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(job));
        queued.store(static_cast<int32_t>(jobs.size()), std::memory_order_relaxed);
    }
    // One job needs one worker: waking every idle worker after each addition only makes them
    // fight over the mutex (the benchmark shows the collapse with 4 and 8 workers).
    condition.notify_one();
}

NplDispatchQueue::NplDispatchQueue(std::string name, uint64_t threadCount) : m_impl(new Impl(std::move(name)))
{
    // The parameter was moved into Impl, so the name is read from there.
    NPL_INF("Creating dispatch queue for %s: threads: %ld", m_impl->name.c_str(), static_cast<long>(threadCount));
    for (uint64_t i = 0; i < threadCount; ++i) {
        try {
            m_impl->threads.emplace_back(&Impl::dispatch_thread_handler, m_impl);
        } catch (const std::system_error& e) {
            NPL_ERR("%s: worker %ld could not be started: %s", m_impl->name.c_str(), static_cast<long>(i), e.what());
            // Workers already started stay in use; if the first one fails, jobs are accepted but
            // none runs.
            break;
        }
    }
}

NplDispatchQueue::~NplDispatchQueue()
{
    NPL_INF("%s: destroying dispatch threads...", m_impl->name.c_str());
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        // Set under the mutex so that no worker can test stop, miss the change and then sleep
        // through the notification.
        m_impl->stop = true;
    }
    m_impl->condition.notify_all();
    long index = 0;
    for (std::thread& worker : m_impl->threads) {
        if (worker.joinable()) {
            NPL_INF("%s: joining thread %ld until completion", m_impl->name.c_str(), index);
            // Waits for a running job to finish, however long it takes.
            worker.join();
        }
        ++index;
    }
    delete m_impl;
}

void NplDispatchQueue::dispatch(const std::function<void()>& job)
{
    if (!job) {
        NPL_ERR("%s: empty job refused", m_impl->name.c_str());
        return;
    }
    m_impl->Append(std::function<void()>(job));
}

void NplDispatchQueue::dispatch(std::function<void()>&& job)
{
    if (!job) {
        NPL_ERR("%s: empty job refused", m_impl->name.c_str());
        return;
    }
    m_impl->Append(std::move(job));
}

int32_t NplDispatchQueue::GetNumQueuedItems() const { return m_impl->queued.load(std::memory_order_relaxed); }

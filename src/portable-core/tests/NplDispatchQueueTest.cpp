#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/NplDispatchQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A one-shot gate the test opens; jobs wait on it.
class Gate {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_condition.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_open = false;
};

TEST(NplDispatchQueue, OneWorkerRunsJobsInOrderOneAtATime)
{
    std::vector<int> order;
    std::atomic<int> running{0}, maxRunning{0};
    Gate finished;
    {
        NplDispatchQueue queue("levels", 1);
        for (int i = 0; i < 3; ++i) {
            queue.dispatch([&, i] {
                maxRunning = std::max(maxRunning.load(), ++running);
                std::this_thread::sleep_for(2ms);
                order.push_back(i);
                --running;
                if (i == 2)
                    finished.Open();
            });
        }
        finished.Wait();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(maxRunning.load(), 1);
}

void noteJoining(void* context, int, const char* line, int length)
{
    if (std::string_view(line, static_cast<size_t>(length)).find("joining thread") != std::string_view::npos)
        static_cast<std::atomic<bool>*>(context)->store(true);
}

TEST(NplDispatchQueue, DestructionWaitsForTheRunningJobAndDiscardsTheRest)
{
    std::atomic<bool> joining{false};
    dbgsetcallback(&noteJoining, &joining);
    dbgcommand("callback");
    Gate started, release;
    std::atomic<bool> firstFinished{false};
    std::atomic<int> laterRan{0};
    std::thread destroyer;
    {
        auto queue = std::make_unique<NplDispatchQueue>("usb settings polling", 1);
        queue->dispatch([&] {
            started.Open();
            release.Wait();
            firstFinished = true;
        });
        for (int i = 0; i < 5; ++i)
            queue->dispatch([&] { ++laterRan; });
        started.Wait();
        EXPECT_EQ(queue->GetNumQueuedItems(), 5);
        destroyer = std::thread([q = queue.release(), &firstFinished] {
            delete q;  // joins the worker
            EXPECT_TRUE(firstFinished.load());
        });
    }
    // Released only once the destructor has set its stop flag: it logs "joining thread" after.
    for (int i = 0; i < 5000 && !joining.load(); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(joining.load());
    release.Open();
    destroyer.join();
    dbgcommand("nocallback");
    dbgsetcallback(nullptr, nullptr);
    EXPECT_TRUE(firstFinished.load());
    EXPECT_EQ(laterRan.load(), 0);
}

TEST(NplDispatchQueue, ZeroWorkersAcceptAndNeverRun)
{
    std::atomic<int> ran{0};
    {
        NplDispatchQueue queue("idle", 0);
        for (int i = 0; i < 4; ++i)
            queue.dispatch([&] { ++ran; });
        EXPECT_EQ(queue.GetNumQueuedItems(), 4);
    }
    EXPECT_EQ(ran.load(), 0);
}

TEST(NplDispatchQueue, JobMayDispatchToItsOwnQueue)
{
    Gate done;
    NplDispatchQueue queue("nested", 1);
    queue.dispatch([&] { queue.dispatch([&] { done.Open(); }); });
    done.Wait();
}

TEST(NplDispatchQueue, DispatchByReferenceKeepsTheCallersJob)
{
    std::atomic<int> count{0};
    Gate done;
    NplDispatchQueue queue("copies", 2);
    const std::function<void()> job = [&] {
        if (++count == 3)
            done.Open();
    };
    queue.dispatch(job);
    queue.dispatch(job);
    ASSERT_TRUE(static_cast<bool>(job));
    std::function<void()> moved = job;
    queue.dispatch(std::move(moved));
    done.Wait();
    EXPECT_EQ(count.load(), 3);
}

TEST(NplDispatchQueue, ManyWorkersRunEveryJob)
{
    const int jobs = 2000;
    std::atomic<int> count{0};
    Gate done;
    NplDispatchQueue queue("pool", 4);
    for (int i = 0; i < jobs; ++i)
        queue.dispatch([&] {
            if (++count == jobs)
                done.Open();
        });
    done.Wait();
    EXPECT_EQ(count.load(), jobs);
}

TEST(NplDispatchQueue, EmptyOrThrowingJobsDoNotStopTheQueue)
{
    Gate done;
    NplDispatchQueue queue("robust", 1);
    queue.dispatch(std::function<void()>());
    EXPECT_EQ(queue.GetNumQueuedItems(), 0);
    queue.dispatch([] { throw std::runtime_error("job failed"); });
    queue.dispatch([&] { done.Open(); });
    done.Wait();
}

}  // namespace

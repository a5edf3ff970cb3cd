/*
 * Checks where, when and in what order NVTSThreadManager runs its jobs, with a real application
 * object and real threads. Jobs write their number and thread to a Recorder, while the test's own
 * thread turns the event loop in QTest::qWaitFor until the expected count is reached, for at most
 * 30 seconds. Tests call app() first, since a dispatch to the main thread drops its job when no
 * application object exists.
 */
#include "app-threading/NVTSThreadManager.h"
#include "device-support/tests/LogLines.h"

#include "portable-core/log/DebugPrint.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The thread that makes the first call becomes the GUI thread, so this has to run before a test
// starts its worker.
QCoreApplication& app()
{
    // QCoreApplication keeps using argc and argv after its constructor, so they are static and
    // outlive this call.
    static int argc = 1;
    static char name[] = "app-threading-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// Records the order in which jobs ran and the threads they ran on.
struct Recorder {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<QThread*> threads;
    // Both vectors grow under one lock: once size() reports the last job, its thread entry is
    // there too, and the test can read the vectors directly.
    void add(int n)
    {
        std::lock_guard lock(mutex);
        order.push_back(n);
        threads.push_back(QThread::currentThread());
    }
    size_t size()
    {
        std::lock_guard lock(mutex);
        return order.size();
    }
};

TEST(NVTSThreadManager, JobsFromTheGuiThreadRunLaterInOrderAfterQueuedEvents)
{
    app();
    Recorder recorder;
    QObject context;
    // Queued ahead of the five jobs, so its 0 must come first in the recorded order.
    QMetaObject::invokeMethod(&context, [&] { recorder.add(0); }, Qt::QueuedConnection);
    for (int i = 1; i <= 5; ++i)
        NVTSThreadManager::dispatchToMainThread([&, i] { recorder.add(i); });
    EXPECT_EQ(recorder.size(), 0u) << "a job ran inside the dispatching call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.size() == 6; }, 30000));
    EXPECT_EQ(recorder.order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (QThread* thread : recorder.threads)
        EXPECT_EQ(thread, app().thread());
}

TEST(NVTSThreadManager, JobsFromAWorkerReachTheGuiThreadInDispatchOrder)
{
    app();
    Recorder recorder;
    std::atomic<bool> ranInsideCall{false};
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            NVTSThreadManager::dispatchToMainThread([&, i] { recorder.add(i); });
            // A job run inside its own call would make the count i + 1 here. The GUI thread is
            // blocked in join() meanwhile and runs no queued job.
            if (recorder.size() > size_t(i))
                ranInsideCall = true;
        }
    });
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.size() == 200; }, 30000));
    EXPECT_FALSE(ranInsideCall);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(recorder.order[size_t(i)], i);
    for (QThread* thread : recorder.threads)
        EXPECT_EQ(thread, app().thread());
}

TEST(NVTSThreadManager, DispatchToThreadRunsOnThatThreadsEventLoop)
{
    app();
    QThread target;
    target.start();
    Recorder recorder;
    for (int i = 0; i < 3; ++i)
        NVTSThreadManager::dispatchToThread(&target, [&, i] { recorder.add(i); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.size() == 3; }, 30000));
    EXPECT_EQ(recorder.order, (std::vector<int>{0, 1, 2}));
    for (QThread* thread : recorder.threads)
        EXPECT_EQ(thread, &target);
    // A QThread must have finished before it is destroyed: quit() ends its event loop and wait()
    // blocks until the thread is done.
    target.quit();
    target.wait();
}

TEST(NVTSThreadManager, IfAsyncRunsAtOnceOnlyOnTheGuiThread)
{
    app();
    bool ran = false;
    NVTSThreadManager::dispatchToMainThreadIfAsync([&] { ran = true; });
    // No event loop has run since the call, so only a direct call can have set the flag.
    EXPECT_TRUE(ran);

    Recorder recorder;
    std::thread worker([&] { NVTSThreadManager::dispatchToMainThreadIfAsync([&] { recorder.add(1); }); });
    worker.join();
    EXPECT_EQ(recorder.size(), 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.size() == 1; }, 30000));
    EXPECT_EQ(recorder.threads[0], app().thread());
}

TEST(NVTSThreadManager, EmptyJobsAreRefusedWithALogLine)
{
    app();
    LogLines log;
    NVTSThreadManager::dispatchToMainThread({});
    // This call has its own check: on the GUI thread it would otherwise invoke the empty
    // std::function, which throws std::bad_function_call.
    NVTSThreadManager::dispatchToMainThreadIfAsync({});
    QThread target;
    target.start();
    NVTSThreadManager::dispatchToThread(&target, {});
    QCoreApplication::processEvents();
    target.quit();
    target.wait();
    EXPECT_TRUE(log.Contains("Empty job refused"));
}

}  // namespace

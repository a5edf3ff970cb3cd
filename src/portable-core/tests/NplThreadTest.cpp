/*
 * Runs the thread wrapper and the locking helpers with real threads and checks what a caller can
 * observe. Most thread tests start Worker::Run, which publishes its id and then polls the thread
 * object; the test side polls back through WaitFor, so results do not hang on one fixed sleep. The
 * log checks use the LoggerTest fixture and read its lines by index, in the order they were
 * logged. The worker is usually a local of the test, so a test has to see its thread finished
 * before it returns.
 */
#include "portable-core/threads/CNplThread.h"
#include "portable-core/threads/CNplThreadMutexLock.h"
#include "portable-core/threads/CNplThreadSafeObject.h"
#include "portable-core/threads/ThreadIds.h"

#include "LoggerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The thread function: records its id, ends on a termination request unless held.
struct Worker {
    CNplThread* thread = nullptr;
    // While this is true the loop goes on even after a termination request, which lets a test play
    // a thread that does not cooperate.
    std::atomic<bool> hold{false};
    // Stays at -1 until the body has stored its id, so tests wait for a value of 0 or more.
    std::atomic<int32_t> seenId{-1};
    std::atomic<bool> done{false};

    static void* Run(void* user)
    {
        auto* self = static_cast<Worker*>(user);
        self->seenId = NplThreading_GetThreadId();
        // Two things must hold before the loop ends: hold is clear and a termination was
        // requested. With hold set, the thread object is not asked at all.
        while (self->hold.load() || !self->thread->IsTerminationRequested())
            std::this_thread::sleep_for(1ms);
        // This is the last access to the worker; a test that has seen it true may let the worker
        // go out of scope.
        self->done = true;
        return user;
    }
};

template <typename Predicate>
bool WaitFor(Predicate predicate)
{
    // Up to 5000 naps of 1 ms bound the wait to a little over five seconds. The predicate runs
    // many times and once more at the end, so it must have no side effects.
    for (int i = 0; i < 5000 && !predicate(); ++i)
        std::this_thread::sleep_for(1ms);
    return predicate();
}

TEST(NplThread, CooperativeStop)
{
    CNplThread thread;
    Worker worker;
    worker.thread = &thread;
    // A null function is refused and must leave the object unused, since the same object is
    // started for real below.
    EXPECT_FALSE(thread.CreateThread(nullptr, &worker, "none"));
    EXPECT_FALSE(thread.IsCreated());

    ASSERT_TRUE(thread.CreateThread(&Worker::Run, &worker, "a worker with a long name"));
    EXPECT_TRUE(thread.IsCreated());
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_EQ(thread.Name(), "a worker with a long name");
    // The id is known before the worker's body has recorded what it saw: wait for both.
    ASSERT_TRUE(WaitFor([&] { return thread.GetThreadId() >= 0 && worker.seenId.load() >= 0; }));
    EXPECT_EQ(thread.GetThreadId(), worker.seenId.load());
    EXPECT_FALSE(thread.IsTerminationRequested());

    // hold was never set here, so the termination request made by the stop is enough to end the
    // loop.
    EXPECT_TRUE(thread.StopThread(5000, true, false));
    EXPECT_TRUE(worker.done.load());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsCreated());
    EXPECT_EQ(thread.GetThreadId(), -1);
}

using NplThreadLog = LoggerTest;

TEST_F(NplThreadLog, StopThatTimesOutReportsFalseAndNeverKills)
{
    CNplThread thread;
    Worker worker;
    worker.thread = &thread;
    // Set before the thread starts, so no termination request can end the loop until the test
    // clears it.
    worker.hold = true;
    ASSERT_TRUE(thread.CreateThread(&Worker::Run, &worker, "held"));
    ASSERT_TRUE(WaitFor([&] { return thread.GetThreadId() >= 0; }));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread.StopThread(0, false, false));  // no wait at all
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // An assertion that ends the test, because element 0 of both lists is read next.
    ASSERT_EQ(lines.size(), 1u);
    const std::string expected = "NPL thread " + std::to_string(worker.seenId.load());
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("(held) could not be stopped."), std::string::npos) << lines[0];
    EXPECT_EQ(levels[0], eDbgPrintLevelWarning);

    EXPECT_FALSE(thread.StopThread(30, false, true));  // force is refused
    EXPECT_TRUE(thread.IsRunning());                    // still alive, not killed
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[2].find("could not be stopped. Force kill it"), std::string::npos) << lines[2];

    // The failed stops left their termination request standing, so clearing hold is all the loop
    // still needs.
    worker.hold = false;
    EXPECT_TRUE(WaitFor([&] { return !thread.IsRunning(); }));
    EXPECT_TRUE(worker.done.load());
}

TEST_F(NplThreadLog, StopOfAnIdleObjectSucceedsSilently)
{
    CNplThread thread;
    EXPECT_TRUE(thread.StopThread(1000, false, false));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(lines.empty());
}

TEST(NplThread, ThreadProcRunsOnTheCallingThread)
{
    CNplThread thread;
    Worker worker;
    worker.thread = &thread;
    // Neither this early request nor the refused creation after it may spoil the object for the
    // CreateThread that follows.
    thread.RequestTermination();
    ASSERT_FALSE(thread.CreateThread(nullptr, nullptr, nullptr));
    // CreateThread with a function stores it; ThreadProc then runs it here.
    struct Local {
        static void* Run(void* user)
        {
            *static_cast<int32_t*>(user) = NplThreading_GetThreadId();
            return user;
        }
    };
    int32_t ranOn = -1;
    ASSERT_TRUE(thread.CreateThread(&Local::Run, &ranOn, nullptr));
    EXPECT_TRUE(WaitFor([&] { return !thread.IsRunning(); }));
    // Reset, so that the id checked below can only come from the direct ThreadProc call and not
    // from the thread that ran before.
    ranOn = -1;
    EXPECT_EQ(thread.ThreadProc(), &ranOn);
    EXPECT_EQ(ranOn, NplThreading_GetThreadId());
}

std::atomic<int> sSelfDeleted{0};

// Passing true to the base hands the object's lifetime to its own thread, so it has to be created
// with new and never deleted by the test.
struct SelfDeleting : public CNplThread {
    SelfDeleting() : CNplThread(true) {}
    ~SelfDeleting() override { ++sSelfDeleted; }
};

TEST(NplThread, DeleteWhenDoneObjectDeletesItself)
{
    sSelfDeleted = 0;
    auto* thread = new SelfDeleting();
    // After a successful start the pointer must not be used again, as the object may already be
    // gone; the result is read from the global counter instead.
    ASSERT_TRUE(thread->CreateThread([](void*) -> void* { return nullptr; }, nullptr, "once"));
    EXPECT_TRUE(WaitFor([] { return sSelfDeleted.load() == 1; }));
}

// Records whether CreateThread had finished its bookkeeping when the thread deleted the object.
std::atomic<int> sDeletedBeforeCreated{0};
std::atomic<int> sDeletedAfterCreated{0};

// The destructor can still call IsCreated because the base part is destroyed only after this body
// has run.
struct QuickSelfDeleting : public CNplThread {
    QuickSelfDeleting() : CNplThread(true) {}
    ~QuickSelfDeleting() override { ++(IsCreated() ? sDeletedAfterCreated : sDeletedBeforeCreated); }
};

TEST(NplThread, SelfDeletingObjectOutlivesItsCreateThread)
{
    // A thread function that returns at once races the creator; the object must not be freed
    // while CreateThread still writes to it.
    constexpr int kRounds = 200;
    sDeletedBeforeCreated = 0;
    sDeletedAfterCreated = 0;
    // One start may happen to run in the harmless order, so many rounds are made to give the race
    // a chance to show.
    for (int i = 0; i < kRounds; ++i) {
        auto* thread = new QuickSelfDeleting();
        ASSERT_TRUE(thread->CreateThread([](void*) -> void* { return nullptr; }, nullptr, "quick"));
    }
    // Waiting for the sum of both counters shows that all 200 objects were deleted, whichever way
    // each of them ended.
    EXPECT_TRUE(WaitFor([] { return sDeletedBeforeCreated.load() + sDeletedAfterCreated.load() == kRounds; }));
    EXPECT_EQ(sDeletedBeforeCreated.load(), 0);
}

TEST(NplThread, DestroyingARunningObjectKeepsItsMemory)
{
    // The wait is static and so shared by all thread objects; it is put back at the end to leave
    // other tests unaffected.
    const int32_t savedWait = CNplThread::sDestructorStopWaitMs.load();
    CNplThread::sDestructorStopWaitMs = 20;
    auto* thread = new CNplThread();
    Worker worker;
    worker.thread = thread;
    worker.hold = true;
    ASSERT_TRUE(thread->CreateThread(&Worker::Run, &worker, "outlives"));
    delete thread;  // gives up after 20 ms; the thread still polls the object
    // With hold clear, the loop calls IsTerminationRequested through the pointer to the destroyed
    // object. It ends only if that memory is still there and the request made by the destructor
    // can still be read.
    worker.hold = false;
    EXPECT_TRUE(WaitFor([&] { return worker.done.load(); }));
    CNplThread::sDestructorStopWaitMs = savedWait;
}

TEST(NplThread, CurrentThreadNameIsCutTo15Characters)
{
    // A thread of its own takes the new name, so the test runner's thread keeps its own.
    std::thread([] {
        CNplThread::SetCurrentThreadName("usb settings polling");
        char name[64];
        EXPECT_EQ(CNplThread::GetCurrentThreadName(name, sizeof name), 0);
        // The name has 20 characters; 15 of them and the terminator are kept, which ends it after
        // "po".
        EXPECT_STREQ(name, "usb settings po");
        // A null name changes nothing: the next read still begins with "usb".
        CNplThread::SetCurrentThreadName(nullptr);
        char small[4];
        EXPECT_EQ(CNplThread::GetCurrentThreadName(small, sizeof small), 0);
        EXPECT_STREQ(small, "usb");
    }).join();
    EXPECT_EQ(CNplThread::GetCurrentThreadId(), NplThreading_GetThreadId());
}

TEST(NplThreadMutex, RecursiveAndExclusive)
{
    CNplThreadMutex mutex;
    EXPECT_EQ(mutex.Lock(), 0);
    EXPECT_TRUE(mutex.TryLock());
    bool otherGot = true;
    // Another thread must try, because the mutex is recursive and would let its owner in again.
    std::thread([&] { otherGot = mutex.TryLock(); }).join();
    EXPECT_FALSE(otherGot);
    EXPECT_EQ(mutex.UnLock(), 0);
    EXPECT_EQ(mutex.UnLock(), 0);
    std::thread([&] {
        otherGot = mutex.TryLock();
        // Only the thread that took the lock may release it, so the unlock happens here and not
        // after the join.
        if (otherGot)
            mutex.UnLock();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(NplThreadSafeObject, WaitCondition)
{
    CNplThreadSafeObject object;
    // The caller must hold the lock before waiting; the wait gives it up while sleeping and holds
    // it again on return, also after a timeout.
    object.Lock();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(object.WaitCondition(0), ETIMEDOUT);
    EXPECT_EQ(object.WaitCondition(5), ETIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    // The signaller can only take the lock once the waiter sleeps in the wait: no lost wake-up.
    std::thread signaller([&] {
        object.Lock();
        object.SignalCondition();
        object.UnLock();
    });
    // A negative timeout waits without limit, so the only way on is the signal.
    EXPECT_EQ(object.WaitCondition(-1), 0);
    object.UnLock();
    signaller.join();
}

TEST(DualMutexLock, LocksBothWithoutDeadlock)
{
    CNplThreadMutex m1, m2;
    std::atomic<int> rounds{0};
    auto body = [&](bool reversed) {
        for (int i = 0; i < 20; ++i) {
            CNplThreadMutexLock a(reversed ? m2 : m1, false);
            CNplThreadMutexLock b(reversed ? m1 : m2, false);
            // The threads name the two mutexes in opposite order. Plain locking of a and then b
            // could leave each holding one and waiting for the other.
            DualMutexLock(a, b);
            EXPECT_TRUE(a.IsLocked() && b.IsLocked());
            ++rounds;
        }
    };
    std::thread t1(body, false), t2(body, true);
    t1.join();
    t2.join();
    EXPECT_EQ(rounds.load(), 40);

    CNplThreadMutexLock same(m1, false);
    // The same guard given twice is locked once, so the single Unlock further down releases it.
    DualMutexLock(same, same);
    EXPECT_TRUE(same.IsLocked());
    // These two lock at construction. m1 is already held through the guard above, which works
    // because this is the same thread and the mutex is recursive.
    CNplThreadMutexLock x(m1), y(m2);
    DualMutexLock(x, y);  // both held already: returns at once
    EXPECT_TRUE(x.IsLocked() && y.IsLocked());
    same.Unlock();
    EXPECT_FALSE(same.IsLocked());
    same.Unlock();  // not held: nothing happens
}

}  // namespace

/*
 * Exercises the threading primitives against real threads: mutex, condition, semaphore, thread
 * names, self-deleting runners, priority requests and thread-specific keys. Helper threads meet
 * the test thread through atomics or the primitive under test, and are joined before the locals
 * they capture go away. The exception is the self-deleting runner, whose end is awaited on a
 * semaphore. Checks that would alter the calling thread's name or priority run in a short-lived
 * thread of their own.
 */
#include "portable-core/mx/MxCondition.h"
#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxGenericException.h"
#include "portable-core/mx/MxMutexBase.h"
#include "portable-core/mx/MxSemaphore.h"
#include "portable-core/mx/MxThreadRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

constexpr NplRelativeTimeout kNoLimit{-1};
constexpr NplRelativeTimeout kNoWait{0};

TEST(MxThreads, TryLockNeverNests)
{
    MxMutexBase plain(false);
    EXPECT_TRUE(plain.TryLock());
    EXPECT_EQ(plain.Depth(), 1);
    std::thread([&] { EXPECT_FALSE(plain.TryLock()); }).join();
    plain.Unlock();
    EXPECT_EQ(plain.Depth(), 0);

    MxMutexBase recursive(true);
    recursive.Lock();
    recursive.Lock();
    EXPECT_EQ(recursive.Depth(), 2);
    // Even the owner is refused, although Lock would nest. The depth must still read 2 afterwards,
    // so that the two Unlock calls below release the mutex exactly.
    EXPECT_FALSE(recursive.TryLock());
    EXPECT_EQ(recursive.Depth(), 2);
    recursive.Unlock();
    recursive.Unlock();
    EXPECT_EQ(recursive.Depth(), 0);
    // The undone acquisition left nothing held.
    std::thread([&] {
        EXPECT_TRUE(recursive.TryLock());
        recursive.Unlock();
    }).join();
}

TEST(MxThreads, ConditionWaitNeedsTheCallersLock)
{
    MxMutexBase mutex(false);
    MxCondition condition;
    // With no time limit, a Wait that really blocked here would hang the test, so returning at all
    // shows that the lock is checked before sleeping.
    EXPECT_FALSE(condition.Wait(mutex, kNoLimit));  // not locked at all

    // Held by another thread: still not the caller's.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        mutex.Lock();
        held = true;
        // Keeps the mutex held until the second Wait has returned; otherwise that call would meet
        // a free mutex and repeat the first case.
        while (!release)
            std::this_thread::yield();
        mutex.Unlock();
    });
    while (!held)
        std::this_thread::yield();
    EXPECT_FALSE(condition.Wait(mutex, kNoLimit));
    release = true;
    holder.join();
}

TEST(MxThreads, ZeroTimeOutReturnsFalseWithTheLockKept)
{
    MxMutexBase mutex(true);
    MxCondition condition;
    mutex.Lock();
    mutex.Lock();
    // The time-out path has to restore both levels, not just one, because the caller still owes
    // two Unlock calls.
    EXPECT_FALSE(condition.Wait(mutex, kNoWait));
    EXPECT_EQ(mutex.Depth(), 2);
    EXPECT_TRUE(mutex.IsHeldByCaller());
    mutex.Unlock();
    mutex.Unlock();
}

TEST(MxThreads, ConditionReleasesARecursiveMutexCompletely)
{
    MxMutexBase mutex(true);
    MxCondition condition;
    // A plain bool is enough because both threads touch it only while holding the mutex.
    bool ready = false;
    mutex.Lock();
    mutex.Lock();
    std::thread signaller([&] {
        mutex.Lock();  // only possible while the waiter has handed over both levels
        ready = true;
        condition.Signal();
        mutex.Unlock();
    });
    // The signaller cannot set the flag before this thread waits, since both levels are held until
    // then. The loop covers wake-ups that come without the flag being set.
    while (!ready)
        EXPECT_TRUE(condition.Wait(mutex, kNoLimit));
    EXPECT_EQ(mutex.Depth(), 2);
    mutex.Unlock();
    mutex.Unlock();
    signaller.join();
}

TEST(MxThreads, SemaphoreWithoutLimit)
{
    MxSemaphore semaphore;
    // Signals sent before anyone waits are counted: two units let two waits through, and the third
    // finds none.
    semaphore.Signal();
    semaphore.Signal();
    EXPECT_TRUE(semaphore.Wait(kNoLimit));
    EXPECT_TRUE(semaphore.Wait(kNoLimit));
    EXPECT_FALSE(semaphore.Wait(kNoWait));

    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        EXPECT_TRUE(semaphore.Wait(kNoLimit));
        taken = true;
    });
    EXPECT_FALSE(taken.load());  // no unit: the third wait cannot have returned
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(taken);
    // A positive limit that runs out gives the same result as no wait at all.
    EXPECT_FALSE(semaphore.Wait(NplRelativeTimeout{1000}));
}

TEST(MxThreads, NameTexts)
{
    char text[96];
    // An identifier whose low three hex digits are zero is shown without them in square brackets,
    // so 0x7f12345000 becomes 7f12345. Any other low digits, as in the next case, give the full
    // number in braces.
    MxFormatThreadName("worker", 0x7f12345000, text, sizeof text);
    EXPECT_STREQ(text, "worker [7f12345]");
    MxFormatThreadName("worker", 0x7f12345678, text, sizeof text);
    EXPECT_STREQ(text, "worker {7f12345678}");
    const std::string sixty(60, 'n');
    MxFormatThreadName(sixty.c_str(), 0x1000, text, sizeof text);
    // The long name is cut to 44 characters so that the identifier still follows it whole.
    EXPECT_EQ(std::string(text), std::string(44, 'n') + " [1]");

    // The system keeps 15 characters.
    std::thread([] {
        struct Namer : MxThreadRunner {
            void Run() override {}
        } namer;
        namer.SetThreadName("a long runner name");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        EXPECT_STREQ(name, "a long runner n");
        // A null name leaves the earlier one in place.
        namer.SetThreadName(nullptr);
        pthread_getname_np(pthread_self(), name, sizeof name);
        EXPECT_STREQ(name, "a long runner n");
    }).join();
}

// Reports through pointers to the test's own variables, because the runner deletes itself and its
// fields cannot be read afterwards. All three pointers must be set before Resume.
struct ProbeRunner : MxThreadRunner {
    MxSemaphore* done;
    std::atomic<int>* priorityAtStart;
    std::atomic<int>* destroyed;
    bool throwInBody = false;
    void Run() override
    {
        *priorityAtStart = MxGetCurrentThreadPriorityRequest();
        if (throwInBody)
            throw MxGenericException(1, "dropped");
    }
    ~ProbeRunner() override
    {
        // Counted before the signal, so a test woken by the semaphore already sees the new count.
        ++*destroyed;
        done->Signal();
    }
};

TEST(MxThreads, RunnerSetsItsPolicyFirstAndDeletesItself)
{
    MxSemaphore done;
    // The start value -2 is one that neither round produces, so a body that never ran would show
    // up.
    std::atomic<int> priority{-2}, destroyed{0};
    for (bool high : {false, true}) {
        MxSetDefaultPriorityLevel(high);
        EXPECT_EQ(MxGetDefaultPriorityLevel(), high);
        auto* runner = new ProbeRunner;
        runner->done = &done;
        runner->priorityAtStart = &priority;
        runner->destroyed = &destroyed;
        // The second round also throws out of Run; the semaphore wait then succeeds only if the
        // exception is swallowed and the runner is still deleted.
        runner->throwInBody = high;
        runner->Resume();
        EXPECT_TRUE(done.Wait(kNoLimit));
        EXPECT_EQ(priority, high ? 1 : -1);
    }
    MxSetDefaultPriorityLevel(false);
    EXPECT_EQ(destroyed, 2);

    // Never resumed, so priorityAtStart may stay unset. Its destructor still counts and signals,
    // which is why the other two pointers are needed and why the count of 2 is checked before this
    // point.
    ProbeRunner unused;
    unused.done = &done;
    unused.destroyed = &destroyed;
    try {
        unused.AddToController(nullptr);
        FAIL();
    } catch (const MxGenericException& e) {
        EXPECT_EQ(e.GetCode(), kMxErrNotSupported);
    }
}

TEST(MxThreads, PriorityRequestsAreRecorded)
{
    std::thread([] {
        EXPECT_EQ(MxGetCurrentThreadPriorityRequest(), -1);
        const int result = MxSetCurrentThreadHighPriority(true);
        // Raising the priority may be refused for lack of privilege, yet the request is recorded
        // as 1 either way.
        EXPECT_TRUE(result == 0 || result == EPERM) << result;
        EXPECT_EQ(MxGetCurrentThreadPriorityRequest(), 1);
        EXPECT_EQ(MxSetCurrentThreadHighPriority(false), 0);
        EXPECT_EQ(MxGetCurrentThreadPriorityRequest(), 0);
        int policy = -1;
        sched_param parameters{};
        pthread_getschedparam(pthread_self(), &policy, &parameters);
        EXPECT_EQ(policy, SCHED_OTHER);
    }).join();
}

TEST(MxThreads, ThreadSpecificKeys)
{
    static std::atomic<int> cleaned{0};
    // The callback adds the value it is given to the sum, so the sum tells whose value was cleaned
    // up.
    void* key = MxThreadSpecificPointerLow::ConstructLow([](void* value) { cleaned += *static_cast<int*>(value); });
    ASSERT_NE(key, nullptr);
    int mine = 1, theirs = 10;
    MxThreadSpecificPointerLow::SetLow(key, &mine);
    std::thread([&] {
        EXPECT_EQ(MxThreadSpecificPointerLow::GetLow(key), nullptr);
        MxThreadSpecificPointerLow::SetLow(key, &theirs);
    }).join();
    EXPECT_EQ(MxThreadSpecificPointerLow::GetLow(key), &mine);
    // Only the finished thread's value, 10, has been cleaned; a sum of 11 would mean this thread's
    // value had been taken too.
    EXPECT_EQ(cleaned, 10);
    // Cleared before the key goes, so that the key no longer refers to a local of this test.
    MxThreadSpecificPointerLow::SetLow(key, nullptr);
    MxThreadSpecificPointerLow::DestructLow(key);
}

}  // namespace

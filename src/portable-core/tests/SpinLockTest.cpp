/*
 * Exercises a lock kept in one plain word, 0 when free and 1 when held, and a condition whose
 * waiters give that word up while they wait. The first tests run on one thread and check return
 * values and the word itself; the later ones use real threads to check exclusion, wake-ups and
 * time-outs. A wait that starts with the word held also ends with it held, whether it was
 * signalled or timed out, so callers can go on using the guarded data.
 */
#include "portable-core/sync/CBarebonesSpinCondition.h"
#include "portable-core/sync/CBarebonesSpinLocker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Long enough for a signal to arrive first, yet finite: a lost wake-up shows as a wrong woken
// count, not as a test that hangs.
constexpr NplRelativeTimeout kLong{5'000'000'000LL};

TEST(SpinLocker, RawOperations)
{
    BarebonesSpinWord word = 0;
    EXPECT_TRUE(CBarebonesSpinLocker::RawLock(&word, false));
    // With false the call tries and gives up. On a single thread, waiting for a word it holds
    // itself would never end.
    EXPECT_FALSE(CBarebonesSpinLocker::RawLock(&word, false));
    EXPECT_EQ(word, 1);
    EXPECT_TRUE(CBarebonesSpinLocker::RawUnlock(&word));
    EXPECT_FALSE(CBarebonesSpinLocker::RawUnlock(&word));
    EXPECT_EQ(word, 0);
    // A null word means there is nothing to lock, and both operations report success.
    EXPECT_TRUE(CBarebonesSpinLocker::RawLock(nullptr, false));
    EXPECT_TRUE(CBarebonesSpinLocker::RawUnlock(nullptr));
    word = 1;
    CBarebonesSpinLocker::RawInit(&word);
    EXPECT_EQ(word, 0);
}

TEST(SpinLocker, ScopedHolder)
{
    BarebonesSpinWord word = 0;
    {
        // Passing false leaves the word alone until Reacquire is called, so the destructor has
        // nothing to release.
        CBarebonesSpinLocker idle(&word, false);
        EXPECT_FALSE(idle.IsOwned());
    }
    EXPECT_EQ(word, 0);
    {
        CBarebonesSpinLocker holder(&word, false);
        EXPECT_TRUE(holder.Reacquire(true));
        EXPECT_EQ(word, 1);
        CBarebonesSpinLocker other(&word, false);
        EXPECT_FALSE(other.Reacquire(false));
        EXPECT_FALSE(other.IsOwned());
        word = 0;  // someone else released it
        // Release reports failure because the word is already 0, and the holder goes on counting
        // itself as owner.
        EXPECT_FALSE(holder.Release());
        EXPECT_TRUE(holder.IsOwned());
    }
    EXPECT_EQ(word, 0);  // the destructor's retry left it free
    {
        CBarebonesSpinLocker nullWord(nullptr);
        EXPECT_TRUE(nullWord.IsOwned());
        EXPECT_TRUE(nullWord.Release());
        EXPECT_FALSE(nullWord.IsOwned());
    }
}

TEST(SpinLocker, ExcludesUnderContention)
{
    BarebonesSpinWord word = 0;
    int64_t counter = 0;  // plain: the lock alone keeps it consistent
    std::vector<std::thread> threads;
    const int threadCount = 8, rounds = 20000;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                CBarebonesSpinLocker lock(&word);
                // Read and write are separate steps, so two threads inside at once could lose an
                // update and leave the total under 160000.
                counter = counter + 1;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, threadCount * rounds);
    EXPECT_EQ(word, 0);
}

TEST(SpinCondition, ImmediateReturns)
{
    BarebonesSpinWord word = 0;
    CBarebonesSpinCondition condition;
    EXPECT_FALSE(condition.Wait(&word, NplRelativeTimeout{0}));  // not held: nothing changes
    EXPECT_EQ(word, 0);
    EXPECT_EQ(condition.Waiters(), 0);

    word = 1;
    EXPECT_FALSE(condition.Wait(&word, NplRelativeTimeout{0}));
    EXPECT_EQ(word, 1);  // released and taken again
    EXPECT_FALSE(condition.Wait(&word, NplRelativeTimeout{-1}));

    // A signal with nobody waiting is dropped, not saved for a later waiter.
    condition.Signal();  // no waiter
    EXPECT_EQ(condition.PendingSignals(), 0);
}

// Starts n waiters that each hold the word around their wait; returns once each one waits or,
// with a short time-out on a loaded machine, has already finished waiting.
struct Waiters {
    Waiters(BarebonesSpinWord& word, CBarebonesSpinCondition& condition, int n, NplRelativeTimeout timeout)
    {
        for (int i = 0; i < n; ++i) {
            // The time-out is copied because the threads outlive the constructor's parameter. The
            // word and the condition stay references to the caller's objects, which must live
            // until Join returns.
            threads.emplace_back([&, timeout] {
                CBarebonesSpinLocker lock(&word);
                if (condition.Wait(&word, timeout))
                    ++woken;
                EXPECT_EQ(__atomic_load_n(&word, __ATOMIC_RELAXED), 1);  // others may be swapping at it
                ++finished;
            });
        }
        // A thread counts while it waits or once it is finished: with n = 2, one of each is enough
        // to go on.
        while (condition.Waiters() + finished.load() < n)
            std::this_thread::yield();
    }
    // Must run before the object is destroyed, since destroying a std::thread that is still
    // joinable ends the program.
    void Join()
    {
        for (auto& t : threads)
            t.join();
    }
    std::vector<std::thread> threads;
    std::atomic<int> woken{0};
    std::atomic<int> finished{0};
};

TEST(SpinCondition, SignalsNeverExceedWaiters)
{
    BarebonesSpinWord word = 0;
    CBarebonesSpinCondition condition;
    Waiters waiters(word, condition, 2, kLong);
    condition.Signal();
    condition.Signal();
    condition.Signal();
    // The third signal has no waiter left to serve. Fewer than two may be pending, as a waiter can
    // already have taken its own.
    EXPECT_LE(condition.PendingSignals(), 2);
    waiters.Join();
    EXPECT_EQ(waiters.woken.load(), 2);
    EXPECT_EQ(condition.Waiters(), 0);
}

TEST(SpinCondition, BroadcastWakesEveryWaiter)
{
    BarebonesSpinWord word = 0;
    CBarebonesSpinCondition condition;
    Waiters waiters(word, condition, 4, kLong);
    condition.Broadcast();
    EXPECT_EQ(condition.PendingSignals(), 4);
    waiters.Join();
    EXPECT_EQ(waiters.woken.load(), 4);
    EXPECT_EQ(condition.PendingSignals(), 0);
}

TEST(SpinCondition, TimesOutWithoutSignal)
{
    BarebonesSpinWord word = 0;
    CBarebonesSpinCondition condition;
    Waiters waiters(word, condition, 1, NplRelativeTimeout{3'000'000});
    waiters.Join();
    EXPECT_EQ(waiters.woken.load(), 0);
}

// A producer/consumer hand-off under the lock: nothing is lost.
TEST(SpinCondition, HandOffUnderContention)
{
    BarebonesSpinWord word = 0;
    CBarebonesSpinCondition condition;
    // Both counts are plain integers, touched by the threads only while they hold the word.
    int available = 0;
    int consumed = 0;
    const int items = 2000;
    std::vector<std::thread> consumers;
    for (int c = 0; c < 4; ++c) {
        consumers.emplace_back([&] {
            CBarebonesSpinLocker lock(&word);
            for (;;) {
                // Checked again after each wait, because the wait may have timed out or another
                // consumer may have taken the item first.
                while (available == 0 && consumed < items)
                    condition.Wait(&word, NplRelativeTimeout{1'000'000});
                // Nothing announces the end: once item 2000 is consumed, the other consumers rely
                // on the short time-out to wake, see the count and leave.
                if (consumed >= items)
                    return;
                --available;
                ++consumed;
            }
        });
    }
    for (int i = 0; i < items; ++i) {
        CBarebonesSpinLocker lock(&word);
        ++available;
        condition.Signal();
    }
    for (auto& t : consumers)
        t.join();
    EXPECT_EQ(consumed, items);
    EXPECT_EQ(available, 0);
}

}  // namespace

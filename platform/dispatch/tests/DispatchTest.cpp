/*
 * Checks queued work and host time as DispatchSimulation runs them, on the real clock and on a
 * driven one that the test moves by hand. Blocks for global queues run on other threads, so the
 * tests wait for them before reading their results, while main-queue blocks run inside
 * drainMainQueue. The clock mode outlives a test, which is why the fixture resets it.
 */
#include "dispatch/Dispatch.h"
#include "dispatch/Simulation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class DispatchTest : public ::testing::Test {
protected:
    void TearDown() override {
        DispatchSimulation::useRealClock();
        DispatchSimulation::waitUntilIdle();
    }
};

TEST_F(DispatchTest, AsyncWorkRunsOnPoolThreads) {
    std::atomic<int> done{0};
    std::mutex m;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 64; ++i)
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
            std::lock_guard<std::mutex> lock(m);
            threads.insert(std::this_thread::get_id());
            ++done;
        });
    ASSERT_TRUE(DispatchSimulation::waitUntilIdle());
    EXPECT_EQ(done.load(), 64);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);

    static std::atomic<int> counter;
    counter = 0;
    // A lambda without captures converts to a plain function pointer, so the counter has to travel
    // as the context argument.
    dispatch_async_f(dispatch_get_global_queue(0, 0), &counter, [](void* c) { ++*static_cast<std::atomic<int>*>(c); });
    ASSERT_TRUE(DispatchSimulation::waitUntilIdle());
    EXPECT_EQ(counter.load(), 1);
}

TEST_F(DispatchTest, DelayedWorkFiresWhenTheDrivenClockReachesIt) {
    DispatchSimulation::useDrivenClock(5'000'000'000ull);
    EXPECT_EQ(mach_absolute_time(), 5'000'000'000ull);
    std::atomic<int> fired{0};
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_SEC), dispatch_get_global_queue(0, 0), [&] { ++fired; });
    EXPECT_EQ(DispatchSimulation::pendingDelayedWork(), 1);

    // The block is due at 5 s + 2 s = 7'000'000'000. This step stops at 6'999'999'999, one tick
    // short, and the wait below still succeeds because pending delayed work does not count as
    // busy.
    DispatchSimulation::advanceClock(1'999'999'999ull);
    ASSERT_TRUE(DispatchSimulation::waitUntilIdle());
    EXPECT_EQ(fired.load(), 0);
    DispatchSimulation::advanceClock(1);
    ASSERT_TRUE(DispatchSimulation::waitUntilIdle());
    EXPECT_EQ(fired.load(), 1);
    EXPECT_EQ(DispatchSimulation::pendingDelayedWork(), 0);
    DispatchSimulation::setClock(1);  // never backwards
    EXPECT_EQ(mach_absolute_time(), 7'000'000'000ull);
}

TEST_F(DispatchTest, DelayedWorkFiresOnTheRealClock) {
    std::atomic<bool> fired{false};
    const uint64_t start = mach_absolute_time();
    std::atomic<uint64_t> firedAt{0};
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 20 * NSEC_PER_MSEC), dispatch_get_global_queue(0, 0), [&] {
        // Stored before the flag, so whoever sees fired as true also reads a valid time.
        firedAt = mach_absolute_time();
        fired = true;
    });
    // False means the predicate ended the wait; true would mean that the two-second limit passed
    // first.
    ASSERT_TRUE(DispatchSimulation::waitUntilHostTime(start + 2 * NSEC_PER_SEC, [&] { return fired.load(); }) == false);
    EXPECT_GE(firedAt.load() - start, 20 * NSEC_PER_MSEC);
}

TEST_F(DispatchTest, ClockWaitersWakeOnAdvanceAndOnStop) {
    DispatchSimulation::useDrivenClock(100);
    std::atomic<bool> reached{false};
    // The deadline is exactly 100 + 1000, so the wait ends with true whether the thread starts
    // before or after the advance.
    std::thread waiter([&] { reached = DispatchSimulation::waitUntilHostTime(1100, nullptr); });
    DispatchSimulation::advanceClock(1000);
    waiter.join();
    EXPECT_TRUE(reached.load());

    std::atomic<bool> stop{false};
    std::thread stopped([&] { reached = DispatchSimulation::waitUntilHostTime(UINT64_MAX - 1, [&] { return stop.load(); }); });
    // Set before the wakeup, so that the woken waiter finds its predicate true. The clock stands
    // at 1100, far from the deadline, so only the predicate can end this wait.
    stop = true;
    DispatchSimulation::wakeClockWaiters();
    stopped.join();
    EXPECT_FALSE(reached.load());
    mach_timebase_info_data_t tb{};
    EXPECT_EQ(mach_timebase_info(&tb), KERN_SUCCESS);
    EXPECT_EQ(tb.numer, 1u);
    EXPECT_EQ(tb.denom, 1u);
}

TEST_F(DispatchTest, MainQueueRunsOnlyWhenDrainedInOrder) {
    std::vector<int> order;
    std::atomic<int> wakeups{0};
    DispatchSimulation::setMainQueueWakeup([&] { ++wakeups; });
    dispatch_async(dispatch_get_main_queue(), [&] {
        order.push_back(1);
        dispatch_async(dispatch_get_main_queue(), [&] { order.push_back(3); });  // runs in the same drain
    });
    dispatch_async(dispatch_get_main_queue(), [&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    // Block 3 is queued while 1 runs, so it lands behind 2. The wakeup count below shows one call
    // for each block queued, the nested one included.
    EXPECT_EQ(DispatchSimulation::drainMainQueue(), 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(wakeups.load(), 3);

    DispatchSimulation::useDrivenClock(1000);
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 100), dispatch_get_main_queue(), [&] { order.push_back(4); });
    EXPECT_EQ(DispatchSimulation::drainMainQueue(), 0);
    DispatchSimulation::advanceClock(100);
    EXPECT_EQ(DispatchSimulation::drainMainQueue(), 1);
    EXPECT_EQ(order.back(), 4);
    // The callback refers to the local wakeups, so it is removed before that goes out of scope.
    DispatchSimulation::setMainQueueWakeup(nullptr);
}

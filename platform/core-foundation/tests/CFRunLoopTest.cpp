/*
 * Signals run loop sources and counts how often their callbacks run. Each source carries a pointer
 * to a Counter; a test adds it to a loop for a mode, signals it, runs the loop for a bounded time
 * and checks the result code and the count. The main loop and its wake-up hook are shared by the
 * whole process, so a test that uses them clears the hook and invalidates its sources before it
 * ends. The tests have to run on the process's first thread, whose loop is the main one.
 */
#include "core-foundation/CFRunLoop.h"
#include "core-foundation/Simulation.h"
#include "portable-core/tests/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Counter {
    std::atomic<int> performed{0};
    static void perform(void* info) { static_cast<Counter*>(info)->performed++; }
};

// The zeroed context has no retain or release callbacks, so the source holds a bare pointer and
// the counter has to outlive it. The caller releases the source.
CFRunLoopSourceRef makeSource(Counter& counter)
{
    CFRunLoopSourceContext context{};
    context.info = &counter;
    context.perform = &Counter::perform;
    return CFRunLoopSourceCreate(nullptr, 0, &context);
}

TEST(CFRunLoop, PerformsSignalledSourcesOfTheModeOnItsOwnThread)
{
    CFRunLoopRef loop = CFRunLoopGetCurrent();
    // A mode without sources finishes at once. A source left behind by an earlier test would
    // change this result.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunFinished);

    Counter counter;
    CFRunLoopSourceRef source = makeSource(counter);
    CFRunLoopAddSource(loop, source, kCFRunLoopDefaultMode);
    EXPECT_TRUE(CFRunLoopContainsSource(loop, source, kCFRunLoopDefaultMode));
    // With a source in the mode but no signal, the run has something to wait for and ends by its
    // zero timeout instead.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunTimedOut);
    EXPECT_EQ(counter.performed, 0);

    CFRunLoopSourceSignal(source);
    EXPECT_EQ(CFRunLoopRunInMode(CFSTR("other"), 0, false), kCFRunLoopRunFinished);  // not in that mode
    EXPECT_EQ(counter.performed, 0);
    // The signal outlasted the run in the other mode and is performed here. The last argument,
    // true, makes the run return after handling it.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(counter.performed, 1);

    // A signal from another thread wakes a waiting loop.
    std::thread other([source] { CFRunLoopSourceSignal(source); });
    // The signal may come before the run starts or during the wait; it stays pending, so both give
    // the same result. The 10 seconds are only an upper limit.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, true), kCFRunLoopRunHandledSource);
    other.join();
    EXPECT_EQ(counter.performed, 2);

    // A stop only ends a run that is under way, so the other thread keeps asking until one has.
    std::atomic<bool> returned{false};
    std::thread stopper([loop, &returned] {
        while (!returned.load()) {
            CFRunLoopStop(loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 10, false), kCFRunLoopRunStopped);
    // Set only once the run has returned, which lets the stopper leave its loop and be joined.
    returned = true;
    stopper.join();

    CFRunLoopRemoveSource(loop, source, kCFRunLoopDefaultMode);
    EXPECT_FALSE(CFRunLoopContainsSource(loop, source, kCFRunLoopDefaultMode));
    CFRelease(source);
}

TEST(CFRunLoop, CommonModesAndInvalidation)
{
    Counter counter;
    CFRunLoopSourceRef source = makeSource(counter);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
    CFRunLoopSourceSignal(source);
    // The source is performed in "modal" although it was added for the common modes. The result is
    // a timeout because the last argument, false, keeps the run going after a handled source.
    EXPECT_EQ(CFRunLoopRunInMode(CFSTR("modal"), 0, false), kCFRunLoopRunTimedOut);
    EXPECT_EQ(counter.performed, 1);

    CFRunLoopSourceInvalidate(source);
    EXPECT_FALSE(CFRunLoopSourceIsValid(source));
    CFRunLoopSourceSignal(source);
    // Invalidation took the source out of the loop, so nothing is left to wait for, and the signal
    // made after it had no effect.
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunFinished);
    EXPECT_EQ(counter.performed, 1);
    CFRelease(source);
}

TEST(CFRunLoop, EveryThreadHasItsOwnLoop)
{
    CFRunLoopRef here = CFRunLoopGetCurrent();
    CFRunLoopRef there = nullptr;
    // Joining at once makes sure that there is written before it is compared. Only the pointer is
    // used after the thread has ended.
    std::thread([&there] { there = CFRunLoopGetCurrent(); }).join();
    EXPECT_NE(here, there);
    EXPECT_EQ(here, CFRunLoopGetMain());  // the test runs on the process's first thread
}

// The event loop that serves the main run loop is woken only when a main-loop source is
// signalled (from any thread) or the main loop is woken: it never has to poll.
TEST(CFRunLoop, TheMainLoopWakeupRunsForItsSourcesOnly)
{
    // Static because the hook is a plain function pointer, so its lambda cannot capture a local.
    static std::atomic<int> wakeups{0};
    CFSimulation::setMainRunLoopWakeup([](void*) { wakeups++; }, nullptr);
    Counter onMain, elsewhere;
    CFRunLoopSourceRef mainSource = makeSource(onMain);
    CFRunLoopSourceRef otherSource = makeSource(elsewhere);
    CFRunLoopAddSource(CFRunLoopGetMain(), mainSource, kCFRunLoopCommonModes);
    std::thread([&] { CFRunLoopAddSource(CFRunLoopGetCurrent(), otherSource, kCFRunLoopDefaultMode); }).join();

    std::thread([&] { CFRunLoopSourceSignal(mainSource); }).join();
    EXPECT_EQ(wakeups, 1);
    // This source belongs to the other thread's loop, so the main loop's hook must stay quiet.
    CFRunLoopSourceSignal(otherSource);
    EXPECT_EQ(wakeups, 1);
    CFRunLoopWakeUp(CFRunLoopGetMain());
    EXPECT_EQ(wakeups, 2);

    CFSimulation::setMainRunLoopWakeup(nullptr, nullptr);
    CFRunLoopSourceSignal(mainSource);
    EXPECT_EQ(wakeups, 2);
    for (CFRunLoopSourceRef source : {mainSource, otherSource}) {
        CFRunLoopSourceInvalidate(source);
        CFRelease(source);
    }
}

// While the main loop has a wake-up, an audio thread signals its sources without a lock; the
// loop performs each signal once, and never that of a source invalidated meanwhile.
TEST(CFRunLoop, AMainLoopSourceIsSignalledWithoutALockWhileTheLoopHasAWakeUp)
{
    static std::atomic<int> wakeups{0};
    // A static keeps its value if the test runs again in the same process.
    wakeups = 0;
    CFSimulation::setMainRunLoopWakeup([](void*) { wakeups++; }, nullptr);
    Counter counter, gone;
    CFRunLoopSourceRef source = makeSource(counter);
    CFRunLoopSourceRef invalidated = makeSource(gone);
    for (CFRunLoopSourceRef s : {source, invalidated}) CFRunLoopAddSource(CFRunLoopGetMain(), s, kCFRunLoopCommonModes);
    long locks = -1;
    std::thread([&] {
        // Made and read on the signalling thread, so the count covers the three signals and not
        // the start or join of the thread.
        LockCounter counting;
        CFRunLoopSourceSignal(source);
        CFRunLoopSourceSignal(source);
        CFRunLoopSourceSignal(invalidated);
        locks = counting.count();
    }).join();
    if (LockCounting::available()) EXPECT_EQ(locks, 0);
    // The hook runs once per signal, even for the second one on the same source, while the loop
    // performs that source only once.
    EXPECT_EQ(wakeups, 3);
    // Comes after the signal but before the run, so a pending signal has to be dropped.
    CFRunLoopSourceInvalidate(invalidated);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_EQ(counter.performed, 1);
    EXPECT_EQ(gone.performed, 0);
    // A second run shows that the first one used up the signal.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    EXPECT_EQ(counter.performed, 1);

    CFSimulation::setMainRunLoopWakeup(nullptr, nullptr);
    for (CFRunLoopSourceRef s : {source, invalidated}) {
        CFRunLoopSourceInvalidate(s);
        CFRelease(s);
    }
}

}  // namespace

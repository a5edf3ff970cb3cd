#include "core-foundation/CFRunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Counter {
    std::atomic<int> performed{0};
    static void perform(void* info) { static_cast<Counter*>(info)->performed++; }
};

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
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunFinished);

    Counter counter;
    CFRunLoopSourceRef source = makeSource(counter);
    CFRunLoopAddSource(loop, source, kCFRunLoopDefaultMode);
    EXPECT_TRUE(CFRunLoopContainsSource(loop, source, kCFRunLoopDefaultMode));
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunTimedOut);
    EXPECT_EQ(counter.performed, 0);

    CFRunLoopSourceSignal(source);
    EXPECT_EQ(CFRunLoopRunInMode(CFSTR("other"), 0, false), kCFRunLoopRunFinished);  // not in that mode
    EXPECT_EQ(counter.performed, 0);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true), kCFRunLoopRunHandledSource);
    EXPECT_EQ(counter.performed, 1);

    // A signal from another thread wakes a waiting loop.
    std::thread other([source] { CFRunLoopSourceSignal(source); });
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
    EXPECT_EQ(CFRunLoopRunInMode(CFSTR("modal"), 0, false), kCFRunLoopRunTimedOut);
    EXPECT_EQ(counter.performed, 1);

    CFRunLoopSourceInvalidate(source);
    EXPECT_FALSE(CFRunLoopSourceIsValid(source));
    CFRunLoopSourceSignal(source);
    EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false), kCFRunLoopRunFinished);
    EXPECT_EQ(counter.performed, 1);
    CFRelease(source);
}

TEST(CFRunLoop, EveryThreadHasItsOwnLoop)
{
    CFRunLoopRef here = CFRunLoopGetCurrent();
    CFRunLoopRef there = nullptr;
    std::thread([&there] { there = CFRunLoopGetCurrent(); }).join();
    EXPECT_NE(here, there);
    EXPECT_EQ(here, CFRunLoopGetMain());  // the test runs on the process's first thread
}

}  // namespace

#include "portable-core/buffers/CNplSharedQueue.h"
#include "portable-core/buffers/OCQueue.h"
#include "portable-core/buffers/OCQueueIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(OCQueueIndex, CapacityMustBeAPowerOfTwo)
{
    for (int capacity : {12, 0, -8, 3}) {
        try {
            OCQueueIndex index(capacity);
            ADD_FAILURE() << capacity;
        } catch (int code) {
            EXPECT_EQ(code, -1) << capacity;
        }
    }
    EXPECT_NO_THROW(OCQueueIndex(1024));
    EXPECT_THROW(OCQueue(12, 4), int);
}

TEST(OCQueueIndex, HoldsAtMostCapacityMinusOne)
{
    OCQueueIndex index(8);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(index.BeginPut(1), i);
    EXPECT_EQ(index.BeginPut(1), -1);
    OCQueue queue(8, 4);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(queue.Enqueue(&i));
    int value = 0;
    EXPECT_FALSE(queue.Enqueue(&value));
}

TEST(OCQueueIndex, GetOfMoreThanPublishedChangesNothing)
{
    OCQueueIndex index(8);
    index.BeginPut(2);
    index.EndPut(2);
    EXPECT_EQ(index.BeginGet(3), -1);
    EXPECT_EQ(index.MinLength(), 2);
    EXPECT_EQ(index.BeginGet(2), 0);
    EXPECT_EQ(index.MinLength(), 0);
}

TEST(OCQueueIndex, OverlappingPutsPublishTogetherWhenTheLastFinishes)
{
    OCQueueIndex index(16);
    const int a = index.BeginPut(4);
    const int b = index.BeginPut(4);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 4);
    index.EndPut(4);  // the second finishes first
    EXPECT_EQ(index.MinLength(), 0);
    index.EndPut(4);
    EXPECT_EQ(index.MinLength(), 8);
}

TEST(OCQueueIndex, ReservationRunsPastTheEndOfTheRing)
{
    OCQueueIndex index(8);
    index.BeginPut(6);
    index.EndPut(6);
    index.BeginGet(6);
    index.EndGet(6);
    EXPECT_EQ(index.BeginPut(5), 6);  // covers 6, 7, 0, 1, 2
    index.EndPut(5);
    EXPECT_EQ(index.BeginGet(5), 6);
}

TEST(OCQueue, NullPointersMoveTheCountersWithoutCopying)
{
    int copies = 0;
    static int* sCopies;
    sCopies = &copies;
    auto counting = [](void* d, const void* s, int32_t n) {
        ++*sCopies;
        OCQueue::DumbCopy(d, s, n);
    };
    OCQueue queue(8, 4, counting, counting);
    EXPECT_TRUE(queue.Enqueue(nullptr));
    EXPECT_EQ(queue.MinLength(), 1);
    EXPECT_TRUE(queue.Dequeue(nullptr));
    EXPECT_EQ(queue.MinLength(), 0);
    EXPECT_FALSE(queue.Dequeue(nullptr));
    EXPECT_EQ(copies, 0);
    const int value = 42;
    int out = 0;
    queue.Enqueue(&value);
    queue.Dequeue(&out);
    EXPECT_EQ(out, 42);
    EXPECT_EQ(copies, 2);
}

// Eight threads (four producers, four consumers) pass every value exactly once through a small
// queue, which wraps its ring many times.
TEST(OCQueue, EightThreadStressLosesAndDuplicatesNothing)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;
    constexpr int kPerProducer = 50000;
    constexpr int kTotal = kProducers * kPerProducer;
    OCQueue queue(64, sizeof(int64_t));
    std::vector<std::atomic<int>> seen(kTotal);
    std::atomic<int> taken{0};
    std::atomic<bool> timedOut{false};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer && !timedOut; ++i) {
                const int64_t value = static_cast<int64_t>(p) * kPerProducer + i;
                while (!queue.Enqueue(&value) && !timedOut) {
                    if (std::chrono::steady_clock::now() > deadline)
                        timedOut = true;
                    std::this_thread::yield();
                }
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&] {
            while (taken.load() < kTotal && !timedOut) {
                int64_t value = -1;
                if (queue.Dequeue(&value)) {
                    seen[static_cast<size_t>(value)].fetch_add(1);
                    taken.fetch_add(1);
                } else {
                    if (std::chrono::steady_clock::now() > deadline)
                        timedOut = true;
                    std::this_thread::yield();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(taken.load(), kTotal);
    int wrong = 0;
    for (auto& count : seen)
        wrong += count.load() != 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(queue.MinLength(), 0);
}

// A buffer that reports its deletion.
struct TrackedBuffer : CNplSharedQueueBuffer {
    TrackedBuffer(int* deletions) : CNplSharedQueueBuffer(16), deletions(deletions) {}
    ~TrackedBuffer() override { ++*deletions; }
    int* deletions;
};

TEST(SharedQueue, CountsOrderAndForEach)
{
    CNplSharedQueue queue;
    for (int i = 0; i < 3; ++i)
        queue.AddBuffer(32);
    EXPECT_EQ(queue.Size(), 3);
    EXPECT_EQ(queue.Free(), 3);
    EXPECT_EQ(queue.Used(), 0);
    EXPECT_EQ(queue.GetUsed(0), nullptr);

    CNplSharedQueueBuffer* first = queue.GetFree(0);
    CNplSharedQueueBuffer* second = queue.GetFree(0);
    CNplSharedQueueBuffer* third = queue.GetFree(0);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(first->GetBufferSize(), 32);
    EXPECT_EQ(first->GetDataSize(), 0);
    EXPECT_EQ(queue.GetFree(0), nullptr);
    queue.PutUsed(first);
    queue.PutUsed(second);
    queue.PutUsed(third);

    struct Visit {
        std::vector<CNplSharedQueueBuffer*> seen;
    } visit;
    queue.DoForEach(
        [](void* user, CNplSharedQueueBuffer* buffer) {
            auto* v = static_cast<Visit*>(user);
            v->seen.push_back(buffer);
            return v->seen.size() < 2;
        },
        &visit);
    EXPECT_EQ(visit.seen, (std::vector<CNplSharedQueueBuffer*>{first, second}));
    EXPECT_EQ(queue.Used(), 3);

    EXPECT_EQ(queue.GetUsed(0), first);
    EXPECT_EQ(queue.GetUsed(0), second);
    EXPECT_EQ(queue.GetUsed(0), third);
    for (CNplSharedQueueBuffer* buffer : {first, second, third})
        queue.PutFree(buffer);  // the queue frees only the buffers it holds
}

TEST(SharedQueue, TimedWaitReturnsTheBufferPutDuringTheWait)
{
    CNplSharedQueue queue;
    queue.AddBuffer(8);
    CNplSharedQueueBuffer* buffer = queue.GetFree(0);
    std::thread producer([&] { queue.PutUsed(buffer); });
    EXPECT_EQ(queue.GetUsed(10000), buffer);
    producer.join();
    queue.PutFree(buffer);
}

// A queue whose wait records the time-out it was given and delivers a buffer in place of a
// producer thread.
struct DeliveringQueue : CNplSharedQueue {
    int WaitUsedCondition(int64_t timeoutMs) override
    {
        waits.push_back(timeoutMs);
        m_used.push_back(delivery);
        return 0;
    }
    CNplSharedQueueBuffer* delivery = nullptr;
    std::vector<int64_t> waits;
};

// Time-outs too long to count in nanoseconds wait without limit instead of overflowing into an
// already-passed deadline.
TEST(SharedQueue, HugeTimeOutsWaitWithoutLimit)
{
    for (int64_t timeoutMs : {INT64_MAX, INT64_MAX / 1000000 + 1}) {
        SCOPED_TRACE(timeoutMs);
        DeliveringQueue queue;
        queue.AddBuffer(8);
        queue.delivery = queue.GetFree(0);
        EXPECT_EQ(queue.GetUsed(timeoutMs), queue.delivery);
        EXPECT_EQ(queue.waits, std::vector<int64_t>{-1});
        queue.PutFree(queue.delivery);
    }
}

TEST(SharedQueue, TimedWaitEndsAtItsDeadline)
{
    CNplSharedQueue queue;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(queue.GetUsed(50), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

// Signals that wake a taker without a buffer for it: the taker keeps waiting until its deadline
// or a buffer, instead of returning null early.
TEST(SharedQueue, WakeUpWithoutABufferKeepsWaiting)
{
    CNplSharedQueue queue;
    queue.AddBuffer(8);
    CNplSharedQueueBuffer* buffer = queue.GetFree(0);
    std::atomic<bool> done{false};
    std::thread waker([&] {
        for (int i = 0; i < 20 && !done; ++i) {
            queue.SignalUsedCondition();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        queue.PutUsed(buffer);
    });
    EXPECT_EQ(queue.GetUsed(10000), buffer);
    done = true;
    waker.join();
    queue.PutFree(buffer);
}

TEST(SharedQueue, ClearDeletesOnlyListedBuffers)
{
    int deletions = 0;
    auto* held = new TrackedBuffer(&deletions);
    {
        CNplSharedQueue queue;
        queue.AddBuffer(new TrackedBuffer(&deletions));
        queue.AddBuffer(new TrackedBuffer(&deletions));
        queue.AddBuffer(held);
        queue.PutUsed(queue.GetFree(0));
        CNplSharedQueueBuffer* taken = queue.GetFree(0);
        ASSERT_NE(taken, nullptr);
        ASSERT_EQ(queue.GetFree(0), held);
        queue.PutFree(taken);
        queue.Clear();
        EXPECT_EQ(deletions, 2);
        EXPECT_EQ(queue.Used(), 0);
        EXPECT_EQ(queue.Free(), 0);
        EXPECT_EQ(queue.Size(), 1);  // the held buffer is still the queue's
        queue.PutFree(held);
        queue.Clear();
        EXPECT_EQ(deletions, 3);
        EXPECT_EQ(queue.Size(), 0);
    }
    EXPECT_EQ(deletions, 3);
}

}  // namespace

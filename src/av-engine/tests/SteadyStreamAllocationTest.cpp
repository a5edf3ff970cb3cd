/*
 * Checks that a steady flow of audio buffers stops allocating memory once it has warmed up. Each
 * pass sends one 10 ms block through a ring, a pull queue and a threaded queue, then waits until
 * the receiver has let it go. Allocations are added up separately for the sending side and for the
 * release in the receiver, and both sums must be 0 after 50 uncounted passes.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVRingBuffer.h"
#include "av-engine/NVAVThreadedBufferQueue.h"
#include "av-engine/tests/TestAudioFormats.h"
#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

using avtest::kStereo16;

// A microphone's 10 ms blocks go through the pool, a ring and a pull queue, then a threaded
// queue whose receiver counts the allocations of its own deliveries.
TEST(SteadyStream, TenMillisecondBuffersAllocateNothingAfterStartUp)
{
    std::vector<int16_t> samples(960, 3);
    NVAVRingBuffer ring("mic ring");
    ring.SetMaxTotalSizeMB(4 << 20);
    ring.Init();
    NVAVThreadedBufferQueue pull("pull", NVAVThreadedBufferQueue::kModePull, 30, 1 << 30);
    pull.InitWithLambda(nullptr, nullptr);

    struct Delivery {
        std::mutex mutex;
        std::condition_variable done;
        int received = 0;
        long allocations = 0;
        bool counting = false;
    } delivery;
    // Declared after delivery and so destroyed before it, which keeps the callback's context alive
    // for as long as the queue exists.
    NVAVThreadedBufferQueue threaded("threaded", NVAVThreadedBufferQueue::kModeThreaded, 30, 1 << 30);
    threaded.InitWithLambda(
        [](void* context, std::shared_ptr<NVAVMediaBuffer> buffer) {
            auto* d = static_cast<Delivery*>(context);
            long made = 0;
            {
                AllocationCounter counter;
                buffer.reset();  // the last reference: the buffer goes back here
                made = counter.count();
            }
            std::lock_guard<std::mutex> lock(d->mutex);
            // The flag and the totals are shared with the test's thread, so they are touched under
            // the mutex.
            if (d->counting)
                d->allocations += made;
            ++d->received;
            d->done.notify_all();
        },
        &delivery);

    int64_t timestamp = 1000000;
    long streamAllocations = 0;
    // A failed ASSERT in a lambda leaves just the lambda. The loop would go on and the wait for
    // the delivery would then fail too.
    auto pass = [&](bool counting) {
        AllocationCounter counter;
        auto in = NVAVAudioBuffer::GetAudioBuffer("mic", 1920, kStereo16, samples.data(), 1920);
        ASSERT_NE(in, nullptr);
        in->timestamp = NVAVTimestamp(timestamp);
        in->duration = NVAVDuration(10000);
        timestamp += 10000;
        ASSERT_EQ(ring.AddBuffer(in), NVAVResult::Ok);
        in.reset();
        std::shared_ptr<NVAVAudioBuffer> out;
        ASSERT_EQ(ring.PullAudioBuffer(NVAVTimestamp(-1), &out, NVAVDuration(10000)), NVAVResult::Ok);
        ASSERT_EQ(pull.AddBuffer(out), NVAVResult::Ok);
        std::shared_ptr<NVAVMediaBuffer> pulled;
        ASSERT_EQ(pull.PullBuffer(NVAVTimestamp(-1), &pulled, true), NVAVResult::Ok);
        ASSERT_EQ(threaded.AddBuffer(pulled), NVAVResult::Ok);
        // Both references go before the count is read. Whichever thread lets go last, its own
        // counter covers the buffer's return.
        out.reset();
        pulled.reset();
        if (counting)
            streamAllocations += counter.count();
    };
    auto waitForDeliveries = [&](int count) {
        std::unique_lock<std::mutex> lock(delivery.mutex);
        ASSERT_TRUE(delivery.done.wait_for(lock, std::chrono::seconds(10), [&] { return delivery.received >= count; }));
    };

    // Waiting after each pass keeps a single buffer in flight, and ensures that no warm-up
    // delivery is pending when counting is switched on.
    for (int i = 0; i < 50; ++i) {
        pass(false);
        waitForDeliveries(i + 1);
    }
    {
        std::lock_guard<std::mutex> lock(delivery.mutex);
        delivery.counting = true;
    }
    for (int i = 0; i < 500; ++i) {
        pass(true);
        // 50 warm-up deliveries plus i + 1: 51 for the first counted pass, 550 for the last.
        waitForDeliveries(51 + i);
    }
    EXPECT_EQ(streamAllocations, 0);
    std::lock_guard<std::mutex> lock(delivery.mutex);
    EXPECT_EQ(delivery.allocations, 0);
}

}  // namespace

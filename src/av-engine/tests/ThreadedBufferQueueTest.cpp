/*
 * Exercises the buffer queue in its passthrough, threaded, pull and blocking modes. The fixture
 * replaces the queue's static clock and sleep hooks with globals, so delays, timeouts and log
 * intervals pass when a test moves a number and not in real time. Buffers made by a small helper
 * go in through AddBuffer and come out through pulls, a callback or a delegate, and a collector
 * records when and on which thread they were delivered. The hooks are shared by all queues, so the
 * fixture puts the originals back after each test.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVThreadedBufferQueue.h"
#include "device-support/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Queue = NVAVThreadedBufferQueue;

// Host time in microseconds. It stands still until a test sets it, and is atomic because a queue's
// delivery thread reads it too.
std::atomic<int64_t> gHostTime{0};
// Moved on by the sleep hook alone, so a polling loop reaches its timeout without really waiting.
std::atomic<int64_t> gWallClock{0};
std::atomic<int> gQueueSleeps{0};
// A queue that the sleep hook stops at its third sleep, or null for no stop. It lets one thread
// both block in AddBuffer and be interrupted.
Queue* gStopOnSleep = nullptr;

// Takes milliseconds and stores microseconds. The 16 bytes would hold just 4 stereo frames, far
// less than 100 ms, but these tests turn on the timestamp and duration fields and not on the
// contents.
std::shared_ptr<NVAVMediaBuffer> buffer(int64_t timestampMs, int64_t durationMs = 100)
{
    auto made = NVAVAudioBuffer::GetAudioBuffer("item", 16, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeInt16, 0),
                                                nullptr, 0);
    made->timestamp = NVAVTimestamp(timestampMs * 1000);
    made->duration = NVAVDuration(durationMs * 1000);
    return made;
}

// Collects delivered buffers, with the host time and thread of each delivery.
struct Collector {
    void receive(const std::shared_ptr<NVAVMediaBuffer>& received)
    {
        std::lock_guard<std::mutex> lock(mutex);
        buffers.push_back(received);
        times.push_back(gHostTime.load());
        threads.push_back(std::this_thread::get_id());
        arrived.notify_all();
    }
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits for a total since the collector was made, not for new arrivals. The 10 seconds are
        // real time and merely limit how long a failing test hangs.
        return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return buffers.size() >= count; });
    }
    // Fits the queue's callback signature, with the collector as context. A collector must outlive
    // its queue, so the tests declare it first.
    static void callback(void* self, std::shared_ptr<NVAVMediaBuffer> received)
    {
        static_cast<Collector*>(self)->receive(received);
    }
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::shared_ptr<NVAVMediaBuffer>> buffers;
    std::vector<int64_t> times;
    std::vector<std::thread::id> threads;
};

struct Delegate : NVAVMediaBufferDelegate {
    NVAVResult MediaBufferReceived(std::shared_ptr<NVAVObject>, std::shared_ptr<NVAVMediaBuffer> received) override
    {
        collector.receive(received);
        return NVAVResult::Ok;
    }
    Collector collector;
};

// Swaps the static hooks in SetUp and restores them in TearDown. A queue local to a test body is
// destroyed before TearDown, so it sees the replaced hooks for its whole life.
class ThreadedQueue : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        gHostTime = 1000000;
        gWallClock = 0;
        gQueueSleeps = 0;
        gStopOnSleep = nullptr;
        // The hooks are plain function pointers, so these lambdas cannot capture anything; that is
        // why the clocks are globals.
        Queue::sHostTimeMicroseconds = [] { return gHostTime.load(); };
        Queue::sWallClockMicroseconds = [] { return gWallClock.load(); };
        Queue::sSleepMicroseconds = [](int64_t microseconds) {
            ++gQueueSleeps;
            gWallClock += microseconds;
            // Compares for exactly 3, so a test must set gQueueSleeps back to 0 before relying on
            // it.
            if (gStopOnSleep != nullptr && gQueueSleeps == 3)
                gStopOnSleep->Stop();
        };
        savedSlowLogClock = NVAVSlowLog::sHostTimeMicroseconds;
        NVAVSlowLog::sHostTimeMicroseconds = [] { return gHostTime.load(); };
    }
    void TearDown() override
    {
        Queue::sHostTimeMicroseconds = savedHost;
        Queue::sWallClockMicroseconds = savedWall;
        Queue::sSleepMicroseconds = savedSleep;
        NVAVSlowLog::sHostTimeMicroseconds = savedSlowLogClock;
        LogCapture::TearDown();
    }
    // These initialisers run when the fixture is constructed, before SetUp replaces the hooks, so
    // they hold the originals.
    int64_t (*savedHost)() = Queue::sHostTimeMicroseconds;
    int64_t (*savedWall)() = Queue::sWallClockMicroseconds;
    void (*savedSleep)(int64_t) = Queue::sSleepMicroseconds;
    int64_t (*savedSlowLogClock)() = nullptr;
};

TEST_F(ThreadedQueue, PassthroughHandsOnInsideAddBuffer)
{
    auto delegate = std::make_shared<Delegate>();
    Queue queue("pass", Queue::kModePassthrough, 30, 1 << 30);
    ASSERT_EQ(queue.InitWithDelegate(delegate), NVAVResult::Ok);
    ASSERT_EQ(queue.AddBuffer(buffer(100)), NVAVResult::Ok);
    ASSERT_EQ(delegate->collector.buffers.size(), 1u);
    // The same thread means that the delegate was called within AddBuffer, so the collector can be
    // read without waiting and nothing stays queued.
    EXPECT_EQ(delegate->collector.threads[0], std::this_thread::get_id());
    EXPECT_EQ(queue.GetCurrentNumItems(), 0);
    // A delegate that is gone drops the buffer silently.
    delegate.reset();
    EXPECT_EQ(queue.AddBuffer(buffer(200)), NVAVResult::Ok);
}

TEST_F(ThreadedQueue, ThreadedDeliveryWaitsForTheDelay)
{
    Collector collector;
    Queue queue("delayed", Queue::kModeThreaded, 30, 1 << 30);
    queue.mDelayMsec = 40;
    ASSERT_EQ(queue.InitWithLambda(Collector::callback, &collector), NVAVResult::Ok);
    ASSERT_EQ(queue.AddBuffer(buffer(1000)), NVAVResult::Ok);  // stamped "now"
    // The buffer is stamped 1000000 and the delay is 40 ms, so it is due at 1040000. One
    // microsecond earlier it must still be held; a premature delivery would show up as a smaller
    // recorded time.
    gHostTime = 1039999;
    gHostTime = 1040000;
    ASSERT_TRUE(collector.waitFor(1));
    EXPECT_GE(collector.times[0], 1040000);
    EXPECT_NE(collector.threads[0], std::this_thread::get_id());

    // Without a delay every item goes on at once, oldest first.
    queue.mDelayMsec = 0;
    // The host clock still stands at 1040 ms, so these stamps lie in the future. With no delay set
    // they are not waited for.
    for (int64_t t : {2000, 2010, 2020})
        ASSERT_EQ(queue.AddBuffer(buffer(t)), NVAVResult::Ok);
    ASSERT_TRUE(collector.waitFor(4));
    EXPECT_EQ(collector.buffers[3]->timestamp.Microseconds(), 2020000);
    queue.Deinit();
    EXPECT_EQ(queue.GetCurrentNumItems(), 0);
}

TEST_F(ThreadedQueue, AFullQueueGivesUpOneEarlierItemAndLogsOnceAMinute)
{
    Queue queue("full", Queue::kModePull, 30, 1 << 30);
    ASSERT_EQ(queue.InitWithLambda(nullptr, nullptr), NVAVResult::Ok);
    // Five more than the limit of 30. Each extra buffer pushes out one item and AddBuffer still
    // succeeds, and the five overflows share a single warning.
    for (int i = 1; i <= 35; ++i)
        ASSERT_EQ(queue.AddBuffer(buffer(i)), NVAVResult::Ok);
    EXPECT_EQ(queue.GetCurrentNumItems(), 30);
    // An item counts as available once its stamp is reached. The newest is stamped 35 ms, so it is
    // missing one microsecond before that.
    EXPECT_EQ(queue.GetAvailableItemsAt(NVAVTimestamp(35000)), 30);
    EXPECT_EQ(queue.GetAvailableItemsAt(NVAVTimestamp(34999)), 29);  // the newest is kept
    EXPECT_EQ(count("Queue is full (max. 30) <full>", eDbgPrintLevelWarning), 1);
    // The slow log reads the same fake clock, so 61 seconds pass its one-minute interval and the
    // next overflow is logged again.
    gHostTime += 61000000;
    ASSERT_EQ(queue.AddBuffer(buffer(36)), NVAVResult::Ok);
    EXPECT_EQ(count("Queue is full (max. 30) <full>", eDbgPrintLevelWarning), 2);

    // The limit is at least one item.
    Queue tiny("tiny", Queue::kModePull, 0, 1);
    EXPECT_EQ(tiny.GetMaxNumItems(), 1);
    tiny.SetMaxNumItems(-3);
    EXPECT_EQ(tiny.GetMaxNumItems(), 1);
    // This queue was not initialised and accepts items all the same. With room for one, the second
    // add displaces the first.
    ASSERT_EQ(tiny.AddBuffer(buffer(1)), NVAVResult::Ok);
    ASSERT_EQ(tiny.AddBuffer(buffer(2)), NVAVResult::Ok);
    EXPECT_EQ(tiny.GetCurrentNumItems(), 1);
    tiny.SetMaxTotalSizeMB(0);
    EXPECT_EQ(tiny.GetMaxTotalSizeMB(), 1);
}

// In blocking mode a full queue makes the producer wait for room instead of giving up an item.
TEST_F(ThreadedQueue, BlockingProducersTimeOutOrEndAtStop)
{
    Queue queue("blocking", Queue::kModePull | Queue::kModeBlocking, 1, 1 << 30);
    ASSERT_EQ(queue.InitWithLambda(nullptr, nullptr), NVAVResult::Ok);
    ASSERT_EQ(queue.AddBuffer(buffer(1)), NVAVResult::Ok);
    EXPECT_EQ(queue.AddBuffer(buffer(2)), NVAVResult::ErrInsufficientMemory);
    // 1000 sleeps of 5 ms make exactly 5 s, which is not yet past the limit, so one more follows:
    // 1001 x 5000 = 5005000.
    EXPECT_EQ(gWallClock.load(), 5005000);  // polled every 5 ms until past 5 s

    gQueueSleeps = 0;
    gStopOnSleep = &queue;
    EXPECT_EQ(queue.AddBuffer(buffer(3)), NVAVResult::ErrNotInitialized);
    EXPECT_EQ(queue.AddBuffer(buffer(3)), NVAVResult::ErrNotInitialized);  // until the next Init
    gStopOnSleep = nullptr;
    ASSERT_EQ(queue.InitWithLambda(nullptr, nullptr), NVAVResult::Ok);
    std::shared_ptr<NVAVMediaBuffer> pulled;
    // Passing true takes the item out. The first buffer outlasted Stop and the new Init, and
    // removing it makes room for the next add.
    ASSERT_EQ(queue.PullBuffer(NVAVTimestamp(-1), &pulled, true), NVAVResult::Ok);
    EXPECT_EQ(queue.AddBuffer(buffer(4)), NVAVResult::Ok);

    // A producer really blocked on another thread (the wall clock stands still) ends at Stop.
    Queue::sSleepMicroseconds = [](int64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    std::atomic<int> result{0};
    // The queue is full again, with buffer 4. If Stop happens to run before the producer reaches
    // AddBuffer the result is the same, because a stopped queue refuses new items, so the test
    // does not depend on timing.
    std::thread producer([&] { result = queue.AddBuffer(buffer(5)).GetCode(); });
    queue.Stop();
    producer.join();
    EXPECT_EQ(result.load(), NVAVResult::ErrNotInitialized);
}

TEST_F(ThreadedQueue, PullsTakeTheOldestItemWhenItIsDue)
{
    Queue queue("pull", Queue::kModePull, 30, 1 << 30);
    std::shared_ptr<NVAVMediaBuffer> pulled;
    EXPECT_EQ(queue.PullBuffer(NVAVTimestamp(-1), &pulled, false), NVAVResult::ErrNoData);
    // -1 stands for an empty queue. A queue that holds items of which none is due reports 0, as
    // checked further down.
    EXPECT_EQ(queue.GetAvailableDurationAt(NVAVTimestamp(1000000)).Microseconds(), -1);
    for (int64_t t : {100, 200, 300})
        ASSERT_EQ(queue.AddBuffer(buffer(t)), NVAVResult::Ok);
    struct Case {
        int64_t atMs;
        NVAVResult expected;
    };
    // At 50 ms nothing is due. At 150 and at 1000 ms the oldest item is returned, however many are
    // due, and -1 ignores the time. The pulls pass false and leave the item in place, so each case
    // meets the same three items.
    for (const Case& c : {Case{50, NVAVResult::ErrNoData}, Case{150, NVAVResult::Ok}, Case{1000, NVAVResult::Ok},
                         Case{-1, NVAVResult::Ok}}) {
        pulled.reset();
        const int64_t at = c.atMs < 0 ? -1 : c.atMs * 1000;
        EXPECT_EQ(queue.PullBuffer(NVAVTimestamp(at), &pulled, false), c.expected) << c.atMs;
        if (c.expected == NVAVResult::Ok) {
            EXPECT_EQ(pulled->timestamp.Microseconds(), 100000) << c.atMs;
        }
    }
    EXPECT_EQ(queue.PullBuffer(NVAVTimestamp(0), nullptr, false), NVAVResult::ErrNullPointer);
    EXPECT_EQ(queue.GetAvailableItemsAt(NVAVTimestamp(250000)), 2);
    // The items at 100 and 200 ms are due by 250 ms, and their durations add up to 200 ms.
    EXPECT_EQ(queue.GetAvailableDurationAt(NVAVTimestamp(250000)).Microseconds(), 200000);
    EXPECT_EQ(queue.GetAvailableDurationAt(NVAVTimestamp(50000)).Microseconds(), 0);

    std::shared_ptr<NVAVAudioBuffer> audio;
    // Items are not split: one microsecond less than the item's 100 ms fails and leaves it queued,
    // while the exact duration takes it.
    EXPECT_EQ(queue.PullAudioBuffer(NVAVTimestamp(-1), &audio, NVAVDuration(99999)), NVAVResult::ErrInsufficientMemory);
    ASSERT_EQ(queue.PullAudioBuffer(NVAVTimestamp(-1), &audio, NVAVDuration(100000)), NVAVResult::Ok);
    EXPECT_EQ(audio->timestamp.Microseconds(), 100000);
    EXPECT_EQ(queue.GetCurrentNumItems(), 2);
    EXPECT_EQ(queue.PullAudioBuffer(NVAVTimestamp(-1), &audio, 480LL), NVAVResult::ErrNotImplemented);

    NVAVQueueStatistics statistics;
    ASSERT_EQ(queue.GetStatistics(&statistics), NVAVResult::Ok);
    // Two items 100 ms apart are left, which gives 10 per second and 200 ms of queued audio.
    EXPECT_DOUBLE_EQ(statistics.frameRateFps, 10.0);
    EXPECT_EQ(statistics.queueDelayUs, 200000);
}

TEST_F(ThreadedQueue, DropsRemoveWhatEndsBeforeTheTimeAndMayPreserveOne)
{
    Queue queue("drop", Queue::kModePull, 30, 1 << 30);
    EXPECT_EQ(queue.DropBuffersBefore(NVAVTimestamp(250000)), NVAVResult::OkNoDataChanged);
    for (int64_t t : {100, 200, 300})
        ASSERT_EQ(queue.AddBuffer(buffer(t)), NVAVResult::Ok);
    // What counts is the end of an item. The one at 100 ms ends at 200 and goes; the one at 200
    // ends at 300, after the limit, and stays. A second call finds nothing to drop and says so in
    // its result.
    EXPECT_EQ(queue.DropBuffersBefore(NVAVTimestamp(250000)), NVAVResult::Ok);
    EXPECT_EQ(queue.GetCurrentNumItems(), 2);
    EXPECT_EQ(queue.DropBuffersBefore(NVAVTimestamp(250000)), NVAVResult::OkNoDataChanged);

    queue.SetPreserveBuffer(true);
    // Both remaining items end before 900 ms, yet one is kept and its stamp is moved up to the
    // time of the drop, so it reads 900000 although no buffer was added with that stamp.
    EXPECT_EQ(queue.DropBuffersBefore(NVAVTimestamp(900000)), NVAVResult::Ok);
    ASSERT_EQ(queue.GetCurrentNumItems(), 1);
    std::shared_ptr<NVAVMediaBuffer> kept;
    ASSERT_EQ(queue.PullBuffer(NVAVTimestamp(-1), &kept, false), NVAVResult::Ok);
    EXPECT_EQ(kept->timestamp.Microseconds(), 900000);

    ASSERT_EQ(queue.AddBuffer(buffer(1000)), NVAVResult::Ok);
    // With preserving on, Flush keeps the newest item and leaves its stamp alone; with it off,
    // Flush empties the queue.
    queue.Flush();
    ASSERT_EQ(queue.PullBuffer(NVAVTimestamp(-1), &kept, false), NVAVResult::Ok);
    EXPECT_EQ(kept->timestamp.Microseconds(), 1000000);
    EXPECT_EQ(queue.GetCurrentNumItems(), 1);
    queue.SetPreserveBuffer(false);
    queue.Flush();
    EXPECT_EQ(queue.GetCurrentNumItems(), 0);
}

// Answers the queue's two questions about each added buffer, one before and one after queueing.
// Each true answer causes one immediate delivery.
struct Observer : NVAVQueueObserver {
    bool BufferWillBeQueued(std::shared_ptr<NVAVMediaBuffer>) override { return before; }
    bool BufferQueued(std::shared_ptr<NVAVMediaBuffer>) override { return after; }
    bool before = false;
    bool after = false;
};

TEST_F(ThreadedQueue, AnObserverCanAskForImmediateDelivery)
{
    Collector collector;
    auto observer = std::make_shared<Observer>();
    Queue queue("observed", Queue::kModePull, 30, 1 << 30);
    // A pull queue does not call its callback by itself, so the deliveries counted here come from
    // the observer's answers.
    ASSERT_EQ(queue.InitWithLambda(Collector::callback, &collector), NVAVResult::Ok);
    queue.SetQueueObserver(observer);
    ASSERT_EQ(queue.AddBuffer(buffer(1)), NVAVResult::Ok);
    EXPECT_EQ(collector.buffers.size(), 0u);
    observer->before = true;
    ASSERT_EQ(queue.AddBuffer(buffer(2)), NVAVResult::Ok);
    observer->after = true;
    ASSERT_EQ(queue.AddBuffer(buffer(3)), NVAVResult::Ok);
    EXPECT_EQ(collector.buffers.size(), 3u);  // once for 2, twice for 3
    EXPECT_EQ(queue.GetCurrentNumItems(), 3);  // and still queued
    // The queue does not keep the observer alive. Once it is gone, buffers are queued with no
    // immediate delivery.
    observer.reset();
    ASSERT_EQ(queue.AddBuffer(buffer(4)), NVAVResult::Ok);
    EXPECT_EQ(collector.buffers.size(), 3u);
}

}  // namespace

// The engine's general media-buffer queue. By its mode bits it hands every buffer on at once on
// the producer's thread (passthrough), from a delivery thread of its own, optionally a fixed delay
// after the buffer's time stamp (threaded), or keeps buffers until the consumer pulls them (pull).
// Threaded and pull queues can make a producer wait while they are full (blocking); otherwise a
// full queue gives up one earlier buffer, drawn from the queue's own generator, to take the new
// one. The receiver is a delegate (a pin) or a function with user data.
//
// Threads: producers call AddBuffer on their threads, consumers pull on theirs; the items are
// guarded by a recursive mutex. The delivery thread ("TBQ - " + name) sleeps on a condition
// variable until the oldest item is due (polling every millisecond while the queue is empty) and
// calls the receiver without holding the item lock. Deinit and the destructor join it: never call
// them from the receiver. Once the stream is steady, adding and delivering allocate nothing.
#pragma once

#include "av-engine/NVAVQueueFrameRate.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVSlowLog.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

class NVAVThreadedBufferQueue : public NVAVQueueInterface {
public:
    static constexpr unsigned kModePassthrough = 1;
    static constexpr unsigned kModeThreaded = 2;
    static constexpr unsigned kModePull = 4;
    static constexpr unsigned kModeBlocking = 8;

    using Receiver = std::function<void(void* userData, std::shared_ptr<NVAVMediaBuffer> buffer)>;

    // maxItems below 1 counts as 1.
    NVAVThreadedBufferQueue(std::string name, unsigned mode, int maxItems, int maxTotalSizeMB);
    ~NVAVThreadedBufferQueue() override;

    NVAVResult InitWithDelegate(std::shared_ptr<NVAVMediaBufferDelegate> delegate);
    NVAVResult InitWithLambda(Receiver receiver, void* userData);

    void Deinit() override;
    // A blocking queue makes waiting producers give up (ErrNotInitialized) until the next Init.
    void Stop() override;
    // With the preserve flag the newest item stays.
    void Flush() override;
    // At least 1.
    void SetMaxNumItems(int items) override;
    int GetMaxNumItems() override;
    int GetCurrentNumItems() override;
    bool IsQueueFull();
    // Only ever raised; not enforced.
    void SetMaxTotalSizeMB(int size) override;
    int GetMaxTotalSizeMB() override;
    // Items from the oldest whose time stamps are not after the time.
    int GetAvailableItemsAt(const NVAVTimestamp& time) override;
    // Their durations summed; -1 us for an empty queue.
    NVAVDuration GetAvailableDurationAt(const NVAVTimestamp& time) override;
    NVAVResult AddBuffer(std::shared_ptr<NVAVMediaBuffer> buffer) override;
    // The oldest item when it is due at the time (any negative time takes it).
    NVAVResult PullBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVMediaBuffer>* output, bool remove) override;
    // The oldest item when its duration is exactly the one asked for.
    NVAVResult PullAudioBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVAudioBuffer>* output,
                               const NVAVDuration& duration) override;
    NVAVResult PullAudioBuffer(const NVAVTimestamp&, std::shared_ptr<NVAVAudioBuffer>*, long long) override
    {
        return NVAVResult::ErrNotImplemented;
    }
    // Removes the items that end before the time.
    NVAVResult DropBuffersBefore(const NVAVTimestamp& time) override;
    NVAVResult DropBuffersBetween(const NVAVTimestamp&, const NVAVTimestamp&) override
    {
        return NVAVResult::ErrNotImplemented;
    }
    // Fills the frame rate and the queue delay (the durations queued).
    NVAVResult GetStatistics(NVAVQueueStatistics* statistics) override;
    void SetFormatChangeDelegate(std::weak_ptr<NVAVMediaFormatChangeDelegate> delegate) override;
    void SetQueueObserver(std::weak_ptr<NVAVQueueObserver> observer) override;
    void SetVerboseLogging(bool verbose) override;
    void SetPreserveBuffer(bool preserve) override;

    // Milliseconds after its time stamp at which a threaded queue hands an item on; 0 for none.
    std::atomic<int32_t> mDelayMsec{0};

    static void _SetCurrentThreadName(const char* name);

    // The engine's host clock (item time stamps), the wall clock and the sleep of a blocked
    // producer, in microseconds; tests drive their own.
    static int64_t (*sHostTimeMicroseconds)();
    static int64_t (*sWallClockMicroseconds)();
    static void (*sSleepMicroseconds)(int64_t microseconds);

private:
    struct Receivers {
        Receiver function;
        void* userData = nullptr;
        std::weak_ptr<NVAVMediaBufferDelegate> delegate;
    };

    NVAVResult InitInternal(std::shared_ptr<NVAVMediaBufferDelegate> delegate, Receiver function, void* userData);
    // The receiver gets the reference, so the buffer goes where the receiver drops it.
    void SendBuffer(std::shared_ptr<NVAVMediaBuffer> buffer);
    bool ObserverWants(const std::shared_ptr<NVAVMediaBuffer>& buffer, bool queued);
    void ThreadProc();
    // Hands on every due item; returns the microseconds until the oldest is due, or -1 when empty.
    int64_t ThreadProcessing();

    // The items, oldest first, in a circular array that grows only when the limit is raised.
    void Reserve(size_t capacity);
    std::shared_ptr<NVAVMediaBuffer>& Item(size_t index) { return m_slots[(m_head + index) % m_slots.size()]; }
    void PushBack(std::shared_ptr<NVAVMediaBuffer> buffer);
    std::shared_ptr<NVAVMediaBuffer> PopFront();
    void RemoveAt(size_t index);
    void Clear();

    std::string m_name;
    std::atomic<bool> m_stopped{false};
    int m_maxItems;
    int m_maxTotalSizeMB;
    bool m_passthrough;
    bool m_blocking;
    bool m_pull;
    bool m_preserve = false;
    std::recursive_mutex m_mutex;
    std::vector<std::shared_ptr<NVAVMediaBuffer>> m_slots;
    size_t m_head = 0;
    size_t m_count = 0;
    NVAVSlowLog m_fullLog;
    NVAVSlowLog m_notAvailableLog;
    NVAVSlowLog m_preservedLog;
    NVAVSlowLog m_droppedLog;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::shared_ptr<const Receivers> m_receivers;
    std::weak_ptr<NVAVQueueObserver> m_observer;
    std::weak_ptr<NVAVMediaFormatChangeDelegate> m_formatDelegate;
    std::minstd_rand m_random;
    NVAVQueueFrameRate m_frameRate;
};

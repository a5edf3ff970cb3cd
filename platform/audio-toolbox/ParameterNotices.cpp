/*
 * Carries parameter changes from the threads that make them to the listeners. unitChanged puts a
 * change into a lock-free ring and posts a semaphore; the single notice thread takes changes out
 * in ring order and calls deliverListeners. notify skips the ring and delivers on the caller's own
 * thread. startNoticeThread must have run, or queued changes stay where they are. The pushed and
 * handed counters let queueDrained tell whether anything is still under way.
 */
#include "audio-toolbox/ParameterNotices.h"

#include "dispatch/MachTime.h"
#include "stand-in-log/StandInLog.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <semaphore.h>
#include <thread>

STANDIN_LOG_MODULE("AudioToolbox");

namespace AudioToolboxInternal::ParameterNotices {

void deliverListeners(AUListenerBase* sender, const AudioUnitEvent& event, AudioUnitParameterValue value,
                      uint64_t hostTime);
bool anyListener();

namespace {

// A bounded multi-producer queue of changes (sequence-numbered cells), read by one thread.
class ChangeQueue {
public:
    static constexpr size_t kCapacity = 1024;

    ChangeQueue() {
        // A cell's sequence says whose turn it is: equal to a position, it is free for the push at
        // that position; one more, it holds that push's change.
        for (size_t i = 0; i < kCapacity; ++i) mCells[i].sequence.store(i, std::memory_order_relaxed);
        sem_init(&mWake, 0, 0);
    }

    // Claims a position by moving mTail, then fills the cell. Position 5 finds sequence 5 and
    // leaves 6; pop sets 1029, the next position to use that cell. If position 1024 meets cell 0
    // still unread at sequence 1, the difference is -1023 and the ring is full.
    bool push(const AudioUnitParameter& parameter, float value, uint64_t hostTime) {
        size_t pos = mTail.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = mCells[pos % kCapacity];
            const size_t seq = cell.sequence.load(std::memory_order_acquire);
            const intptr_t diff = intptr_t(seq) - intptr_t(pos);
            if (diff == 0) {
                if (mTail.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.parameter = parameter;
                    cell.value = value;
                    cell.hostTime = hostTime;
                    // The release store comes after the fields, so a reader that sees the new
                    // sequence also sees the whole change.
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    sem_post(&mWake);
                    return true;
                }
            } else if (diff < 0) {
                return false;  // full
            } else {
                // Another producer has taken this position, so try again from the current tail.
                pos = mTail.load(std::memory_order_relaxed);
            }
        }
    }

    // For one thread only, as mHead is a plain number. It also returns false when the next cell is
    // claimed but not yet filled; that producer posts the semaphore once it is done.
    bool pop(AudioUnitParameter& parameter, float& value, uint64_t& hostTime) {
        Cell& cell = mCells[mHead % kCapacity];
        if (cell.sequence.load(std::memory_order_acquire) != mHead + 1) return false;
        parameter = cell.parameter;
        value = cell.value;
        hostTime = cell.hostTime;
        cell.sequence.store(mHead + kCapacity, std::memory_order_release);
        ++mHead;
        return true;
    }

    void wait() {
        // sem_wait also returns when a signal interrupts it, so it is repeated until a post is
        // really taken.
        while (sem_wait(&mWake) != 0) {
        }
    }

    std::atomic<uint64_t> dropped{0};
    std::atomic<uint64_t> pushed{0};
    std::atomic<uint64_t> handed{0};

    // Tests hold the notice thread to fill the queue.
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    // Atomic because the notice thread also reads it between changes without taking holdMutex.
    std::atomic<bool> held{false};

private:
    struct Cell {
        std::atomic<size_t> sequence;
        AudioUnitParameter parameter;
        float value;
        uint64_t hostTime;
    };
    std::array<Cell, kCapacity> mCells;
    std::atomic<size_t> mTail{0};
    size_t mHead = 0;  // the notice thread's
    sem_t mWake;
};

ChangeQueue& queue() {
    static auto* q = new ChangeQueue();  // lives as long as the process: render threads may outlive statics
    return *q;
}

void noticeThread() {
    ChangeQueue& q = queue();
    // The drop counter only grows, so the log gives the difference: at 3 and later 5 it reports 3,
    // then 2.
    uint64_t reported = 0;
    for (;;) {
        q.wait();
        {
            std::unique_lock<std::mutex> lock(q.holdMutex);
            q.holdChanged.wait(lock, [&q] { return !q.held.load(); });
        }
        const uint64_t dropped = q.dropped.load(std::memory_order_relaxed);
        if (dropped != reported) {
            STANDIN_WRN("%llu parameter changes were dropped: the notice queue was full",
                    static_cast<unsigned long long>(dropped - reported));
            reported = dropped;
        }
        AudioUnitParameter parameter;
        float value;
        uint64_t hostTime;
        // One wake-up may empty the ring; the posts left over then wake the thread to find
        // nothing. The hold is tested before each change, so it takes effect between two
        // deliveries.
        while (!q.held.load() && q.pop(parameter, value, hostTime)) {
            AudioUnitEvent event{};
            event.mEventType = kAudioUnitEvent_ParameterValueChange;
            event.mArgument.mParameter = parameter;
            deliverListeners(nullptr, event, value, hostTime);
            // Counted only after delivery, so queueDrained does not report a change as done while
            // its listeners are still running.
            q.handed.fetch_add(1, std::memory_order_release);
        }
    }
}

}  // namespace

void startNoticeThread() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Builds the queue here, so that its allocation does not fall to a render thread's first
        // unitChanged.
        queue();
        std::thread(noticeThread).detach();
    });
}

void unitChanged(const AudioUnitParameter& parameter, AudioUnitParameterValue value) {
    if (!anyListener()) return;
    ChangeQueue& q = queue();
    // Counted before the push, because the notice thread may deliver the change before push
    // returns and handed would then run ahead of pushed. A refused push takes the count back.
    q.pushed.fetch_add(1, std::memory_order_relaxed);
    if (!q.push(parameter, value, mach_absolute_time())) {
        q.pushed.fetch_sub(1, std::memory_order_relaxed);
        q.dropped.fetch_add(1, std::memory_order_relaxed);
    }
}

// Delivers before returning, so it may overtake unit changes that are still queued.
void notify(AUListenerBase* sender, const AudioUnitEvent& event, AudioUnitParameterValue value, uint64_t hostTime) {
    deliverListeners(sender, event, value, hostTime);
}

void holdNoticeThread(bool hold) {
    ChangeQueue& q = queue();
    {
        // The flag changes under the mutex so that the notice thread cannot miss the wake-up
        // between testing it and going to sleep.
        std::lock_guard<std::mutex> lock(q.holdMutex);
        q.held.store(hold);
    }
    q.holdChanged.notify_all();
}

uint64_t droppedCount() { return queue().dropped.load(); }

bool queueDrained() { return queue().handed.load(std::memory_order_acquire) == queue().pushed.load(); }

}  // namespace AudioToolboxInternal::ParameterNotices

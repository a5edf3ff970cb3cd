/*
 * Runs queued functions on a small pool of detached threads, keeps main-queue work until someone
 * drains it, and moves delayed work to either place once the host clock reaches its deadline. That
 * clock is the real monotonic one or a value driven by the simulation functions. One mutex in the
 * executor guards the queues, the timers and changes of the clock, and condition variables wake
 * the workers, the timer thread and the waiters. Queued work runs with the mutex released, so it
 * may queue more.
 */
#include "dispatch/Dispatch.h"
#include "dispatch/Simulation.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

// A queue is known by its address: enqueue compares it with the main queue's, and every other
// queue feeds the shared pool.
struct DispatchQueueImpl {
    long priority;
};

namespace {

constexpr int kWorkerCount = 4;

// The cast comes before the multiplication so that it is done in 64 bits: 5 s and 20 ns give
// 5000000020.
uint64_t realNow() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000ull + uint64_t(ts.tv_nsec);
}

// A host time of the real clock as a time point: steady_clock is the same monotonic clock, so a
// wait ends at the deadline itself, with no wake-up before it.
std::chrono::steady_clock::time_point onMonotonicClock(uint64_t hostTime) {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(hostTime));
}

// Changed under the executor's mutex but read by mach_absolute_time without it, hence atomic.
std::atomic<bool> gDriven{false};
std::atomic<uint64_t> gDrivenTime{0};

// The clock's waiters and the executor share one lock so that an advance of the driven clock
// and the release of due work are seen together.
struct Executor {
    std::mutex mutex;
    std::condition_variable workReady;  // workers
    std::condition_variable timerChanged;  // the timer thread
    std::condition_variable idle;  // waitUntilIdle
    std::condition_variable clockMoved;  // waitUntilHostTime
    std::deque<std::function<void()>> queue;
    // A multimap, because several items may share a deadline; those keep the order in which they
    // were added.
    std::multimap<uint64_t, std::pair<bool, std::function<void()>>> timers;  // (for the main queue, work)
    std::deque<std::function<void()>> mainQueue;
    std::function<void()> mainWakeup;
    // Items taken from the queue but not finished; without it waitUntilIdle would report idle
    // during the last item.
    int running = 0;
    bool started = false;

    // Needs the mutex held. The new threads block on it until the caller lets go, so they cannot
    // see a half-made change.
    void startLocked() {
        if (started) return;
        started = true;
        for (int i = 0; i < kWorkerCount; ++i) std::thread([this] { workerLoop(); }).detach();
        std::thread([this] { timerLoop(); }).detach();
    }

    void workerLoop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            workReady.wait(lock, [this] { return !queue.empty(); });
            auto work = std::move(queue.front());
            queue.pop_front();
            // Counted under the same lock as the pop, so nobody can see an empty queue and no
            // running work while an item is in hand.
            ++running;
            // Work that queues more work takes this mutex, so holding it here would deadlock. Work
            // must not throw: an exception leaving a thread's function ends the process.
            lock.unlock();
            work();
            lock.lock();
            --running;
            if (queue.empty() && running == 0) idle.notify_all();
        }
    }

    // Moves due timers to their queue; returns the next deadline (or max).
    uint64_t releaseDueLocked(uint64_t now) {
        bool wakeMain = false;
        while (!timers.empty() && timers.begin()->first <= now) {
            // These refer into the map entry, so the work is moved out before the entry is erased.
            auto& [forMain, work] = timers.begin()->second;
            if (forMain) {
                mainQueue.push_back(std::move(work));
                wakeMain = true;
            } else {
                queue.push_back(std::move(work));
                workReady.notify_one();
            }
            timers.erase(timers.begin());
        }
        // One wake-up serves the whole batch, and it runs with the mutex held.
        if (wakeMain && mainWakeup) mainWakeup();
        // With now at 100 and timers at 50, 100 and 170, the first two are moved and 170 is
        // returned.
        return timers.empty() ? UINT64_MAX : timers.begin()->first;
    }

    void timerLoop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            const uint64_t next = releaseDueLocked(mach_absolute_time());
            // A driven clock has no real moment to sleep until; setClock releases due work itself.
            // A spurious wake-up does no harm, as the loop works out the deadline afresh.
            if (next == UINT64_MAX || gDriven.load())
                timerChanged.wait(lock);
            else
                timerChanged.wait_until(lock, onMonotonicClock(next));
        }
    }
};

Executor& executor() {
    static auto* e = new Executor();  // never destroyed: detached workers use it until exit
    return *e;
}

DispatchQueueImpl gQueues[4] = {{DISPATCH_QUEUE_PRIORITY_HIGH}, {DISPATCH_QUEUE_PRIORITY_DEFAULT},
                                {DISPATCH_QUEUE_PRIORITY_LOW}, {DISPATCH_QUEUE_PRIORITY_BACKGROUND}};
DispatchQueueImpl gMainQueue = {0};

// Main-queue work returns before startLocked, so a program that uses only that queue without
// delays starts no threads.
void enqueue(dispatch_queue_t queue, std::function<void()> work) {
    auto& e = executor();
    std::lock_guard<std::mutex> lock(e.mutex);
    if (queue == &gMainQueue) {
        e.mainQueue.push_back(std::move(work));
        if (e.mainWakeup) e.mainWakeup();
        return;
    }
    e.startLocked();
    e.queue.push_back(std::move(work));
    e.workReady.notify_one();
}

void enqueueAt(uint64_t when, dispatch_queue_t queue, std::function<void()> work) {
    auto& e = executor();
    std::lock_guard<std::mutex> lock(e.mutex);
    e.startLocked();
    e.timers.emplace(when, std::make_pair(queue == &gMainQueue, std::move(work)));
    // The timer thread may be asleep until a later deadline: if it waits for 900 and this item is
    // due at 300, it must look again.
    e.timerChanged.notify_one();
    // An item already due is queued before this returns, without waiting for the timer thread.
    e.releaseDueLocked(mach_absolute_time());
}

}  // namespace

extern "C" {

// The acquire pairs with the release in useDrivenClock: a thread that sees the driven clock
// switched on also sees its start time.
uint64_t mach_absolute_time(void) { return gDriven.load(std::memory_order_acquire) ? gDrivenTime.load() : realNow(); }

kern_return_t mach_timebase_info(mach_timebase_info_t info) {
    if (info == nullptr) return KERN_INVALID_ARGUMENT;
    info->numer = 1;
    info->denom = 1;
    return KERN_SUCCESS;
}

// An unknown identifier gets the default queue; the flags are ignored.
dispatch_queue_t dispatch_get_global_queue(long identifier, unsigned long) {
    switch (identifier) {
    case DISPATCH_QUEUE_PRIORITY_HIGH: return &gQueues[0];
    case DISPATCH_QUEUE_PRIORITY_LOW: return &gQueues[2];
    case DISPATCH_QUEUE_PRIORITY_BACKGROUND: return &gQueues[3];
    default: return &gQueues[1];
    }
}

dispatch_queue_t dispatch_get_main_queue(void) { return &gMainQueue; }

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta) {
    if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
    const uint64_t base = when == DISPATCH_TIME_NOW ? mach_absolute_time() : when;
    // With a base of 100, a delta of -30 gives 70 and one of -200 gives 1 instead of wrapping
    // round.
    if (delta < 0) return uint64_t(-delta) > base ? 1 : base - uint64_t(-delta);
    // Compared by subtraction so that the test cannot overflow. The result stops one short of
    // DISPATCH_TIME_FOREVER, which dispatch_after would drop.
    return base > DISPATCH_TIME_FOREVER - 1 - uint64_t(delta) ? DISPATCH_TIME_FOREVER - 1 : base + uint64_t(delta);
}

void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work) {
    if (queue == nullptr || work == nullptr) return;
    enqueue(queue, [context, work] { work(context); });
}

void dispatch_after_f(dispatch_time_t when, dispatch_queue_t queue, void* context, dispatch_function_t work) {
    // Work for DISPATCH_TIME_FOREVER would never come due, so it is dropped rather than kept as a
    // timer.
    if (queue == nullptr || work == nullptr || when == DISPATCH_TIME_FOREVER) return;
    enqueueAt(when == DISPATCH_TIME_NOW ? mach_absolute_time() : when, queue, [context, work] { work(context); });
}

}  // extern "C"

void dispatch_async(dispatch_queue_t queue, std::function<void()> work) {
    if (queue == nullptr || !work) return;
    enqueue(queue, std::move(work));
}

void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, std::function<void()> work) {
    if (queue == nullptr || !work || when == DISPATCH_TIME_FOREVER) return;
    enqueueAt(when == DISPATCH_TIME_NOW ? mach_absolute_time() : when, queue, std::move(work));
}

namespace DispatchSimulation {

void useDrivenClock(uint64_t startTime) {
    auto& e = executor();
    std::lock_guard<std::mutex> lock(e.mutex);
    // Stored before the flag, so no reader pairs the driven clock with an older time.
    gDrivenTime.store(startTime);
    gDriven.store(true, std::memory_order_release);
    // The timer thread may be sleeping towards a real deadline; waking it makes it release what is
    // due by the new clock.
    e.timerChanged.notify_all();
    e.clockMoved.notify_all();
}

void useRealClock() {
    auto& e = executor();
    std::lock_guard<std::mutex> lock(e.mutex);
    gDriven.store(false, std::memory_order_release);
    e.timerChanged.notify_all();
    e.clockMoved.notify_all();
}

bool isClockDriven() { return gDriven.load(); }

void setClock(uint64_t hostTime) {
    auto& e = executor();
    std::lock_guard<std::mutex> lock(e.mutex);
    // An equal or earlier time is ignored, which keeps the driven clock monotonic.
    if (!gDriven.load() || hostTime <= gDrivenTime.load()) return;
    gDrivenTime.store(hostTime, std::memory_order_release);
    // Due work is in its queue before this returns, so waitUntilIdle called next takes the pool's
    // share into account.
    e.releaseDueLocked(hostTime);
    e.clockMoved.notify_all();
}

void advanceClock(uint64_t nanoseconds) { setClock(gDrivenTime.load() + nanoseconds); }

bool waitUntilHostTime(uint64_t deadline, const std::function<bool()>& stop) {
    auto& e = executor();
    std::unique_lock<std::mutex> lock(e.mutex);
    for (;;) {
        // Asked before the clock, so a stop wins over a deadline already reached. It runs with the
        // mutex held and must not call functions that take it, such as dispatch_async.
        if (stop && stop()) return false;
        const uint64_t now = mach_absolute_time();
        if (now >= deadline) return true;
        // On the driven clock a changed stop condition is noticed within about 50 ms even without
        // wakeClockWaiters.
        if (gDriven.load())
            e.clockMoved.wait_for(lock, std::chrono::milliseconds(50));
        else
            e.clockMoved.wait_until(lock, onMonotonicClock(deadline));
    }
}

void wakeClockWaiters() {
    auto& e = executor();
    // Taking the mutex keeps the notification from falling between a waiter's look at stop and its
    // sleep, where it would be lost.
    std::lock_guard<std::mutex> lock(e.mutex);
    e.clockMoved.notify_all();
}

// Looks at the pool only; work waiting on the main queue does not count.
bool waitUntilIdle(int timeoutMs) {
    auto& e = executor();
    std::unique_lock<std::mutex> lock(e.mutex);
    return e.idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&e] { return e.queue.empty() && e.running == 0; });
}

int drainMainQueue() {
    auto& e = executor();
    int ran = 0;
    for (;;) {
        std::function<void()> work;
        {
            // The lock ends with this block, before the work runs, so the work may queue more.
            std::lock_guard<std::mutex> lock(e.mutex);
            if (e.mainQueue.empty()) return ran;
            work = std::move(e.mainQueue.front());
            e.mainQueue.pop_front();
        }
        work();
        ++ran;
    }
}

void setMainQueueWakeup(std::function<void()> wakeup) {
    auto& e = executor();
    // The wake-up is only ever called under this mutex, so once this returns the previous one is
    // neither running nor called again.
    std::lock_guard<std::mutex> lock(e.mutex);
    e.mainWakeup = std::move(wakeup);
}

int pendingDelayedWork() {
    auto& e = executor();
    std::lock_guard<std::mutex> lock(e.mutex);
    return int(e.timers.size());
}

}  // namespace DispatchSimulation

/*
 * Queues media buffers in a growable ring and hands them on in one of several ways. Passthrough
 * delivers inside AddBuffer, pull mode leaves the buffers for PullBuffer and PullAudioBuffer, and
 * otherwise a polling thread delivers them, after an optional delay. Blocking mode changes only
 * the producer's side: AddBuffer waits for room instead of evicting. One recursive mutex guards
 * the ring and the receivers, while a second one serves only to wake and stop the thread. Init
 * must run before delivery and Deinit before destruction ends, since the thread uses the object.
 */
#include "av-engine/NVAVThreadedBufferQueue.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVDeferredLog.h"
#include "av-engine/NVAVMediaBuffer.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/CNplThread.h"

#include <algorithm>
#include <chrono>
#include <system_error>

NPL_DBG_MODULE("NVAVThreadedBufferQueue");

namespace {
int64_t HostTime() { return NVAVGetHostTime().Microseconds(); }
int64_t WallClock()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
void Sleep(int64_t microseconds) { std::this_thread::sleep_for(std::chrono::microseconds(microseconds)); }

// Times are in microseconds: a blocked producer gives up after 5 s and retries every 5 ms, the
// polling thread looks at an empty queue every 1 ms and sleeps at most 1 s at a time.
constexpr int64_t kBlockingTimeout = 5000000;
constexpr int64_t kBlockingPoll = 5000;
constexpr int64_t kEmptyPoll = 1000;
constexpr int64_t kLongestWait = 1000000;

double Seconds(int64_t microseconds) { return double(microseconds) / 1000000.0; }
}  // namespace

// The clocks and the sleep go through replaceable static pointers, so time can be controlled from
// outside. They are shared by all queues in the process.
int64_t (*NVAVThreadedBufferQueue::sHostTimeMicroseconds)() = HostTime;
int64_t (*NVAVThreadedBufferQueue::sWallClockMicroseconds)() = WallClock;
void (*NVAVThreadedBufferQueue::sSleepMicroseconds)(int64_t) = Sleep;

NVAVThreadedBufferQueue::NVAVThreadedBufferQueue(std::string name, unsigned mode, int maxItems, int maxTotalSizeMB)
    : m_name(std::move(name)), m_maxItems(std::max(1, maxItems)), m_maxTotalSizeMB(maxTotalSizeMB),
      m_passthrough((mode & kModePassthrough) != 0), m_blocking((mode & kModeBlocking) != 0),
      m_pull((mode & kModePull) != 0), m_fullLog(NVAVDuration::OneMinute(), eDbgPrintLevelWarning, false),
      m_notAvailableLog(NVAVDuration::OneMinute(), eDbgPrintLevelWarning, false),
      m_preservedLog(NVAVDuration(120000000), eDbgPrintLevelDebug, false),
      m_droppedLog(NVAVDuration(120000000), eDbgPrintLevelDebug, false), m_receivers(std::make_shared<Receivers>())
{
    // Allocates the slots up front, so a queue within its limit does not allocate while buffers
    // are being added.
    Reserve(static_cast<size_t>(m_maxItems));
}

NVAVThreadedBufferQueue::~NVAVThreadedBufferQueue() { Deinit(); }

NVAVResult NVAVThreadedBufferQueue::InitWithDelegate(std::shared_ptr<NVAVMediaBufferDelegate> delegate)
{
    return InitInternal(std::move(delegate), nullptr, nullptr);
}

NVAVResult NVAVThreadedBufferQueue::InitWithLambda(Receiver receiver, void* userData)
{
    return InitInternal(nullptr, std::move(receiver), userData);
}

NVAVResult NVAVThreadedBufferQueue::InitInternal(std::shared_ptr<NVAVMediaBufferDelegate> delegate, Receiver function,
                                                 void* userData)
{
    // The receivers are built as a new object and swapped in whole. A delivery already under way
    // keeps the set it copied and never sees a new function with old user data.
    auto receivers = std::make_shared<Receivers>();
    receivers->function = std::move(function);
    receivers->userData = userData;
    receivers->delegate = delegate;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_receivers = std::move(receivers);
    }
    m_stopped = false;
    // Passthrough and pull queues need no thread. On a repeated init an existing thread is kept
    // and simply uses the new receivers.
    if (!m_passthrough && !m_pull) {
        m_running = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { ThreadProc(); });
    }
    return NVAVResult::Ok;
}

void NVAVThreadedBufferQueue::Deinit()
{
    // Releases a producer waiting in AddBuffer, which would otherwise go on retrying until its
    // timeout.
    Stop();
    {
        // The flag changes under the mutex the thread waits with. Without it, the change could
        // fall between the thread's check and its sleep, and the wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_running = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        try {
            m_thread.join();
        } catch (const std::system_error& error) {
            NPL_ERR("Polling thread %d join failed with exception: %s -> return immediately",
                    static_cast<int>(m_thread.native_handle()), error.what());
        } catch (...) {
            NPL_ERR("Polling thread join failed");
        }
        m_thread = std::thread();
    }
    // Emptied after the thread has been dealt with, so remaining buffers are released without
    // being delivered.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Clear();
}

void NVAVThreadedBufferQueue::Stop()
{
    // Only blocking producers look at this flag; in the other modes Stop has no effect. A waiting
    // producer notices it after its current 5 ms sleep.
    if (m_blocking)
        m_stopped = true;
}

void NVAVThreadedBufferQueue::Flush()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::shared_ptr<NVAVMediaBuffer> newest;
    // With preserve on, the newest buffer survives a flush, so a consumer still has something to
    // show or repeat. Its reference is taken before Clear and pushed back after.
    if (m_preserve && m_count > 0)
        newest = Item(m_count - 1);
    Clear();
    if (newest != nullptr)
        PushBack(std::move(newest));
}

void NVAVThreadedBufferQueue::SetMaxNumItems(int items)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // At least one item is allowed, so zero or a negative limit becomes 1. Lowering the limit
    // discards nothing already queued.
    m_maxItems = std::max(1, items);
    Reserve(static_cast<size_t>(m_maxItems));
}

int NVAVThreadedBufferQueue::GetMaxNumItems()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_maxItems;
}

int NVAVThreadedBufferQueue::GetCurrentNumItems()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return static_cast<int>(m_count);
}

bool NVAVThreadedBufferQueue::IsQueueFull()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_count >= static_cast<size_t>(m_maxItems);
}

void NVAVThreadedBufferQueue::SetMaxTotalSizeMB(int size)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The limit can only rise; a smaller value is ignored.
    if (size >= m_maxTotalSizeMB)
        m_maxTotalSizeMB = size;
}

int NVAVThreadedBufferQueue::GetMaxTotalSizeMB()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_maxTotalSizeMB;
}

int NVAVThreadedBufferQueue::GetAvailableItemsAt(const NVAVTimestamp& time)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int available = 0;
    // Counting stops at the first buffer later than time, which relies on buffers being queued in
    // time order. With timestamps 0, 20000 and 40000, a time of 25000 gives 2.
    for (size_t i = 0; i < m_count && Item(i)->timestamp.Microseconds() <= time.Microseconds(); ++i)
        ++available;
    return available;
}

NVAVDuration NVAVThreadedBufferQueue::GetAvailableDurationAt(const NVAVTimestamp& time)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // -1 means the queue is empty, whereas 0 can mean that buffers are queued but none has been
    // reached yet.
    if (m_count == 0)
        return NVAVDuration(-1);
    int64_t total = 0;
    for (size_t i = 0; i < m_count && Item(i)->timestamp.Microseconds() <= time.Microseconds(); ++i)
        total += Item(i)->duration.Microseconds();
    return NVAVDuration(total);
}

NVAVResult NVAVThreadedBufferQueue::AddBuffer(std::shared_ptr<NVAVMediaBuffer> buffer)
{
    // Delivered on the caller's thread, without touching the ring or asking the observer.
    if (m_passthrough) {
        SendBuffer(std::move(buffer));
        return NVAVResult::Ok;
    }
    if (m_blocking) {
        const int64_t deadline = sWallClockMicroseconds() + kBlockingTimeout;
        for (;;) {
            if (m_stopped)
                return NVAVResult::ErrNotInitialized;
            if (ObserverWants(buffer, false))
                SendBuffer(buffer);
            bool queued = false;
            {
                std::lock_guard<std::recursive_mutex> lock(m_mutex);
                // Room is checked and used under one lock, so two producers cannot both take the
                // last place. The lock is released before sleeping, or the consumer could never
                // make room.
                if (m_count < static_cast<size_t>(m_maxItems)) {
                    m_frameRate.Add(buffer->timestamp.Microseconds());
                    PushBack(buffer);
                    queued = true;
                }
            }
            if (queued) {
                if (ObserverWants(buffer, true))
                    SendBuffer(buffer);
                return NVAVResult::Ok;
            }
            // Checked after the attempt, so a buffer gets at least one try before the call gives
            // up.
            if (sWallClockMicroseconds() > deadline)
                return NVAVResult::ErrInsufficientMemory;
            sSleepMicroseconds(kBlockingPoll);
        }
    }
    // Held for the rest of the call. ObserverWants and SendBuffer lock it again, which works only
    // because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (ObserverWants(buffer, false))
        SendBuffer(buffer);
    m_frameRate.Add(buffer->timestamp.Microseconds());
    if (m_count >= static_cast<size_t>(m_maxItems) && m_count > 0) {
        // A random entry makes way, not necessarily the oldest. The others keep their order, the
        // count stays the same and the new buffer always gets in. Testing m_count above keeps the
        // modulo from dividing by zero.
        RemoveAt(m_random() % m_count);
        PushBack(buffer);
        m_fullLog.Log(__func__, "Queue is full (max. %d) <%s>", m_maxItems, m_name.c_str());
    } else {
        PushBack(buffer);
    }
    if (ObserverWants(buffer, true))
        SendBuffer(buffer);
    return NVAVResult::Ok;
}

bool NVAVThreadedBufferQueue::ObserverWants(const std::shared_ptr<NVAVMediaBuffer>& buffer, bool queued)
{
    std::shared_ptr<NVAVQueueObserver> observer;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // The observer is held weakly, so one that has been destroyed counts as not interested.
        // The temporary strong reference keeps it alive during the callback.
        observer = m_observer.lock();
    }
    if (observer == nullptr)
        return false;
    return queued ? observer->BufferQueued(buffer) : observer->BufferWillBeQueued(buffer);
}

void NVAVThreadedBufferQueue::SendBuffer(std::shared_ptr<NVAVMediaBuffer> buffer)
{
    std::shared_ptr<const Receivers> receivers;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        receivers = m_receivers;
    }
    // A function takes precedence over a delegate. If the delegate is gone as well, the buffer is
    // released without an error.
    if (receivers->function) {
        receivers->function(receivers->userData, std::move(buffer));
    } else if (auto delegate = receivers->delegate.lock()) {
        delegate->MediaBufferReceived(nullptr, std::move(buffer));
    }
}

void NVAVThreadedBufferQueue::ThreadProc()
{
    try {
        // Runs until Deinit clears the flag, alternating between a timed wait and a round of
        // deliveries.
        std::string threadName = "TBQ - " + m_name;
        _SetCurrentThreadName(threadName.c_str());
        int64_t wait = kEmptyPoll;
        std::unique_lock<std::mutex> lock(m_wakeMutex);
        while (m_running) {
            // Adding a buffer does not signal the condition, so new buffers are found by timeout.
            // The predicate makes a spurious wake-up continue the wait and a stop end it at once.
            m_wake.wait_for(lock, std::chrono::microseconds(wait), [this] { return !m_running; });
            if (!m_running)
                break;
            // Released while delivering, so Deinit can clear the flag without waiting for a slow
            // receiver, though its join still does.
            lock.unlock();
            const int64_t untilDue = ThreadProcessing();
            lock.lock();
            // A negative result means empty and selects the 1 ms poll. The cap of 1 s means that a
            // shortened delay is noticed within a second even when the oldest buffer was due much
            // later.
            wait = untilDue < 0 ? kEmptyPoll : std::clamp<int64_t>(untilDue, 1, kLongestWait);
        }
    } catch (const std::exception& error) {
        NPL_ERR("Error in ThreadProc: %s", error.what());
    }
}

int64_t NVAVThreadedBufferQueue::ThreadProcessing()
{
    // Delivers everything that is due, then returns the microseconds until the next buffer is due,
    // or -1 when none was left.
    for (;;) {
        std::shared_ptr<NVAVMediaBuffer> due;
        size_t remaining = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            if (m_count == 0)
                return -1;
            const int32_t delay = mDelayMsec.load();
            if (delay >= 1) {
                const int64_t age = sHostTimeMicroseconds() - Item(0)->timestamp.Microseconds();
                // The age is compared in whole milliseconds. With a delay of 40 ms and an age of
                // 25300 microseconds, 25 is below 40 and the result is 40000 - 25300 = 14700. A
                // timestamp in the future gives a negative age and a longer wait.
                if (age / 1000 < delay)
                    return std::max<int64_t>(1, int64_t(delay) * 1000 - age);
            }
            due = PopFront();
            remaining = m_count;
        }
        // Sent outside the locked block, so producers can add buffers while the receiver works.
        SendBuffer(std::move(due));
        if (remaining == 0)
            return -1;
    }
}

NVAVResult NVAVThreadedBufferQueue::PullBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVMediaBuffer>* output,
                                               bool remove)
{
    if (output == nullptr)
        return NVAVResult::ErrNullPointer;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_count == 0)
        return NVAVResult::ErrNoData;
    const NVAVTimestamp oldest = Item(0)->timestamp;
    // A negative time skips the check and takes the oldest buffer whatever its timestamp.
    // Otherwise the oldest must not lie after time: with the oldest at 2000000, a request for
    // 1990000 gives ErrNoData and leaves the queue as it was.
    if (time.Microseconds() >= 0 && oldest.Microseconds() > time.Microseconds()) {
        m_notAvailableLog.Log(__func__,
                              "Requested frames not yet available (requested: %s - oldest: %s, TBQ size: %d) <%s>",
                              time.ToString().c_str(), oldest.ToString().c_str(), static_cast<int>(m_count),
                              m_name.c_str());
        return NVAVResult::ErrNoData;
    }
    *output = remove ? PopFront() : Item(0);
    return NVAVResult::Ok;
}

NVAVResult NVAVThreadedBufferQueue::PullAudioBuffer(const NVAVTimestamp& time, std::shared_ptr<NVAVAudioBuffer>* output,
                                                    const NVAVDuration& duration)
{
    if (output == nullptr)
        return NVAVResult::ErrNullPointer;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_count == 0)
        return NVAVResult::ErrNoData;
    const NVAVDuration oldest = Item(0)->duration;
    // Buffers are neither split nor joined, so the duration must match exactly. If 20 ms buffers
    // are queued, a request for 10 ms is refused and nothing is removed.
    if (oldest == duration) {
        std::shared_ptr<NVAVMediaBuffer> item;
        // Takes the mutex a second time, so the buffer whose duration was checked is also the one
        // removed. The time check of PullBuffer applies here too.
        NVAVResult result = PullBuffer(time, &item, true);
        if (!result.Succeeded())
            return result;
        *output = std::dynamic_pointer_cast<NVAVAudioBuffer>(item);
        return *output != nullptr ? NVAVResult(NVAVResult::Ok) : NVAVResult(NVAVResult::ErrInvalidCast);
    }
    NVAV_AUDIO_WRN("Duration <%s> of requested audio must be equal to duration <%s> of queued buffer <%s>",
            NVAVTimestamp(duration.Microseconds()).ToString().c_str(),
            NVAVTimestamp(oldest.Microseconds()).ToString().c_str(), m_name.c_str());
    return NVAVResult::ErrInsufficientMemory;
}

NVAVResult NVAVThreadedBufferQueue::DropBuffersBefore(const NVAVTimestamp& time)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_count == 0)
        return NVAVResult::OkNoDataChanged;
    // Copied before the loop, because the log messages need it after the buffer itself may be
    // gone.
    const NVAVTimestamp first = Item(0)->timestamp;
    const double seconds = Seconds(time.Microseconds() - first.Microseconds());
    int dropped = 0;
    while (m_count > 0) {
        const auto& oldest = Item(0);
        // A buffer stays if it ends at or after time. With 20 ms buffers starting at 0, 20 and 40
        // ms and a time of 40 ms, the first ends at 20 and goes, while the second ends exactly at
        // 40 and stops the loop.
        if (oldest->timestamp.Microseconds() + oldest->duration.Microseconds() >= time.Microseconds())
            break;
        if (m_preserve && m_count == 1) {
            // Moves the last buffer forward instead of dropping it, so a pull at this time still
            // finds one. The timestamp changes in the buffer object itself, so other holders of
            // that buffer see it too.
            oldest->timestamp = time;
            m_preservedLog.Log(__func__, "Preserved last buffer with old timestamp: (first %s cur %s -> diff %.3f sec) <%s>",
                               first.ToString().c_str(), time.ToString().c_str(), seconds, m_name.c_str());
            break;
        }
        PopFront();
        ++dropped;
    }
    if (!m_preserve && m_count == 0) {
        m_preservedLog.Log(__func__, "Queue is empty after dropping old frames (first %s cur %s -> diff %.3f sec) <%s>",
                           first.ToString().c_str(), time.ToString().c_str(), seconds, m_name.c_str());
    }
    if (dropped == 0)
        return NVAVResult::OkNoDataChanged;
    m_droppedLog.Log(__func__, "Dropped %d frames (first %s cur %s -> diff %.3f sec) <%s>", dropped,
                     first.ToString().c_str(), time.ToString().c_str(), seconds, m_name.c_str());
    return NVAVResult::Ok;
}

NVAVResult NVAVThreadedBufferQueue::GetStatistics(NVAVQueueStatistics* statistics)
{
    if (statistics == nullptr)
        return NVAVResult::ErrNullPointer;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Fills the frame rate and the queued duration only; the other fields of the caller's record
    // stay untouched.
    statistics->frameRateFps = m_frameRate.Fps();
    int64_t queued = 0;
    for (size_t i = 0; i < m_count; ++i)
        queued += Item(i)->duration.Microseconds();
    statistics->queueDelayUs = queued;
    return NVAVResult::Ok;
}

void NVAVThreadedBufferQueue::SetFormatChangeDelegate(std::weak_ptr<NVAVMediaFormatChangeDelegate> delegate)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_formatDelegate = std::move(delegate);
}

void NVAVThreadedBufferQueue::SetQueueObserver(std::weak_ptr<NVAVQueueObserver> observer)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_observer = std::move(observer);
}

void NVAVThreadedBufferQueue::SetVerboseLogging(bool verbose)
{
    m_fullLog.SetLogAlways(verbose);
    m_notAvailableLog.SetLogAlways(verbose);
    m_preservedLog.SetLogAlways(verbose);
}

void NVAVThreadedBufferQueue::SetPreserveBuffer(bool preserve)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_preserve = preserve;
}

void NVAVThreadedBufferQueue::_SetCurrentThreadName(const char* name)
{
    if (name != nullptr)
        CNplThread::SetCurrentThreadName(name);
}

void NVAVThreadedBufferQueue::Reserve(size_t capacity)
{
    // The ring never shrinks, so a smaller capacity is ignored and no queued buffer can lose its
    // slot.
    if (capacity <= m_slots.size())
        return;
    std::vector<std::shared_ptr<NVAVMediaBuffer>> slots(capacity);
    // Copies in queue order, which unwraps the ring: with 4 slots, head 3 and 2 items, slots 3 and
    // 0 become slots 0 and 1. That is why the head can restart at 0.
    for (size_t i = 0; i < m_count; ++i)
        slots[i] = std::move(Item(i));
    m_slots = std::move(slots);
    m_head = 0;
}

void NVAVThreadedBufferQueue::PushBack(std::shared_ptr<NVAVMediaBuffer> buffer)
{
    // Doubles a full ring rather than overwriting its oldest entry; the item limit is the caller's
    // business. The minimum of 1 covers a ring without slots.
    if (m_count == m_slots.size())
        Reserve(std::max<size_t>(1, m_slots.size() * 2));
    // The index wraps around: with 4 slots, head 3 and 2 items, the new buffer goes into slot (3 +
    // 2) % 4 = 1.
    m_slots[(m_head + m_count) % m_slots.size()] = std::move(buffer);
    ++m_count;
}

std::shared_ptr<NVAVMediaBuffer> NVAVThreadedBufferQueue::PopFront()
{
    // The queue must not be empty, which callers check under the lock. Moving the pointer out
    // leaves the slot null, so the ring holds no hidden reference to a delivered buffer.
    std::shared_ptr<NVAVMediaBuffer> front = std::move(m_slots[m_head]);
    m_head = (m_head + 1) % m_slots.size();
    --m_count;
    return front;
}

void NVAVThreadedBufferQueue::RemoveAt(size_t index)
{
    // Closes the gap by moving the later entries forward one place, which keeps time order. The
    // index must be below m_count. The reset matters when the last entry is the one removed,
    // because the loop then moves nothing.
    for (size_t i = index; i + 1 < m_count; ++i)
        Item(i) = std::move(Item(i + 1));
    Item(m_count - 1).reset();
    --m_count;
}

void NVAVThreadedBufferQueue::Clear()
{
    // Popping each entry releases its reference; the slots stay allocated for reuse.
    while (m_count > 0)
        PopFront();
    m_head = 0;
}

/*
 * Circulates buffers between a free list and a used list under one mutex, with a condition for
 * each list. A buffer enters through AddBuffer as free, is taken with GetFree, handed on with
 * PutUsed, taken with GetUsed and returned with PutFree; both lists are first in, first out. While
 * a caller holds a buffer it is on neither list, but m_all still has it. Both getters share Take,
 * which does the waiting.
 */
#include "portable-core/buffers/CNplSharedQueue.h"

#include "portable-core/threads/CNplThreadMutexLock.h"
#include "portable-core/time/NplTime.h"

#include <algorithm>
#include <new>

namespace {

// Time-outs this long (over a century) wait without limit: in nanoseconds they would overflow.
constexpr int64_t kLongestTimeoutMs = INT64_MAX / 2000000;

// The limit is about half of INT64_MAX in nanoseconds, which leaves Take room to add the current
// monotonic time without overflow.
int64_t LimitedTimeoutMs(int64_t timeoutMs) { return timeoutMs > kLongestTimeoutMs ? -1 : timeoutMs; }

int64_t TimeoutNanoseconds(int64_t timeoutMs)
{
    timeoutMs = LimitedTimeoutMs(timeoutMs);
    return timeoutMs < 0 ? -1 : timeoutMs * 1000000;
}

}  // namespace

CNplSharedQueueBuffer::CNplSharedQueueBuffer(int32_t size)
{
    if (size > 0)
        m_data = new uint8_t[static_cast<size_t>(size)];
    m_bufferSize = size;
}

CNplSharedQueueBuffer::~CNplSharedQueueBuffer()
{
    delete[] m_data;
    m_data = nullptr;
}

CNplSharedQueue::CNplSharedQueue() = default;

CNplSharedQueue::~CNplSharedQueue() { Clear(); }

int CNplSharedQueue::AddBuffer(int32_t size) { return AddBuffer(new CNplSharedQueueBuffer(size)); }

// The queue takes ownership: Clear deletes the buffer if it finds it on a list. The signal is for
// callers waiting in GetFree.
int CNplSharedQueue::AddBuffer(CNplSharedQueueBuffer* buffer)
{
    m_mutex.Lock();
    m_all.push_back(buffer);
    m_free.push_back(buffer);
    SignalFreeCondition();
    return m_mutex.UnLock();
}

int CNplSharedQueue::Clear()
{
    m_mutex.Lock();
    std::vector<CNplSharedQueueBuffer*> listed;
    // GetFree locks the mutex already held here, so that mutex must be recursive; time-out 0 makes
    // it return null at once when the list is drained.
    while (CNplSharedQueueBuffer* buffer = GetFree(0))
        listed.push_back(buffer);
    listed.insert(listed.end(), m_used.begin(), m_used.end());
    m_used.clear();
    // Buffers that callers still hold stay owned (and counted) so they can be put back.
    for (CNplSharedQueueBuffer* buffer : listed) {
        m_all.erase(std::remove(m_all.begin(), m_all.end(), buffer), m_all.end());
        delete buffer;
    }
    m_free.clear();
    return m_mutex.UnLock();
}

CNplSharedQueueBuffer* CNplSharedQueue::Take(std::deque<CNplSharedQueueBuffer*>& list, int64_t timeoutMs,
                                             bool used)
{
    CNplThreadMutexLock lock(m_mutex);
    timeoutMs = LimitedTimeoutMs(timeoutMs);
    if (list.empty()) {
        if (timeoutMs == 0)
            return nullptr;
        // Waits again after a wake-up that finds the list empty (another taker was faster, or
        // a spurious wake-up), until the deadline.
        const int64_t deadline = NplTime_GetMonotonicNanoseconds() + timeoutMs * 1000000;
        while (list.empty()) {
            // Stays -1, a wait without limit, for negative time-outs; the deadline is not
            // consulted then.
            int64_t waitMs = -1;
            if (timeoutMs > 0) {
                const int64_t remaining = deadline - NplTime_GetMonotonicNanoseconds();
                if (remaining <= 0)
                    break;
                // Rounded up, so 1500000 ns left waits 2 ms; rounding down would turn the last
                // fraction of a millisecond into zero-length waits in a busy loop.
                waitMs = (remaining + 999999) / 1000000;
            }
            if (used)
                WaitUsedCondition(waitMs);
            else
                WaitFreeCondition(waitMs);
        }
    }
    if (list.empty())
        return nullptr;
    CNplSharedQueueBuffer* buffer = list.front();
    list.pop_front();
    return buffer;
}

CNplSharedQueueBuffer* CNplSharedQueue::GetFree(int64_t timeoutMs) { return Take(m_free, timeoutMs, false); }

CNplSharedQueueBuffer* CNplSharedQueue::GetUsed(int64_t timeoutMs) { return Take(m_used, timeoutMs, true); }

// The caller must hold the buffer, with no list containing it: one listed twice would be deleted
// twice by Clear.
void CNplSharedQueue::PutFree(CNplSharedQueueBuffer* buffer)
{
    CNplThreadMutexLock lock(m_mutex);
    m_free.push_back(buffer);
    SignalFreeCondition();
}

void CNplSharedQueue::PutUsed(CNplSharedQueueBuffer* buffer)
{
    CNplThreadMutexLock lock(m_mutex);
    m_used.push_back(buffer);
    SignalUsedCondition();
}

// Includes buffers that callers hold: with 4 added, 1 used and 2 free, one is in a caller's hands.
int32_t CNplSharedQueue::Size()
{
    CNplThreadMutexLock lock(m_mutex);
    return static_cast<int32_t>(m_all.size());
}

int32_t CNplSharedQueue::Used()
{
    CNplThreadMutexLock lock(m_mutex);
    return static_cast<int32_t>(m_used.size());
}

int32_t CNplSharedQueue::Free()
{
    CNplThreadMutexLock lock(m_mutex);
    return static_cast<int32_t>(m_free.size());
}

// The lock is held during the callbacks, so other threads cannot take or put buffers until the
// walk ends; false from the callback ends it early.
void CNplSharedQueue::DoForEach(ForEachCallback callback, void* user)
{
    CNplThreadMutexLock lock(m_mutex);
    // Index walk: the callback may change the list on this thread.
    for (size_t i = 0; i < m_used.size(); ++i) {
        if (!callback(user, m_used[i]))
            break;
    }
}

// Call with m_mutex locked, as Take does, because the wait works on its native handle.
int CNplSharedQueue::WaitUsedCondition(int64_t timeoutMs)
{
    return m_usedCondition.Wait(m_mutex.NativeHandle(), TimeoutNanoseconds(timeoutMs));
}

int CNplSharedQueue::SignalUsedCondition() { return m_usedCondition.Signal(); }

int CNplSharedQueue::WaitFreeCondition(int64_t timeoutMs)
{
    return m_freeCondition.Wait(m_mutex.NativeHandle(), TimeoutNanoseconds(timeoutMs));
}

int CNplSharedQueue::SignalFreeCondition() { return m_freeCondition.Signal(); }

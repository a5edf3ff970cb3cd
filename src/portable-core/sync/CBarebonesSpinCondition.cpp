#include "portable-core/sync/CBarebonesSpinCondition.h"

#include <ctime>

namespace {

inline int32_t Load(const int32_t* value) { return __atomic_load_n(value, __ATOMIC_SEQ_CST); }

inline bool CompareAndSwap(int32_t* value, int32_t expected, int32_t desired)
{
    return __atomic_compare_exchange_n(value, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

void SleepNanosecondsRoundedUp(int64_t nanoseconds)
{
    const int64_t microseconds = (nanoseconds + 999) / 1000;
    timespec request{static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000L};
    ::nanosleep(&request, nullptr);
}

}  // namespace

bool CBarebonesSpinCondition::Wait(BarebonesSpinWord* word, NplRelativeTimeout timeout)
{
    // An atomic read: other threads' swaps may touch the word at the same time.
    if (word == nullptr || __atomic_load_n(word, __ATOMIC_RELAXED) == 0)
        return false;
    // Always released, even with more signals pending than waiters (one left by a waiter that
    // timed out): the caller's loop on its predicate must let the signalling thread in.
    int64_t remaining = timeout.nanoseconds > 0 ? timeout.nanoseconds : -1;
    __atomic_add_fetch(&m_waiters, 1, __ATOMIC_SEQ_CST);
    CBarebonesSpinLocker::RawUnlock(word);
    bool signalled = false;
    for (;;) {
        const int32_t pending = Load(&m_signals);
        if (pending > 0 && CompareAndSwap(&m_signals, pending, pending - 1)) {
            signalled = true;
            break;
        }
        if (pending > 0)
            continue;  // another waiter took one; look again at once
        if (remaining <= 0)
            break;
        const int64_t slice = remaining < 1000000 ? remaining : 1000000;
        SleepNanosecondsRoundedUp(slice);
        remaining -= slice;
    }
    __atomic_sub_fetch(&m_waiters, 1, __ATOMIC_SEQ_CST);
    CBarebonesSpinLocker::LockWithBackoff(word);
    return signalled;
}

void CBarebonesSpinCondition::Signal()
{
    const int32_t waiters = Load(&m_waiters);
    if (waiters <= 0 || Load(&m_signals) >= waiters)
        return;
    int32_t pending = __atomic_add_fetch(&m_signals, 1, __ATOMIC_SEQ_CST);
    // Two racing signals may overshoot the waiters: give the extra one back.
    for (;;) {
        const int32_t current = Load(&m_waiters);
        if (current < 0 || pending <= current)
            return;
        if (CompareAndSwap(&m_signals, pending, pending - 1))
            return;
        pending = Load(&m_signals);
    }
}

void CBarebonesSpinCondition::Broadcast()
{
    for (;;) {
        const int32_t waiters = Load(&m_waiters);
        const int32_t pending = Load(&m_signals);
        if (waiters <= 0)
            return;
        if (CompareAndSwap(&m_signals, pending, waiters))
            return;
    }
}

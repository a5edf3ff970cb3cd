/*
 * Forwards to its mutex and condition and pairs the two for each wait; SignalCondition wakes one
 * waiter.
 */
#include "portable-core/threads/CNplThreadSafeObject.h"

int CNplThreadSafeObject::Lock() { return m_mutex.Lock(); }

int CNplThreadSafeObject::UnLock() { return m_mutex.UnLock(); }

int CNplThreadSafeObject::WaitCondition(int64_t timeoutMilliseconds)
{
    int64_t nanoseconds = -1;
    // Saturates instead of overflowing: 1500 becomes 1500000000, anything above 9223372036854
    // becomes INT64_MAX.
    if (timeoutMilliseconds >= 0)
        nanoseconds = timeoutMilliseconds > INT64_MAX / 1000000 ? INT64_MAX : timeoutMilliseconds * 1000000;
    return m_condition.Wait(m_mutex.NativeHandle(), nanoseconds);
}

int CNplThreadSafeObject::SignalCondition() { return m_condition.Signal(); }

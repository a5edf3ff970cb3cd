/*
 * Each holder keeps its own m_locked flag, set only after a successful lock, so repeated Lock
 * calls don't nest and the destructor releases at most once. With a null mutex the flag stays
 * false.
 */
#include "portable-core/threads/CNplThreadMutexLock.h"

#include "portable-core/runtime/USRRuntime.h"

#include <utility>

CNplThreadMutexLock::CNplThreadMutexLock(pthread_mutex_t* mutex, bool lockNow) : m_mutex(mutex)
{
    if (lockNow)
        Lock();
}

void CNplThreadMutexLock::Lock()
{
    if (!m_locked && m_mutex != nullptr && ::pthread_mutex_lock(m_mutex) == 0)
        m_locked = true;
}

bool CNplThreadMutexLock::TryLock()
{
    if (!m_locked && m_mutex != nullptr && ::pthread_mutex_trylock(m_mutex) == 0)
        m_locked = true;
    // Also true when this holder already held the mutex before the call.
    return m_locked;
}

void CNplThreadMutexLock::Unlock()
{
    if (m_locked) {
        ::pthread_mutex_unlock(m_mutex);
        m_locked = false;
    }
}

void DualMutexLock(CNplThreadMutexLock& a, CNplThreadMutexLock& b)
{
    if (&a == &b || b.IsLocked()) {
        a.Lock();
        return;
    }
    if (a.IsLocked()) {
        b.Lock();
        return;
    }
    CNplThreadMutexLock* first = &a;
    CNplThreadMutexLock* second = &b;
    for (;;) {
        if (first->TryLock()) {
            if (second->TryLock())
                return;
            // Giving up the first hold before the sleep lets another thread that wants both
            // finish.
            first->Unlock();
        }
        USRSleep(10);
        std::swap(first, second);
    }
}

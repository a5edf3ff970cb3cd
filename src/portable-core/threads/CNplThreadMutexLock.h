// Scoped holder of a platform mutex; releases only while it holds, then forgets the hold.
//
// Threads: one holder belongs to the thread that locks it.
#pragma once

#include "portable-core/threads/CNplThreadMutex.h"

#include <pthread.h>

class CNplThreadMutexLock {
public:
    explicit CNplThreadMutexLock(CNplThreadMutex& mutex, bool lockNow = true)
        : CNplThreadMutexLock(mutex.NativeHandle(), lockNow)
    {
    }
    explicit CNplThreadMutexLock(pthread_mutex_t* mutex, bool lockNow = true);
    ~CNplThreadMutexLock() { Unlock(); }
    CNplThreadMutexLock(const CNplThreadMutexLock&) = delete;
    CNplThreadMutexLock& operator=(const CNplThreadMutexLock&) = delete;

    void Lock();
    bool TryLock();
    // Unlocks only while this holder holds the mutex.
    void Unlock();
    bool IsLocked() const { return m_locked; }

private:
    pthread_mutex_t* m_mutex;
    bool m_locked = false;
};

// Locks both holders without ever blocking on one while holding the other, so two threads taking
// the same pair in opposite orders cannot deadlock.
void DualMutexLock(CNplThreadMutexLock& a, CNplThreadMutexLock& b);

// The Mx runtime's mutex: a POSIX mutex on the heap with a count of the Lock calls not yet
// matched by Unlock. The holder's thread is kept beside the depth, so a condition wait can tell
// whether its caller really holds the mutex.
//
// Threads: any thread locks; Unlock only by the holder. The depth is changed only by the holder.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

class MxMutexBase {
public:
    explicit MxMutexBase(bool recursive = false);
    ~MxMutexBase();
    MxMutexBase(const MxMutexBase&) = delete;
    MxMutexBase& operator=(const MxMutexBase&) = delete;

    void Lock();
    void Unlock();
    // True when taken; never nests: false when the calling thread already holds it.
    bool TryLock();

    int32_t Depth() const { return m_depth; }
    // True when the calling thread holds the mutex.
    bool IsHeldByCaller() const;

private:
    friend class MxCondition;

    pthread_mutex_t* m_mutex;
    int32_t m_depth = 0;
    std::atomic<uint64_t> m_owner{0};  // pthread_t of the holder, 0 when free
};

// Scoped Lock/Unlock.
class StMxMutexLock {
public:
    explicit StMxMutexLock(MxMutexBase& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~StMxMutexLock() { m_mutex.Unlock(); }
    StMxMutexLock(const StMxMutexLock&) = delete;
    StMxMutexLock& operator=(const StMxMutexLock&) = delete;

private:
    MxMutexBase& m_mutex;
};

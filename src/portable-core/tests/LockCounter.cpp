// Interposes pthread_mutex_lock for this program only: a try-lock first tells whether the
// caller would wait, then the C library's own lock is taken.
#include "LockCounter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NPL_SANITIZER_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NPL_SANITIZER_LOCKS 1
#endif
#endif
#ifndef NPL_SANITIZER_LOCKS
#define NPL_SANITIZER_LOCKS 0
#endif

#include <atomic>
#include <cerrno>

namespace {
// How many LockCounter objects are alive on this thread; counting is on while it is above zero.
thread_local int tLockCounterDepth = 0;
// Never reset: each LockCounter remembers its starting value and reports the difference, so
// counters can be nested.
thread_local long tLocks = 0;
thread_local bool tLocksCountToTotal = false;
std::atomic<long> gLockTotal{0};
std::atomic<long> gWaited{0};
// Null lets every mutex count towards the totals.
std::atomic<const void*> gWatched{nullptr};

inline bool totals(const void* mutex)
{
    if (!tLocksCountToTotal)
        return false;
    const void* watched = gWatched.load(std::memory_order_relaxed);
    return watched == nullptr || watched == mutex;
}
} // namespace

#if !NPL_SANITIZER_LOCKS
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

namespace {
using LockFunction = int (*)(pthread_mutex_t*);
std::atomic<LockFunction> gRealLock{nullptr};
// dlsym() may itself lock a mutex and come back here; the flag stops that call from looking up
// again.
thread_local bool tResolving = false;

LockFunction RealLock()
{
    LockFunction real = gRealLock.load(std::memory_order_acquire);
    if (real != nullptr || tResolving)
        return real;
    tResolving = true;
    real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    tResolving = false;
    // Threads that resolve at the same time store the same pointer, so no lock is needed.
    gRealLock.store(real, std::memory_order_release);
    return real;
}
} // namespace

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    const bool counting = tLockCounterDepth > 0 || tLocksCountToTotal;
    // Free, or ours already (a recursive mutex): taken at once (or the lock's own error).
    const int tried = pthread_mutex_trylock(mutex);
    // Anything but EBUSY is final: either the mutex is now held or the error goes to the caller.
    if (tried != EBUSY) {
        if (counting) {
            ++tLocks;
            if (totals(mutex))
                gLockTotal.fetch_add(1, std::memory_order_relaxed);
        }
        return tried;
    }
    // Counted before blocking, so a thread still waiting already shows in waited().
    if (counting) {
        ++tLocks;
        if (totals(mutex)) {
            gLockTotal.fetch_add(1, std::memory_order_relaxed);
            gWaited.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (LockFunction real = RealLock())
        return real(mutex);
    // Only while the real lock is being looked up on this thread.
    int result;
    // Yields between attempts so that the holder can run and release the mutex.
    while ((result = pthread_mutex_trylock(mutex)) == EBUSY)
        sched_yield();
    return result;
}
#endif

LockCounter::LockCounter() : m_start(tLocks)
{
    ++tLockCounterDepth;
}

LockCounter::~LockCounter()
{
    --tLockCounterDepth;
}

long LockCounter::count() const
{
    // Started at 5 and now at 8 means 3 locks, on the calling thread only.
    return tLocks - m_start;
}

namespace LockCounting {
bool available()
{
    return !NPL_SANITIZER_LOCKS;
}

void countOnThisThread(bool on)
{
    tLocksCountToTotal = on;
}

long total()
{
    return gLockTotal.load();
}

long waited()
{
    return gWaited.load();
}

void resetTotal()
{
    // Two separate stores, so reset while no counted thread is taking locks.
    gLockTotal.store(0);
    gWaited.store(0);
}

void watchOnly(const void* mutex)
{
    gWatched.store(mutex);
}
} // namespace LockCounting

#undef NPL_SANITIZER_LOCKS

/*
 * Each timed wait reads the clock that the constructor selected and hands pthreads an absolute
 * deadline on it, so the two clock choices must stay the same. A wake-up can be spurious: callers
 * test their own condition again after Wait.
 */
#include "portable-core/threads/CNplThreadCondition.h"

#include <ctime>

CNplThreadCondition::CNplThreadCondition()
{
    pthread_condattr_t attr;
    ::pthread_condattr_init(&attr);
    ::pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    ::pthread_cond_init(&m_condition, &attr);
    ::pthread_condattr_destroy(&attr);
}

CNplThreadCondition::~CNplThreadCondition() { ::pthread_cond_destroy(&m_condition); }

int CNplThreadCondition::Wait(pthread_mutex_t* mutex, int64_t timeoutNanoseconds)
{
    if (timeoutNanoseconds < 0)
        return ::pthread_cond_wait(&m_condition, mutex);
    // Linux has no relative timed wait: turn it into a monotonic deadline.
    timespec deadline;
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    // At 5.9 s with a 2.3 s time-out, total is 1200000000: the seconds grow by 2 + 1 and tv_nsec
    // becomes 200000000, a deadline of 8.2 s.
    const int64_t total = deadline.tv_nsec + timeoutNanoseconds % 1000000000;
    deadline.tv_sec += static_cast<time_t>(timeoutNanoseconds / 1000000000 + total / 1000000000);
    deadline.tv_nsec = static_cast<long>(total % 1000000000);
    return ::pthread_cond_timedwait(&m_condition, mutex, &deadline);
}

int CNplThreadCondition::Signal() { return ::pthread_cond_signal(&m_condition); }

int CNplThreadCondition::Broadcast() { return ::pthread_cond_broadcast(&m_condition); }

// A platform condition variable. Timed waits run against the monotonic clock, so wall-clock
// changes neither shorten nor stretch them.
//
// Threads: waiters hold the mutex they pass; signalling from any thread.
#pragma once

#include <pthread.h>

#include <cstdint>

class CNplThreadCondition {
public:
    CNplThreadCondition();
    virtual ~CNplThreadCondition();
    CNplThreadCondition(const CNplThreadCondition&) = delete;
    CNplThreadCondition& operator=(const CNplThreadCondition&) = delete;

    // Relative time-out in nanoseconds: negative waits without limit, 0 times out at once.
    // 0 when woken, ETIMEDOUT otherwise.
    int Wait(pthread_mutex_t* mutex, int64_t timeoutNanoseconds);
    int Signal();
    int Broadcast();

private:
    pthread_cond_t m_condition;
};

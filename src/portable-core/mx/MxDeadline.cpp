#include "portable-core/mx/MxDeadline.h"

#include <cerrno>

void MxInitMonotonicCondition(pthread_cond_t* condition)
{
    pthread_condattr_t attributes;
    ::pthread_condattr_init(&attributes);
    ::pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    ::pthread_cond_init(condition, &attributes);
    ::pthread_condattr_destroy(&attributes);
}

timespec MxMonotonicDeadline(const NplRelativeTimeout& timeout)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t wait = timeout.nanoseconds > 0 ? timeout.nanoseconds : 0;
    int64_t nanoseconds = now.tv_nsec + wait % 1000000000;
    now.tv_sec += static_cast<time_t>(wait / 1000000000 + nanoseconds / 1000000000);
    now.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return now;
}

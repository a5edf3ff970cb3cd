// Deadlines of the Mx waits: conditions on the monotonic clock and absolute times on it.
//
// Threads: any thread.
#pragma once

#include "portable-core/time/NplTimeout.h"

#include <pthread.h>
#include <time.h>

// Initialises a condition whose timed waits read the monotonic clock.
void MxInitMonotonicCondition(pthread_cond_t* condition);
// Now on the monotonic clock plus the time-out (0 or less: now).
timespec MxMonotonicDeadline(const NplRelativeTimeout& timeout);

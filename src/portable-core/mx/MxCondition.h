// A condition variable that waits on an MxMutexBase held by the caller.
//
// Threads: any thread signals; Wait only by a thread that holds the mutex it passes.
#pragma once

#include "portable-core/time/NplTimeout.h"

#include <pthread.h>

class MxMutexBase;

class MxCondition {
public:
    MxCondition();
    ~MxCondition();
    MxCondition(const MxCondition&) = delete;
    MxCondition& operator=(const MxCondition&) = delete;

    void Signal();
    void Broadcast();
    // Releases the mutex completely (also a recursive one held several times), waits, and takes
    // it back as it was. True when woken; false on time-out, on an error of the wait, or when
    // the caller does not hold the mutex. The time-out runs to one deadline on the monotonic
    // clock; negative waits without limit.
    bool Wait(MxMutexBase& mutex, const NplRelativeTimeout& timeout);

private:
    pthread_cond_t* m_condition;
};

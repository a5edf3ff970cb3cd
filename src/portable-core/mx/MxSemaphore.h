// A counting semaphore of the Mx runtime. Waits run to one deadline on the monotonic clock,
// so a wake-up that finds no unit waits only for what is left of the interval.
//
// Threads: any thread signals or waits.
#pragma once

#include "portable-core/time/NplTimeout.h"

class MxSemaphore {
public:
    MxSemaphore();
    ~MxSemaphore();
    MxSemaphore(const MxSemaphore&) = delete;
    MxSemaphore& operator=(const MxSemaphore&) = delete;

    // Adds one unit and wakes one waiter when there is one.
    void Signal();
    // Takes one unit: true when taken, false when the time-out passed first. A negative time-out
    // waits without limit; 0 only takes a unit that is already there.
    bool Wait(const NplRelativeTimeout& timeout);

    struct Block;

private:
    Block* m_block;
};

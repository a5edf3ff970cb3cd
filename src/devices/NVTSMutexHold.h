// Holds a platform mutex for its scope, through the mutex's own Lock and UnLock.
//
// Threads: one holder belongs to the thread that made it.
#pragma once

#include "portable-core/threads/CNplThreadMutex.h"

class NVTSMutexHold {
public:
    explicit NVTSMutexHold(CNplThreadMutex& m) : m_(m) { m_.Lock(); }
    ~NVTSMutexHold() { m_.UnLock(); }
    NVTSMutexHold(const NVTSMutexHold&) = delete;
    NVTSMutexHold& operator=(const NVTSMutexHold&) = delete;

private:
    CNplThreadMutex& m_;
};

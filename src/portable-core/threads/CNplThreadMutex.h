// A recursive platform mutex: the owning thread may lock it again and unlocks it as often.
//
// Threads: any thread locks and unlocks its own holds.
#pragma once

#include <pthread.h>

class CNplThreadMutex {
public:
    CNplThreadMutex();
    virtual ~CNplThreadMutex();
    CNplThreadMutex(const CNplThreadMutex&) = delete;
    CNplThreadMutex& operator=(const CNplThreadMutex&) = delete;

    // The platform result, 0 for success.
    virtual int Lock();
    virtual int UnLock();
    // true when acquired without waiting.
    virtual bool TryLock();

    pthread_mutex_t* NativeHandle() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

// A lockable, waitable base object: one recursive mutex and one condition variable.
//
// Threads: any thread; WaitCondition is called with the lock held exactly once by the caller
// (a recursively held lock is released only one level by the wait).
#pragma once

#include "portable-core/threads/CNplThreadCondition.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include <cstdint>

class CNplThreadSafeObject {
public:
    CNplThreadSafeObject() = default;
    virtual ~CNplThreadSafeObject() = default;
    CNplThreadSafeObject(const CNplThreadSafeObject&) = delete;
    CNplThreadSafeObject& operator=(const CNplThreadSafeObject&) = delete;

    virtual int Lock();
    virtual int UnLock();
    // Milliseconds: negative waits without limit, 0 times out at once. 0 when woken, ETIMEDOUT
    // otherwise; the lock is held again on return.
    virtual int WaitCondition(int64_t timeoutMilliseconds);
    virtual int SignalCondition();

protected:
    CNplThreadMutex m_mutex;
    CNplThreadCondition m_condition;
};

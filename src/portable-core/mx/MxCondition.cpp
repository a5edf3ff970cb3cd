#include "portable-core/mx/MxCondition.h"

#include "portable-core/mx/MxDeadline.h"
#include "portable-core/mx/MxMutexBase.h"

#include <atomic>

MxCondition::MxCondition() : m_condition(new pthread_cond_t) { MxInitMonotonicCondition(m_condition); }

MxCondition::~MxCondition()
{
    ::pthread_cond_destroy(m_condition);
    delete m_condition;
}

void MxCondition::Signal()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    ::pthread_cond_signal(m_condition);
}

void MxCondition::Broadcast()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    ::pthread_cond_broadcast(m_condition);
}

bool MxCondition::Wait(MxMutexBase& mutex, const NplRelativeTimeout& timeout)
{
    if (!mutex.IsHeldByCaller() || mutex.m_depth < 1)
        return false;
    const int32_t depth = mutex.m_depth;
    const uint64_t owner = mutex.m_owner.load(std::memory_order_relaxed);
    // A recursive mutex held several times: the wait itself releases one level, the rest here.
    for (int32_t level = 1; level < depth; ++level)
        ::pthread_mutex_unlock(mutex.m_mutex);
    mutex.m_depth = 0;
    mutex.m_owner.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);

    bool woken;
    if (timeout.isNoLimit()) {
        woken = ::pthread_cond_wait(m_condition, mutex.m_mutex) == 0;
    } else {
        const timespec deadline = MxMonotonicDeadline(timeout);
        woken = ::pthread_cond_timedwait(m_condition, mutex.m_mutex, &deadline) == 0;
    }

    for (int32_t level = 1; level < depth; ++level)
        ::pthread_mutex_lock(mutex.m_mutex);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    mutex.m_depth = depth;
    mutex.m_owner.store(owner, std::memory_order_relaxed);
    return woken;
}

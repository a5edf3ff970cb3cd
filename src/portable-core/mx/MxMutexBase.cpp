#include "portable-core/mx/MxMutexBase.h"

#include <new>

namespace {

uint64_t Self() { return static_cast<uint64_t>(::pthread_self()); }

}  // namespace

MxMutexBase::MxMutexBase(bool recursive) : m_mutex(new pthread_mutex_t)
{
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    if (recursive)
        ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    ::pthread_mutex_init(m_mutex, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
}

MxMutexBase::~MxMutexBase()
{
    ::pthread_mutex_destroy(m_mutex);
    delete m_mutex;
}

void MxMutexBase::Lock()
{
    ::pthread_mutex_lock(m_mutex);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (++m_depth == 1)
        m_owner.store(Self(), std::memory_order_relaxed);
}

void MxMutexBase::Unlock()
{
    if (--m_depth == 0)
        m_owner.store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    ::pthread_mutex_unlock(m_mutex);
}

bool MxMutexBase::TryLock()
{
    if (::pthread_mutex_trylock(m_mutex) != 0)
        return false;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_depth > 0) {
        // The caller already holds this recursive mutex: undo the extra acquisition.
        ::pthread_mutex_unlock(m_mutex);
        return false;
    }
    m_depth = 1;
    m_owner.store(Self(), std::memory_order_relaxed);
    return true;
}

bool MxMutexBase::IsHeldByCaller() const { return m_owner.load(std::memory_order_relaxed) == Self(); }

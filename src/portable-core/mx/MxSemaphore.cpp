#include "portable-core/mx/MxSemaphore.h"

#include "portable-core/mx/MxDeadline.h"

#include <cerrno>
#include <pthread.h>

struct MxSemaphore::Block {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    int32_t count = 0;
    int32_t waiters = 0;
};

MxSemaphore::MxSemaphore() : m_block(new Block)
{
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    ::pthread_mutex_init(&m_block->mutex, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    MxInitMonotonicCondition(&m_block->condition);
}

MxSemaphore::~MxSemaphore()
{
    ::pthread_cond_destroy(&m_block->condition);
    ::pthread_mutex_destroy(&m_block->mutex);
    delete m_block;
}

void MxSemaphore::Signal()
{
    ::pthread_mutex_lock(&m_block->mutex);
    ++m_block->count;
    if (m_block->waiters > 0)
        ::pthread_cond_signal(&m_block->condition);
    ::pthread_mutex_unlock(&m_block->mutex);
}

bool MxSemaphore::Wait(const NplRelativeTimeout& timeout)
{
    ::pthread_mutex_lock(&m_block->mutex);
    if (m_block->count <= 0) {
        const timespec deadline = MxMonotonicDeadline(timeout);
        ++m_block->waiters;
        while (m_block->count <= 0) {
            const int result = timeout.isNoLimit()
                                   ? ::pthread_cond_wait(&m_block->condition, &m_block->mutex)
                                   : ::pthread_cond_timedwait(&m_block->condition, &m_block->mutex, &deadline);
            if (result == ETIMEDOUT && m_block->count <= 0) {
                --m_block->waiters;
                ::pthread_mutex_unlock(&m_block->mutex);
                return false;
            }
        }
        --m_block->waiters;
    }
    --m_block->count;
    ::pthread_mutex_unlock(&m_block->mutex);
    return true;
}

/*
 * Wraps one pthread mutex made recursive, so a thread that already holds it gets it again, through
 * TryLock too, and frees it only after as many unlocks.
 */
#include "portable-core/threads/CNplThreadMutex.h"

CNplThreadMutex::CNplThreadMutex()
{
    pthread_mutexattr_t attr;
    ::pthread_mutexattr_init(&attr);
    ::pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    ::pthread_mutex_init(&m_mutex, &attr);
    ::pthread_mutexattr_destroy(&attr);
}

CNplThreadMutex::~CNplThreadMutex() { ::pthread_mutex_destroy(&m_mutex); }

int CNplThreadMutex::Lock() { return ::pthread_mutex_lock(&m_mutex); }

int CNplThreadMutex::UnLock() { return ::pthread_mutex_unlock(&m_mutex); }

bool CNplThreadMutex::TryLock() { return ::pthread_mutex_trylock(&m_mutex) == 0; }

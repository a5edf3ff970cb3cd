/*
 * Asks the kernel for the thread number once per thread; later calls read the cached value.
 */
#include "portable-core/threads/ThreadIds.h"

#include <sys/syscall.h>
#include <unistd.h>

int32_t NplThreading_GetThreadId()
{
    static thread_local const int32_t id = static_cast<int32_t>(::syscall(SYS_gettid)) & 0x7fffffff;
    return id;
}

int32_t NplThreading_GetProcessId()
{
    return static_cast<int32_t>(::getpid());
}

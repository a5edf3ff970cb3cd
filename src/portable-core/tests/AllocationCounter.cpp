// Interposes the C allocator for this program only and forwards to the C library's own
// entry points, counting the calls of threads that asked for it.
#include "AllocationCounter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NPL_COUNT_ALLOCATIONS 0
#else
#define NPL_COUNT_ALLOCATIONS 1
#endif

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace {
thread_local int tDepth = 0;
thread_local long tAllocations = 0;

inline void note()
{
    if (tDepth > 0)
        ++tAllocations;
}
} // namespace

#if NPL_COUNT_ALLOCATIONS
extern "C" void* malloc(size_t size)
{
    note();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    note();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, size_t size)
{
    note();
    return __libc_realloc(pointer, size);
}
#endif

AllocationCounter::AllocationCounter() : m_start(tAllocations)
{
    ++tDepth;
}

AllocationCounter::~AllocationCounter()
{
    --tDepth;
}

long AllocationCounter::count() const
{
    return tAllocations - m_start;
}

bool AllocationCounter::available()
{
    return NPL_COUNT_ALLOCATIONS != 0;
}

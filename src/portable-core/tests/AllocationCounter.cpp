// Counts the heap allocations of threads that asked for it. In a plain build it interposes the
// C allocator for this program only and forwards to the C library's own entry points; in a
// sanitizer build, whose allocator replaces the C library's, it counts through the sanitizer's
// allocation hook instead.
#include "AllocationCounter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NPL_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NPL_SANITIZER_ALLOCATOR 1
#endif
#endif

#if NPL_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

#include <atomic>

namespace {
thread_local int tDepth = 0;
thread_local long tAllocations = 0;
thread_local bool tCountsToTotal = false;
std::atomic<long> gTotal{0};

inline void note()
{
    if (tDepth > 0)
        ++tAllocations;
    if (tCountsToTotal)
        gTotal.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

#if NPL_SANITIZER_ALLOCATOR
namespace {
void onAllocation(const volatile void*, size_t)
{
    note();
}

void onRelease(const volatile void*) {}

void installHooks()
{
    static const int installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease);
    (void)installed;
}
} // namespace
#else
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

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

extern "C" void* memalign(size_t alignment, size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}

extern "C" void* aligned_alloc(size_t alignment, size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
    note();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return 22;  // EINVAL
    *out = __libc_memalign(alignment, size);
    return *out != nullptr ? 0 : 12;  // ENOMEM
}

namespace {
void installHooks() {}
} // namespace
#endif

AllocationCounter::AllocationCounter() : m_start(tAllocations)
{
    installHooks();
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

namespace AllocationCounting {
void countOnThisThread(bool on)
{
    installHooks();
    tCountsToTotal = on;
}

long total()
{
    return gTotal.load();
}

void resetTotal()
{
    gTotal.store(0);
}
} // namespace AllocationCounting

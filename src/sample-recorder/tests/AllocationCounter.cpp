// Replaces malloc and its relatives in the test program (glibc allows that) to count the calling
// thread's allocations: operator new and JUCE's heap blocks both end up here. A sanitizer build
// has its own allocator in their place; there the sanitizer's allocation hook counts.

#include "sample-recorder/tests/AllocationCounter.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LOOPKEEP_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LOOPKEEP_SANITIZER_ALLOCATOR 1
#endif
#endif

#if LOOPKEEP_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#else
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}
#endif

namespace
{
thread_local bool counting = false;
thread_local int count = 0;

void note()
{
    if (counting)
        ++count;
}
} // namespace

#if LOOPKEEP_SANITIZER_ALLOCATOR
namespace
{
void onAllocation(const volatile void*, std::size_t)
{
    note();
}

void onRelease(const volatile void*) {}

// Installed on first use, when the sanitizer's run-time is surely ready.
void installHooks()
{
    static const int installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease);
    (void)installed;
}
} // namespace
#else
extern "C" {
void* malloc(std::size_t size)
{
    note();
    return __libc_malloc(size);
}

void* calloc(std::size_t n, std::size_t size)
{
    note();
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t size)
{
    note();
    return __libc_realloc(p, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    note();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return 12; // ENOMEM
    *result = p;
    return 0;
}

void free(void* p)
{
    __libc_free(p);
}
}
#endif

namespace loopkeep_test
{
int allocationsWhile(const std::function<void()>& work)
{
#if LOOPKEEP_SANITIZER_ALLOCATOR
    installHooks();
#endif
    count = 0;
    counting = true;
    work();
    counting = false;
    return count;
}
} // namespace loopkeep_test

/*
 * Replaces the allocation functions for the whole test program; each replacement calls note() and
 * then glibc's own entry point. The total is shared by all threads, but a thread adds to it only
 * while its own flag is on.
 */
#include "audio-toolbox/tests/AllocationCounter.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {
// A constant-initialised bool needs no constructor, so reading it inside malloc cannot allocate
// and recurse.
thread_local bool counting = false;
std::atomic<long> total{0};
// Counts calls, not successes: a failed malloc or a realloc that stays in place adds one too.
inline void note() {
    if (counting) total.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace AudioToolboxTest {
void countOnThisThread(bool on) { counting = on; }
long allocationsCounted() { return total.load(); }
void resetAllocationCount() { total.store(0); }
}  // namespace AudioToolboxTest

extern "C" {
void* malloc(std::size_t size) {
    note();
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    note();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    note();
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    note();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}
}

// Recycled small allocations for objects made and released at a steady rate (media buffers and
// their parts, side-band nodes and tags). A freed block goes onto a free list of its size class
// and serves the next request of that class, so a steady stream stops allocating once the first
// blocks have come back. Blocks are never returned to the system; requests above
// kLargestRecycledSize go to the heap directly.
//
// A class draws its objects from here by declaring NPL_RECYCLED_ALLOCATION in its body; derived
// classes inherit it (their own size picks their size class).
//
// Threads: any thread. Each size class is guarded by a short spin lock around a pointer swap;
// a request that finds its list empty allocates from the heap.
#pragma once

#include <cstddef>
#include <new>

namespace NplRecycledMemory {
inline constexpr size_t kLargestRecycledSize = 1024;
// A block of at least bytes, or null when the heap has none.
void* Take(size_t bytes);
// Gives back a block Take returned for the same byte count.
void Give(void* block, size_t bytes);

inline void* TakeOrThrow(size_t bytes)
{
    void* block = Take(bytes);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}
}  // namespace NplRecycledMemory

#define NPL_RECYCLED_ALLOCATION                                                                                      \
    static void* operator new(size_t bytes) { return NplRecycledMemory::TakeOrThrow(bytes); }                      \
    static void operator delete(void* block, size_t bytes) noexcept { NplRecycledMemory::Give(block, bytes); }

// Recycled small allocations for the objects that travel with every media buffer (the buffer,
// its memory object and its format, each with its shared-pointer control block). A freed block
// goes onto a free list of its size class and serves the next request of that class, so a steady
// stream of buffers stops allocating once the first ones have come back. Blocks are never
// returned to the system; requests above kLargestRecycledSize go to the heap directly.
//
// Threads: any thread. Each size class is guarded by a short spin lock around a pointer swap;
// a request that finds its list empty allocates from the heap.
#pragma once

#include <cstddef>
#include <memory>

namespace NVAVRecycledMemory {
inline constexpr size_t kLargestRecycledSize = 1024;
void* Take(size_t bytes);
void Give(void* block, size_t bytes);
}  // namespace NVAVRecycledMemory

// An allocator for std::allocate_shared that draws from the recycled blocks.
template <typename T>
class NVAVRecyclingAllocator {
public:
    using value_type = T;
    NVAVRecyclingAllocator() = default;
    template <typename U>
    NVAVRecyclingAllocator(const NVAVRecyclingAllocator<U>&) noexcept  // NOLINT: rebinding
    {
    }
    T* allocate(size_t count)
    {
        void* block = NVAVRecycledMemory::Take(count * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t count) noexcept { NVAVRecycledMemory::Give(block, count * sizeof(T)); }
    template <typename U>
    bool operator==(const NVAVRecyclingAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T, typename... Args>
std::shared_ptr<T> NVAVMakeRecycledShared(Args&&... args)
{
    return std::allocate_shared<T>(NVAVRecyclingAllocator<T>(), std::forward<Args>(args)...);
}

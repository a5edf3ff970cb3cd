// Recycled small allocations for the objects that travel with every media buffer (the buffer,
// its memory object, its format and its name, each with its shared-pointer control block), drawn
// from the portable core's recycled blocks (see NplRecycledMemory.h).
//
// Threads: any thread.
#pragma once

#include "portable-core/objects/NplRecycledMemory.h"

#include <cstddef>
#include <memory>

namespace NVAVRecycledMemory {
inline constexpr size_t kLargestRecycledSize = NplRecycledMemory::kLargestRecycledSize;
inline void* Take(size_t bytes) { return NplRecycledMemory::Take(bytes); }
inline void Give(void* block, size_t bytes) { NplRecycledMemory::Give(block, bytes); }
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

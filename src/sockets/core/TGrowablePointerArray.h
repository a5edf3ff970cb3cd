// A growable block of 8-byte elements: counted pointers (references are taken when elements
// are copied in) or plain 8-byte values. The element block is 16-byte aligned. Resize never
// throws: a failed allocation returns 0x8007000E with the array unchanged.
//
// Threads: not synchronised; its owner serialises access.
#pragma once

#include "portable-core/runtime/NPLResult.h"
#include "portable-core/runtime/USRRuntime.h"

#include <cstdint>
#include <new>
#include <type_traits>

template <class T>
class TGrowablePointerArray {
    static_assert(sizeof(T) == 8, "elements are 8 bytes");

public:
    TGrowablePointerArray() = default;
    ~TGrowablePointerArray() { Release(m_elements, m_capacity, m_allocation); }
    TGrowablePointerArray(const TGrowablePointerArray&) = delete;
    TGrowablePointerArray& operator=(const TGrowablePointerArray&) = delete;

    // New capacity, keeping `keep` elements taken from source (copied) or, when source is this
    // array's own block holding at least `keep` elements, moved; the other slots are null.
    int32_t Resize(int32_t capacity, int32_t keep, const T* source)
    {
        if (capacity < 0 || keep < 0 || keep > capacity)
            return static_cast<int32_t>(0x8C000004u);
        const uint64_t bytes = static_cast<uint64_t>(capacity) * 8 + 16;
        if (bytes > 0xFFFFFFFFull)
            return kNPLResultOutOfMemory;
        void* allocation = USRMalloc(static_cast<unsigned>(bytes));
        if (allocation == nullptr)
            return kNPLResultOutOfMemory;
        T* elements = reinterpret_cast<T*>((reinterpret_cast<uintptr_t>(allocation) + 15) & ~uintptr_t{15});
        const bool move = source == m_elements && source != nullptr && m_count >= keep;
        int32_t built = 0;
        try {
            for (; built < keep; ++built) {
                if (move) {
                    ::new (&elements[built]) T(static_cast<T&&>(m_elements[built]));
                    m_elements[built].~T();
                    ::new (&m_elements[built]) T();
                } else {
                    ::new (&elements[built]) T(source[built]);
                }
            }
            for (int32_t i = keep; i < capacity; ++i)
                ::new (&elements[i]) T();
        } catch (int code) {
            Release(elements, built, allocation);
            return code != 0 ? code : kNPLResultExceptionNotHandled;
        } catch (...) {
            Release(elements, built, allocation);
            return kNPLResultExceptionNotHandled;
        }
        Release(m_elements, m_capacity, m_allocation);
        m_elements = elements;
        m_allocation = allocation;
        m_capacity = capacity;
        m_count = keep;
        return 0;
    }

    T* GetElements() const { return m_elements; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    // count <= capacity.
    void SetCount(int32_t count) { m_count = count; }
    T& operator[](int32_t index) const { return m_elements[index]; }

private:
    static void Release(T* elements, int32_t count, void* allocation)
    {
        for (int32_t i = 0; i < count; ++i)
            elements[i].~T();
        USRFree(allocation);
    }

    T* m_elements = nullptr;
    void* m_allocation = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

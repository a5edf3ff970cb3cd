// A lock-free queue of fixed-size elements over OCQueueIndex, with its own 64-byte aligned
// storage and element copy functions. Nothing blocks: full and empty are reported as false.
//
// Threads: Enqueue and Dequeue from any number of threads at once; the copy functions run on the
// calling thread, outside any lock.
#pragma once

#include "portable-core/buffers/OCQueueIndex.h"

#include <cstdint>

class OCQueue : public OCQueueIndex {
public:
    using CopyFunction = void (*)(void* destination, const void* source, int32_t count);

    // Throws (NPLThrow) -1 for a capacity that is not a power of two and 0x80004003 when the
    // storage cannot be obtained.
    OCQueue(int32_t capacity, int32_t elementSize, CopyFunction copyIn = &DumbCopy,
            CopyFunction copyOut = &DumbCopy);
    ~OCQueue();

    // Puts one element (null: reserves a slot without copying); false when full.
    bool Enqueue(const void* element);
    // Takes the oldest published element (null: drops it); false when none is published.
    bool Dequeue(void* space);

    static void DumbCopy(void* destination, const void* source, int32_t count);

    int32_t ElementSize() const { return m_elementSize; }

private:
    uint8_t* Slot(int64_t count) const { return m_storage + static_cast<int64_t>(Position(count)) * m_elementSize; }

    uint8_t* m_storage = nullptr;
    int32_t m_elementSize;
    CopyFunction m_copyIn;
    CopyFunction m_copyOut;
};

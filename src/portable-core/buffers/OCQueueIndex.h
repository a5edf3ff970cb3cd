// Lock-free positions in a ring of a power-of-two number of units, for any number of producers
// and consumers at once. Each side reserves a run of units by compare-and-swap, works on it and
// declares it done; a side's finished work is published to the other side when no operation of
// that side is still in progress (the last one to finish publishes for all). The index manages
// positions only; the ring's storage belongs to its user, who splits a copy that runs past the
// end of the ring and continues at position 0.
//
// Counters are 64-bit and only grow, so they never wrap in practice.
//
// Threads: every member may be called from any thread at any time.
#pragma once

#include <atomic>
#include <cstdint>

class OCQueueIndex {
public:
    // A capacity that is not a power of two is thrown (NPLThrow) as -1.
    explicit OCQueueIndex(int32_t capacity);
    OCQueueIndex(const OCQueueIndex&) = delete;
    OCQueueIndex& operator=(const OCQueueIndex&) = delete;

    // Ring position of the first of n units reserved for writing, or -1 when there is no room.
    int BeginPut(int n);
    void EndPut(int n);
    // Ring position of the first of n published units reserved for reading, or -1 when fewer
    // than n are published.
    int BeginGet(int n);
    void EndGet(int n);
    // Published units not yet reserved by a consumer.
    int MinLength() const;

    int32_t Capacity() const { return m_capacity; }

protected:
    // Publishes d done units when no operation of that side is in progress.
    static void Finish(std::atomic<int64_t>& done, const std::atomic<int64_t>& reserved,
                       std::atomic<int64_t>& committed, int n);
    int Position(int64_t count) const { return static_cast<int>(count & (m_capacity - 1)); }

    int32_t m_capacity;
    // Each counter alone on its own 128-byte block: producers and consumers share no line.
    alignas(128) std::atomic<int64_t> m_getCommitted{0};
    alignas(128) std::atomic<int64_t> m_getDone{0};
    alignas(128) std::atomic<int64_t> m_getReserved{0};
    alignas(128) std::atomic<int64_t> m_putCommitted{0};
    alignas(128) std::atomic<int64_t> m_putDone{0};
    alignas(128) std::atomic<int64_t> m_putReserved{0};
};

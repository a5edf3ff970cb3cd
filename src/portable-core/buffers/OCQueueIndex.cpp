#include "portable-core/buffers/OCQueueIndex.h"

#include "portable-core/runtime/NPLResult.h"

OCQueueIndex::OCQueueIndex(int32_t capacity) : m_capacity(capacity)
{
    if (capacity <= 0 || (capacity & (capacity - 1)) != 0)
        NPLThrow(-1);
}

int OCQueueIndex::BeginPut(int n)
{
    int64_t pr = m_putReserved.load();
    for (;;) {
        const int64_t gc = m_getCommitted.load();
        if (pr + n - gc >= m_capacity)
            return -1;
        if (m_putReserved.compare_exchange_weak(pr, pr + n))
            return Position(pr);
    }
}

int OCQueueIndex::BeginGet(int n)
{
    int64_t gr = m_getReserved.load();
    for (;;) {
        if (m_putCommitted.load() - gr < n)
            return -1;
        if (m_getReserved.compare_exchange_weak(gr, gr + n))
            return Position(gr);
    }
}

void OCQueueIndex::Finish(std::atomic<int64_t>& done, const std::atomic<int64_t>& reserved,
                          std::atomic<int64_t>& committed, int n)
{
    const int64_t d = done.fetch_add(n) + n;
    // Done never passes reserved; equal means every claimed unit up to d is finished.
    if (reserved.load() != d)
        return;
    int64_t c = committed.load();
    while (c < d && !committed.compare_exchange_weak(c, d)) {
    }
}

void OCQueueIndex::EndPut(int n) { Finish(m_putDone, m_putReserved, m_putCommitted, n); }

void OCQueueIndex::EndGet(int n) { Finish(m_getDone, m_getReserved, m_getCommitted, n); }

int OCQueueIndex::MinLength() const
{
    const int64_t length = m_putCommitted.load() - m_getReserved.load();
    return length > 0 ? static_cast<int>(length) : 0;
}

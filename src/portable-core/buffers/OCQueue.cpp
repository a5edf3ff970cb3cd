#include "portable-core/buffers/OCQueue.h"

#include "portable-core/runtime/NPLResult.h"
#include "portable-core/runtime/USRRuntime.h"

namespace {
constexpr unsigned kAlignment = 64;
}

OCQueue::OCQueue(int32_t capacity, int32_t elementSize, CopyFunction copyIn, CopyFunction copyOut)
    : OCQueueIndex(capacity), m_elementSize(elementSize), m_copyIn(copyIn), m_copyOut(copyOut)
{
    const int64_t bytes = static_cast<int64_t>(capacity) * elementSize;
    if (elementSize > 0 && bytes <= 0xFFFFFFFFLL)
        m_storage = static_cast<uint8_t*>(USRAlignedMalloc(static_cast<unsigned>(bytes), kAlignment));
    if (m_storage == nullptr)
        NPLThrow(kNPLResultInvalidPointer);
}

OCQueue::~OCQueue()
{
    USRSizedAlignedFree(m_storage, static_cast<unsigned>(m_capacity) * static_cast<unsigned>(m_elementSize),
                        kAlignment);
}

bool OCQueue::Enqueue(const void* element)
{
    int64_t pr = m_putReserved.load();
    for (;;) {
        if (pr - m_getCommitted.load() + 1 >= m_capacity)
            return false;
        if (m_putReserved.compare_exchange_weak(pr, pr + 1))
            break;
    }
    if (element != nullptr)
        m_copyIn(Slot(pr), element, m_elementSize);
    EndPut(1);
    return true;
}

bool OCQueue::Dequeue(void* space)
{
    int64_t gr = m_getReserved.load();
    for (;;) {
        if (gr >= m_putCommitted.load())
            return false;
        if (m_getReserved.compare_exchange_weak(gr, gr + 1))
            break;
    }
    if (space != nullptr)
        m_copyOut(space, Slot(gr), m_elementSize);
    EndGet(1);
    return true;
}

void OCQueue::DumbCopy(void* destination, const void* source, int32_t count)
{
    USRMemmove(destination, source, static_cast<unsigned>(count));
}

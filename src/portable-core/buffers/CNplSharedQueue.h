// A pool of reusable byte buffers shared by a producer and a consumer thread. The producer takes
// an empty buffer from the free list, fills it and puts it on the used list; the consumer takes
// filled buffers from the used list in order and returns them to the free list. One recursive
// mutex guards both lists; each list has a condition so a taker can wait, with a time-out, for a
// buffer to appear. Time-outs are milliseconds: negative waits without limit, 0 does not wait.
//
// Ownership: the queue owns every buffer added to it. Clear and the destructor delete the
// buffers that lie in the free and used lists; a buffer a caller holds at that moment is not
// touched: after Clear it stays the queue's (and may be put back), after destruction it is the
// caller's to delete.
//
// Threads: every member may be called from any thread. DoForEach runs its callback with the
// mutex held.
#pragma once

#include "portable-core/threads/CNplThreadCondition.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include <cstdint>
#include <deque>
#include <vector>

class CNplSharedQueueBuffer {
public:
    // A heap block of size bytes (none for size 0 or less); data size 0.
    explicit CNplSharedQueueBuffer(int32_t size);
    virtual ~CNplSharedQueueBuffer();
    CNplSharedQueueBuffer(const CNplSharedQueueBuffer&) = delete;
    CNplSharedQueueBuffer& operator=(const CNplSharedQueueBuffer&) = delete;

    virtual void SetDataSize(int32_t size) { m_dataSize = size; }
    virtual uint8_t* GetData() { return m_data; }
    virtual int32_t GetBufferSize() const { return m_bufferSize; }
    virtual int32_t GetDataSize() const { return m_dataSize; }

protected:
    uint8_t* m_data = nullptr;
    int32_t m_bufferSize = 0;
    int32_t m_dataSize = 0;
};

class CNplSharedQueue {
public:
    using ForEachCallback = bool (*)(void* user, CNplSharedQueueBuffer* buffer);

    CNplSharedQueue();
    virtual ~CNplSharedQueue();
    CNplSharedQueue(const CNplSharedQueue&) = delete;
    CNplSharedQueue& operator=(const CNplSharedQueue&) = delete;

    // Adds a new buffer of size bytes to the free list; the platform result of the unlock.
    virtual int AddBuffer(int32_t size);
    // Takes ownership of buffer and puts it on the free list.
    virtual int AddBuffer(CNplSharedQueueBuffer* buffer);
    // Deletes the listed buffers; the platform result of the unlock.
    virtual int Clear();

    // The front buffer of the list, waiting up to timeoutMs for one; null when none came.
    virtual CNplSharedQueueBuffer* GetFree(int64_t timeoutMs);
    virtual void PutFree(CNplSharedQueueBuffer* buffer);
    virtual CNplSharedQueueBuffer* GetUsed(int64_t timeoutMs);
    virtual void PutUsed(CNplSharedQueueBuffer* buffer);

    virtual int32_t Size();
    virtual int32_t Used();
    virtual int32_t Free();
    // Visits the used list from the front, stopping after the first false.
    virtual void DoForEach(ForEachCallback callback, void* user);

    // The caller holds the mutex. 0 when woken, the platform's time-out code otherwise.
    virtual int WaitUsedCondition(int64_t timeoutMs);
    virtual int SignalUsedCondition();
    virtual int WaitFreeCondition(int64_t timeoutMs);
    virtual int SignalFreeCondition();

protected:
    CNplSharedQueueBuffer* Take(std::deque<CNplSharedQueueBuffer*>& list, int64_t timeoutMs, bool used);

    std::vector<CNplSharedQueueBuffer*> m_all;
    std::deque<CNplSharedQueueBuffer*> m_free;
    std::deque<CNplSharedQueueBuffer*> m_used;
    CNplThreadMutex m_mutex;
    CNplThreadCondition m_usedCondition;
    CNplThreadCondition m_freeCondition;
};

// A named, fixed-size circular byte buffer with one writer side and one reader side, locked by a
// recursive mutex. A write is never refused: when new bytes run over unread ones, either the
// newest half of the buffer stays readable (discard half) or the whole buffer stays readable
// from its oldest byte. Either way the reader never gets older bytes after newer ones.
//
// Threads: every member may be called from any thread; typically one thread writes and another
// reads. GetMaxWriteSize reads the fill without the lock and may be stale by one operation.
#pragma once

#include "portable-core/threads/CNplThreadMutex.h"

#include <atomic>
#include <cstdint>
#include <string>

class CNplRingBuffer {
public:
    // name: used in log lines; null means the empty name.
    explicit CNplRingBuffer(const char* name);
    virtual ~CNplRingBuffer();
    CNplRingBuffer(const CNplRingBuffer&) = delete;
    CNplRingBuffer& operator=(const CNplRingBuffer&) = delete;

    // Replaces any storage by size zeroed bytes; false when there is no storage afterwards.
    bool Create(int32_t size);
    void Destroy();
    // Zeroes the content; positions, fill and overflow count back to 0.
    void Reset();

    // Stores count bytes (only the last Size() of a longer write); returns the bytes stored.
    // *overflow (when given) tells whether unread bytes were overwritten.
    int32_t Write(const void* source, int32_t count, bool* overflow, bool discardHalf);
    // Takes up to count unread bytes into destination (which may be null with skip).
    int32_t Read(void* destination, int32_t count, bool skip);
    int32_t Skip(int32_t count) { return Read(nullptr, count, true); }
    // Bytes that can be written before an overflow.
    int32_t GetMaxWriteSize() const;

    int32_t Size() const { return m_size; }
    int32_t Fill() const { return m_fill.load(); }
    int32_t OverflowCount() const { return m_overflowCount; }
    const std::string& Name() const { return m_name; }

private:
    CNplThreadMutex m_mutex;
    uint8_t* m_storage = nullptr;
    int32_t m_size = 0;
    int32_t m_writePos = 0;
    int32_t m_readPos = 0;
    std::atomic<int32_t> m_fill{0};
    std::string m_name;
    int32_t m_overflowCount = 0;
};

// A bipartite circular byte buffer: the writer reserves a contiguous block, fills it in place and
// commits what it wrote; the reader takes contiguous blocks in place and releases what it used.
// Data lives in at most two regions: A (older) and B (newer, wrapped to offset 0 while A still
// occupies the end). Every block handed out is contiguous.
//
// Threads: no synchronisation of its own. A writer thread and a reader thread serialise every
// call on one buffer (for example under one lock).
#pragma once

#include <cstddef>
#include <cstdint>

class NplBipBuffer {
public:
    NplBipBuffer() = default;
    // Own storage with the same size, content, regions and reservation.
    NplBipBuffer(const NplBipBuffer& other);
    NplBipBuffer& operator=(const NplBipBuffer&) = delete;
    // Frees the storage.
    ~NplBipBuffer();

    // size 0: false, nothing changes. Otherwise replaces the storage (content undefined) and
    // empties the buffer; false when the storage cannot be obtained.
    bool allocate(size_t size);
    void deallocate();
    // Empties both regions and the reservation; storage kept.
    void clear();

    // A contiguous block of up to wanted bytes (its size in granted), or null when there is no
    // room (granted then untouched).
    uint8_t* reserve(size_t wanted, size_t& granted);
    // Commits size bytes of the open reservation (cut to it); 0 cancels the reservation.
    void commit(size_t size);
    // The oldest committed bytes (region A), or null and 0 when empty.
    uint8_t* getContiguousBlock(size_t& size);
    // Releases size bytes from the front of region A.
    void decommitBlock(size_t size);

    size_t getCommittedSize() const { return m_sizeA + m_sizeB; }
    size_t getReservationSize() const { return m_sizeReserve; }
    size_t getBufferSize() const { return m_bufferSize; }
    bool isInitialized() const { return m_buffer != nullptr; }
    // Free bytes between the end of B and the start of A.
    size_t getBFreeSpace() const { return m_startA - m_startB - m_sizeB; }
    size_t getSpaceAfterA() const { return m_bufferSize - m_startA - m_sizeA; }

private:
    uint8_t* m_buffer = nullptr;
    size_t m_startA = 0;
    size_t m_sizeA = 0;
    size_t m_startB = 0;
    size_t m_sizeB = 0;
    size_t m_bufferSize = 0;
    size_t m_startReserve = 0;
    size_t m_sizeReserve = 0;
};

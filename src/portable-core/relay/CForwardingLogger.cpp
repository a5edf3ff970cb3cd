/*
 * Turns log calls into byte records in a ring and later replays them on the target. WriteLogBytes
 * claims a span with BeginPut, copies a header and the text in, and ends with EndPut; ForwardSome
 * claims a batch with BeginGet, walks it record by record and gives it back with EndGet. Positions
 * are masked with capacity - 1, which works only because the capacity is a power of two. The
 * remaining overrides bypass the ring and call the target directly.
 */
#include "portable-core/relay/CForwardingLogger.h"

#include <cstring>

namespace {

// Each record: its level and text length, then the text.
struct RecordHeader {
    int32_t level;
    int32_t length;
};

}  // namespace

// m_index is declared first and so built first: a capacity it rejects throws before the ring is
// allocated.
CForwardingLogger::CForwardingLogger(const CCountedPtr<CRelayLogger>& target, CRelayLogLevel threshold, int capacity,
                                     bool contiguous)
    : m_index(new OCQueueIndex(capacity)),
      m_target(target),
      m_ring(new uint8_t[static_cast<size_t>(capacity) * (contiguous ? 2 : 1)]),
      m_threshold(threshold),
      m_contiguous(contiguous)
{
}

CForwardingLogger::~CForwardingLogger() { delete[] m_ring; }

// Records are packed without padding: 5 text bytes take 13, so the next header may start at an odd
// offset or straddle the ring's end. That is why headers are copied out and not read in place.
int CForwardingLogger::RecordSize(int length) { return static_cast<int>(sizeof(RecordHeader)) + length; }

void CForwardingLogger::CopyIn(int position, const void* bytes, int count) const
{
    const int capacity = m_index->Capacity();
    position &= capacity - 1;
    // Splits the copy at the ring's end: with capacity 1024, position 1020 and count 8, four bytes
    // go to the end and four to the start.
    const int first = count < capacity - position ? count : capacity - position;
    std::memcpy(m_ring + position, bytes, static_cast<size_t>(first));
    std::memcpy(m_ring, static_cast<const uint8_t*>(bytes) + first, static_cast<size_t>(count - first));
}

void CForwardingLogger::CopyOut(void* destination, int position, int count) const
{
    const int capacity = m_index->Capacity();
    position &= capacity - 1;
    const int first = count < capacity - position ? count : capacity - position;
    std::memcpy(destination, m_ring + position, static_cast<size_t>(first));
    std::memcpy(static_cast<uint8_t*>(destination) + first, m_ring, static_cast<size_t>(count - first));
}

int CForwardingLogger::WriteLogBytes(const char*, CRelayLogLevel level, const char* bytes, int length) const
{
    if (length <= 0 || level < m_threshold)
        return length;
    // Checked before the header size is added, so a huge length cannot overflow RecordSize.
    if (length > m_index->Capacity())
        return 0;
    const int units = RecordSize(length);
    const int position = m_index->BeginPut(units);
    if (position < 0)
        return 0;
    const RecordHeader header{level, length};
    CopyIn(position, &header, sizeof header);
    CopyIn(position + static_cast<int>(sizeof header), bytes, length);
    m_index->EndPut(units);
    SignalForward();
    return length;
}

int CForwardingLogger::ForwardSome()
{
    const int n = m_index->MinLength();
    if (n <= 0)
        return n;
    const int start = m_index->BeginGet(n);
    if (start < 0)
        return start;
    const int capacity = m_index->Capacity();
    // The span is claimed from here on, so a throwing target must not skip EndGet; its exceptions
    // are swallowed for that reason.
    try {
        if (!m_target)
            throw 0;  // no target (a broken precondition): the batch is dropped
        int offset = 0;
        while (offset + static_cast<int>(sizeof(RecordHeader)) <= n) {
            RecordHeader header;
            CopyOut(&header, start + offset, sizeof header);
            const int textStart = (start + offset + static_cast<int>(sizeof header)) & (capacity - 1);
            const int length = header.length;
            offset += RecordSize(length);
            const char* text = reinterpret_cast<const char*>(m_ring + textStart);
            // With capacity 1024, a 40-byte text at 1000 runs 16 bytes past the end: contiguous
            // mode copies those 16 behind the ring and writes once, otherwise the target gets 24
            // bytes and then 16.
            if (textStart + length <= capacity) {
                m_target->WriteLogBytes("", header.level, text, length);
            } else if (m_contiguous) {
                // Unwrap: the part at the ring's start goes right behind its end.
                std::memcpy(m_ring + capacity, m_ring, static_cast<size_t>(textStart + length - capacity));
                m_target->WriteLogBytes("", header.level, text, length);
            } else {
                m_target->WriteLogBytes("", header.level, text, capacity - textStart);
                m_target->WriteLogBytes("", header.level, reinterpret_cast<const char*>(m_ring),
                                        textStart + length - capacity);
            }
        }
    } catch (...) {
        // The rest of this batch is dropped.
    }
    // Released only now because the target reads the text straight from the ring; any earlier, a
    // writer could overwrite it.
    m_index->EndGet(n);
    return n;
}

void CForwardingLogger::SignalForward() const {}

CCountedPtr<CRelayLogger> CForwardingLogger::GetSubLogger(CRelayLogChannel channel, const char* name, bool flag1,
                                                          bool flag2) const
{
    return m_target->GetSubLogger(channel, name, flag1, flag2);
}

void CForwardingLogger::CrashWorthyError() const { m_target->CrashWorthyError(); }

int CForwardingLogger::ReadLogBytes(char* buffer, int size) const { return m_target->ReadLogBytes(buffer, size); }

int CForwardingLogger::MiscQuery(void* pointer, unsigned int selector, int value, void* result)
{
    return m_target->MiscQuery(pointer, selector, value, result);
}

/*
 * Keeps bytes in a circular array through a write position, a read position and a fill count.
 * Write and Read split a transfer in two when it reaches the end of the array, then move their own
 * position; on overflow Write moves the read position as well. The fill count tells an empty
 * buffer from a full one, since the positions are equal in both cases. Until Create has succeeded,
 * Write and Read transfer nothing and return 0.
 */
#include "portable-core/buffers/CNplRingBuffer.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/threads/CNplThreadMutexLock.h"

#include <cstring>
#include <new>

NPL_DBG_MODULE("CNplRingBuffer");

CNplRingBuffer::CNplRingBuffer(const char* name) : m_name(name != nullptr ? name : "") {}

CNplRingBuffer::~CNplRingBuffer() { Destroy(); }

bool CNplRingBuffer::Create(int32_t size)
{
    CDbgPrintFunction trace("bool CNplRingBuffer::Create(int32_t)", &s_dbgModule.handle(), eDbgPrintLevelInfo);
    CNplThreadMutexLock lock(m_mutex);
    // Destroy and Reset lock m_mutex again, which works because it is recursive. Old storage goes
    // even when size is zero or negative, and Create then returns false.
    if (m_storage != nullptr)
        Destroy();
    Reset();
    if (size > 0) {
        m_storage = new (std::nothrow) uint8_t[static_cast<size_t>(size)]();
        if (m_storage != nullptr)
            m_size = size;
    }
    return m_storage != nullptr;
}

void CNplRingBuffer::Destroy()
{
    CNplThreadMutexLock lock(m_mutex);
    delete[] m_storage;
    m_storage = nullptr;
    m_size = 0;
    Reset();
}

void CNplRingBuffer::Reset()
{
    CNplThreadMutexLock lock(m_mutex);
    if (m_storage != nullptr)
        std::memset(m_storage, 0, static_cast<size_t>(m_size));
    m_writePos = 0;
    m_readPos = 0;
    m_fill.store(0);
    m_overflowCount = 0;
}

int32_t CNplRingBuffer::Write(const void* source, int32_t count, bool* overflow, bool discardHalf)
{
    if (overflow != nullptr)
        *overflow = false;
    if (source == nullptr || count <= 0)
        return 0;
    CNplThreadMutexLock lock(m_mutex);
    if (m_storage == nullptr)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(source);
    const int32_t S = m_size;
    const int32_t w = m_writePos;
    const int32_t r = m_readPos >= S ? m_readPos - S : m_readPos;  // a read position of S is 0
    const int32_t F = m_fill.load();
    int32_t stored;
    int32_t newWrite;
    bool overflowed;
    if (static_cast<int64_t>(w) + count < S) {
        std::memcpy(m_storage + w, bytes, static_cast<size_t>(count));
        stored = count;
        newWrite = w + count;
        // While data is unread, w == r means full, so even one more byte overflows. For w = 2 and
        // r = 4, 2 bytes fit and 3 overflow.
        overflowed = F > 0 && w <= r && r < newWrite;
    } else {
        // With S = 8, w = 6 and count = 11, skip is 3 and the last 8 bytes are stored: 2 at the
        // end, 6 at the start, leaving the write position at 6 again.
        const int32_t skip = count > S ? count - S : 0;
        stored = count - skip;
        const int32_t first = S - w;
        const int32_t second = stored - first;
        std::memcpy(m_storage + w, bytes + skip, static_cast<size_t>(first));
        std::memcpy(m_storage, bytes + skip + first, static_cast<size_t>(second));
        newWrite = second;
        // Filling exactly up to the read position is not an overflow.
        overflowed = F > 0 && (w <= r || second > r);
    }
    m_writePos = newWrite == S ? 0 : newWrite;
    if (overflowed) {
        // The buffer is full and its oldest byte sits right after the newest one.
        m_readPos = m_writePos;
        if (discardHalf) {
            // The reader starts S / 2 bytes before the writer: for an odd size, moving it on by
            // S / 2 would leave the newest byte unread until the next write.
            m_fill.store(S / 2);
            // With S = 8 and the writer at 3, the reader goes to 7 and has 4 bytes left, at 7, 0,
            // 1 and 2.
            m_readPos = (m_readPos + S - S / 2) % S;
            const int32_t before = m_overflowCount++;
            if (before % 30 == 0)
                NPL_WRN("<%s> WARNING: Discarded half buffer on overflow <LOGCOUNT: %d>", m_name.c_str(),
                        m_overflowCount);
        } else {
            m_fill.store(S);
        }
    } else {
        m_fill.fetch_add(stored);
    }
    if (overflow != nullptr)
        *overflow = overflowed;
    return stored;
}

int32_t CNplRingBuffer::Read(void* destination, int32_t count, bool skip)
{
    if (destination == nullptr && !skip)
        return 0;
    CNplThreadMutexLock lock(m_mutex);
    if (m_storage == nullptr)
        return 0;
    const int32_t S = m_size;
    if (m_readPos > S) {
        NPL_WRN("<%s> Read pointer out of bounds -> buffer size / read pos %5d / %5d", m_name.c_str(), S, m_readPos);
        m_readPos -= S;
    }
    const int32_t fill = m_fill.load();
    const int32_t k = fill < count ? fill : count;
    if (k <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(destination);
    const int32_t r = m_readPos;
    if (r + k < S) {
        if (!skip)
            std::memcpy(out, m_storage + r, static_cast<size_t>(k));
        m_readPos = r + k;
    } else {
        // With S = 8, r = 6 and k = 5, 2 bytes come from the end and 3 from the start, and the
        // read position becomes 3. When r + k equals S, the second copy is empty and the position
        // becomes 0.
        const int32_t first = S - r;
        if (!skip) {
            std::memcpy(out, m_storage + r, static_cast<size_t>(first));
            std::memcpy(out + first, m_storage, static_cast<size_t>(k - first));
        }
        m_readPos = k - first;
    }
    m_fill.fetch_sub(k);
    return k;
}

// Gives 0 without storage, as size and fill are both 0 then.
int32_t CNplRingBuffer::GetMaxWriteSize() const { return m_size - m_fill.load(); }

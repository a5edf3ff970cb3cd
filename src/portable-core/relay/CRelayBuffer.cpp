/*
 * Builds text in a character array that starts inside the object and moves to the heap through
 * Grow. m_text points at whichever is in use, and comparing it with m_inline decides whether there
 * is a block to free, so copies and moves must set it themselves. AddString and the Add with a
 * size hint may grow, while the plain Add and Set cut the text instead. Growing replaces the
 * block, so a pointer from GetText does not outlive it.
 */
#include "portable-core/relay/CRelayBuffer.h"

#include "portable-core/runtime/CSizeableHash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool IsRelaySpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Characters written by a bounded vsnprintf (its result is the untruncated length).
int Written(int result, int limit)
{
    if (result < 0 || limit <= 0)
        return 0;
    // With limit 63, a result of 100 means 62 characters were stored beside the terminator; a
    // result of 20 is taken as it is.
    return std::min(result, limit - 1);
}

}  // namespace

CRelayBuffer::CRelayBuffer(const char* text, int minCapacity) : m_text(m_inline)
{
    // Grow copies the current text with its terminator, so there must be one before the first
    // call.
    m_inline[0] = '\0';
    const int textLength = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    const int needed = std::max(minCapacity, textLength);
    if (needed != 0 && needed > m_capacity)
        Grow(needed);
    if (text != nullptr) {
        std::memcpy(m_text, text, static_cast<size_t>(textLength) + 1);
        m_length = textLength;
    }
}

CRelayBuffer::CRelayBuffer(const CRelayBuffer& other) : m_text(m_inline)
{
    m_inline[0] = '\0';
    // Room follows the text, not the source's capacity: 20 characters in a 1000-character block
    // are copied inline.
    if (other.m_length > kInlineCapacity)
        Grow(std::max(other.m_length, 2 * kInlineCapacity));
    std::memcpy(m_text, other.m_text, static_cast<size_t>(other.m_length) + 1);
    m_length = other.m_length;
}

CRelayBuffer::CRelayBuffer(CRelayBuffer&& other) noexcept : m_text(m_inline)
{
    // Inline text has no block to hand over and is copied; a heap block changes owner, and other
    // is reset so that its destructor does not free it.
    if (other.IsInline()) {
        std::memcpy(m_inline, other.m_inline, static_cast<size_t>(other.m_length) + 1);
    } else {
        m_text = other.m_text;
        m_capacity = other.m_capacity;
    }
    m_length = other.m_length;
    other.ResetToInline();
}

CRelayBuffer& CRelayBuffer::operator=(const CRelayBuffer& other)
{
    if (this == &other)
        return *this;
    if (other.m_length == 0) {
        Truncate(0);
        return *this;
    }
    if (other.m_length >= m_capacity)
        Grow(other.m_length + 1);
    std::memcpy(m_text, other.m_text, static_cast<size_t>(other.m_length) + 1);
    m_length = other.m_length;
    return *this;
}

CRelayBuffer& CRelayBuffer::operator=(CRelayBuffer&& other) noexcept
{
    if (this == &other)
        return *this;
    if (!IsInline())
        delete[] m_text;
    m_text = m_inline;
    m_capacity = kInlineCapacity;
    if (other.IsInline()) {
        std::memcpy(m_inline, other.m_inline, static_cast<size_t>(other.m_length) + 1);
    } else {
        m_text = other.m_text;
        m_capacity = other.m_capacity;
    }
    m_length = other.m_length;
    other.ResetToInline();
    return *this;
}

CRelayBuffer::~CRelayBuffer()
{
    if (!IsInline())
        delete[] m_text;
}

void CRelayBuffer::ResetToInline()
{
    m_text = m_inline;
    m_inline[0] = '\0';
    m_length = 0;
    m_capacity = kInlineCapacity;
}

void CRelayBuffer::Grow(int needed)
{
    // At least doubling keeps repeated appends cheap: from 127, a need of 130 gives 254 and a need
    // of 300 gives 300. One more byte holds the terminator.
    const int capacity = std::max(2 * m_capacity, needed);
    // Allocated before the old text is touched: a failure leaves the buffer unchanged.
    char* block = new char[static_cast<size_t>(capacity) + 1];
    std::memcpy(block, m_text, static_cast<size_t>(m_length) + 1);
    block[capacity] = '\0';
    block[m_length] = '\0';
    if (!IsInline())
        delete[] m_text;
    m_text = block;
    m_capacity = capacity;
}

void CRelayBuffer::EnsureMinSize(int capacity)
{
    if (m_capacity < capacity)
        Grow(capacity);
}

// text must not point into this buffer, since Grow may free the block before the copy. A null text
// with a negative length adds nothing.
int CRelayBuffer::AddString(const char* text, int length)
{
    if (text != nullptr && length < 0)
        length = static_cast<int>(std::strlen(text));
    if (length < 1)
        return 0;
    if (length + m_length >= m_capacity)
        Grow(length + m_length + 1);
    if (text != nullptr)
        std::memcpy(m_text + m_length, text, static_cast<size_t>(length));
    else
        std::memset(m_text + m_length, ' ', static_cast<size_t>(length));
    m_length += length;
    m_text[m_length] = '\0';
    return length;
}

int CRelayBuffer::vAdd(int sizeHint, const char* format, va_list args)
{
    if (m_capacity - m_length <= sizeHint)
        Grow(m_length + sizeHint + 1);
    const int free = m_capacity - m_length;
    // The hint sets the room, not where the text is cut: an empty buffer of 127 with a hint of 63
    // gets limit 126, so up to 125 characters are kept.
    const int limit = sizeHint + 1 < free ? free - 1 : sizeHint;
    const int added = Written(std::vsnprintf(m_text + m_length, static_cast<size_t>(limit), format, args), limit);
    m_length += added;
    m_text[m_length] = '\0';
    return added;
}

int CRelayBuffer::Add(int sizeHint, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int added = vAdd(sizeHint, format, args);
    va_end(args);
    return added;
}

int CRelayBuffer::Add(const char* format, ...)
{
    if (m_capacity - m_length - 1 <= 0)
        return 0;
    // With 100 of 127 characters used the limit is 25, so at most 24 are added; the return value
    // counts what was kept, not what was cut.
    const int limit = m_capacity - m_length - 2;
    va_list args;
    va_start(args, format);
    const int added = Written(std::vsnprintf(m_text + m_length, static_cast<size_t>(std::max(limit, 0)), format, args),
                              limit);
    va_end(args);
    m_length += added;
    m_text[m_length] = '\0';
    return added;
}

int CRelayBuffer::Set(const char* format, ...)
{
    // The old text is cleared before formatting, so the arguments must not point into this buffer.
    m_length = 0;
    m_text[0] = '\0';
    const int limit = m_capacity - 2;
    va_list args;
    va_start(args, format);
    m_length = Written(std::vsnprintf(m_text, static_cast<size_t>(std::max(limit, 0)), format, args), limit);
    va_end(args);
    m_text[m_length] = '\0';
    return m_length;
}

void CRelayBuffer::Truncate(int length)
{
    if (length < 0)
        length = 0;
    if (length < m_length) {
        m_length = length;
        m_text[length] = '\0';
    }
}

// An empty token does not mean the end: "a,,b" split at ',' gives "a", "" and "b" while position
// becomes 2, 3 and 4. Compare position with the length to know when to stop.
CRelayBuffer CRelayBuffer::Tokenize(int& position, bool trim, char separator) const
{
    int start = std::clamp(position, 0, m_length);
    // When the separator is itself a space or tab, trim skips runs of it here, so empty fields
    // between them disappear.
    if (separator == 0 || trim) {
        while (start < m_length && IsRelaySpace(m_text[start]))
            ++start;
        position = start;
    }
    int end = start;
    int next;
    if (separator != 0) {
        while (end < m_length && m_text[end] != separator)
            ++end;
        next = end < m_length ? end + 1 : end;
    } else {
        while (end < m_length && !IsRelaySpace(m_text[end]))
            ++end;
        next = end;
    }
    position = next;
    if (trim) {
        while (end > start && IsRelaySpace(m_text[end - 1]))
            --end;
    }
    CRelayBuffer token;
    token.AddString(m_text + start, end - start);
    return token;
}

CRelayBuffer& operator<<(CRelayBuffer& buffer, const CSizeableHash& hash)
{
    uint64_t hi = 0;
    uint64_t lo = 0;
    hash.GetU128(hi, lo);
    // Both halves are zero-padded to 16 digits, so small values keep the full width; the hint of
    // 63 leaves room for all 32.
    buffer.Add(63, "%016llX%016llX", static_cast<unsigned long long>(hi), static_cast<unsigned long long>(lo));
    return buffer;
}

CSizeableHash& operator<<(CSizeableHash& hash, const CRelayBuffer& buffer)
{
    hash.AddString(buffer.GetText(), buffer.GetLength());
    return hash;
}

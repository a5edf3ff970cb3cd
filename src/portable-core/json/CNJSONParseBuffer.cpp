#include "portable-core/json/CNJSONParseBuffer.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int64_t kInitialCapacity = 1024;

} // namespace

CNJSONParseBuffer::CNJSONParseBuffer() : CNJSONParseBuffer(kInitialCapacity) {}

CNJSONParseBuffer::CNJSONParseBuffer(int64_t capacity)
{
    Reallocate(capacity < 16 ? 16 : capacity);
}

CNJSONParseBuffer::~CNJSONParseBuffer() { std::free(m_text); }

void CNJSONParseBuffer::Reallocate(int64_t capacity)
{
    char* text = static_cast<char*>(std::realloc(m_text, static_cast<size_t>(capacity)));
    if (!text)
        throw std::bad_alloc();
    if (!m_text)
        text[0] = '\0';
    m_text = text;
    m_capacity = capacity;
}

void CNJSONParseBuffer::Grow(int64_t extra)
{
    Reallocate(2 * (m_length + extra) + m_offset + 2);
}

void CNJSONParseBuffer::AppendRaw(const char* bytes, int64_t length)
{
    if (length <= 0)
        return;
    if (m_length + length >= m_capacity)
        Grow(length);
    std::memcpy(m_text + m_length, bytes, static_cast<size_t>(length));
    m_length += length;
    m_text[m_length] = '\0';
}

void CNJSONParseBuffer::AddFormattingToBuffer(const char* text, int64_t length)
{
    if (!text)
        return;
    if (length < 1)
        length = static_cast<int64_t>(std::strlen(text));
    AppendRaw(text, length);
    m_formatting = true;
}

void CNJSONParseBuffer::AddToBuffer(const char* text, int64_t length)
{
    if (!text)
        return;
    if (length < 1)
        length = static_cast<int64_t>(std::strlen(text));
    AppendRaw(text, length);
    m_formatting = false;
}

void CNJSONParseBuffer::AddToBuffer(int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    AppendRaw(digits, result.ptr - digits);
    m_formatting = false;
}

void CNJSONParseBuffer::AddBytesToBuffer(const char* bytes, int64_t length)
{
    AppendRaw(bytes, length);
    m_formatting = false;
}

void CNJSONParseBuffer::ClearBuffer()
{
    m_length = 0;
    m_offset = 0;
    m_formatting = false;
    m_text[0] = '\0';
}

void CNJSONParseBuffer::SetBufferOffset(int offset)
{
    if (offset < 0)
        return;
    AssureBuffer(offset + 1);
    m_offset = offset;
    // The bytes before the text start are reserved, never part of it.
    if (m_length < m_offset) {
        std::memset(m_text + m_length, 0, static_cast<size_t>(m_offset - m_length));
        m_length = m_offset;
        m_text[m_length] = '\0';
    }
}

void CNJSONParseBuffer::Assure(int64_t size)
{
    if (m_capacity < size)
        Reallocate(2 * size + m_offset);
}

void CNJSONParseBuffer::AssureBuffer(int64_t size)
{
    if (m_capacity < size + m_offset)
        Reallocate(size + m_offset);
}

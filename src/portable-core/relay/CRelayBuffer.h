// The text builder of the streaming layers: descriptions and log lines are appended to one.
// Texts of up to 127 characters live in room inside the object; longer ones move to the heap,
// doubling the room each time it grows. The text is always terminated.
//
// Threads: one thread at a time uses a buffer.
#pragma once

#include <cstdarg>
#include <cstdint>

class CSizeableHash;

class CRelayBuffer {
public:
    static constexpr int32_t kInlineCapacity = 127;

    // text may be null; the room is at least minCapacity characters.
    explicit CRelayBuffer(const char* text = nullptr, int minCapacity = 0);
    CRelayBuffer(const CRelayBuffer& other);
    CRelayBuffer(CRelayBuffer&& other) noexcept;
    CRelayBuffer& operator=(const CRelayBuffer& other);
    CRelayBuffer& operator=(CRelayBuffer&& other) noexcept;
    ~CRelayBuffer();

    // Grows the room to at least capacity characters.
    void EnsureMinSize(int capacity);
    // Appends length characters of text (negative: up to its terminator), or that many spaces
    // when text is null. Returns the characters added.
    int AddString(const char* text, int length = -1);
    // Formats, growing first so that at least sizeHint characters fit.
    int Add(int sizeHint, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int vAdd(int sizeHint, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    // Formats into the room left without growing (an over-long text is cut).
    int Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Replaces the text by the formatted one, without growing; returns the new length.
    int Set(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Cuts the text to length characters (negative counts as 0).
    void Truncate(int length);
    // The next token from position (updated): up to the separator, or whitespace-delimited when
    // the separator is 0; trim strips whitespace around it.
    CRelayBuffer Tokenize(int& position, bool trim, char separator) const;

    const char* GetText() const { return m_text; }
    int32_t GetLength() const { return m_length; }
    int32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_length == 0; }

private:
    bool IsInline() const { return m_text == m_inline; }
    void Grow(int needed);
    void ResetToInline();

    char* m_text;
    int32_t m_length = 0;
    int32_t m_capacity = kInlineCapacity;
    char m_inline[kInlineCapacity + 1];
};

// Appends the hash's 128-bit value as 32 upper-case hexadecimal digits.
CRelayBuffer& operator<<(CRelayBuffer& buffer, const CSizeableHash& hash);
// Feeds the buffer's text into the hash.
CSizeableHash& operator<<(CSizeableHash& hash, const CRelayBuffer& buffer);

// The growable, always NUL-terminated text buffer that every step of one JSON read or one JSON
// write appends to. A read also records here where it stopped, if it stopped early.
//
// Threads: one buffer serves one read or write on the calling thread; it is never shared between
// threads.
#pragma once

#include <cstdint>

class CNJSONParseBuffer {
public:
    CNJSONParseBuffer();
    explicit CNJSONParseBuffer(int64_t capacity);
    CNJSONParseBuffer(const CNJSONParseBuffer&) = delete;
    CNJSONParseBuffer& operator=(const CNJSONParseBuffer&) = delete;
    virtual ~CNJSONParseBuffer();

    // Appends formatting (a line break or indentation) and sets the formatting flag.
    virtual void AddFormattingToBuffer(const char* text, int64_t length);

    // Appends text and clears the formatting flag; a length below 1 means the NUL-terminated length.
    void AddToBuffer(const char* text, int64_t length = 0);
    // Appends the number as "%lld".
    void AddToBuffer(int64_t value);
    void AddCharToBuffer(char c)
    {
        if (m_length + 1 >= m_capacity)
            Grow(1);
        m_text[m_length++] = c;
        m_text[m_length] = '\0';
        m_formatting = false;
    }
    // Appends exactly length bytes (which may hold NUL bytes).
    void AddBytesToBuffer(const char* bytes, int64_t length);

    // Empties the text and resets the start offset and the formatting flag.
    void ClearBuffer();
    void SetBufferOffset(int offset);
    // The text from the start offset.
    const char* GetBuffer() const { return m_text + m_offset; }
    // Bytes of text from the start offset.
    int64_t GetTextLength() const { return m_length - m_offset; }
    int64_t GetLength() const { return m_length; }
    int64_t GetCapacity() const { return m_capacity; }
    int32_t GetBufferOffset() const { return m_offset; }
    bool IsFormatting() const { return m_formatting; }
    // When the capacity is below size, grows it to 2 * size + offset.
    void Assure(int64_t size);
    // When the capacity is below size + offset, grows it to exactly that.
    void AssureBuffer(int64_t size);

    // Read state: the first place where a read stopped early, and why (a static text).
    void NoteReadError(const char* position, const char* reason)
    {
        if (!m_errorPosition) {
            m_errorPosition = position;
            m_errorReason = reason;
        }
    }
    const char* ReadErrorPosition() const { return m_errorPosition; }
    const char* ReadErrorReason() const { return m_errorReason; }
    // Nesting depth of the containers being read (bounded so that deep input cannot exhaust the stack).
    int& ReadDepth() { return m_readDepth; }

protected:
    void SetFormatting(bool formatting) { m_formatting = formatting; }
    void AppendRaw(const char* bytes, int64_t length);

private:
    void Grow(int64_t extra);
    void Reallocate(int64_t capacity);

    char* m_text = nullptr;
    int64_t m_capacity = 0;
    int64_t m_length = 0;
    int32_t m_offset = 0;
    bool m_formatting = false;

    const char* m_errorPosition = nullptr;
    const char* m_errorReason = nullptr;
    int m_readDepth = 0;
};

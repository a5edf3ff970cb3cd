// A JSON text buffer that sends formatted text to the log line by line instead of keeping it:
// writing a document formatted into it puts each line of the text into the log (debug level).
//
// Threads: used by one write on the calling thread.
#pragma once

#include "portable-core/json/CNJSONParseBuffer.h"

class CNJSONParseBufferDebugOutput : public CNJSONParseBuffer {
public:
    // name (may be null) prefixes every line; it must outlive the buffer.
    explicit CNJSONParseBufferDebugOutput(const char* name);
    // Logs the pending text, if there is any.
    ~CNJSONParseBufferDebugOutput() override;

    // A single line feed logs the pending line and clears the buffer; anything else is appended.
    void AddFormattingToBuffer(const char* text, int64_t length) override;
    // Logs the pending text (also when empty) and clears it.
    void Output();

private:
    void LogPending();

    const char* m_name;
};

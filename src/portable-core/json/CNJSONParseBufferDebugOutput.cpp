/*
 * Turns formatted JSON into log lines: each lone line feed the writer adds sends the pending text
 * to the log, and the last line, which no line feed follows, goes out through Output or the
 * destructor.
 */
#include "portable-core/json/CNJSONParseBufferDebugOutput.h"

#include "portable-core/log/DebugPrint.h"

namespace {

// The lines carry the name of the function that used to write them.
const char kFunction[] = "void JSONContent(const char *, const char *)";

} // namespace

CNJSONParseBufferDebugOutput::CNJSONParseBufferDebugOutput(const char* name) : CNJSONParseBuffer(1024), m_name(name) {}

CNJSONParseBufferDebugOutput::~CNJSONParseBufferDebugOutput()
{
    if (GetTextLength() > 0)
        LogPending();
}

void CNJSONParseBufferDebugOutput::LogPending()
{
    if (m_name)
        dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", kFunction, "%s: %s\n", m_name, GetBuffer());
    else
        dbgprintf_(eDbgPrintLevelDebug, NPL_DBG_PRODUCT, "", kFunction, "%s\n", GetBuffer());
}

void CNJSONParseBufferDebugOutput::AddFormattingToBuffer(const char* text, int64_t length)
{
    if (length == 1 && text && text[0] == '\n') {
        LogPending();
        // Clearing here lets the tabs that CNJSON::LinebreakAndIndent adds next begin the text of
        // the new line.
        ClearBuffer();
        return;
    }
    CNJSONParseBuffer::AddFormattingToBuffer(text, length);
}

void CNJSONParseBufferDebugOutput::Output()
{
    LogPending();
    ClearBuffer();
}

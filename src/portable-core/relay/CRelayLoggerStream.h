// A stream-style relay log line: made on the stack, filled with text, written to its logger (or
// the last-chance log when there is none) when it is destroyed. An empty text writes nothing.
//
// Threads: belongs to the thread that made it.
#pragma once

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/relay/CRelayLogger.h"

#include <cstdint>
#include <string_view>

class CRelayLoggerStream {
public:
    // logger is not owned and may be null; tag is not owned and may be null (empty tag).
    CRelayLoggerStream(const CRelayLogger* logger, CRelayLogLevel level, const char* tag = nullptr)
        : m_logger(logger), m_level(level), m_tag(tag)
    {
    }
    // Never lets an exception out: a failing write loses the line.
    ~CRelayLoggerStream();
    CRelayLoggerStream(const CRelayLoggerStream&) = delete;
    CRelayLoggerStream& operator=(const CRelayLoggerStream&) = delete;

    CRelayBuffer& Text() { return m_text; }

    CRelayLoggerStream& operator<<(std::string_view text);
    CRelayLoggerStream& operator<<(long long value);
    CRelayLoggerStream& operator<<(double value);

private:
    CRelayBuffer m_text;
    const CRelayLogger* m_logger;
    CRelayLogLevel m_level;
    const char* m_tag;
};

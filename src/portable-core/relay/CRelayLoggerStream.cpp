/*
 * Collects the pieces of one chained expression in a buffer and passes them on in a single call
 * from the destructor, so they reach the log together.
 */
#include "portable-core/relay/CRelayLoggerStream.h"

CRelayLoggerStream::~CRelayLoggerStream()
{
    if (m_text.IsEmpty())
        return;
    // Destructors are noexcept by default, so an escaping exception would end the process.
    try {
        if (m_logger != nullptr)
            m_logger->WriteLogBytes(m_tag != nullptr ? m_tag : "", m_level, m_text.GetText(), m_text.GetLength());
        else
            _LastChanceLog(m_tag, m_level, m_text.GetText(), m_text.GetLength());
    } catch (...) {
    }
}

CRelayLoggerStream& CRelayLoggerStream::operator<<(std::string_view text)
{
    m_text.AddString(text.data(), static_cast<int>(text.size()));
    return *this;
}

CRelayLoggerStream& CRelayLoggerStream::operator<<(long long value)
{
    m_text.Add(24, "%lld", value);
    return *this;
}

CRelayLoggerStream& CRelayLoggerStream::operator<<(double value)
{
    m_text.Add(32, "%g", value);
    return *this;
}

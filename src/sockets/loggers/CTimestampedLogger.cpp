/*
 * Stamps text lines and forwards them to an inner logger that can be replaced at run time. Each
 * call first gets its own counted reference from TakeInner and works on that, so the shared word
 * m_inner is not held while the inner logger writes or answers. The value kTaken in that word acts
 * as a small spin lock between TakeInner, SetInnerLogger and the destructor.
 */
#include "sockets/loggers/CTimestampedLogger.h"

#include "sockets/time/LXTimeStamp.h"
#include "sockets/time/TimeDescriptions.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/runtime/USRRuntime.h"

namespace {

// Cannot clash with a logger's address, which is aligned and therefore even; 0 stands for no
// logger.
constexpr uintptr_t kTaken = 1;

// The reference added here belongs to the word that the result is stored in.
uintptr_t Counted(const CCountedPtr<CRelayLogger>& logger)
{
    if (logger)
        logger->rc_Ref();
    return reinterpret_cast<uintptr_t>(logger.get());
}

// Spins until it swaps out something other than kTaken. The caller then holds the word and must
// store a value back, or later takers wait forever.
uintptr_t Take(std::atomic<uintptr_t>& word)
{
    for (int32_t attempt = 0;; ++attempt) {
        const uintptr_t value = word.exchange(kTaken);
        if (value != kTaken)
            return value;
        USRSpinOrYield(attempt);
    }
}

const char* TagOf(uint32_t style, CRelayLogLevel level)
{
    static const char* const kTags[3][4] = {
        {"", "", "", ""},
        {"", "", "WARNING: ", "ERROR: "},
        {"V: ", "I: ", "WARNING: ", "ERROR: "},
    };
    // Level 2 is column 0, so style 2 with level 3 reads kTags[2][1], "I: ".
    if (style > 2 || level < 2 || level > 5)
        return "";
    return kTags[style][level - 2];
}

}  // namespace

CTimestampedLogger::CTimestampedLogger(const CCountedPtr<CRelayLogger>& inner, uint32_t style)
    : m_inner(Counted(inner)), m_style(style)
{
}

CTimestampedLogger::~CTimestampedLogger()
{
    auto* inner = reinterpret_cast<CRelayLogger*>(Take(m_inner));
    if (inner != nullptr)
        inner->rc_Unref();
}

void CTimestampedLogger::SetInnerLogger(const CCountedPtr<CRelayLogger>& inner)
{
    const uintptr_t fresh = Counted(inner);
    auto* old = reinterpret_cast<CRelayLogger*>(Take(m_inner));
    m_inner.exchange(fresh);
    // Released after the word is free again, so a logger's destructor cannot keep other threads
    // spinning.
    if (old != nullptr)
        old->rc_Unref();
}

CCountedPtr<CRelayLogger> CTimestampedLogger::TakeInner() const
{
    const uintptr_t value = Take(m_inner);
    // The reference must be counted before the word is put back, or SetInnerLogger could release
    // the last one in between.
    CCountedPtr<CRelayLogger> inner(reinterpret_cast<CRelayLogger*>(value));
    m_inner.exchange(value);
    return inner;
}

int CTimestampedLogger::WriteLogBytes(const char* source, CRelayLogLevel level, const char* bytes, int length) const
{
    const CCountedPtr<CRelayLogger> inner = TakeInner();
    if (!inner)
        return length;
    if (level <= 1)
        return inner->WriteLogBytes(source, level, bytes, length);
    if (length <= 0 || bytes == nullptr)
        return length;
    // "abc\r\n" with length 5 is cut to 3, which is also the return value.
    int trimmed = length;
    while (trimmed > 0 && (bytes[trimmed - 1] == '\n' || bytes[trimmed - 1] == '\r'))
        --trimmed;
    if (trimmed == 0)
        return 0;
    CRelayBuffer line;
    GetTimeStampDescription(line, LXTimeStamp::Now(), false);
    line.AddString(": ");
    line.AddString(TagOf(m_style, level));
    line.AddString(bytes, trimmed);
    RelayLogBuffer(inner, source, level, line);
    return trimmed;
}

CCountedPtr<CRelayLogger> CTimestampedLogger::GetSubLogger(CRelayLogChannel channel, const char* name, bool flag1,
                                                           bool flag2) const
{
    const CCountedPtr<CRelayLogger> inner = TakeInner();
    return inner ? inner->GetSubLogger(channel, name, flag1, flag2) : CRelayLogger::GetSubLogger(channel, name, flag1, flag2);
}

void CTimestampedLogger::CrashWorthyError() const
{
    const CCountedPtr<CRelayLogger> inner = TakeInner();
    if (inner)
        inner->CrashWorthyError();
}

int CTimestampedLogger::ReadLogBytes(char* buffer, int size) const
{
    const CCountedPtr<CRelayLogger> inner = TakeInner();
    return inner ? inner->ReadLogBytes(buffer, size) : CRelayLogger::ReadLogBytes(buffer, size);
}

int CTimestampedLogger::MiscQuery(void* pointer, unsigned int selector, int value, void* result)
{
    const CCountedPtr<CRelayLogger> inner = TakeInner();
    return inner ? inner->MiscQuery(pointer, selector, value, result)
                 : CRelayLogger::MiscQuery(pointer, selector, value, result);
}

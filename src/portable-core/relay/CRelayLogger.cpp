/*
 * Formats log calls, routes them to a logger or, when there is none, to the debug log, and holds
 * the process-wide logger. The printf-style calls meet in vRelayLogTo, finished text comes through
 * RelayLogBuffer, and both end in WriteOrLastChance. The global entry points first take their own
 * reference to the process-wide logger, so a replacement during the write cannot destroy it.
 * GetGlobalRelayLogger may take sGlobalRelayLoggerLock, so it must be called before that lock is
 * held.
 */
#include "portable-core/relay/CRelayLogger.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/relay/GlobalRelayLogger.h"
#include "portable-core/runtime/SafeVar.h"
#include "portable-core/sync/CBarebonesSpinLocker.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kRelayMessageSize = 4095;

NPL_SAFE_VAR(CCountedPtr<CRelayLogger>, sGlobalRelayLogger);
BarebonesSpinWord sGlobalRelayLoggerLock = 0;

int FormatMessage(char (&message)[kRelayMessageSize], const char* format, va_list args)
{
    const int result = std::vsnprintf(message, sizeof message, format, args);
    if (result < 0) {
        message[0] = '\0';
        return 0;
    }
    // vsnprintf reports the uncut length: 5000 becomes 4094, the characters really in the buffer.
    return result < kRelayMessageSize ? result : kRelayMessageSize - 1;
}

int WriteOrLastChance(const CRelayLogger* logger, const char* tag, CRelayLogLevel level, const char* text,
                      int length)
{
    if (logger != nullptr)
        return logger->WriteLogBytes(tag, level, text, length);
    // The length is returned even when _LastChanceLog drops the line for lack of a tag.
    _LastChanceLog(tag, level, text, length);
    return length;
}

int vRelayLogTo(const CRelayLogger* logger, const char* tag, CRelayLogLevel level, const char* format, va_list args)
{
    // The text dies with this call, so a logger that delivers later has to copy it, as
    // CForwardingLogger does into its ring.
    char message[kRelayMessageSize];
    const int length = FormatMessage(message, format, args);
    return WriteOrLastChance(logger, tag, level, message, length);
}

}  // namespace

char RelayLogLevelLetter(CRelayLogLevel level)
{
    // The two leading '?' let the level serve as the index: 4 gives 'W'.
    static const char kLetters[] = "??VIWE";
    return level >= 0 && level < 6 ? kLetters[level] : '?';
}

int CRelayLogger::WriteLogBytes(const char*, CRelayLogLevel, const char*, int) const { return 0; }

CCountedPtr<CRelayLogger> CRelayLogger::GetSubLogger(CRelayLogChannel, const char*, bool, bool) const
{
    // The empty result can be passed on to RelayLog as it is, which then uses the last-chance log.
    return CCountedPtr<CRelayLogger>();
}

void CRelayLogger::CrashWorthyError() const {}

int CRelayLogger::ReadLogBytes(char*, int) const { return 0; }

int CRelayLogger::MiscQuery(void*, unsigned int, int, void*) { return -1; }

int _LastChanceLog(const char* tag, CRelayLogLevel level, const char* text, int length)
{
    if (tag == nullptr || tag[0] == '\0' || level <= 1)
        return 0;
    // The precision bounds the read, as text need not be terminated; null becomes an empty string
    // because %s needs a valid pointer.
    dbgprintf_(eDbgPrintLevelDebug, "npl", "", "int _LastChanceLog(const char *, CRelayLogLevel, const char *, int)",
               "%c: %.*s\n", RelayLogLevelLetter(level), length, text != nullptr ? text : "");
    return length;
}

int RelayLog(const CCountedPtr<CRelayLogger>& logger, const char* tag, CRelayLogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vRelayLogTo(logger.get(), tag, level, format, args);
    va_end(args);
    return result;
}

int RelayLog(const CRelayLogger* logger, const char* tag, CRelayLogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = vRelayLogTo(logger, tag, level, format, args);
    va_end(args);
    return result;
}

int vRelayLog(const CCountedPtr<CRelayLogger>& logger, const char* tag, CRelayLogLevel level, const char* format,
              va_list args)
{
    return vRelayLogTo(logger.get(), tag, level, format, args);
}

// Unlike the formatting calls, this has no 4094-character cut: the whole buffer is handed over.
int RelayLogBuffer(const CRelayLogger* logger, const char* tag, CRelayLogLevel level, const CRelayBuffer& text)
{
    if (text.IsEmpty())
        return 0;
    return WriteOrLastChance(logger, tag, level, text.GetText(), text.GetLength());
}

int RelayLogBuffer(const CCountedPtr<CRelayLogger>& logger, const char* tag, CRelayLogLevel level,
                   const CRelayBuffer& text)
{
    return RelayLogBuffer(logger.get(), tag, level, text);
}

CCountedPtr<CRelayLogger>& GetGlobalRelayLogger()
{
    CCountedPtr<CRelayLogger>& pointer = sGlobalRelayLogger_svi();
    if (pointer)
        return pointer;
    CBarebonesSpinLocker lock(&sGlobalRelayLoggerLock);
    // Tested again under the lock, since another thread may have filled it meanwhile.
    if (!pointer)
        pointer = GlobalRelayLogger::Acquire();
    return pointer;
}

CCountedPtr<CRelayLogger> SetGlobalRelayLogger(const CCountedPtr<CRelayLogger>& logger)
{
    CCountedPtr<CRelayLogger>& pointer = GetGlobalRelayLogger();
    CCountedPtr<CRelayLogger> previous;
    {
        CBarebonesSpinLocker lock(&sGlobalRelayLoggerLock);
        // previous now holds a reference to the old logger, so the assignment below cannot be its
        // last release and does not destroy it under the lock. An empty logger stored here is
        // replaced by the default at the next GetGlobalRelayLogger.
        previous = pointer;
        pointer = logger;
    }
    return previous;
}

namespace {

// A reference to the process-wide logger, taken under the lock so a concurrent replacement
// cannot release it under us.
CCountedPtr<CRelayLogger> CurrentGlobalRelayLogger()
{
    CCountedPtr<CRelayLogger>& pointer = GetGlobalRelayLogger();
    CBarebonesSpinLocker lock(&sGlobalRelayLoggerLock);
    // The copy is made before the lock is released. It may be empty if another thread stored an
    // empty logger after the call above; the callers then reach the last-chance log.
    return pointer;
}

}  // namespace

int GlobalRelayLogC(const char* tag, CRelayLogLevel level, const char* format, ...)
{
    const CCountedPtr<CRelayLogger> logger = CurrentGlobalRelayLogger();
    va_list args;
    va_start(args, format);
    const int result = vRelayLogTo(logger.get(), tag, level, format, args);
    va_end(args);
    return result;
}

int GlobalRelayLogBufferC(const char* tag, CRelayLogLevel level, const char* bytes, int length)
{
    const CCountedPtr<CRelayLogger> logger = CurrentGlobalRelayLogger();
    CRelayBuffer text;
    // A null pointer with length 3 logs three spaces; with -1 nothing is added and RelayLogBuffer
    // returns 0.
    text.AddString(bytes, length);
    return RelayLogBuffer(logger, tag, level, text);
}

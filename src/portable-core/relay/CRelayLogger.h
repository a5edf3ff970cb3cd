// The counted logger interface of the streaming layers. A socket receives a relay logger at
// construction and passes it on; a relay logger may print, time-stamp, forward, buffer or discard
// what it receives. The free functions format a message and hand it to a logger, falling back to
// the debug log (the last-chance log) when there is none; the process-wide relay logger writes
// into the debug log unless another logger replaces it.
//
// Threads: every function may be called from any thread; a logger's operations are const and
// may run concurrently (derived classes must allow that).
#pragma once

#include "portable-core/objects/CCountedObject.h"
#include "portable-core/objects/CCountedPtr.h"

#include <cstdarg>
#include <cstdint>

class CRelayBuffer;

// 2 verbose, 3 information, 4 warning, 5 error.
using CRelayLogLevel = int32_t;
constexpr CRelayLogLevel kRelayLogVerbose = 2;
constexpr CRelayLogLevel kRelayLogInfo = 3;
constexpr CRelayLogLevel kRelayLogWarning = 4;
constexpr CRelayLogLevel kRelayLogError = 5;

// Selects a sub-logger; the values belong to the loggers that implement sub-loggers.
using CRelayLogChannel = int32_t;

// 'V', 'I', 'W', 'E' for 2 to 5; '?' for anything else.
char RelayLogLevelLetter(CRelayLogLevel level);

class CRelayLogger : public virtual CCountedObject {
public:
    ~CRelayLogger() override = default;
    // bytes need not be terminated; length counts them. Returns what was taken (base: 0).
    virtual int WriteLogBytes(const char* tag, CRelayLogLevel level, const char* bytes, int length) const;
    virtual CCountedPtr<CRelayLogger> GetSubLogger(CRelayLogChannel channel, const char* name, bool flag1,
                                                   bool flag2) const;
    virtual void CrashWorthyError() const;
    virtual int ReadLogBytes(char* buffer, int size) const;
    virtual int MiscQuery(void* pointer, unsigned int selector, int value, void* result);
};

// Formats into a stack buffer (at most 4094 characters) and writes it; without a logger, the
// last-chance log, returning the message length.
int RelayLog(const CCountedPtr<CRelayLogger>& logger, const char* tag, CRelayLogLevel level, const char* format,
             ...) __attribute__((format(printf, 4, 5)));
int RelayLog(const CRelayLogger* logger, const char* tag, CRelayLogLevel level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int vRelayLog(const CCountedPtr<CRelayLogger>& logger, const char* tag, CRelayLogLevel level, const char* format,
              va_list args) __attribute__((format(printf, 4, 0)));
// An empty text writes nothing and returns 0.
int RelayLogBuffer(const CCountedPtr<CRelayLogger>& logger, const char* tag, CRelayLogLevel level,
                   const CRelayBuffer& text);
int RelayLogBuffer(const CRelayLogger* logger, const char* tag, CRelayLogLevel level, const CRelayBuffer& text);

// The debug-log line used when no logger is given: only for a non-empty tag and a level of 2 or
// more, at debug level, as "<letter>: <text>".
int _LastChanceLog(const char* tag, CRelayLogLevel level, const char* text, int length);

// The process-wide logger, filled with the GlobalRelayLogger whenever it is empty.
CCountedPtr<CRelayLogger>& GetGlobalRelayLogger();
// Stores a new process-wide logger (may be empty) and returns the previous one.
CCountedPtr<CRelayLogger> SetGlobalRelayLogger(const CCountedPtr<CRelayLogger>& logger);

extern "C" {
int GlobalRelayLogC(const char* tag, CRelayLogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// length -1: up to the terminator.
int GlobalRelayLogBufferC(const char* tag, CRelayLogLevel level, const char* bytes, int length);
}

// Clocks, time-out conversions, epochs and time texts of the portable core.
//
// Threads: every function may be called from any thread. The clocks and the time-out
// conversions make at most one system call and never allocate: they run on every log
// line and every timed wait.
#pragma once

#include "portable-core/time/NplTimeout.h"

#include <cstdint>
#include <sys/time.h>
#include <time.h>

// Origins from which second counts are taken (offset from 1970-01-01 in brackets).
enum _NPL_TIME_EPOCH : int32_t {
    NPLTIME_EPOCH_1601 = -3,      // 1601-01-01 (-11644473600)
    NPLTIME_EPOCH_1899 = -2,      // 1899-12-30 (-2209161600)
    NPLTIME_EPOCH_1904 = -1,      // 1904-01-01 (-2082844800)
    NPLTIME_EPOCH_1970 = 0,       // 1970-01-01 (0)
    NPLTIME_EPOCH_1980 = 1,       // 1980-01-01 (315532800)
    NPLTIME_EPOCH_1980_GPS = 2,   // 1980-01-06 (315964800)
    NPLTIME_EPOCH_2001 = 3,       // 2001-01-01 (978307200)
    NPLTIME_DEFAULT_EPOCH = NPLTIME_EPOCH_2001,
};

// Time-out conversions. None calls the time-out's now-function; a count of 0 or less
// gives zero.
timespec NplMakeRelativeTimespec(const NplRelativeTimeout& timeout);
timespec NplMakeAbsoluteTimespec(const NplAbsoluteTimeout& timeout);
// Rounded up to whole microseconds.
timeval NplMakeRelativeTimeval(const NplRelativeTimeout& timeout);
timeval NplMakeAbsoluteTimeval(const NplAbsoluteTimeout& timeout);

extern "C" {

// Wall-clock seconds since 1970 (64-bit, so it survives 2038).
int64_t NplTime_GetSeconds();
// The host's monotonic clock in nanoseconds.
int64_t NplTime_GetMonotonicNanoseconds();

// The process-wide current epoch (starts as NPLTIME_DEFAULT_EPOCH; set during start-up
// if at all).
void NplTime_SetEpoch(int32_t epoch);
int32_t NplTime_GetEpoch();
// Offset of the given epoch minus the offset of the current epoch, in seconds.
int64_t NplTime_GetDistanceToEpoch(int32_t epoch);

// The time texts write a NUL-terminated text into the caller's buffer (cut to its size)
// and return it; a null buffer gives a static text and writes nothing.

// Local time of day "hh:mm:ss.mmm " (with the trailing space); zeros when the clock
// can't be read; "---" for a null buffer.
const char* NplTime_GetCurrentTimeString(char* buffer, int size);
// Local date and time in the locale's forms ("%x, %X"); "---" for a null buffer.
const char* NplTime_GetCurrentDateTimeString(char* buffer, int size);
// Local date and time in the caller's strftime format; "---" for a null buffer.
const char* NplTime_GetCustomCurrentDateTimeString(char* buffer, int size, const char* format);
// "<UTC> (UTC) <local> (Local)" of seconds counted from the current epoch, each as
// "%Y-%m-%d %H:%M:%S"; "" for a null buffer.
const char* NplTime_GetReadableTime(uint64_t seconds, char* buffer, int size);
// Logs (debug level, ungated) the given seconds of the current epoch against now.
void NplTime_DumpTime(uint64_t seconds, const char* label);
// Reads the text with the strftime-style format as a local time. False, with *seconds
// untouched, when the text does not match the format or the time can't be represented.
bool NplTime_GetTimeFromString(const char* text, const char* format, int64_t* seconds);

} // extern "C"

/*
 * Reads the wall and monotonic clocks, turns time-outs into system structures, and formats or
 * parses time texts. Second counts given to NplTime_GetReadableTime and NplTime_DumpTime start at
 * the current epoch; adding that epoch's offset gives the seconds since 1970 that the C library
 * expects. NplTime_GetSeconds and NplTime_GetTimeFromString count from 1970 whatever the epoch is.
 * The current epoch is the one piece of changing state kept here.
 */
#include "portable-core/time/NplTime.h"

#include "portable-core/log/DebugPrint.h"

#include <atomic>
#include <cstdio>
#include <iomanip>
#include <sstream>

namespace {

// Relaxed access is enough: the number stands alone and no other data is published through it.
std::atomic<int32_t> sCurrentEpoch{NPLTIME_DEFAULT_EPOCH};

// The host clock's time-base fraction: ticks x numerator / denominator = nanoseconds.
// CLOCK_MONOTONIC already counts nanoseconds, so the fraction is 1/1; it is still read
// once and held so that a coarser host clock only changes hostTimeBase().
struct TimeBase {
    uint64_t numerator;
    uint64_t denominator;
};

TimeBase hostTimeBase()
{
    static const TimeBase base{1, 1};
    return base;
}

uint64_t hostTicks()
{
    timespec ts;
    // 0 stands for a failed read and makes NplTime_GetMonotonicNanoseconds fall back to the wall
    // clock.
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Seconds from 1970 to the epoch's origin, negative for earlier origins; an unknown epoch counts
// as 1970. A count in an epoch plus its offset gives seconds since 1970.
int64_t epochOffset(int32_t epoch)
{
    switch (epoch) {
    case NPLTIME_EPOCH_1601: return -11644473600LL;
    case NPLTIME_EPOCH_1899: return -2209161600LL;
    case NPLTIME_EPOCH_1904: return -2082844800LL;
    case NPLTIME_EPOCH_1970: return 0;
    case NPLTIME_EPOCH_1980: return 315532800LL;
    case NPLTIME_EPOCH_1980_GPS: return 315964800LL;
    case NPLTIME_EPOCH_2001: return 978307200LL;
    default: return 0;
    }
}

// 1500000000 gives 1 s and 500000000 ns. Counts of 0 or less leave the record zero, so tv_nsec is
// never negative, which system calls would reject.
timespec makeTimespec(int64_t count)
{
    timespec record{};
    if (count > 0) {
        record.tv_sec = static_cast<time_t>(count / 1000000000);
        record.tv_nsec = static_cast<long>(count % 1000000000);
    }
    return record;
}

// Rounded up to whole microseconds; a count within 999 of the largest value (used as
// "practically never") saturates instead of wrapping.
timeval makeTimeval(int64_t count)
{
    timeval record{};
    if (count > 0) {
        // For 1 ns, t is 1000 and tv_usec 1, so a short wait isn't cut to zero. 999999001 ns
        // carries over to exactly 1 s and 0 us.
        const int64_t t = count > INT64_MAX - 999 ? INT64_MAX : count + 999;
        record.tv_sec = static_cast<time_t>(t / 1000000000);
        record.tv_usec = static_cast<suseconds_t>((t % 1000000000) / 1000);
    }
    return record;
}

bool usable(const char* buffer, int size)
{
    return buffer && size > 0;
}

// A text that doesn't fit comes back empty rather than cut, and so does one whose format yields no
// characters: strftime answers 0 for both.
const char* formatLocalNow(char* buffer, int size, const char* format)
{
    if (!buffer)
        return "---";
    if (size <= 0)
        return buffer;
    buffer[0] = '\0';
    const time_t now = time(nullptr);
    tm local;
    // strftime leaves the buffer undefined when the text does not fit.
    if (!localtime_r(&now, &local) ||
        strftime(buffer, static_cast<size_t>(size), format, &local) == 0)
        buffer[0] = '\0';
    return buffer;
}

} // namespace

int64_t NplZeroNowFunction()
{
    return 0;
}

int64_t NplGetTimeOfDayNanoseconds()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    // The casts come before the multiplications, so these are done in 64 bits even where time_t is
    // narrower.
    return static_cast<int64_t>(tv.tv_sec) * 1000000000 + static_cast<int64_t>(tv.tv_usec) * 1000;
}

int64_t NplTime_GetSeconds()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec);
}

int64_t NplTime_GetMonotonicNanoseconds()
{
    const TimeBase base = hostTimeBase();
    const uint64_t product = hostTicks() * base.numerator;
    // With the 1/1 fraction this is true only for 0 ticks.
    if (product < base.denominator)
        return NplGetTimeOfDayNanoseconds();
    return static_cast<int64_t>(product / base.denominator);
}

timespec NplMakeRelativeTimespec(const NplRelativeTimeout& timeout)
{
    return makeTimespec(timeout.nanoseconds);
}

timespec NplMakeAbsoluteTimespec(const NplAbsoluteTimeout& timeout)
{
    return makeTimespec(timeout.nanoseconds);
}

timeval NplMakeRelativeTimeval(const NplRelativeTimeout& timeout)
{
    return makeTimeval(timeout.nanoseconds);
}

timeval NplMakeAbsoluteTimeval(const NplAbsoluteTimeout& timeout)
{
    return makeTimeval(timeout.nanoseconds);
}

void NplTime_SetEpoch(int32_t epoch)
{
    sCurrentEpoch.store(epoch, std::memory_order_relaxed);
}

int32_t NplTime_GetEpoch()
{
    return sCurrentEpoch.load(std::memory_order_relaxed);
}

int64_t NplTime_GetDistanceToEpoch(int32_t epoch)
{
    // Added to a count in the given epoch, this yields the count in the current one. With 2001
    // current, 1970 gives -978307200, so 978307200 seconds since 1970 become 0.
    return epochOffset(epoch) - epochOffset(NplTime_GetEpoch());
}

const char* NplTime_GetCurrentTimeString(char* buffer, int size)
{
    if (!buffer)
        return "---";
    if (size <= 0)
        return buffer;
    int hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    timeval tv;
    tm local;
    if (gettimeofday(&tv, nullptr) == 0 && localtime_r(&tv.tv_sec, &local)) {
        hours = local.tm_hour;
        minutes = local.tm_min;
        seconds = local.tm_sec;
        milliseconds = static_cast<int>(tv.tv_usec / 1000);
    }
    // The full text has 13 characters, so a buffer of 14 bytes takes it uncut.
    snprintf(buffer, static_cast<size_t>(size), "%02d:%02d:%02d.%03d ", hours, minutes, seconds,
             milliseconds);
    return buffer;
}

const char* NplTime_GetCurrentDateTimeString(char* buffer, int size)
{
    return formatLocalNow(buffer, size, "%x, %X");
}

const char* NplTime_GetCustomCurrentDateTimeString(char* buffer, int size, const char* format)
{
    // Catches a null format before strftime would read it; a null buffer goes on to formatLocalNow
    // for its "---".
    if (buffer && !format) {
        if (size > 0)
            buffer[0] = '\0';
        return buffer;
    }
    return formatLocalNow(buffer, size, format);
}

const char* NplTime_GetReadableTime(uint64_t seconds, char* buffer, int size)
{
    if (!buffer)
        return "";
    if (!usable(buffer, size))
        return buffer;
    // With 2001 current, 0 becomes 978307200 and is shown as 2001-01-01 00:00:00 UTC.
    const time_t instant =
        static_cast<time_t>(static_cast<int64_t>(seconds) + epochOffset(NplTime_GetEpoch()));
    char utc[30] = "";
    char local[30] = "";
    tm record;
    if (!gmtime_r(&instant, &record) || strftime(utc, sizeof utc, "%Y-%m-%d %H:%M:%S", &record) == 0)
        utc[0] = '\0';
    if (!localtime_r(&instant, &record) ||
        strftime(local, sizeof local, "%Y-%m-%d %H:%M:%S", &record) == 0)
        local[0] = '\0';
    // If one of the two conversions failed, its half is empty and the other is still shown.
    snprintf(buffer, static_cast<size_t>(size), "%s (UTC) %s (Local)", utc, local);
    return buffer;
}

void NplTime_DumpTime(uint64_t seconds, const char* label)
{
    // Now in the same epoch as the given seconds, whatever the current epoch is.
    const uint64_t now =
        static_cast<uint64_t>(NplTime_GetSeconds() - epochOffset(NplTime_GetEpoch()));
    char given[256];
    char current[256];
    NplTime_GetReadableTime(seconds, given, sizeof given);
    NplTime_GetReadableTime(now, current, sizeof current);
    // The difference is subtracted unsigned and read back as signed, so a time 5 seconds ahead of
    // now shows -5.
    dbgprintf_(eDbgPrintLevelDebug, "Tessaro", "", "void NplTime_DumpTime(uint64_t, const char *)",
               "%s: UTC_time: %s ; now: %s ; diff: %lld secs", label ? label : "", given, current,
               static_cast<long long>(now - seconds));
}

bool NplTime_GetTimeFromString(const char* text, const char* format, int64_t* seconds)
{
    if (!text || !format || !seconds)
        return false;
    std::istringstream stream(text);
    tm record{};
    stream >> std::get_time(&record, format);
    if (stream.fail())
        return false;
    // Let the zone rules say whether daylight-saving time applies on that date.
    record.tm_isdst = -1;
    record.tm_wday = -1;  // mktime sets it only on success (-1 is also a valid result)
    // The result counts from 1970. To pass it to NplTime_GetReadableTime, first add
    // NplTime_GetDistanceToEpoch(NPLTIME_EPOCH_1970).
    const time_t result = mktime(&record);
    if (record.tm_wday == -1)
        return false;
    *seconds = static_cast<int64_t>(result);
    return true;
}

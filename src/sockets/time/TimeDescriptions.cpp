/*
 * Turns durations, time stamps and time bases into text. PrintSimpleLatin splits a duration into
 * units, largest first, and carries an unwritten field into the next smaller one. PrDigHlpr writes
 * a single field and updates the output position, the room left and the separator and padding
 * state that the fields share. The description functions replace extreme values with words before
 * formatting, and append their text to a relay buffer.
 */
#include "sockets/time/TimeDescriptions.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/time/NplTime.h"

#include <cstring>
#include <ctime>
#include <limits>

namespace {

// About 146 years; a duration this long or longer is shown as a word.
constexpr int64_t kEnormous = 4611686018427387903LL;  // 2^62 - 1 ns

int DigitCount(uint64_t value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Writes one byte while bytes are left (a negative count is unbounded).
void Put(char*& out, int& left, char c)
{
    *out++ = c;
    if (left > 0)
        --left;
}

// A need of 2 means one byte for the character and one for the terminator.
bool HasRoom(int left, int needed) { return left < 0 || left >= needed; }

}  // namespace

void PrDigHlpr(char*& out, int& left, int maximum, int64_t value, bool& separatorDue, bool& padDigits,
               const char* suffix)
{
    // Negating as unsigned also works for the smallest 64-bit value, whose magnitude has no signed
    // form. The sign itself is not written here.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    int digits = DigitCount(magnitude);
    if (suffix == nullptr && padDigits) {
        // A maximum of 60 pads to the two digits of 59, so 5 becomes 05; 1000 pads to three, so 7
        // becomes 007.
        const int padded = DigitCount(static_cast<uint64_t>(maximum > 0 ? maximum - 1 : 0));
        if (padded > digits)
            digits = padded;  // never fewer digits than the value has
    }
    if (separatorDue && HasRoom(left, 2))
        Put(out, left, suffix != nullptr ? ' ' : ':');
    char text[24];
    uint64_t rest = magnitude;
    for (int i = digits - 1; i >= 0; --i) {
        text[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    // One byte stays free for the terminator, and when room is short the leading digits are kept:
    // 1234 with left 3 writes 12.
    const int count = left < 0 ? digits : (digits < left - 1 ? digits : (left > 0 ? left - 1 : 0));
    for (int i = 0; i < count; ++i)
        Put(out, left, text[i]);
    if (suffix != nullptr)
        for (const char* s = suffix; *s != 0 && HasRoom(left, 2); ++s)
            Put(out, left, *s);
    // Both flags are set only after a field, so the first one gets no separator and its padding
    // depends on kPadFirst.
    separatorDue = true;
    padDigits = true;
}

void LXDuration::PrintSimpleLatin(char* out, int length, int flags, int framesPerSecond) const
{
    if (length == 0)
        return;
    char* const begin = out;
    int left = length;
    const bool suffixes = (flags & kSuffixes) != 0;
    const bool skipZeros = suffixes && (flags & kSkipZeros) != 0;
    const bool frames = (flags & kFrames) != 0 && framesPerSecond > 0;
    bool separatorDue = false;
    bool padDigits = (flags & kPadFirst) != 0;

    uint64_t magnitude = static_cast<uint64_t>(nanoseconds);
    if (nanoseconds < 0) {
        if (HasRoom(left, 2))
            Put(out, left, '-');
        magnitude = 0 - magnitude;
    }
    uint64_t carry = magnitude / 86400000000000ull;  // days
    const uint64_t hours = magnitude / 3600000000000ull % 24;
    const uint64_t minutes = magnitude / 60000000000ull % 60;
    const uint64_t seconds = magnitude / 1000000000ull % 60;
    const uint64_t inSecond = magnitude % 1000000000ull;

    // One field, largest first: written, or folded into the next smaller unit.
    auto field = [&](int bit, int maximum, const char* suffix, uint64_t foldFactor, uint64_t next) {
        const bool on = (flags & bit) != 0;
        if (on && !(skipZeros && carry == 0)) {
            PrDigHlpr(out, left, maximum, static_cast<int64_t>(carry), separatorDue, padDigits,
                      suffixes ? suffix : nullptr);
            carry = next;
        } else {
            // With days off, 1 day 2 hours becomes 1 * 24 + 2 = 26 hours. A skipped zero also
            // lands here, where 0 * foldFactor + next is just next.
            carry = carry * foldFactor + next;
        }
    };
    field(kDays, 365, "d", 24, hours);
    field(kHours, 24, "h", 60, minutes);
    field(kMinutes, 60, "m", 60, seconds);
    if (frames) {
        // Seconds not written are counted in frames; the sub-second fields are not written.
        const bool secondsOn = (flags & kSeconds) != 0 && !(skipZeros && carry == 0);
        if (secondsOn)
            PrDigHlpr(out, left, 60, static_cast<int64_t>(carry), separatorDue, padDigits, suffixes ? "s" : nullptr);
        const uint64_t fps = static_cast<uint64_t>(framesPerSecond);
        // At 25 frames per second a frame lasts 40000000 ns, so 2.5 s gives 12 frames after a
        // written 2, or 50 + 12 = 62 with seconds off.
        const uint64_t frameCount = (secondsOn ? 0 : fps * carry) + inSecond / (1000000000ull / fps);
        if (!(skipZeros && frameCount == 0))
            PrDigHlpr(out, left, framesPerSecond, static_cast<int64_t>(frameCount), separatorDue, padDigits,
                      suffixes ? "f" : nullptr);
    } else {
        field(kSeconds, 60, "s", 1000, inSecond / 1000000);
        field(kMilliseconds, 1000, "ms", 1000, inSecond / 1000 % 1000);
        field(kMicroseconds, 1000, "us", 1000, inSecond % 1000);
        if ((flags & kNanoseconds) != 0 && !(skipZeros && carry == 0))
            PrDigHlpr(out, left, 1000, static_cast<int64_t>(carry), separatorDue, padDigits, suffixes ? "ns" : nullptr);
    }
    // With zeros skipped, a zero duration has written nothing up to here.
    if (out == begin) {
        for (const char* s = "0s"; *s != 0 && HasRoom(left, 2); ++s)
            Put(out, left, *s);
    }
    *out = 0;
}

void GetDurationDescription(CRelayBuffer& buffer, const LXDuration& d)
{
    if (d.nanoseconds >= kEnormous) {
        buffer.AddString("<Enormous>");
        return;
    }
    char text[255];
    // These flags select days down to nanoseconds with suffixes, skip zeros and leave frames off:
    // 1500000 ns reads 1ms 500us.
    d.PrintSimpleLatin(text, sizeof text, 0x5F7, 0);
    buffer.AddString(text);
}

void GetTimeStampDescription(CRelayBuffer& buffer, const LXTimeStamp& t, bool withDate)
{
    // The two extreme values are markers, not times, so they are caught before the calendar
    // conversion.
    if (t.nanoseconds == std::numeric_limits<int64_t>::max()) {
        buffer.AddString("<Forever>");
        return;
    }
    if (t.nanoseconds == std::numeric_limits<int64_t>::min()) {
        buffer.AddString("<Never>");
        return;
    }
    const timeval tv = NplMakeAbsoluteTimeval(NplAbsoluteTimeout(t.nanoseconds));
    const time_t seconds = tv.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    if (withDate)
        buffer.Add(24, "%04d-%02d-%02d ", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // Four decimals are kept by cutting: 123456 microseconds print as .1234. The time shown is
    // local time.
    buffer.Add(24, "%02d:%02d:%02d.%04d", local.tm_hour, local.tm_min, local.tm_sec,
               static_cast<int>(tv.tv_usec / 100));
}

void GetTimeBaseDescription(CRelayBuffer& buffer, const LXTimeBase& base)
{
    buffer.AddString("[TimeBase Era:");
    GetTimeStampDescription(buffer, base.era, false);
    buffer.AddString(" Unit:");
    GetDurationDescription(buffer, base.unit);
    buffer.AddString("]", 1);
}

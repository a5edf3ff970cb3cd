/*
 * Checks the text made from durations, time stamps and time bases, down to exact characters. A
 * table drives PrintSimpleLatin through its flag combinations, and a second test cuts its output
 * short with small lengths. The last test covers the description functions that append to a
 * CRelayBuffer, including the words used for extreme values. It sets the process time zone first,
 * because the expected stamps are in UTC.
 */
#include "sockets/time/TimeDescriptions.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

namespace {

// Filling the buffer with 'x' makes a missing terminator visible, as the returned string would
// then run on into the filler.
std::string Latin(int64_t nanoseconds, int flags, int framesPerSecond = 0, int length = 64)
{
    char text[64];
    std::memset(text, 'x', sizeof text);
    LXDuration{nanoseconds}.PrintSimpleLatin(text, length, flags, framesPerSecond);
    return text;
}

constexpr int64_t kS = 1000000000;

TEST(DurationText, PrintSimpleLatinTable)
{
    const int64_t allUnits = 86400 * kS + 3600 * kS + 60 * kS + kS + 1000000 + 1000 + 1;
    struct Case {
        // The smallest int64 has no positive counterpart in 64 bits, so the last row covers a sign
        // that plain negation cannot remove. Its 106751.99 days are cut, not rounded, to 106751.
        int64_t value;
        // A unit left out of the flags is folded into the next smaller one shown: without hours, 1
        // h 2 min prints as 62 minutes.
        int flags;
        // Matters to the rows that print frames. Half a second at 25 per second is 12.5 frames and
        // prints as 12; 2.08 s is 52 frames.
        int fps;
        const char* text;
    } cases[] = {
        {3723 * kS, 0x070, 0, "1:02:03"},
        {63 * kS, 0x070, 0, "0:01:03"},
        {3723 * kS, 0x030, 0, "62:03"},           // hours folded into minutes
        {3723 * kS, 0x270, 0, "01:02:03"},        // first field padded too
        {-5, 0x5F6, 0, "-"},                      // no nanoseconds field: the sign alone
        {0, 0x5F7, 0, "0s"},
        {1500000000, 0x5F7, 0, "1s 500ms"},
        {allUnits, 0x5F7, 0, "1d 1h 1m 1s 1ms 1us 1ns"},
        {allUnits, 0x1F7, 0, "1d 1h 1m 1s 1ms 1us 1ns"},
        {90 * kS, 0x1F7, 0, "0d 0h 1m 30s 0ms 0us 0ns"},  // zeros kept without 0x400
        {90 * kS + 500000000, 0x018, 25, "90:12"},          // seconds, frames (no suffix: padded)
        {2 * kS + 80000000, 0x108, 25, "52f"},              // seconds folded into frames
        {-(3723 * kS), 0x170, 0, "-1h 2m 3s"},
        {std::numeric_limits<int64_t>::min(), 0x580, 0, "-106751d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Latin(c.value, c.flags, c.fps), c.text) << c.value << " flags " << std::hex << c.flags;
}

TEST(DurationText, BoundedLengthsAlwaysTerminate)
{
    // The length counts the terminator: 5 leaves room for four characters of "1:02:03".
    EXPECT_EQ(Latin(3723 * kS, 0x070, 0, 5), "1:02");
    EXPECT_EQ(Latin(3723 * kS, 0x170, 0, 3), "1h");
    char untouched[4] = {'a', 'b', 'c', 0};
    // With length 0 not even a terminator may be written, so the old text must survive.
    LXDuration{5}.PrintSimpleLatin(untouched, 0, 0x5F7, 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST(DurationText, DescriptionsOfDurationsStampsAndBases)
{
    setenv("TZ", "UTC", 1);
    tzset();
    auto duration = [](int64_t d) {
        CRelayBuffer b;
        GetDurationDescription(b, LXDuration{d});
        return std::string(b.GetText());
    };
    // 2^62 - 1 is the first value replaced by a word; one nanosecond less is still spelled out in
    // full.
    EXPECT_EQ(duration(4611686018427387903LL), "<Enormous>");
    EXPECT_EQ(duration(4611686018427387902LL), "53375d 23h 53m 38s 427ms 387us 902ns");
    EXPECT_EQ(duration(1500000000), "1s 500ms");

    auto stamp = [](int64_t t, bool withDate) {
        CRelayBuffer b;
        GetTimeStampDescription(b, LXTimeStamp{t}, withDate);
        return std::string(b.GetText());
    };
    EXPECT_EQ(stamp(std::numeric_limits<int64_t>::max(), true), "<Forever>");
    EXPECT_EQ(stamp(std::numeric_limits<int64_t>::min(), true), "<Never>");
    // 2026-12-16 07:08:20.123456789 UTC: microseconds rounded up, then ten-thousandths.
    const int64_t t = 1797404900LL * kS + 123456789;
    EXPECT_EQ(stamp(t, true), "2026-12-16 07:08:20.1234");
    EXPECT_EQ(stamp(t, false), "07:08:20.1234");
    // Rounding up to microseconds lifts -5 ns to exactly 0, so the text shows the epoch and not
    // the last moment of 1969.
    EXPECT_EQ(stamp(-5, true), "1970-01-01 00:00:00.0000");

    CRelayBuffer base;
    GetTimeBaseDescription(base, LXTimeBase{{t}, {20833333}});
    EXPECT_STREQ(base.GetText(), "[TimeBase Era:07:08:20.1234 Unit:20ms 833us 333ns]");
}

}  // namespace

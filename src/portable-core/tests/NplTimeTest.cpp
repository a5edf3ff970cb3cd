/*
 * Checks timeout conversions, clocks, epoch arithmetic and the text forms of times. Where the
 * input fixes the result, tables give exact values; where the real clock is read, the tests accept
 * a range or match a pattern. The time zone and the current epoch are process-wide state, so tests
 * that change either use the FixedZone fixture, which saves TZ before the test and afterwards
 * restores it together with the default epoch.
 */
#include "portable-core/time/NplTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

namespace {

// Runs a test in a fixed time zone given as a POSIX TZ rule (no zone database needed),
// and restores the process's zone and epoch afterwards.
class FixedZone : public ::testing::Test {
protected:
    void useZone(const char* rule)
    {
        setenv("TZ", rule, 1);
        // The C library keeps the zone it has read; without this call, conversions could go on
        // using the previous one.
        tzset();
    }
    void SetUp() override
    {
        const char* old = getenv("TZ");
        // Kept apart from the text, because an unset TZ and an empty one are different settings
        // and each must be restored as it was.
        hadZone = old != nullptr;
        // Copied, since the pointer from getenv may become invalid once setenv changes the
        // variable.
        if (old)
            oldZone = old;
    }
    void TearDown() override
    {
        if (hadZone)
            setenv("TZ", oldZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        NplTime_SetEpoch(NPLTIME_DEFAULT_EPOCH);
    }
    bool hadZone = false;
    std::string oldZone;
};

TEST(NplTimeout, ConversionsSplitAndRoundTheCount)
{
    struct Case {
        int64_t count;
        long specSeconds, specNanoseconds, valSeconds, valMicroseconds;
    };
    // Counts are nanoseconds, and negative ones become zero. The timespec is an exact split, while
    // the timeval rounds up to a whole microsecond: 1001 gives 2, and 1999999999 carries over to 2
    // s and 0 us. The largest count is cut instead, ending in 854775 microseconds and not 854776.
    const Case cases[] = {
        {1500000000, 1, 500000000, 1, 500000},
        {0, 0, 0, 0, 0},
        {-1, 0, 0, 0, 0},
        {-2000000000, 0, 0, 0, 0},
        {1, 0, 1, 0, 1},
        {1999999999, 1, 999999999, 2, 0},
        {1000, 0, 1000, 0, 1},
        {1001, 0, 1001, 0, 2},
        {INT64_MAX, INT64_MAX / 1000000000, INT64_MAX % 1000000000, INT64_MAX / 1000000000,
         INT64_MAX % 1000000000 / 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const timespec rs = NplMakeRelativeTimespec(NplRelativeTimeout(c.count));
        const timespec as = NplMakeAbsoluteTimespec(NplAbsoluteTimeout(c.count));
        EXPECT_EQ(rs.tv_sec, c.specSeconds);
        EXPECT_EQ(rs.tv_nsec, c.specNanoseconds);
        EXPECT_EQ(as.tv_sec, rs.tv_sec);
        EXPECT_EQ(as.tv_nsec, rs.tv_nsec);
        const timeval rv = NplMakeRelativeTimeval(NplRelativeTimeout(c.count));
        const timeval av = NplMakeAbsoluteTimeval(NplAbsoluteTimeout(c.count));
        EXPECT_EQ(rv.tv_sec, c.valSeconds);
        EXPECT_EQ(rv.tv_usec, c.valMicroseconds);
        EXPECT_EQ(av.tv_sec, rv.tv_sec);
        EXPECT_EQ(av.tv_usec, rv.tv_usec);
    }
}

TEST(NplTimeout, NowFunctionsAndTimeStamps)
{
    EXPECT_EQ(NplRelativeTimeout::now(), 0);
    // Whole seconds, so up to one second behind the real time. The upper bound below allows two
    // seconds to cover that and the time between the calls.
    const int64_t before = static_cast<int64_t>(time(nullptr)) * 1000000000;
    const int64_t now = NplAbsoluteTimeout::now();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 2000000000LL);
    EXPECT_EQ(now % 1000, 0) << "microsecond resolution";
    // A negative timeout means wait without limit; zero is an ordinary timeout that has already
    // run out.
    EXPECT_TRUE(NplRelativeTimeout(-1).isNoLimit());
    EXPECT_FALSE(NplRelativeTimeout(0).isNoLimit());
}

TEST(NplTimeClocks, SecondsAreSixtyFourBitAndMonotonicDoesNotGoBack)
{
    static_assert(sizeof(NplTime_GetSeconds()) == 8);
    const int64_t seconds = NplTime_GetSeconds();
    // The two clock reads can fall on either side of a second boundary, so a difference of one is
    // accepted.
    EXPECT_LE(std::llabs(seconds - static_cast<int64_t>(time(nullptr))), 1);

    int64_t last = NplTime_GetMonotonicNanoseconds();
    EXPECT_GT(last, 0);
    for (int i = 0; i < 1000; ++i) {
        const int64_t next = NplTime_GetMonotonicNanoseconds();
        // Equal readings are fine, because two calls may fall within one step of the clock.
        ASSERT_GE(next, last);
        last = next;
    }
}

TEST_F(FixedZone, DistanceToEpochFollowsTheCurrentEpoch)
{
    struct Case {
        int32_t current, target;
        int64_t distance;
    };
    // A distance is the target's offset from epoch 0 minus that of the current epoch: from 3 to -3
    // it is -11644473600 - 978307200. The unknown epoch 7 counts like 0, so from 3 it gives the
    // same -978307200.
    const Case cases[] = {
        {3, 0, -978307200},       {3, 3, 0},
        {3, -3, -11644473600 - 978307200},
        {0, 0, 0},                {0, -2, -2209161600},
        {0, -1, -2082844800},     {0, 1, 315532800},
        {0, 2, 315964800},        {0, 7, 0},
        {3, 7, -978307200},       {-3, 3, 978307200 + 11644473600},
    };
    for (const auto& c : cases) {
        NplTime_SetEpoch(c.current);
        EXPECT_EQ(NplTime_GetEpoch(), c.current);
        EXPECT_EQ(NplTime_GetDistanceToEpoch(c.target), c.distance)
            << "current " << c.current << " target " << c.target;
    }
}

TEST_F(FixedZone, ReadableTimeCountsFromTheCurrentEpoch)
{
    // POSIX rules count the offset westwards, so "-2" means two hours ahead of UTC and midnight
    // UTC reads as 02:00 local.
    useZone("TST-2");
    char buffer[100];
    // The default epoch is in force here, so zero seconds is the start of 2001; the same functions
    // count from 1970 after the change below.
    EXPECT_STREQ(NplTime_GetReadableTime(0, buffer, sizeof buffer),
                 "2001-01-01 00:00:00 (UTC) 2001-01-01 02:00:00 (Local)");
    NplTime_SetEpoch(NPLTIME_EPOCH_1970);
    EXPECT_STREQ(NplTime_GetReadableTime(86400, buffer, sizeof buffer),
                 "1970-01-02 00:00:00 (UTC) 1970-01-02 02:00:00 (Local)");

    // Eight bytes leave room for seven characters and the terminator, so the text is cut but still
    // terminated.
    char small[8];
    EXPECT_STREQ(NplTime_GetReadableTime(0, small, sizeof small), "1970-01");
    EXPECT_STREQ(NplTime_GetReadableTime(0, nullptr, 10), "");
}

TEST_F(FixedZone, CurrentTimeTexts)
{
    useZone("TST-2");
    char buffer[64];
    // Copied into a string at once, as the buffer is reused further down.
    const std::string time = NplTime_GetCurrentTimeString(buffer, sizeof buffer);
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d )"))) << time;

    char five[5];
    const std::string cut = NplTime_GetCurrentTimeString(five, sizeof five);
    EXPECT_TRUE(std::regex_match(cut, std::regex(R"(\d\d:\d)"))) << cut;

    // A null buffer gives a printable placeholder here, unlike the empty string from
    // NplTime_GetReadableTime.
    EXPECT_STREQ(NplTime_GetCurrentTimeString(nullptr, 10), "---");
    EXPECT_STREQ(NplTime_GetCurrentDateTimeString(nullptr, 10), "---");
    EXPECT_STREQ(NplTime_GetCustomCurrentDateTimeString(nullptr, 10, "%Y"), "---");

    const std::string custom =
        NplTime_GetCustomCurrentDateTimeString(buffer, sizeof buffer, "%Y-%m-%dT%z");
    EXPECT_TRUE(std::regex_match(custom, std::regex(R"(\d{4}-\d\d-\d\dT\+0200)"))) << custom;
    EXPECT_GT(std::strlen(NplTime_GetCurrentDateTimeString(buffer, sizeof buffer)), 0u);
}

TEST_F(FixedZone, TimeFromStringReadsLocalTimeAndReportsFailure)
{
    // Summer time from the last Sunday of March to the last Sunday of October.
    useZone("TST-1TDT,M3.5.0,M10.5.0/3");
    struct Case {
        const char* text;
        const char* format;
        bool ok;
        int64_t seconds;
    };
    // The two valid rows lie on either side of the clock change, so using one offset for the whole
    // year would miss one of them by 3600 seconds.
    const Case cases[] = {
        {"2024-01-15 10:20:30", "%Y-%m-%d %H:%M:%S", true, 1705310430},  // 09:20:30 UTC
        {"2024-07-01 12:00:00", "%Y-%m-%d %H:%M:%S", true, 1719828000},  // 10:00 UTC in summer
        {"garbage", "%Y-%m-%d %H:%M:%S", false, 0},
        {"2024-13-01 00:00:00", "%Y-%m-%d %H:%M:%S", false, 0},
        {"", "%Y", false, 0},
    };
    for (const auto& c : cases) {
        // A start value that no row expects: finding it unchanged shows that a failed parse does
        // not write the output.
        int64_t seconds = -42;
        EXPECT_EQ(NplTime_GetTimeFromString(c.text, c.format, &seconds), c.ok) << c.text;
        EXPECT_EQ(seconds, c.ok ? c.seconds : -42) << c.text;
    }
    int64_t seconds = 0;
    EXPECT_FALSE(NplTime_GetTimeFromString(nullptr, "%Y", &seconds));
    EXPECT_FALSE(NplTime_GetTimeFromString("2024", nullptr, &seconds));
}

} // namespace

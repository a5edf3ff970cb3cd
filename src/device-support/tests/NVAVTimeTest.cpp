/*
 * Covers time kept as whole microseconds: durations scaled by floating-point factors, timestamps
 * with their clock texts, and the host clock. Durations move timestamps forward and back, and the
 * difference of two timestamps is a plain number. The host clock is checked against the monotonic
 * clock it derives from, and for running without allocations.
 */
#include "device-support/NVAVTime.h"

#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Header constants of other files are built from the named durations during static
// initialisation; they must already hold their values then.
const NVAVDuration kTwoMinutes = NVAVDuration::OneMinute() * 2.0;

TEST(NVAVDuration, ScalingTruncatesTowardZero)
{
    EXPECT_EQ((NVAVDuration(1500000) * 0.5).Microseconds(), 750000);
    EXPECT_EQ((NVAVDuration(7) * 0.5).Microseconds(), 3);
    EXPECT_EQ((NVAVDuration(-7) * 0.5).Microseconds(), -3);
    EXPECT_EQ((0.5 * NVAVDuration(-7)).Microseconds(), -3);
    EXPECT_EQ(kTwoMinutes.Microseconds(), 120000000);
    EXPECT_EQ(NVAVDuration::OneDay() / 24.0, NVAVDuration::OneHour());
    // 10 * 3.0 is 30, and 30 / 4.0 is 7.5, which is cut to 7.
    NVAVDuration d(10);
    d *= 3.0;
    d /= 4.0;
    EXPECT_EQ(d.Microseconds(), 7);
    EXPECT_EQ(NVAVDuration::Forever().Microseconds(), INT64_MAX);
}

TEST(NVAVDuration, NamedDurations)
{
    const struct {
        NVAVDuration duration;
        int64_t microseconds;
    } cases[] = {
        {NVAVDuration::OneMillisecond(), 1000},         {NVAVDuration::OneSecond(), 1000000},
        {NVAVDuration::TenSeconds(), 10000000},         {NVAVDuration::ThirtySeconds(), 30000000},
        {NVAVDuration::OneMinute(), 60000000},          {NVAVDuration::TenMinutes(), 600000000},
        {NVAVDuration::OneHour(), 3600000000LL},        {NVAVDuration::OneDay(), 86400000000LL},
        {NVAVDuration::Forever(), 0x7FFFFFFFFFFFFFFFLL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.duration.Microseconds(), c.microseconds);
    EXPECT_EQ(NVAVTimestamp::Invalid.Microseconds(), -1);
}

TEST(NVAVDuration, OutOfRangeScalingSaturates)
{
    // Converting a double outside the int64_t range is undefined in C++, so results must be
    // clamped before the conversion. Doubling Forever stops at INT64_MAX, division by zero goes to
    // the end that matches the sign, and NaN becomes 0.
    EXPECT_EQ((NVAVDuration::Forever() * 2.0).Microseconds(), INT64_MAX);
    EXPECT_EQ((NVAVDuration(5) / 0.0).Microseconds(), INT64_MAX);
    EXPECT_EQ((NVAVDuration(-5) / 0.0).Microseconds(), INT64_MIN);
    EXPECT_EQ((NVAVDuration(5) * std::nan("")).Microseconds(), 0);
}

TEST(NVAVTimestamp, Texts)
{
    struct Case {
        int64_t microseconds;
        const char* milliseconds;
        const char* seconds;
    };
    // 3723004999 is 3600 + 120 + 3 seconds and 4999 microseconds, cut to 004 milliseconds. The
    // sign is printed even when all fields are zero, as for -1. INT64_MIN has no positive
    // counterpart in int64_t, so it cannot simply be negated; without its whole days it leaves
    // 14454 seconds, 04:00:54.
    const Case cases[] = {
        {3723004999, "01:02:03.004", "01:02:03"},
        {-3723004999, "-01:02:03.004", "-01:02:03"},
        {0, "00:00:00.000", "00:00:00"},
        {999, "00:00:00.000", "00:00:00"},
        {90000000000, "01:00:00.000", "01:00:00"},  // 25 hours: time of day
        {-1, "-00:00:00.000", "-00:00:00"},
        {INT64_MIN, "-04:00:54.775", "-04:00:54"},
    };
    for (const Case& c : cases) {
        const NVAVTimestamp t(c.microseconds);
        EXPECT_EQ(t.ToString(), c.milliseconds);
        EXPECT_EQ(t.ToStringMilliseconds(), c.milliseconds);
        EXPECT_EQ(t.ToStringSeconds(), c.seconds);
    }
    EXPECT_EQ(NVAVTimestamp::Invalid.ToString(), "-00:00:00.000");
}

TEST(NVAVTimestamp, Arithmetic)
{
    NVAVTimestamp t(1000);
    t += NVAVDuration::OneSecond();
    EXPECT_EQ(t.Microseconds(), 1001000);
    t -= NVAVDuration::OneMillisecond();
    EXPECT_EQ(t.Microseconds(), 1000000);
    EXPECT_EQ((t + NVAVTimestamp(5)).Microseconds(), 1000005);
    EXPECT_EQ(NVAVTimestamp(3) - NVAVTimestamp(10), -7);
}

TEST(NVAVHostTime, MonotonicFromLoadWithoutAllocation)
{
    // The order of the four readings matters: both host times are taken between m0 and m1, which
    // is what bounds b - a by m1 - m0.
    const int64_t m0 = NVAVGetMonotonicMicroseconds();
    const NVAVTimestamp a = NVAVGetHostTime();
    const NVAVTimestamp b = NVAVGetHostTime();
    const int64_t m1 = NVAVGetMonotonicMicroseconds();
    EXPECT_LE(a.Microseconds(), b.Microseconds());
    EXPECT_LE(b - a, m1 - m0);
    EXPECT_GE(a.Microseconds(), 0);
    // Host time is the monotonic clock minus one offset taken at load.
    EXPECT_LE(m0 - a.Microseconds(), m1 - b.Microseconds() + 1);
    // m0 was read before a, so m0 - a is at most the offset; m1 was read after b, so m1 - b is at
    // least the offset.
    EXPECT_GE(m1 - b.Microseconds(), m0 - a.Microseconds());

    AllocationCounter counter;
    for (int i = 0; i < 100; ++i) {
        NVAVTimestamp t = NVAVGetHostTime();
        t += NVAVDuration::OneMillisecond() * 1.5;
    }
    EXPECT_EQ(counter.count(), 0);
}

}  // namespace

/*
 * Tests the media time types from the bottom up: the split value, its conversion to and from
 * nanoseconds through a time base, intervals, playback intervals and the clock. Most expectations
 * compare either the exact whole and fraction pair or the printed text, so a change in rounding or
 * formatting shows up as well as a wrong number. The playback tests build on the value and
 * interval behaviour checked before them. The clock test replaces real time with a driven clock
 * for one scope and then checks that real time is back.
 */
#include "sockets/time/CPlaybackInterval.h"
#include "sockets/time/CTimeBase.h"
#include "sockets/time/LXClock.h"
#include "sockets/time/LXClockSimulation.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/time/NplTimeout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Compares the two parts and not their sum: 2 + 0.5 and 3 - 0.5 are the same number, but just the
// second is the normalised form.
void ExpectValue(const CTimeValue& v, Int64 whole, double fraction, const char* what)
{
    EXPECT_EQ(v.whole, whole) << what;
    EXPECT_DOUBLE_EQ(v.fraction, fraction) << what;
}

template <class T>
std::string Text(const T& value)
{
    CRelayBuffer buffer;
    value.GetDescription(buffer);
    return buffer.GetText();
}

// Hands the full number over as the fraction and leaves the split to CTimeValue, so V(2.75) stands
// for 3 and -0.25.
CTimeValue V(double value)
{
    return CTimeValue(0, value);
}

// A normalised fraction lies from -0.5 up to but not including 0.5. An exact half therefore goes
// to the higher whole: 2.5 becomes 3 - 0.5, and -2.5 becomes -2 - 0.5.
TEST(TimeValue, NormalisationRoundsHalvesUpward)
{
    struct Case {
        Int64 whole;
        double fraction;
        Int64 expectWhole;
        double expectFraction;
    } cases[] = {
        {0, 2.5, 3, -0.5}, {0, -2.5, -2, -0.5}, {5, -0.5, 5, -0.5}, {5, 0.49, 5, 0.49},
        {1, -1.75, -1, 0.25}, {0, 0.5, 1, -0.5}, {-1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        CTimeValue v;
        // The fields are set one by one so that Normalize itself gets the raw pair, for example 1
        // and -1.75, which must become -1 and 0.25.
        v.whole = c.whole;
        v.fraction = c.fraction;
        v.Normalize();
        ExpectValue(v, c.expectWhole, c.expectFraction, (std::to_string(c.whole) + " " + std::to_string(c.fraction)).c_str());
    }
}

TEST(TimeValue, ArithmeticKeepsTheInvariant)
{
    CTimeValue v(10, 0);
    v /= 4;
    ExpectValue(v, 3, -0.5, "10 / 4");  // 2.5 rounds its whole part up
    CTimeValue w(7, 0.25);
    w /= -2;
    // -3.625 is nearest to -4, so the fraction is positive although the value is negative.
    ExpectValue(w, -4, 0.375, "7.25 / -2");
    CTimeValue sum = V(0.4) + V(0.4);
    ExpectValue(sum, 1, -0.2, "0.4 + 0.4");
    CTimeValue difference = CTimeValue(3, 0) - V(0.25);
    ExpectValue(difference, 3, -0.25, "3 - 0.25");
    CTimeValue product(1000000000000LL, 0.25);
    // The Int64 operand selects integer multiplication. The fraction gives 0.75, which carries one
    // unit into the whole and leaves -0.25.
    product *= Int64{3};
    ExpectValue(product, 3000000000001LL, -0.25, "integer product");
    CTimeValue scaled(3, 0.25);
    scaled *= 1.5;
    ExpectValue(scaled, 5, -0.125, "3.25 * 1.5");
    // Whole units of a large value stay in integers when multiplied by a whole double.
    CTimeValue big(1000000000000000001LL, 0);
    // A double cannot hold 10^18 + 1 exactly, so a product computed in floating point alone would
    // lose the last unit.
    big *= 2.0;
    ExpectValue(big, 2000000000000000002LL, 0, "large * 2");
}

TEST(TimeValue, Texts)
{
    struct Case {
        // The printed digits can differ from the stored parts: 2.75 is held as 3 - 0.25, and -0.25
        // has a whole of 0, so its sign has to come from the fraction. A value with a fraction
        // keeps three decimals even when they round to zero, as 4.9996 does.
        CTimeValue value;
        const char* text;
    } cases[] = {
        {CTimeValue(3, 0), "3"},       {V(2.75), "2.750"},  {V(-2.75), "-2.750"}, {V(-0.25), "-0.250"},
        {V(4.9996), "5.000"},          {V(5.0004), "5.000"}, {V(-2.5), "-2.500"}, {CTimeValue(-7, 0), "-7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.value), c.text);
}

TEST(TimeBase, RoundTripsBetweenIntegerAndMediaTime)
{
    const LXTimeBase base{{1000}, {40}};
    CTimeStamp stamp;
    stamp.ToTimeBase(base, LXTimeStamp{1100});
    // (1100 - 1000) / 40 is 2.5, held as 3 - 0.5. The way back is 1000 + 120 - 20 = 1100.
    ExpectValue(stamp, 3, -0.5, "1100 ns");
    EXPECT_EQ(stamp.FromTimeBase(base).nanoseconds, 1100);
    stamp.ToTimeBase(base, LXTimeStamp{900});  // before the era
    // -100 / 40 is -2.5, so stamps before the era follow the same upward rounding and still return
    // exactly.
    ExpectValue(stamp, -2, -0.5, "900 ns");
    EXPECT_EQ(stamp.FromTimeBase(base).nanoseconds, 900);

    const CTimeBase media(base);
    ExpectValue(media.To(LXTimeStamp{1100}), 3, -0.5, "CTimeBase::To");
    EXPECT_EQ(media.LXFrom(media.To(LXTimeStamp{1100})).nanoseconds, 1100);
    CTimeStamp viaBase;
    viaBase.ToTimeBase(media, LXTimeStamp{1100});
    EXPECT_EQ(viaBase, media.To(LXTimeStamp{1100}));

    CDuration duration;
    duration.ToTimeBase(base, LXDuration{130});
    ExpectValue(duration, 3, 0.25, "130 ns");
    EXPECT_EQ(duration.FromTimeBase(base).nanoseconds, 130);
    CDuration viaMedia;
    viaMedia.ToTimeBase(media, LXDuration{130});
    // This overload multiplies by 1 / unit instead of dividing exactly, so the result is compared
    // as a double and not part by part.
    EXPECT_DOUBLE_EQ(viaMedia.AsDouble(), 3.25);
    EXPECT_EQ(media.LXFrom(viaMedia).nanoseconds, 130);

    // A unit with a fraction of a nanosecond: 1/48000 s. Frame 48000 is one second after the era.
    const CTimeBase audio(CTimeValue(500, 0), CTimeValue(1000000000, 0) * (1.0 / 48000));
    EXPECT_EQ(audio.LXFrom(CTimeStamp(CTimeValue(48000, 0))).nanoseconds, 1000000500);
    // The reciprocal of the unit is rounded, so the frame number is checked within a tolerance.
    EXPECT_NEAR(audio.To(LXTimeStamp{1000000500}).AsDouble(), 48000, 1e-6);
    LXDuration length;
    // The interval overloads return the start and write the length or the end through the first
    // argument, depending on its type.
    EXPECT_EQ(audio.LXFrom(length, audio.To(LXTimeStamp{500}, LXDuration{500000000})).nanoseconds, 500);
    EXPECT_EQ(length.nanoseconds, 500000000);
    LXTimeStamp end;
    EXPECT_EQ(audio.LXFrom(end, audio.To(LXTimeStamp{500}, LXTimeStamp{1000000500})).nanoseconds, 500);
    EXPECT_EQ(end.nanoseconds, 1000000500);
    // An unset start gives a one-instant interval.
    const CTimeInterval unset = audio.To(LXTimeStamp{-100000}, LXDuration{1000000});
    EXPECT_EQ(unset.start, unset.end);
    EXPECT_EQ(Text(media), "[TimeBase Era:1000 Unit:40]");
    EXPECT_EQ(media.AsLX().unit.nanoseconds, 40);
}

TEST(TimeInterval, IntersectionAndHull)
{
    const CTimeInterval a(CTimeValue(0, 0), CTimeValue(10, 0));
    const CTimeInterval b(CTimeValue(12, 0), CTimeValue(20, 0));
    const CTimeInterval c(CTimeValue(5, 0), CTimeValue(15, 0));
    // Intervals include both ends, so 0..10 and 10..12 meet in the single instant 10. The hull
    // also covers a gap between its operands, and an invalid operand adds nothing to it.
    struct Case {
        CTimeInterval left;
        CTimeInterval right;
        const char* intersection;
        const char* hull;
    } cases[] = {
        {a, b, "InvalidInterval", "0..20"},
        {a, c, "5..10", "0..15"},
        {a, a, "0..10", "0..10"},
        {a, CTimeInterval(CTimeValue(10, 0), CTimeValue(12, 0)), "10", "0..12"},
        {a, CTimeInterval(), "InvalidInterval", "0..10"},
        {CTimeInterval(), a, "InvalidInterval", "0..10"},
    };
    for (const Case& k : cases) {
        // Both operators change their left side, so each works on its own copy.
        CTimeInterval meet = k.left;
        meet &= k.right;
        CTimeInterval join = k.left;
        join |= k.right;
        EXPECT_EQ(Text(meet), k.intersection) << Text(k.left) << " & " << Text(k.right);
        EXPECT_EQ(Text(join), k.hull) << Text(k.left) << " | " << Text(k.right);
    }
    // A one-instant interval that misses the other one must also end up with an unset start.
    CTimeInterval empty = CTimeInterval(a.start, a.start);
    empty &= b;
    EXPECT_EQ(empty.start, CTimeValue::NotSet());
    // An invalid interval intersected with a valid one keeps its own (non-canonical) ends.
    CTimeInterval reversed(CTimeValue(9, 0), CTimeValue(3, 0));
    reversed &= a;
    EXPECT_EQ(reversed.start, CTimeValue(9, 0));
    EXPECT_EQ(reversed.end, CTimeValue(3, 0));
}

// dts and qts stay unset here; tests that need them assign them afterwards.
CPlaybackInterval Playback(double s0, double s1, double p0, double p1)
{
    CPlaybackInterval p;
    p.sample = CTimeInterval(V(s0), V(s1));
    p.presentation = CTimeInterval(V(p0), V(p1));
    return p;
}

TEST(PlaybackInterval, MapsBetweenSampleAndPresentationTime)
{
    // 200 sample units play in 100 presentation units, so the speed is 2. Sample 50 maps to 1000 +
    // 50 / 2 = 1025, while a duration of 50 becomes 25 because it has no origin to add.
    const CPlaybackInterval twice = Playback(0, 200, 1000, 1100);
    EXPECT_DOUBLE_EQ(twice.GetPlaybackSpeed(), 2);
    EXPECT_EQ(twice.SampleToPresentation(CTimeStamp(V(50))), V(1025));
    EXPECT_EQ(twice.PresentationToSample(CTimeStamp(V(1050))), V(100));
    EXPECT_EQ(twice.SampleToPresentation(CDuration(V(50))), V(25));
    EXPECT_EQ(Text(twice.SampleToPresentation(CTimeInterval(V(20), V(60)))), "1010..1030");
    EXPECT_EQ(Text(twice), "[Sample:0..200 Presentation:1000..1100 Speed:2.000]");

    // A still picture: samples advance but presentation does not. Mapping to presentation gives
    // 500 throughout; the way back has no length to divide by and just shifts, 520 - 500 = 20.
    const CPlaybackInterval frozen = Playback(0, 100, 500, 500);
    EXPECT_EQ(frozen.GetPlaybackSpeed(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(frozen.SampleToPresentation(CTimeStamp(V(37))), V(500));
    EXPECT_EQ(frozen.PresentationToSample(CTimeStamp(V(520))), V(20));
    EXPECT_EQ(frozen.PresentationToSample(CDuration(V(7))), V(7));
    EXPECT_EQ(Text(frozen), "[Sample:0..100 Presentation:500 Speed:inf]");

    // With both lengths zero the speed counts as 1 and is left out of the text. Stamps shift by 9
    // - 5 = 4.
    const CPlaybackInterval still = Playback(5, 5, 9, 9);
    EXPECT_EQ(still.GetPlaybackSpeed(), 1);
    EXPECT_EQ(still.SampleToPresentation(CTimeStamp(V(6))), V(10));
    EXPECT_EQ(Text(still), "[Sample:5 Presentation:9]");

    // An interval mapped to an unset start collapses to that start.
    const CTimeInterval early = twice.PresentationToSample(CTimeInterval(V(990), V(1010)));
    EXPECT_EQ(early.start, early.end);
}

TEST(PlaybackInterval, SpeedMovesAndProjections)
{
    CPlaybackInterval p = Playback(0, 200, 1000, 1100);
    // The sample range is kept and the presentation end moves: 1000 + 200 / 4 = 1050. Speed 0
    // leaves no presentation length.
    p.SetPlaybackSpeed(4);
    EXPECT_EQ(p.presentation.end, V(1050));
    p.SetPlaybackSpeed(0);
    EXPECT_EQ(p.presentation.end, V(1000));

    p = Playback(10, 210, 1000, 1100);
    p.dts = V(900);
    p.qts = V(1);
    // A shift moves dts along but not qts.
    p += CDuration(V(10));
    EXPECT_EQ(Text(p), "[Sample:20..220 Presentation:1010..1110 Speed:2.000 DTS:910 QTS:1]");
    p -= CDuration(V(10));
    // Extending adds the same amount on both time lines, so the speed drifts from 2 to 210 / 110 =
    // 1.909. dts follows the start and ignores the end.
    p.ExtendStart(CDuration(V(4)));
    p.ExtendEnd(CDuration(V(6)));
    EXPECT_EQ(Text(p), "[Sample:6..216 Presentation:996..1106 Speed:1.909 DTS:896 QTS:1]");

    p = Playback(100, 300, 1000, 1100);
    p.ProjectStart(CDuration(V(10)), true);  // S moves 20, P 5
    EXPECT_EQ(Text(p), "[Sample:80..300 Presentation:995..1100 Speed:2.095]");
    p = Playback(0, 200, 1000, 1100);
    p.ProjectEnd(CDuration(V(10)), false);
    EXPECT_EQ(Text(p), "[Sample:0..210 Presentation:1000..1110 Speed:1.909]");
    p = Playback(0, 200, 1000, 1100);
    // Both ends of a range move together, 20 on the sample side and 5 on the presentation side, so
    // the speed stays 2.
    p.ProjectOffset(CDuration(V(10)), true);
    EXPECT_EQ(Text(p), "[Sample:20..220 Presentation:1005..1105 Speed:2.000]");

    CPlaybackInterval a = Playback(0, 100, 0, 100);
    CPlaybackInterval b = Playback(50, 150, 50, 150);
    a.dts = V(3);
    b.dts = V(7);
    // The intersection keeps the later dts and the hull the earlier one.
    CPlaybackInterval meet = a;
    meet &= b;
    EXPECT_EQ(Text(meet), "[Sample:50..100 Presentation:50..100 DTS:7]");
    CPlaybackInterval join = a;
    join |= b;
    EXPECT_EQ(Text(join), "[Sample:0..150 Presentation:0..150 DTS:3]");
}

TEST(LXClock, DrivenClockServesNowAndWaits)
{
    {
        LXClockSimulation::StDrivenClock driven(5000);
        EXPECT_EQ(LXTimeStamp::Now().nanoseconds, 5000);
        LXClockSimulation::advanceClock(100);
        EXPECT_EQ(LXTimeStamp::Now().nanoseconds, 5100);
        // A wait sleeps by moving the clock: to the deadline, or the longest wait.
        EXPECT_TRUE(LXClock::InterruptibleSleep(LXTimeStamp{6000}, nullptr, LXDuration{-1}));
        // The longest wait of -1 sets no limit here, so the sleep runs all the way to the
        // deadline.
        EXPECT_EQ(LXTimeStamp::Now().nanoseconds, 6000);
        EXPECT_TRUE(LXClock::InterruptibleSleep(LXTimeStamp::Forever(), nullptr, LXDuration{250}));
        EXPECT_EQ(LXTimeStamp::Now().nanoseconds, 6250);
        // The deadline has already passed at 6250, so the call reports false and does not sleep.
        EXPECT_FALSE(LXClock::InterruptibleSleep(LXTimeStamp{6000}, nullptr, LXDuration{250}));
        // 900 + 250 ns of waits. The 100 ns from advanceClock are not counted as sleep.
        EXPECT_EQ(LXClockSimulation::sleptNanoseconds(), 1150);
    }
    EXPECT_FALSE(LXClockSimulation::isClockDriven());
    // Taken before Now, so the comparison also holds if no time passes between the two readings.
    const int64_t before = NplGetTimeOfDayNanoseconds();
    EXPECT_GE(LXTimeStamp::Now().nanoseconds, before);
    EXPECT_LT(LXTimeStamp::Past().nanoseconds, 0);
    EXPECT_EQ(LXTimeStamp::Forever().nanoseconds, std::numeric_limits<int64_t>::max());
}

}  // namespace

/*
 * Checks gain ramps, mixing and limiting on sample buffers, then the push socket that applies a
 * gain on the way to its destination. A gain unit keeps current gain, target and rate for each
 * channel, and every fade moves the current gain on, so consecutive buffers continue one ramp and
 * the order of calls matters. Gains of several units multiply. Most ramp tests fade a buffer of
 * ones, so that the output samples are the gains themselves.
 */
#include "sockets/core/SocketResults.h"
#include "sockets/gain/CGainSection.h"
#include "sockets/gain/CGainUnit.h"
#include "sockets/gain/CSoundFaderPushSocket.h"
#include "sockets/tests/SoundTestSupport.h"

#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace soundtest;

namespace {

const CSoundTraits kMonoFloat(CSampleType(6), 1, 48000);
constexpr double kFloor = 1e-6;

// Fades a buffer of ones in place with the given units and returns it.
std::vector<float> FadeOnes(const CSoundTraits& traits, std::vector<CGainUnit*> units, int frames, bool limit = false,
                            double threshold = 1.0)
{
    std::vector<float> samples(size_t(frames * traits.GetChannels()), 1.0f);
    // The null source means that the buffer is faded in place.
    EXPECT_TRUE(CGainUnit::FadeBuffer(samples.data(), nullptr, limit, frames, traits, units.data(), int(units.size()),
                                      threshold, kFloor));
    return samples;
}

}  // namespace

TEST(GainUnit, DecibelConversions)
{
    // Levels are power-like, 10^(dB/10), so -10 dB is 0.1 and not 0.316. The second argument of
    // LevelToDB is a lower bound: 1e-20 would be -200 dB and is raised to -144, as is zero, which
    // has no logarithm.
    EXPECT_DOUBLE_EQ(CGainSection::DBToLevel(-10.0), 0.1);
    EXPECT_DOUBLE_EQ(CGainSection::LevelToDB(0.01, -144.0), -20.0);
    EXPECT_DOUBLE_EQ(CGainSection::LevelToDB(0.0, -144.0), -144.0);
    EXPECT_DOUBLE_EQ(CGainSection::LevelToDB(1e-20, -144.0), -144.0);
}

TEST(GainUnit, VolumeChangeAtRateOneTakesEffectFromTheFirstSample)
{
    CGainUnit unit;
    // A speed of 0 dB per second is a rate of 10^0 = 1, which means no ramp at all.
    unit.ChangeVolume(-10.0, 0.0, false);
    const auto out = FadeOnes(kStereoFloat, {&unit}, 64);
    for (float v : out)
        EXPECT_NEAR(v, 0.1f, 1e-7);
    EXPECT_DOUBLE_EQ(unit.current[0], unit.target[0]);
}

TEST(GainUnit, ExponentialRampFallsOverHalfASecondOneRunPerBuffer)
{
    CGainUnit unit;
    unit.ChangeVolume(-10.0, 20.0, false);  // rate 10^(20 x 0.1) = 100 per second
    // The gain is multiplied by this factor once per frame, so after 24000 frames it is 100^-0.5 =
    // 0.1, the target.
    const double factor = std::pow(100.0, -1.0 / 48000.0);
    int frame = 0;
    // The loop covers 46 whole buffers, 23552 frames, and ends 448 frames short of the target so
    // that the ramp's end can be checked separately.
    for (; frame + 512 <= 23552; frame += 512) {
        const auto out = FadeOnes(kMonoFloat, {&unit}, 512);
        // One smooth run: the first and last sample of the buffer lie on the same geometric law.
        EXPECT_NEAR(out[0], std::pow(factor, frame), 1e-6) << frame;
        EXPECT_NEAR(out[511], std::pow(factor, frame + 511), 1e-6) << frame;
        // After a fade the unit holds the gain for the next frame, not for the last one written,
        // which is what joins buffers without a step.
        EXPECT_NEAR(unit.current[0], std::pow(factor, frame + 512), 1e-9);
    }
    EXPECT_DOUBLE_EQ(unit.rate[0], 0.01);  // taken as the falling reciprocal
    FadeOnes(kMonoFloat, {&unit}, 512);    // 448 ramp frames left, then the remainder snaps
    FadeOnes(kMonoFloat, {&unit}, 16);
    EXPECT_DOUBLE_EQ(unit.current[0], 0.1);
}

TEST(GainUnit, FadeBufferDoesNotAllocate)
{
    CGainUnit a;
    a.ChangeVolume(-10.0, 20.0, false);
    CGainUnit b(0.0);
    b.ChangeVolume(0.0, 3.0, true);
    CGainUnit* units[] = {&a, &b};
    std::vector<float> samples(2048, 0.5f);
    // The vector and units exist before the counter, so that what is counted is the fade alone: a
    // falling exponential and a rising linear unit together, with the limiter on.
    AllocationCounter counter;
    EXPECT_TRUE(CGainUnit::FadeBuffer(samples.data(), nullptr, true, 1024, kStereoFloat, units, 2, 0.9, kFloor));
    EXPECT_EQ(counter.count(), 0);
}

TEST(GainUnit, LinearRampRisesByAStepPerFrame)
{
    CGainUnit unit(0.0);
    // 10 x log10(2) is about 3.01 dB, which makes the rate 2. The gain then rises by 1/24000 per
    // frame: 0.25 at frame 6000 and 0.5 after 12000.
    unit.ChangeVolume(0.0, 10.0 * std::log10(2.0), true);  // 2 per second
    const auto first = FadeOnes(kMonoFloat, {&unit}, 12000);
    EXPECT_NEAR(first[0], 0.0, 1e-9);
    EXPECT_NEAR(first[6000], 6000.0 / 24000.0, 1e-6);
    EXPECT_NEAR(unit.current[0], 0.5, 1e-9);
    FadeOnes(kMonoFloat, {&unit}, 12000);
    // A few frames beyond the 24000 of the ramp let the gain settle on exactly 1.0, free of summed
    // rounding.
    FadeOnes(kMonoFloat, {&unit}, 8);
    EXPECT_DOUBLE_EQ(unit.current[0], 1.0);
}

TEST(GainUnit, RampTowardsZeroEndsAtTheFloorAndSnaps)
{
    CGainUnit unit;
    // Multiplying cannot bring a gain to zero, so the ramp runs down to kFloor and then jumps to
    // the target.
    unit.target[0] = 0.0;
    for (double& r : unit.rate)
        r = 1e6;  // 60 dB per second: 1 to 1e-6 in 48000 frames
    // Ten buffers of 4800 frames should do; the bound of 100 turns a ramp that does not end into a
    // failed check instead of a hang.
    for (int i = 0; i < 100 && unit.current[0] != 0.0; ++i)
        FadeOnes(kMonoFloat, {&unit}, 4800);
    EXPECT_EQ(unit.current[0], 0.0);
    const auto out = FadeOnes(kMonoFloat, {&unit}, 4);
    EXPECT_EQ(out[3], 0.0f);
}

TEST(GainUnit, FormatsAndChannelCountsThatAreRefused)
{
    CGainUnit unit(0.5);
    CGainUnit* units[] = {&unit};
    std::vector<int16_t> shorts = {1000, -1000};
    // A refusal returns false before a sample is touched, as the unchanged values show. Here int16
    // without the limiter is refused, and below it nine channels.
    EXPECT_FALSE(CGainUnit::FadeBuffer(shorts.data(), nullptr, false, 1, CSoundTraits(CSampleType(2), 2, 48000), units,
                                       1, 1.0, kFloor));
    EXPECT_EQ(shorts, (std::vector<int16_t>{1000, -1000}));
    std::vector<float> wide(9, 1.0f);
    EXPECT_FALSE(
        CGainUnit::FadeBuffer(wide.data(), nullptr, false, 1, CSoundTraits(CSampleType(6), 9, 48000), units, 1, 1.0, kFloor));
    EXPECT_EQ(wide[0], 1.0f);
    // int16 with the limiter is taken at 2^-15 per step.
    EXPECT_TRUE(CGainUnit::FadeBuffer(shorts.data(), nullptr, true, 1, CSoundTraits(CSampleType(2), 2, 48000), units, 1,
                                      1.0, kFloor));
    EXPECT_EQ(shorts, (std::vector<int16_t>{500, -500}));
}

TEST(GainUnit, SourceWithoutUnitsAddsAtUnityAndTheLimiterBends)
{
    std::vector<float> destination = {0.25f, -0.25f};
    const std::vector<float> source = {0.5f, -0.5f};
    // With no units the source is added at full gain: 0.25 + 0.5 = 0.75.
    EXPECT_TRUE(CGainUnit::FadeBuffer(destination.data(), source.data(), false, 1, kStereoFloat, nullptr, 0, 1.0, kFloor));
    EXPECT_EQ(destination, (std::vector<float>{0.75f, -0.75f}));

    // t = 0.5, k = 2: 1.0 becomes 0.5 + 0.5 / (0.5 x 2 + 1) = 0.75, also at unity gain.
    std::vector<float> loud = {1.0f, -1.0f, 0.25f, 0.5f};
    EXPECT_TRUE(CGainUnit::FadeBuffer(loud.data(), nullptr, true, 2, kStereoFloat, nullptr, 0, 0.5, kFloor));
    const float expected[] = {0.75f, -0.75f, 0.25f, 0.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(loud[size_t(i)], expected[i], 1e-4);  // the kernels' limiter works in single precision
}

TEST(GainUnit, MixedLinearAndExponentialRunGivesEachChannelItsOwnLaw)
{
    // Unit a ramps channel 0 linearly 0 -> 1 at 2/s; unit b ramps channel 1 exponentially 1 -> 0.1 at 100/s.
    CGainUnit a;
    a.current[0] = 0.0;
    a.linear = 1;
    for (double& r : a.rate)
        r = 2.0;
    CGainUnit b;
    b.target[1] = 0.1;
    for (double& r : b.rate)
        r = 100.0;
    // Each channel gets the product of both units. Unit a rests at 1 on channel 1 and unit b at 1
    // on channel 0, so each output shows a single ramp.
    const auto out = FadeOnes(kStereoFloat, {&a, &b}, 1024);
    const double factor = std::pow(100.0, -1.0 / 48000.0);
    for (int i : {0, 1, 511, 1023}) {
        EXPECT_NEAR(out[size_t(2 * i)], i / 24000.0, 1e-6) << i;
        EXPECT_NEAR(out[size_t(2 * i + 1)], std::pow(factor, i), 1e-6) << i;
    }
    EXPECT_NEAR(a.current[0], 1024 / 24000.0, 1e-9);
    EXPECT_NEAR(b.current[1], std::pow(factor, 1024), 1e-9);
}

TEST(GainUnit, ProductOfAConstantAndALinearUnitScalesTheRamp)
{
    CGainUnit half(0.5);
    CGainUnit ramp(0.0);
    ramp.ChangeVolume(0.0, 10.0 * std::log10(2.0), true);
    const auto out = FadeOnes(kMonoFloat, {&half, &ramp}, 2400);
    // Frame 2399 has the ramp at 2399/24000, about 0.1, and half of that is about 0.05.
    EXPECT_NEAR(out[2399], 0.5 * 2399 / 24000.0, 1e-6);
}

TEST(SoundFader, FadesUnityPassesAndSilenceWritesZeros)
{
    auto sink = CCountedPtr<RecordingSoundSink>(new RecordingSoundSink(kStereoFloat));
    auto fader = CCountedPtr<CSoundFaderPushSocket>(new CSoundFaderPushSocket(sink, -10.0, false, 0.0, -60.0));
    std::vector<float> in(512 * 2, 0.5f);
    CSidebandList bands;
    const CSocketWriteRequest w(CFramePointer(fader->GetDataTraits(), in.data()), 512, &bands);
    EXPECT_EQ(fader->Write(w), 512);
    auto out = sink->As<float>();
    EXPECT_NEAR(out[0], 0.05f, 1e-7);
    EXPECT_NEAR(out[1023], 0.05f, 1e-7);
    EXPECT_EQ(in[0], 0.5f);  // the caller's frames stay as they were

    fader->ChangeVolume(0.0, 0.0, false);
    // The sink collects everything written to it, so it is emptied before each new comparison.
    sink->bytes.clear();
    const CSocketWriteRequest unity(CFramePointer(fader->GetDataTraits(), in.data()), 512, &bands);
    EXPECT_EQ(fader->Write(unity), 512);
    EXPECT_EQ(sink->As<float>(), in);

    fader->ChangeVolume(-70.0, 0.0, false);
    sink->bytes.clear();
    const CSocketWriteRequest silent(CFramePointer(fader->GetDataTraits(), in.data()), 512, &bands);
    EXPECT_EQ(fader->Write(silent), 512);
    // -70 dB lies below the -60 given to the fader. Plain scaling would leave 0.5 x 1e-7, so exact
    // zeros show that silence is written instead.
    EXPECT_EQ(sink->As<float>(), std::vector<float>(1024, 0.0f));
}

TEST(SoundFader, RefusesWhatItCannotServe)
{
    EXPECT_THROW(CSoundFaderPushSocket(nullptr, 0.0, false, 0.0, -60.0), int);
    auto wide = CCountedPtr<RecordingSoundSink>(new RecordingSoundSink(CSoundTraits(CSampleType(6), 9, 48000)));
    // The try block is used where the code itself is compared, since EXPECT_THROW checks just the
    // type.
    try {
        CSoundFaderPushSocket fader(wide, 0.0, false, 0.0, -60.0);
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, kSocketParameterError);
    }
}

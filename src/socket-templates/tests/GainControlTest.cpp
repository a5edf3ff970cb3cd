/*
 * Feeds blocks of constant value through the gain control and checks when a section switches on or
 * off, what gain it applies and what it logs. The tests read on from the socket's cursor, so each
 * Read continues with the next block and depends on the state the earlier ones left in the unit.
 * Window, gate and boost tests change a few fields of a section and work with block lengths that
 * give round times at 48 kHz. The sliding window is also tested by itself, as are the update
 * intervals and the refused arguments.
 */
#include "socket-templates/gain/CAutomaticGainControlSocket.h"
#include "sockets/core/SocketResults.h"
#include "sockets/tests/SoundTestSupport.h"

#include "device-support/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace soundtest;

namespace {

// Ten dB are one factor of ten here and the result is compared with sample values directly: -10 dB
// is 0.1, -20 dB is 0.01, -26 dB about 0.0025 and -6 dB about 0.25.
double Level(double dB) { return std::pow(10.0, dB * 0.1); }

// A mono float source of frames samples at 48 kHz whose value changes per block.
CCountedPtr<ArraySource> Blocks(const std::vector<float>& blockValues, int blockFrames)
{
    std::vector<float> samples;
    for (float v : blockValues)
        samples.insert(samples.end(), size_t(blockFrames), v);
    auto source = ArraySource::Of<float>(6, 1, 48000, samples);
    source->record = false;
    return source;
}

// The two thresholds are 0.01 and 0.0025, and the factor is about 0.25. With the window of -1 a
// single block is enough to switch the section.
CGainControlSection Attenuating()
{
    return CGainControlSection{Level(-10.0), Level(-20.0), Level(-26.0), Level(-6.0), 1.0, 1.0, -1.0, 0.0, 0};
}

std::vector<float> Read(CAutomaticGainControlSocket& agc, Int64 frames, Int64 position = kInt64Unknown)
{
    std::vector<float> out(size_t(frames * agc.CSoundPullSocket::GetChannels()));
    CSidebandList bands;
    const CSocketReadRequest r(CFramePointer(agc.GetDataTraits(), out.data()), frames, &bands, 0, position);
    // A short read fails the test, so the blocks given to the source must cover all the frames
    // that are asked for.
    EXPECT_EQ(agc.Read(r), frames);
    return out;
}

class GainControl : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        // Turns on this module's debug output, which the tests search with has(); it follows the
        // base SetUp that prepares the capture.
        dbgcommand("AutomaticGainControl DBG:1");
    }
};

}  // namespace

TEST_F(GainControl, AttenuatingSectionSwitchesAtItsTwoThresholds)
{
    const auto section = Attenuating();
    CAutomaticGainControlSocket agc(Blocks({0.5f, 0.005f, 0.002f, 0.5f}, 512), 1, &section, 512, 512, 0.0);
    const auto loud = Read(agc, 512);
    EXPECT_TRUE(agc.GetUnit(0).IsOn());
    EXPECT_NEAR(loud[0], 0.5 * Level(-6.0), 1e-6);  // a rate of 1 jumps to the factor
    EXPECT_TRUE(has("AGC: Enabling section @ -10.0dB Peak (deamplifies by -6.0dB, -1.00sec window, 0x0 flags)",
                    eDbgPrintLevelDebug));

    Read(agc, 512);  // 0.005 lies between the thresholds: stays on
    EXPECT_TRUE(agc.GetUnit(0).IsOn());
    const auto quiet = Read(agc, 512);  // 0.002 is at or below 10^-2.6
    EXPECT_FALSE(agc.GetUnit(0).IsOn());
    EXPECT_NEAR(quiet[0], 0.002, 1e-7);
    EXPECT_TRUE(has("AGC: Disabling section", eDbgPrintLevelDebug));
}

TEST_F(GainControl, BoostingSectionBringsTheLevelToItsTarget)
{
    const CGainControlSection section{Level(-10.0), 0.5, 0.3, 1.0, 1.0, 1.0, -1.0, 0.0, CGainControlSection::kBoost};
    CAutomaticGainControlSocket agc(Blocks({0.05f, 0.0f, 0.0f}, 512), 1, &section, 512, 512, 0.0);
    const auto out = Read(agc, 512);
    EXPECT_TRUE(agc.GetUnit(0).IsOn());
    EXPECT_NEAR(out[511], 0.1, 1e-6);  // target 0.1 / level 0.05: gain 2
    EXPECT_TRUE(has("amplifies to -10.0dB", eDbgPrintLevelDebug));

    // Silence has no finite gain: the section keeps the last one.
    Read(agc, 1024);
    EXPECT_TRUE(agc.GetUnit(0).IsOn());
    // The gain is target / level, and 0.1 / 0 would be infinite. After 1024 silent frames the
    // target must still be the 2 found from 0.1 / 0.05.
    EXPECT_NEAR(agc.GetUnit(0).GetGainUnit().target[0], 2.0, 1e-6);
    EXPECT_TRUE(std::isfinite(agc.GetUnit(0).GetGainUnit().current[0]));
}

TEST_F(GainControl, WaitsForAFullWindowWithFlagTwo)
{
    auto section = Attenuating();
    section.window = 2.0;
    section.flags = CGainControlSection::kWaitForWindow;
    CAutomaticGainControlSocket agc(Blocks(std::vector<float>(25, 0.5f), 4800), 1, &section, 4800, 480, 0.0);
    // A level of 0.5 is far above the thresholds, yet 19 blocks are only 1.9 s of the 2 s window,
    // so the section must stay off.
    for (int block = 0; block < 19; ++block) {
        Read(agc, 4800);
        EXPECT_FALSE(agc.GetUnit(0).IsOn()) << block;
    }
    Read(agc, 4800);  // 20 blocks of 0.1 s: the window is full
    EXPECT_TRUE(agc.GetUnit(0).IsOn());
    EXPECT_NEAR(agc.GetUnit(0).GetCurrentLevel(), 0.5, 1e-6);
}

TEST_F(GainControl, GateKeepsQuietBlocksOutOfTheWindow)
{
    auto section = Attenuating();
    section.window = 1.0;
    // The 0.01 blocks lie below this gate and the 0.5 and 0.3 blocks above it, so only the latter
    // two may enter the window.
    section.gateLevel = 0.1;
    section.flags = CGainControlSection::kGate | CGainControlSection::kRMS;
    CAutomaticGainControlSocket agc(Blocks({0.5f, 0.01f, 0.01f, 0.3f}, 4800), 1, &section, 4800, 480, 0.0);
    Read(agc, 4800);
    const double weight = agc.GetUnit(0).GetTracker().GetTotalWeight();
    EXPECT_NEAR(weight, 3.2, 1e-9);  // 0.1 s in buckets of 1/32 s
    Read(agc, 9600);
    EXPECT_NEAR(agc.GetUnit(0).GetTracker().GetTotalWeight(), weight, 1e-9);
    Read(agc, 4800);
    // The block levels are averaged as they are, (0.5 + 0.3) / 2; a root mean square over both
    // blocks would give about 0.412.
    EXPECT_NEAR(agc.GetUnit(0).GetCurrentLevel(), 0.4, 1e-6);  // time-weighted mean of 0.5 and 0.3
}

TEST(SlidingWindowDataTracker, AveragesTheLastWindowByTime)
{
    CSlidingWindowDataTracker tracker(4, 1.0);
    EXPECT_EQ(tracker.GetCurrentAverage(), 0.0);
    // The first argument is the duration and the second the value, so the average is (0.5 + 4.5) /
    // 2 = 2.5.
    tracker.Add(0.5, 1.0);
    tracker.Add(1.5, 3.0);
    EXPECT_NEAR(tracker.GetCurrentAverage(), (0.5 * 1.0 + 1.5 * 3.0) / 2.0, 1e-12);
    tracker.Add(4.25, 5.0);  // the window now holds 4 buckets' worth of 5.0, partial one included
    EXPECT_NEAR(tracker.GetCurrentAverage(), 5.0, 1e-12);
    // The first two adds fill two buckets exactly. The 4.25 then take four whole buckets and a
    // quarter of a fifth, which pushes out the older values and leaves a weight above the capacity
    // of 4.
    EXPECT_NEAR(tracker.GetTotalWeight(), 4.25, 1e-12);
    // A capacity of 0 is raised to 1.
    CSlidingWindowDataTracker none(0, 1.0);
    EXPECT_EQ(none.GetCapacity(), 1);
}

TEST_F(GainControl, SegmentsEndAtUpdateIntervalsAndMeterEachFrameOnce)
{
    const auto section = Attenuating();
    CAutomaticGainControlSocket agc(Blocks({0.001f, 0.001f, 0.001f, 0.001f}, 1024), 1, &section, 1024, 8, 0.0);
    // The read covers 512 to 2012 and crosses the update interval at 1024, so it has to be split
    // there; 2012 - 1024 = 988 frames follow the split.
    Read(agc, 1500, 512);
    EXPECT_EQ(agc.GetPosition(), 2012);
    // The meters were cleared at 1024, and the 988 frames after it were metered once.
    EXPECT_EQ(agc.GetMeter(0).sampleCount, 988);
}

TEST(GainControlSocket, RefusesWhatItCannotServe)
{
    const auto section = Attenuating();
    try {
        CAutomaticGainControlSocket agc(Blocks({0.1f}, 64), 1, &section, 0, 8, 0.0);
        FAIL();
    } catch (int code) {
        EXPECT_EQ(code, kSocketParameterError);
    }
    // In the sockets built above the fifth argument divides the fourth evenly; 3 does not divide
    // 64.
    EXPECT_THROW(CAutomaticGainControlSocket(Blocks({0.1f}, 64), 1, &section, 64, 3, 0.0), int);
}

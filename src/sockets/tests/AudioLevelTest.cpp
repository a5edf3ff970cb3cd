#include "sockets/level/CNplAudioFilter_AutoDucking.h"
#include "sockets/level/CNplAudioFilter_Level.h"
#include "sockets/level/CNplAudioProcessor.h"

#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

TEST(AudioLevel, FiguresAndChannelCarryOver)
{
    CNplAudioProcessor p(CSampleType(6), 2, 48000);
    float first[] = {1.0f, -0.5f};
    p.MeasureAudioLevel(first, sizeof first);
    EXPECT_NEAR(p.GetAudioLevelDecibel(0), 0.0, 1e-6);
    EXPECT_NEAR(p.GetAudioLevelDecibel(1), -6.0206, 1e-3);
    EXPECT_DOUBLE_EQ(p.GetAudioLevel(-1), 0.75);
    // Three samples end on channel 0, so the next buffer starts on channel 1.
    p.Reset();
    float three[] = {0.1f, 0.2f, 0.3f};
    p.MeasureAudioLevel(three, sizeof three);
    float next[] = {0.9f};
    p.MeasureAudioLevel(next, sizeof next);
    EXPECT_FLOAT_EQ(float(p.GetAudioLevel(0)), 0.3f);
    EXPECT_FLOAT_EQ(float(p.GetAudioLevel(1)), 0.9f);

    double rate = 0;
    EXPECT_FALSE(p.SetDecreaseDbPerSecond(0));
    EXPECT_TRUE(p.SetDecreaseDbPerSecond(48));
    EXPECT_TRUE(p.GetDecreaseDbPerSecond(&rate));
    EXPECT_EQ(rate, 48);
    // 48 dB/s is 0.048 dB per 1 ms step: one decay on the 49th sample of the channel.
    CNplAudioFilter_Level level(48000);
    level.SetDecreaseDbMs(0.048);
    level.Apply(1.0);
    for (int i = 0; i < 47; ++i)
        level.Apply(0.0);
    EXPECT_DOUBLE_EQ(level.GetAudioLevel(), 1.0);
    level.Apply(0.0);
    EXPECT_NEAR(level.GetAudioLevel(), 0.99448901, 1e-8);
    CNplAudioFilter_Level tiny(48000);
    tiny.Apply(1e-8);
    EXPECT_EQ(tiny.GetAudioLevelDecibel(), -144.0);
}

TEST(AudioLevel, InvalidProcessorsAndOddBuffers)
{
    for (int channels : {0, 9}) {
        CNplAudioProcessor p(CSampleType(6), channels, 48000);
        float s[] = {1.0f};
        p.MeasureAudioLevel(s, sizeof s);
        EXPECT_EQ(p.GetAudioLevelDecibel(0), -144.0);
        EXPECT_FALSE(p.SetGainNorm(0.5, 0));
        EXPECT_FALSE(p.SetDecreaseDbPerSecond(48));
    }
    // 7 bytes of int16 measure 3 samples; with unity gain the samples stay as they were.
    CNplAudioProcessor p(CSampleType(2), 1, 48000);
    int16_t s[4] = {-31232, 100, -16384, 32767};
    p.MeasureAudioLevel(s, 7);
    EXPECT_EQ(s[0], -31232);
    EXPECT_NEAR(p.GetAudioLevel(0), 31232.0 / 32768.0, 1e-4);
    // A gain outside 0..1 is ignored; 0.5 halves the samples and the levels.
    EXPECT_TRUE(p.SetGainNorm(1.5, 0));
    EXPECT_EQ(p.GetGainNorm(0), 1.0);
    EXPECT_TRUE(p.SetGainNorm(0.5, -1));
    p.Reset();
    int16_t h[2] = {16384, -8192};
    p.MeasureAudioLevel(h, sizeof h);
    EXPECT_NEAR(h[0], 8192, 1);  // a scaled sample goes through the same-type mapping
    EXPECT_NEAR(h[1], -4096, 1);
    EXPECT_NEAR(p.GetAudioLevel(0), 0.25, 1e-4);
    // A packed 24-bit processor is valid but measures nothing.
    CNplAudioProcessor packed(CSampleType(3), 2, 48000);
    uint8_t bytes[6] = {0, 0, 0x40, 0, 0, 0x40};
    packed.MeasureAudioLevel(bytes, sizeof bytes);
    EXPECT_EQ(packed.GetAudioLevelDecibel(-1), -144.0);
}

TEST(AudioLevel, ChannelsAtUnityGainStayBitExact)
{
    // Channel 1 at half gain; channel 0 (and, in the second processor, channel 2) at unity.
    for (const int channels : {2, 3}) {
        SCOPED_TRACE(channels);
        CNplAudioProcessor p(CSampleType(2), channels, 48000);
        ASSERT_TRUE(p.SetGainNorm(0.5, 1));
        std::vector<int16_t> samples;
        for (int i = 0; i < 3000; ++i)
            samples.push_back(int16_t(i % 2 == 0 ? -31232 + i : 32767 - 3 * i));
        std::vector<int16_t> measured = samples;
        // Odd pieces, so the channel position carries over between calls and passes.
        int at = 0;
        for (const int piece : {3, 1, 2047, 5, 944}) {
            p.MeasureAudioLevel(measured.data() + at, piece * 2);
            at += piece;
        }
        ASSERT_EQ(at, 3000);
        for (int i = 0; i < 3000; ++i) {
            if (i % channels == 1)
                ASSERT_NEAR(measured[size_t(i)], samples[size_t(i)] / 2, 1) << i;
            else
                ASSERT_EQ(measured[size_t(i)], samples[size_t(i)]) << i;
        }
        EXPECT_GT(p.GetAudioLevel(0), 0.9) << "channel 0 is still metered";
    }
}

TEST(AudioLevel, MeasuringAllocatesNothing)
{
    CNplAudioProcessor p(CSampleType(6), 8, 48000);
    std::vector<float> buffer(8 * 480, 0.25f);
    p.MeasureAudioLevel(buffer.data(), int(buffer.size() * sizeof(float)));
    AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
        p.MeasureAudioLevel(buffer.data(), int(buffer.size() * sizeof(float)));
    EXPECT_EQ(counter.count(), 0);
}

TEST(AudioLevel, DuckingHoldsForItsHoldLength)
{
    CNplAudioFormat format;
    format.sampleRate = 48000;
    format.channels = 2;
    CNplAudioFilter_AutoDucking ducking(10, format);  // a window of 480 squared samples
    EXPECT_NEAR(ducking.GetThresholdPower(), 2.5118867e-4, 1e-10);
    EXPECT_EQ(ducking.GetHoldLength(), 100800);
    using D = CNplAudioFilter_AutoDucking;
    // A steady 0.1 signal: mean square 0.01 once the window holds more than the initial 0.0.
    EXPECT_EQ(ducking.Apply(0.1), 0.1);
    EXPECT_EQ(ducking.GetState(), D::DUCKING_ON);
    for (int i = 0; i < 1000; ++i)
        ducking.Apply(0.1);
    // Silence: the mean falls to the threshold after enough quiet samples.
    int quiet = 0;
    while (ducking.GetState() == D::DUCKING_ON) {
        ducking.Apply(0.0);
        ++quiet;
    }
    EXPECT_EQ(ducking.GetState(), D::WAIT_FOR_DUCKING_OFF);
    EXPECT_LE(ducking.GetMeanSquare(), ducking.GetThresholdPower());
    for (int i = 0; i < 100800; ++i)
        ducking.Apply(0.0);
    EXPECT_EQ(ducking.GetState(), D::WAIT_FOR_DUCKING_OFF);
    ducking.Apply(0.0);
    EXPECT_EQ(ducking.GetState(), D::DUCKING_OFF);
    EXPECT_STREQ(D::DuckingStateToString(D::WAIT_FOR_DUCKING_OFF, true), "WAIT FOR OFF");
    EXPECT_STREQ(D::DuckingStateToString(D::DUCKING_ON, false), "DUCKING_ON");
    EXPECT_STREQ(D::DuckingStateToString(static_cast<D::_DUCKING_STATE>(7), false), "???");
}

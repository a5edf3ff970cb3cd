/*
 * Feeds constant-valued stereo buffers to the audio level meter and checks the decibel levels it
 * reports. A helper builds each buffer, and a meter accepts it only after Init and once its state
 * is Running. Levels are kept between buffers, so later readings depend on earlier ones: a peak
 * falls with the frames that follow it, and reading an overload resets the meter.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioLevelmeter.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "device-support/tests/LogCapture.h"
#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// T and type must describe the same sample format, because the samples are handed over as raw
// bytes. count is in frames, so 480 frames of int16_t give 960 samples and 1920 bytes.
template <class T>
std::shared_ptr<NVAVAudioBuffer> frames(int count, T left, T right, NVAVAudioSampleType type)
{
    std::vector<T> samples;
    for (int i = 0; i < count; ++i) {
        samples.push_back(left);
        samples.push_back(right);
    }
    const long long bytes = static_cast<long long>(samples.size() * sizeof(T));
    return NVAVAudioBuffer::GetAudioBuffer("in", bytes, NVAVAudioFormat(48000, 2, type, 0), samples.data(), bytes);
}

std::shared_ptr<NVAVAudioBuffer> stereo(int count, float left, float right)
{
    return frames<float>(count, left, right, NVAVAudioSampleTypeFloat);
}

class AudioLevelmeterTest : public LogCapture {
protected:
    // Init leaves the meter Paused, in which state it refuses buffers, so the state is stored as
    // Running here.
    std::shared_ptr<NVAVAudioLevelmeter> running()
    {
        auto made = std::make_shared<NVAVAudioLevelmeter>(NVAVFilterConfig{NVAVFilterTypeAudioLevelmeter});
        EXPECT_EQ(made->Init(), NVAVResult::Ok);
        made->StoreUnitState(NVAVUnitStateRunning);
        return made;
    }
    static NVAVResult measure(NVAVAudioLevelmeter& meter, std::shared_ptr<NVAVAudioBuffer> buffer)
    {
        return meter.InputMediaBufferReceived(nullptr, 0, buffer);
    }
};

}  // namespace

TEST_F(AudioLevelmeterTest, ReadsEachChannelOfTheBufferInItsOwnType)
{
    auto meter = std::make_shared<NVAVAudioLevelmeter>(NVAVFilterConfig{NVAVFilterTypeAudioLevelmeter});
    EXPECT_EQ(meter->GetVULevelChannel1(), 0.0);
    EXPECT_EQ(meter->GetVUDecreaseValue(), 0.0);
    ASSERT_EQ(meter->Init(), NVAVResult::Ok);
    EXPECT_EQ(meter->GetDoubleProperty(kNVAVPropAudioVULevelDecreaseValue), 48.0);
    EXPECT_EQ(meter->GetDoubleProperty(kNVAVPropAudioVULevelChannel1), -144.0);
    EXPECT_EQ(meter->GetDoubleProperty(kNVAVPropAudioVULevelChannel2), -144.0);

    // Paused: refused, nothing measured.
    EXPECT_EQ(measure(*meter, stereo(480, 0.5f, 0.25f)), NVAVResult::ErrInvalidState);
    EXPECT_EQ(meter->GetVULevelChannel1(), -144.0);

    meter->StoreUnitState(NVAVUnitStateRunning);
    // This time the buffer goes through the input pin. Levels are 20 * log10(peak): 0.5 gives
    // -6.0206 dB and 0.25 gives -12.0412 dB.
    ASSERT_EQ(meter->GetInputPin(0)->SendFrame(stereo(480, 0.5f, 0.25f)), NVAVResult::Ok);
    EXPECT_NEAR(meter->GetVULevelChannel1(), -6.0206, 1e-3);
    EXPECT_NEAR(meter->GetVULevelChannel2(), -12.0412, 1e-3);
    // A channel index outside the range reads 0.0, which differs from the -144.0 of a silent
    // channel.
    EXPECT_EQ(meter->GetVULevelChannel(8), 0.0);
    EXPECT_EQ(meter->GetVULevelChannel(-1), 0.0);

    // 16-bit samples are converted: half scale is -6 dB, not the level of their bit pattern.
    auto ints = running();
    // 16384 / 32768 is 0.5 and 8192 / 32768 is 0.25, so the levels must equal those of the float
    // buffer above.
    ASSERT_EQ(measure(*ints, frames<int16_t>(480, 16384, 8192, NVAVAudioSampleTypeInt16)), NVAVResult::Ok);
    EXPECT_NEAR(ints->GetVULevelChannel1(), -6.0206, 1e-3);
    EXPECT_NEAR(ints->GetVULevelChannel2(), -12.0412, 1e-3);

    // Steady measuring allocates nothing.
    auto steady = frames<int16_t>(480, 100, 100, NVAVAudioSampleTypeInt16);
    // The buffer is built before counting starts, and this meter has already measured one block,
    // so neither set-up cost is counted.
    AllocationCounter measuring;
    EXPECT_EQ(measure(*ints, steady), NVAVResult::Ok);
    EXPECT_EQ(measuring.count(), 0);
}

TEST_F(AudioLevelmeterTest, OverloadIsReportedOnceAndLevelsFallPerFrame)
{
    auto meter = running();
    ASSERT_EQ(measure(*meter, stereo(480, 1.5f, 0.5f)), NVAVResult::Ok);
    // 20 * log10(1.5) is 3.5218 dB. The first read returns the overload and resets the meter, so
    // the order of these three reads matters.
    EXPECT_NEAR(meter->GetVULevelChannel1(), 3.5218, 1e-3);
    EXPECT_EQ(meter->GetVULevelChannel1(), -144.0);
    EXPECT_EQ(meter->GetVULevelChannel2(), -144.0) << "the reset clears every channel";

    struct Case {
        double rate;       // set through the property; 0 and below keep 48
        double stepDb;     // fall per 49 frames
    } cases[] = {{0.0, 0.048}, {-5.0, 0.048}, {96.0, 0.096}};
    // 49 frames last 1.02 ms, but the expected fall is that of one whole millisecond: 48 dB per
    // second * 0.001 s = 0.048 dB. An unrounded 0.049 dB would miss the 1e-4 tolerance.
    for (const Case& c : cases) {
        auto fresh = running();
        fresh->SetDoubleProperty(kNVAVPropAudioVULevelDecreaseValue, c.rate);
        ASSERT_EQ(measure(*fresh, stereo(49, 1.0f, 1.0f)), NVAVResult::Ok);
        EXPECT_NEAR(fresh->GetVULevelChannel1(), 0.0, 1e-6);
        ASSERT_EQ(measure(*fresh, stereo(49, 0.0f, 0.0f)), NVAVResult::Ok);
        EXPECT_NEAR(fresh->GetVULevelChannel1(), -c.stepDb, 1e-4) << c.rate;
        EXPECT_NEAR(fresh->GetVULevelChannel2(), -c.stepDb, 1e-4) << c.rate;
        // 98 frames count as 2 ms, so with the 1 ms before them the level has fallen three steps
        // from 0 dB.
        ASSERT_EQ(measure(*fresh, stereo(98, 0.0f, 0.0f)), NVAVResult::Ok);
        EXPECT_NEAR(fresh->GetVULevelChannel1(), -3 * c.stepDb, 1e-4) << c.rate;
    }
}

// The source base: device path, properties, the audio pull path over its ring-buffer pin, the
// audio children and their statistics, the reset countdown, the delay setting and destruction.
#include "ManagerTestUnits.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVQueueStatistics.h"
#include "av-engine/NVAVUnitOutputPin.h"

using namespace testunits;

namespace {

// Video on pin 0 and audio on pin 1.
struct AVSource : NVAVSource {
    // The second argument is the property table, left null here, and the 2 is the number of output
    // pins. The property tests below therefore see just what the source base offers by itself.
    explicit AVSource(const NVAVSourceConfig& config) : NVAVSource("NVAVSourceTest", nullptr, config, 2) {}
    bool HasVideo() const override { return true; }
    bool HasAudio() const override { return true; }
};

// Adds a maker of audio blocks to the manager fixture. Times are in microseconds throughout.
class SourceTest : public ManagerFixture {
protected:
    // 10 ms of 48 kHz stereo float stamped at the time.
    static std::shared_ptr<NVAVAudioBuffer> Audio(int64_t microseconds)
    {
        const NVAVAudioFormat format(48000, 2, NVAVAudioSampleTypeFloat, 0);
        // 960 floats are 480 stereo frames, and 480 / 48000 is 10 ms. At 4 bytes a float that
        // gives the 3840 bytes passed below, so size, format and duration agree; change them
        // together.
        std::vector<float> samples(960, 0.25f);
        auto buffer = NVAVAudioBuffer::GetAudioBuffer("audio", 3840, format, samples.data(), 3840);
        buffer->timestamp = NVAVTimestamp(microseconds);
        buffer->duration = NVAVDuration(10000);
        return buffer;
    }
};

}  // namespace

// Runs without InitSource, so it covers what a source answers before it has been set up.
TEST_F(SourceTest, DevicePathTokenAndProperties)
{
    auto source = std::make_shared<AVSource>(NVAVSourceConfig{});
    EXPECT_EQ(source->GetDevicePath(), "NVAV\\NVAVSourceTest");
    EXPECT_EQ(source->GetStringProperty(kNVAVPropDevicePath), "NVAV\\NVAVSourceTest");
    // The gain does not take on this bare source: after writing 0.7 it still reads 0.0.
    source->SetDoubleProperty(kNVAVPropSourceAudioGain, 0.7);
    EXPECT_EQ(source->GetDoubleProperty(kNVAVPropSourceAudioGain), 0.0);
    EXPECT_EQ(source->GetIntProperty(kNVAVPropAudioBufferSizeMs), -1);
    EXPECT_TRUE(source->GetBoolProperty(kNVAVPropTimestampWatchdog));
    EXPECT_TRUE(source->GetBoolProperty(kNVAVPropSourceSupportsInterlacedFormats));
    source->SetBoolProperty(kNVAVPropSourceSupportsPictureSettings, true);  // read only
    EXPECT_FALSE(source->GetBoolProperty(kNVAVPropSourceSupportsPictureSettings));
    NVAVAudioBufferPtr buffer;
    // The int64_t cast selects the integer overload, which answers ErrNoData even before
    // InitSource. The NVAVDuration overload answers ErrNotInitialized at that point, as the next
    // test shows.
    EXPECT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, int64_t(480), -1), NVAVResult::ErrNoData);

    EXPECT_FALSE(source->NeedsReset(true));
    // 30 failures are more than the 25 of a reload, so the countdown reaches 0 and stays there.
    // NeedsReset(true) still reports the expired count and then reloads it, which is why the call
    // after it returns false.
    for (int i = 0; i < 30; ++i)
        source->CountAudioFailure();
    EXPECT_TRUE(source->NeedsReset(false));
    EXPECT_TRUE(source->NeedsReset(false)) << "without re-arm it stays at 0";
    EXPECT_TRUE(source->NeedsReset(true));
    EXPECT_FALSE(source->NeedsReset(true)) << "reloaded with 25";
}

TEST_F(SourceTest, AudioIsPulledFromTheRingOfTheAudioPin)
{
    auto source = std::make_shared<AVSource>(NVAVSourceConfig{});
    NVAVAudioBufferPtr buffer;
    EXPECT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, NVAVDuration(10000), -1), NVAVResult::ErrNotInitialized);
    ASSERT_EQ(source->InitSource(PinTypePull), NVAVResult::Ok);
    // The requested pull type applies to the video pin, while the audio pin becomes a ring buffer
    // regardless.
    EXPECT_EQ(source->GetOutputPin(0)->GetPinType(), PinTypePull);
    EXPECT_EQ(source->GetOutputPin(1)->GetPinType(), PinTypeRingBuffer);
    // The state is stored directly, without a transition, to show that an initialised source still
    // refuses audio requests until it is Running.
    source->StoreUnitState(NVAVUnitStatePaused);
    EXPECT_EQ(source->RequestAudioFrame(NVAVTimestamp(0), NVAVDuration(10000), -1), NVAVResult::ErrInvalidState);
    ASSERT_EQ(source->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);

    EXPECT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, NVAVDuration(10000), -1), NVAVResult::ErrNoData);
    // Four adjoining 10 ms blocks fill the ring from 1000000 to 1040000, 40 ms in all. The pulls
    // pass time 0 and still get this later audio, so the time does not hold them back.
    for (int64_t stamp : {1000000, 1010000, 1020000, 1030000})
        ASSERT_EQ(source->ProcessFrame(1, Audio(stamp)), NVAVResult::Ok);
    // 10 microseconds at 48 kHz is 0.48 of a frame, too short to hold one, hence the parameter
    // error. The 50 ms asked for next exceed the 40 ms held; that pull fails as a whole and leaves
    // the output pointer null.
    EXPECT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, NVAVDuration(10), -1), NVAVResult::ErrInvalidParameter);
    EXPECT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, NVAVDuration(50000), -1),
              NVAVResult::ErrInsufficientMemory);
    EXPECT_FALSE(buffer);
    ASSERT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, NVAVDuration(10000), -1), NVAVResult::Ok);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetUsedBufferSize(), 3840);
    // A request drops what lies before the start of its interval: 20 of the 30 ms left.
    EXPECT_EQ(source->RequestAudioFrame(NVAVTimestamp(1040000), NVAVDuration(10000), -1), NVAVResult::Ok);
    // The time given to the request is the end of its interval: 1040000 - 10000 = 1030000. The
    // blocks at 1010000 and 1020000 go, one block remains for this pull, and the next pull finds
    // the ring empty.
    EXPECT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, NVAVDuration(10000), -1), NVAVResult::Ok);
    EXPECT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, NVAVDuration(10000), -1), NVAVResult::ErrNoData);
    // The last argument picks the pin. -1 lets the source find its audio pin, whereas 5 names no
    // pin of this two-pin source.
    EXPECT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, NVAVDuration(10000), 5), NVAVResult::ErrNullPointer);
    source->Deinit();
}

TEST_F(SourceTest, TheFirstAudioChildSuppliesTheStatisticsAndChildrenLeaveWithTheSource)
{
    auto source = MakeSource("levels", 1, nullptr);
    NVAVQueueStatistics statistics;
    // 77 is a marker: if it survives, the failed call wrote nothing to the caller's structure.
    statistics.pinIndex = 77;
    EXPECT_EQ(source->GetAudioStatistics(&statistics), NVAVResult::ErrNoData);
    EXPECT_EQ(statistics.pinIndex, 77) << "untouched";
    EXPECT_EQ(source->GetAudioStatistics(nullptr), NVAVResult::ErrNullPointer);
    ASSERT_EQ(source->InitSource(PinTypePull), NVAVResult::Ok);
    source->StoreUnitState(NVAVUnitStatePaused);  // as a concrete source does after InitSource
    // The level meter has to start before the converter, because the first audio child is the one
    // whose statistics the source reports.
    ASSERT_EQ(source->StartAudioLevelmeter(), NVAVResult::Ok);
    ASSERT_EQ(source->StartAudioConverter(), NVAVResult::Ok);
    auto converter = source->GetAudioConverterUnit();
    ASSERT_TRUE(converter);
    EXPECT_TRUE(converter->IsPreserveBuffer());
    EXPECT_NE(converter->GetJsonProperty(kNVAVPropAudioFormatConfiguration).find("\"sampleRateHz\":48000"),
              std::string::npos);
    EXPECT_EQ(manager->GetActiveFilters(source).size(), 2u);

    // Feed the level meter so its passthrough input has statistics.
    auto meters = manager->GetActiveFilters(source);
    // The meter is picked by filter type, so the test does not depend on the order in which the
    // manager lists the children.
    auto meter = manager->GetUnit(meters[0].filterType == NVAVFilterTypeAudioLevelmeter ? meters[0].objectID
                                                                                      : meters[1].objectID);
    ASSERT_EQ(meter->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    meter->SendFrame(0, Audio(0));
    ASSERT_EQ(source->GetAudioStatistics(&statistics), NVAVResult::Ok);
    EXPECT_EQ(statistics.pinType, PinTypePassthrough) << "the level meter's input, not the converter's ring";

    // A delay change restarts the start time and empties the audio queue.
    ASSERT_EQ(source->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    // Reading the clock before the call gives a lower bound for the start time that the delay
    // change sets.
    const int64_t before = NVAVGetHostTime().Microseconds();
    source->SetAudioDelayMsec(40);
    EXPECT_GE(source->GetSourceStartTime(), before);
    EXPECT_EQ(source->GetAudioDelayMsec(), 40);

    // A source that goes while initialised stops and unregisters its children.
    manager->RemoveUnit(source);
    // The manager's reference was dropped first, so this one is the last and the destructor runs
    // here. The test still holds converter and meter, so the empty filter list shows that the
    // children were unregistered, not merely destroyed.
    source.reset();
    EXPECT_TRUE(manager->GetActiveFilters(std::shared_ptr<NVAVUnit>()).empty());
    EXPECT_TRUE(has("Deinit called in destructor", eDbgPrintLevelWarning));
}

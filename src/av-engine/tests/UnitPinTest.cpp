/*
 * Exercises the pins through which a unit takes in and hands out media buffers. One test feeds
 * frames straight into the statistics object, and the others build a unit, initialise it with a
 * pair of pin types and then use its pins. Log text captured by the fixture is part of what is
 * checked. The tests that receive frames read the results without waiting, because delivery there
 * happens inside the call.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVUnit.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "av-engine/NVAVUnitOutputPin.h"
#include "device-support/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// The duration is set by hand, so the stamp expected next is timestampUs + durationUs: a frame at
// 10000 with the default duration makes 11000 the expected one.
std::shared_ptr<NVAVMediaBuffer> frame(int64_t timestampUs, int64_t durationUs = 1000)
{
    auto made = NVAVAudioBuffer::GetAudioBuffer("frame", 16, NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeInt16, 0),
                                                nullptr, 0);
    made->timestamp = NVAVTimestamp(timestampUs);
    made->duration = NVAVDuration(durationUs);
    return made;
}

// Holds strong references to what it receives, including the sender, so a unit stays alive as long
// as a receiver that got a frame from it.
struct Receiver : NVAVMediaBufferDelegate {
    NVAVResult MediaBufferReceived(std::shared_ptr<NVAVObject> sender, std::shared_ptr<NVAVMediaBuffer> b) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        senders.push_back(sender);
        buffers.push_back(b);
        return NVAVResult::Ok;
    }
    std::mutex mutex;
    std::vector<std::shared_ptr<NVAVObject>> senders;
    std::vector<std::shared_ptr<NVAVMediaBuffer>> buffers;
};

class UnitPinTest : public LogCapture {};

}  // namespace

TEST(UnitPinStatistics, GapsCountOnlyBeyondOneMicrosecond)
{
    struct Case {
        int64_t offsetUs;  // the second frame's stamp against the expected one
        int64_t gaps;
        // Lost time is the expected stamp minus the real one: a frame at 11002 instead of 11000
        // gives -2, and one at 10998 gives 2. A difference of 1 either way adds neither a gap nor
        // lost time.
        int64_t lostUs;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {2, 1, -2}, {-2, 1, 2}, {500, 1, -500}};
    for (const auto& c : cases) {
        NVAVUnitPinStatistics statistics;
        statistics.AnalyzeFrame(frame(10000));
        statistics.AnalyzeFrame(frame(11000 + c.offsetUs));
        EXPECT_EQ(statistics.frames.load(), 2) << c.offsetUs;
        EXPECT_EQ(statistics.gaps.load(), c.gaps) << c.offsetUs;
        EXPECT_EQ(statistics.lostTimeUs.load(), c.lostUs) << c.offsetUs;
        EXPECT_EQ(statistics.GetLastTimestamp().Microseconds(), 11000 + c.offsetUs);
    }
}

TEST_F(UnitPinTest, ResetDumpsMinusZeroLostTimeAndClearsTheSentFlag)
{
    auto unit = std::make_shared<NVAVUnit>("Unit", nullptr, 1, 0);
    ASSERT_EQ(unit->InitUnit(PinTypePull, PinTypeDirect), NVAVResult::Ok);
    auto pin = unit->GetInputPin(0);
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->GetFriendlyName(), "Unit-In 0");

    NVAVQueueStatistics statistics;
    EXPECT_EQ(pin->GetQueueStatistics(&statistics), NVAVResult::ErrNoData);
    ASSERT_TRUE(pin->SendFrame(frame(0)).Succeeded());
    ASSERT_EQ(pin->GetQueueStatistics(&statistics), NVAVResult::Ok);
    EXPECT_EQ(statistics.pinType, PinTypePull);

    pin->ResetStatistics();
    EXPECT_EQ(pin->GetQueueStatistics(&statistics), NVAVResult::ErrNoData);
    lines.clear();
    pin->DumpStatistics();
    EXPECT_TRUE(lines.empty()) << "nothing to dump after a reset";
    // The frame at 0 made 1000 the next expected stamp. Had the reset kept that, this frame at
    // 5000 would be counted as a gap, but the dump below shows none.
    ASSERT_TRUE(pin->SendFrame(frame(5000)).Succeeded());
    pin->DumpStatistics();
    EXPECT_TRUE(has("|  In  0 | Frames:        1 |", eDbgPrintLevelInfo));
    // The minus sign belongs to the expected text even though nothing was lost.
    EXPECT_TRUE(has("| Gaps:        0 | Lost: -0.000 sec |", eDbgPrintLevelInfo));
    unit->Deinit();
}

TEST_F(UnitPinTest, PassthroughOutputServesAFifthReceiverAndSkipsExpiredOnes)
{
    auto unit = std::make_shared<NVAVUnit>("Src", nullptr, 0, 1);
    ASSERT_EQ(unit->InitUnit(PinTypeThreaded, PinTypePassthrough), NVAVResult::Ok);
    std::vector<std::shared_ptr<Receiver>> receivers;
    for (int i = 0; i < 5; ++i) {
        receivers.push_back(std::make_shared<Receiver>());
        ASSERT_EQ(unit->AddReceiver(0, receivers.back()), NVAVResult::Ok);
    }
    auto gone = std::make_shared<Receiver>();
    unit->AddReceiver(0, gone);
    gone.reset();
    // The expired receiver still counts here; it leaves the list with the next removal.
    EXPECT_EQ(unit->GetOutputPin(0)->GetNumReceivers(), 6);

    unit->StoreUnitState(NVAVUnitStateRunning);
    auto sent = frame(0);
    EXPECT_EQ(unit->ProcessFrame(0, sent), NVAVResult::Ok);
    for (const auto& r : receivers) {
        ASSERT_EQ(r->buffers.size(), 1u);
        // The same buffer object arrives at each receiver, not a copy.
        EXPECT_EQ(r->buffers[0], sent);
        EXPECT_EQ(r->senders[0], unit);
    }
    EXPECT_EQ(unit->RemoveReceiver(0, receivers[0]), NVAVResult::Ok);
    EXPECT_EQ(unit->GetOutputPin(0)->GetNumReceivers(), 4) << "the removed one and the expired one left";
    // The unit has a single output, so index 1 names no pin.
    EXPECT_EQ(unit->AddReceiver(1, receivers[0]), NVAVResult::ErrNullPointer);
    unit->Deinit();
}

TEST_F(UnitPinTest, PinTypesRefuseWhatTheyCannotDo)
{
    auto unit = std::make_shared<NVAVUnit>("U", nullptr, 1, 1);
    ASSERT_EQ(unit->InitUnit(PinTypeThreaded, PinTypeDirect), NVAVResult::Ok);
    auto in = unit->GetInputPin(0);
    auto out = unit->GetOutputPin(0);
    EXPECT_EQ(out->SendFrame(frame(0)), NVAVResult::ErrInvalidState);
    std::shared_ptr<NVAVMediaBuffer> pulled;
    EXPECT_EQ(in->PullBuffer(NVAVTimestamp(0), &pulled, true), NVAVResult::ErrInvalidState);
    NVAVQueueStatistics statistics;
    EXPECT_EQ(out->GetQueueStatistics(&statistics), NVAVResult::ErrInvalidState);

    out->SetDelayMsec(10);
    // The numbers in these log texts are the enum values: 0 is PinTypeDirect and 6 is
    // PinTypeRingBuffer.
    EXPECT_TRUE(has("SetDelayMS works only for threaded push mode. Pin mode is: 0", eDbgPrintLevelWarning));

    EXPECT_EQ(out->ChangePinType(PinTypeRingBuffer), NVAVResult::Ok);
    EXPECT_TRUE(has("#### <U-Out 0> changes pin type from 0 to 6", eDbgPrintLevelInfo));
    EXPECT_EQ(out->GetQueue()->GetMaxTotalSizeMB(), 4194304);
    EXPECT_EQ(out->PullBuffer(NVAVTimestamp(0), &pulled, true).Succeeded(), false);

    unit->Deinit();
    auto orphan = in;
    unit.reset();
    // The test's own reference keeps the pin alive after its unit is gone; a frame arriving then
    // is refused with an error.
    EXPECT_EQ(orphan->MediaBufferReceived(nullptr, frame(0)), NVAVResult::ErrNullPointer);
}

/*
 * Checks from the outside what a delay in milliseconds does to the delay filter: how far it moves
 * time stamps, and how it sizes the queue of input pin 0. Each test builds its own filter and
 * calls Init on it. Buffers from the audio helper are handed straight to the filter, a receiver on
 * output 0 keeps what comes out, and the queue limit and pin delay are read back through the input
 * pin. Log messages are checked through the LogCapture base.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVFilterDelay.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVThreadedBufferQueue.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "device-support/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// Holds a shared pointer to each delivered buffer, so a test can still inspect it after the
// callback has returned.
struct DelayReceiver : NVAVMediaBufferDelegate {
    NVAVResult MediaBufferReceived(std::shared_ptr<NVAVObject>, std::shared_ptr<NVAVMediaBuffer> b) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        buffers.push_back(b);
        return NVAVResult::Ok;
    }
    std::mutex mutex;
    std::vector<std::shared_ptr<NVAVMediaBuffer>> buffers;
};

std::shared_ptr<NVAVAudioBuffer> audio(int64_t timestampUs, const NVAVAudioFormat& format)
{
    auto made = NVAVAudioBuffer::GetAudioBuffer("a", 64, format, nullptr, 0);
    made->timestamp = NVAVTimestamp(timestampUs);
    made->duration = NVAVDuration(10000);
    return made;
}

int queueLimit(NVAVFilterDelay& filter)
{
    return filter.GetInputPin(0)->GetQueue()->GetMaxNumItems();
}

int pinDelay(NVAVFilterDelay& filter)
{
    // The cast is unchecked, so it relies on pin 0 being backed by an NVAVThreadedBufferQueue.
    return std::static_pointer_cast<NVAVThreadedBufferQueue>(filter.GetInputPin(0)->GetQueue())->mDelayMsec.load();
}

class FilterDelayTest : public LogCapture {};

}  // namespace

TEST_F(FilterDelayTest, SizesTheQueueAndMovesTimeStampsByTheDelay)
{
    auto filter = std::make_shared<NVAVFilterDelay>(NVAVFilterConfig{NVAVFilterTypeDelay});
    EXPECT_EQ(filter->GetFilterType(), NVAVFilterTypeDelay);
    EXPECT_EQ(filter->GetFriendlyName(), "NVAVFilterDelay");
    ASSERT_EQ(filter->Init(), NVAVResult::Ok);
    EXPECT_EQ(filter->GetUnitState(), NVAVUnitStatePaused);
    EXPECT_EQ(filter->GetAudioDelayMsec(), 0);
    EXPECT_EQ(queueLimit(*filter), 50);

    filter->SetIntProperty(kNVAVPropSourceAudioDelayMs, 1000);
    EXPECT_EQ(filter->GetAudioDelayMsec(), 1000);
    // 1000 ms over 40 ms blocks gives 25 entries; the 50 seen before belongs to a delay of 0.
    EXPECT_EQ(queueLimit(*filter), 25);
    EXPECT_EQ(pinDelay(*filter), 1000);

    auto receiver = std::make_shared<DelayReceiver>();
    filter->AddReceiver(0, receiver);
    auto pin = filter->GetInputPin(0);
    const auto stereoFloat = NVAVAudioFormatStereoFloat();
    // A paused filter turns the buffer away, so the size of 1 checked below counts just the buffer
    // sent once the filter is running.
    EXPECT_EQ(filter->InputMediaBufferReceived(pin, 0, audio(5000000, stereoFloat)), NVAVResult::ErrInvalidState);
    filter->SetUnitState(NVAVUnitStateRunning);
    EXPECT_EQ(filter->InputMediaBufferReceived(pin, 0, audio(5000000, stereoFloat)), NVAVResult::Ok);
    ASSERT_EQ(receiver->buffers.size(), 1u);
    // 5,000,000 us plus 1000 ms is 6,000,000 us.
    EXPECT_EQ(receiver->buffers[0]->timestamp.Microseconds(), 6000000);

    // Only rate, channels or sample type count as a new format.
    NVAVAudioFormat otherMask = stereoFloat;
    otherMask.channelMask = 3;
    filter->InputMediaBufferReceived(pin, 0, audio(0, otherMask));
    filter->SetAudioDelayMsec(1000);
    EXPECT_EQ(queueLimit(*filter), 25);
    filter->InputMediaBufferReceived(pin, 0, audio(0, NVAVAudioFormat(8000, 1, NVAVAudioSampleTypeInt16, 0)));
    filter->SetAudioDelayMsec(100);
    // 100 / 40 is 2.5, and the part block is dropped.
    EXPECT_EQ(queueLimit(*filter), 2) << "sized in the new format: 100 ms over 40 ms blocks";

    filter->Deinit();
    EXPECT_EQ(filter->InputMediaBufferReceived(pin, 0, audio(0, stereoFloat)), NVAVResult::ErrNotInitialized);
}

TEST_F(FilterDelayTest, ALongDelayIsKeptWholeButSizesWithItsLowBits)
{
    auto filter = std::make_shared<NVAVFilterDelay>(NVAVFilterConfig{NVAVFilterTypeDelay});
    ASSERT_EQ(filter->Init(), NVAVResult::Ok);
    // 2^32 + 1000 has 1000 in its low 32 bits. The getters must return the whole 64-bit value,
    // while the queue limit (1000 / 40 = 25) and the pin's delay follow from the low bits.
    const int64_t delay = (int64_t(1) << 32) + 1000;
    filter->SetAudioDelayMsec(delay);
    EXPECT_EQ(filter->GetAudioDelayMsec(), delay);
    EXPECT_EQ(filter->GetIntProperty(kNVAVPropSourceAudioDelayMs), delay);
    EXPECT_EQ(queueLimit(*filter), 25);
    EXPECT_EQ(pinDelay(*filter), 1000);
    filter->Deinit();
}

TEST_F(FilterDelayTest, DestroyingAnInitialisedFilterDeinitialisesItOnce)
{
    {
        auto filter = std::make_shared<NVAVFilterDelay>(NVAVFilterConfig{NVAVFilterTypeDelay});
        ASSERT_EQ(filter->Init(), NVAVResult::Ok);
    }
    // Leaving the block drops the last reference with no explicit Deinit, so the destructor has to
    // warn, exactly once, and run Deinit itself.
    EXPECT_EQ(count("Deinit called in destructor", eDbgPrintLevelWarning), 1);
    EXPECT_TRUE(has("NVAVFilterDelay::Deinit", eDbgPrintLevelInfo));
}

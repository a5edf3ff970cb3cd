/*
 * Exercises NVAVRingBuffer through GoogleTest cases that push 10 ms audio blocks and check what
 * comes back as bytes, timestamps, sample values, result codes and log lines. The shared fixture
 * sizes and initialises one ring, and its helpers build blocks of a constant value and read back
 * the first sample, so a pulled buffer reveals which block it came from. Byte counts follow from
 * 48 kHz stereo 16-bit audio: 480 frames of 4 bytes make 1920 bytes per block. Cases that depend
 * on capacity, or on a ring that was never set up, create their own rings.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVRingBuffer.h"
#include "av-engine/tests/TestAudioFormats.h"
#include "device-support/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using avtest::kStereo16;

class RingBuffer : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        // Despite the name, the argument is used here as a byte count: 4 << 20 is 4194304 bytes,
        // about 21.8 s of the default format. The size is set before Init.
        ring.SetMaxTotalSizeMB(4 << 20);
        ring.Init();
    }
    // A 10 ms buffer whose samples all hold value.
    static std::shared_ptr<NVAVAudioBuffer> tenMs(int64_t timestamp, int16_t value = 1,
                                                  const NVAVAudioFormat& format = kStereo16)
    {
        const long long size = format.GetSizeFromDuration(NVAVDuration(10000));
        // One int16_t takes two bytes, so 1920 bytes become 960 interleaved samples, 480 per
        // channel.
        std::vector<int16_t> samples(size_t(size / 2), value);
        auto buffer = NVAVAudioBuffer::GetAudioBuffer("in", size, format, samples.data(), size);
        // The stamp has to be set by hand, since AddBuffer refuses a buffer whose timestamp is -1.
        buffer->timestamp = NVAVTimestamp(timestamp);
        buffer->duration = NVAVDuration(10000);
        return buffer;
    }
    void addTen(int64_t start)
    {
        // Block i starts at start + i * 10 ms and holds i + 1, so a first sample of 3 means two
        // blocks were skipped or consumed. No block holds 0, which leaves 0 to identify silence.
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(ring.AddBuffer(tenMs(start + i * 10000, int16_t(i + 1))), NVAVResult::Ok);
    }
    static int16_t firstSample(const std::shared_ptr<NVAVAudioBuffer>& buffer)
    {
        std::shared_ptr<NVAVBufferRAM> ram;
        NVAVMediaBufferReadLock lock(buffer, &ram);
        // The sample is copied out while the read lock is still in scope.
        return *reinterpret_cast<const int16_t*>(ram->GetData());
    }
    // The name matters: log messages quote it as <test ring>.
    NVAVRingBuffer ring{"test ring"};
};

TEST_F(RingBuffer, PullsContinueTheStreamWithRunningTimestamps)
{
    addTen(1000000);
    EXPECT_EQ(ring.GetBytesInBuffer(), 19200);
    std::shared_ptr<NVAVAudioBuffer> pulled;
    // The LL suffix selects the frame-count overload, while an NVAVDuration argument asks by time.
    // The zero timestamp does not position the read; data comes from the current read point.
    ASSERT_EQ(ring.PullAudioBuffer(NVAVTimestamp(0), &pulled, 480LL), NVAVResult::Ok);
    EXPECT_EQ(pulled->GetUsedBufferSize(), 1920);
    EXPECT_EQ(pulled->timestamp.Microseconds(), 1000000);
    EXPECT_EQ(pulled->duration.Microseconds(), 10000);
    EXPECT_EQ(firstSample(pulled), 1);
    ASSERT_EQ(ring.PullAudioBuffer(NVAVTimestamp(0), &pulled, NVAVDuration(10000)), NVAVResult::Ok);
    EXPECT_EQ(pulled->timestamp.Microseconds(), 1010000);
    EXPECT_EQ(firstSample(pulled), 2);

    // Durations: 10 us is too small, 11 us is one frame.
    EXPECT_EQ(ring.PullAudioBuffer(NVAVTimestamp(0), &pulled, NVAVDuration(10)), NVAVResult::ErrInvalidParameter);
    // A frame at 48 kHz lasts about 20.8 us, so 10 us is 0.48 of a frame and 11 us is 0.53. The
    // expected results match rounding to the nearest frame.
    ASSERT_EQ(ring.PullAudioBuffer(NVAVTimestamp(0), &pulled, NVAVDuration(11)), NVAVResult::Ok);
    EXPECT_EQ(pulled->GetUsedBufferSize(), 4);
    EXPECT_EQ(ring.GetBytesInBuffer(), 19200 - 3840 - 4);

    NVAVQueueStatistics statistics;
    ASSERT_EQ(ring.GetStatistics(&statistics), NVAVResult::Ok);
    EXPECT_DOUBLE_EQ(statistics.frameRateFps, 100.0);
    // The delay is derived from the bytes still held: 15356 bytes are 3839 frames, just under 80
    // ms.
    EXPECT_EQ(statistics.queueDelayUs, kStereo16.GetDurationFromSize(19200 - 3840 - 4).Microseconds());
    EXPECT_EQ(ring.GetStatistics(nullptr), NVAVResult::ErrNullPointer);
}

TEST_F(RingBuffer, RefusalsLeaveTheRingUnchanged)
{
    std::shared_ptr<NVAVAudioBuffer> pulled;
    EXPECT_EQ(ring.PullAudioBuffer(NVAVTimestamp(0), &pulled, 480LL), NVAVResult::ErrNoData);
    EXPECT_EQ(ring.DropBuffersBefore(NVAVTimestamp(5000000)), NVAVResult::OkNoDataChanged);

    auto unstamped = tenMs(0);
    unstamped->timestamp = NVAVTimestamp(-1);
    EXPECT_EQ(ring.AddBuffer(unstamped), NVAVResult::ErrInvalidParameter);
    EXPECT_EQ(ring.GetBytesInBuffer(), 0);
    EXPECT_EQ(ring.GetReadTimestamp().Microseconds(), -1);

    ASSERT_EQ(ring.AddBuffer(tenMs(1000000)), NVAVResult::Ok);
    // One frame more than is held: 481 * 4 = 1924 bytes against 1920. The pull is all or nothing,
    // so no shortened buffer is returned.
    EXPECT_EQ(ring.PullAudioBuffer(NVAVTimestamp(0), &pulled, 481LL), NVAVResult::ErrInsufficientMemory);
    EXPECT_EQ(pulled, nullptr);
    EXPECT_EQ(ring.GetBytesInBuffer(), 1920);
    EXPECT_EQ(ring.GetReadTimestamp().Microseconds(), 1000000);
    EXPECT_TRUE(has("RB: NOT ENOUGH DATA: read 1924, max 1920 bytes <test ring> - return error", eDbgPrintLevelError));

    std::shared_ptr<NVAVMediaBuffer> media;
    EXPECT_EQ(ring.PullBuffer(NVAVTimestamp(0), &media, true), NVAVResult::ErrNotImplemented);
    EXPECT_EQ(ring.DropBuffersBetween(NVAVTimestamp(0), NVAVTimestamp(1)), NVAVResult::ErrNotImplemented);
}

TEST_F(RingBuffer, DropsSkipWholeGapsAndCountOnlyWhatIsHeld)
{
    addTen(1000000);
    // The read point is at 1000000, so this 9 ms gap drops nothing, whereas the 20 ms gap below
    // removes two blocks, 3840 bytes.
    EXPECT_EQ(ring.DropBuffersBefore(NVAVTimestamp(1009000)), NVAVResult::OkNoDataChanged);
    EXPECT_EQ(ring.GetBytesInBuffer(), 19200);
    EXPECT_EQ(ring.DropBuffersBefore(NVAVTimestamp(1020000)), NVAVResult::Ok);
    EXPECT_EQ(ring.GetBytesInBuffer(), 19200 - 3840);
    EXPECT_EQ(ring.GetReadTimestamp().Microseconds(), 1020000);
    std::shared_ptr<NVAVAudioBuffer> pulled;
    ASSERT_EQ(ring.PullAudioBuffer(NVAVTimestamp(0), &pulled, 480LL), NVAVResult::Ok);
    EXPECT_EQ(firstSample(pulled), 3);

    // With the preserve flag, 100 ms or less is kept whole.
    ring.SetPreserveBuffer(true);
    // 70 ms are held from 1030000, and without the flag 60 ms of them would precede this time. The
    // result is Ok, not OkNoDataChanged, although the count stays the same.
    EXPECT_EQ(ring.DropBuffersBefore(NVAVTimestamp(1090000)), NVAVResult::Ok);
    EXPECT_EQ(ring.GetBytesInBuffer(), 19200 - 3840 - 1920);
}

TEST_F(RingBuffer, AGapBeyondTheDataLeavesSilenceBeforeTheWriteEnd)
{
    addTen(1000000);
    // The target lies 2 s ahead but only 100 ms are held. Unlike the refusals tested above, this
    // error comes with a changed ring: the old samples no longer come out.
    EXPECT_EQ(ring.DropBuffersBefore(NVAVTimestamp(3000000)), NVAVResult::ErrInsufficientMemory);
    EXPECT_EQ(ring.GetBytesInBuffer(), 19200);  // 100 ms of silence
    EXPECT_EQ(ring.GetReadTimestamp().Microseconds(), ring.GetWriteEndTimestamp().Microseconds() - 100000);
    std::shared_ptr<NVAVAudioBuffer> pulled;
    ASSERT_EQ(ring.PullAudioBuffer(NVAVTimestamp(0), &pulled, 480LL), NVAVResult::Ok);
    EXPECT_EQ(firstSample(pulled), 0);
    EXPECT_EQ(pulled->timestamp.Microseconds(), 1000000);

    // Lags the ring cannot hold, and a ring that never saw a buffer.
    EXPECT_EQ(ring.MoveReadPointer(ring.GetBufferDuration()), NVAVResult::ErrInvalidParameter);
    NVAVRingBuffer fresh("fresh");
    EXPECT_EQ(fresh.MoveReadPointer(NVAVDuration(1000)), NVAVResult::ErrNullPointer);
    // This ring has seen no format, and its duration reads -2, distinct from the -1 an empty ring
    // gives as read timestamp.
    EXPECT_EQ(fresh.GetBufferDuration().Microseconds(), -2);
}

TEST_F(RingBuffer, SmallRingsKeepTheNewerHalfOnOverwriteForGood)
{
    NVAVRingBuffer small("small");
    small.SetMaxTotalSizeMB(19200);  // 100 ms of 48 kHz stereo 16-bit
    small.Init();
    ASSERT_EQ(small.AddBuffer(tenMs(1000000)), NVAVResult::Ok);
    EXPECT_TRUE(small.GetRewindReadPointerOnOverwrite());
    const NVAVAudioFormat mono8k(8000, 1, NVAVAudioSampleTypeInt16, 0);  // 1.2 s fits
    // The same 19200 bytes now last longer, at 16000 bytes per second, yet the flag set by the
    // first buffer stays on.
    ASSERT_EQ(small.AddBuffer(tenMs(1010000, 1, mono8k)), NVAVResult::Ok);
    EXPECT_TRUE(small.GetRewindReadPointerOnOverwrite());

    // Overwriting: the read timestamp restarts at the new buffer, and the count is what is held.
    for (int i = 2; i < 200; ++i)
        ASSERT_EQ(small.AddBuffer(tenMs(1000000 + i * 10000, 5, mono8k)), NVAVResult::Ok);
    // The mono blocks are 160 bytes each, so 199 of them total 31840 bytes and must wrap the
    // 19200-byte ring. What remains lies between half the capacity and all of it.
    const long long held = small.GetBytesInBuffer();
    EXPECT_GE(held, 9600);
    EXPECT_LE(held, 19200);
    EXPECT_GT(small.GetReadTimestamp().Microseconds(), 1010000);
    EXPECT_TRUE(has("RB: Ringbuffer overwrite - reset read timestamp", eDbgPrintLevelWarning));
    std::shared_ptr<NVAVAudioBuffer> pulled;
    // Mono 16-bit frames are 2 bytes, so held / 2 frames asks for exactly everything and empties
    // the ring.
    ASSERT_EQ(small.PullAudioBuffer(NVAVTimestamp(0), &pulled, held / 2), NVAVResult::Ok);
    EXPECT_EQ(pulled->GetUsedBufferSize(), held);
    EXPECT_EQ(small.GetBytesInBuffer(), 0);

    NVAVRingBuffer large("large");
    large.SetMaxTotalSizeMB(4 << 20);
    ASSERT_EQ(large.AddBuffer(tenMs(1000000)), NVAVResult::Ok);
    EXPECT_FALSE(large.GetRewindReadPointerOnOverwrite());

    // Without storage nothing is held or counted.
    NVAVRingBuffer none("none");
    ASSERT_EQ(none.AddBuffer(tenMs(1000000)), NVAVResult::Ok);
    EXPECT_EQ(none.GetBytesInBuffer(), 0);
}

struct FormatWatcher : NVAVMediaFormatChangeDelegate {
    NVAVResult MediaFormatChanged(std::shared_ptr<NVAVObject>, std::shared_ptr<NVAVMediaBuffer> buffer) override
    {
        rates.push_back(std::dynamic_pointer_cast<NVAVAudioBuffer>(buffer)->GetAudioFormat()->sampleRate);
        return NVAVResult::Ok;
    }
    std::vector<uint32_t> rates;
};

TEST_F(RingBuffer, TellsItsDelegateOfEachNewFormat)
{
    auto watcher = std::make_shared<FormatWatcher>();
    // Set before any buffer arrives, because the first format counts as new too. Three buffers
    // therefore give two calls.
    ring.SetFormatChangeDelegate(watcher);
    const NVAVAudioFormat mono(44100, 1, NVAVAudioSampleTypeInt16, 0);
    ASSERT_EQ(ring.AddBuffer(tenMs(1000000)), NVAVResult::Ok);
    ASSERT_EQ(ring.AddBuffer(tenMs(1010000)), NVAVResult::Ok);
    ASSERT_EQ(ring.AddBuffer(tenMs(1020000, 1, mono)), NVAVResult::Ok);
    EXPECT_EQ(watcher->rates, (std::vector<uint32_t>{48000, 44100}));
    // Pulls hand out the current format.
    std::shared_ptr<NVAVAudioBuffer> pulled;
    ASSERT_EQ(ring.PullAudioBuffer(NVAVTimestamp(0), &pulled, 10LL), NVAVResult::Ok);
    EXPECT_EQ(pulled->GetAudioFormat()->sampleRate, 44100u);
    // Ten mono 16-bit frames are 20 bytes; the earlier stereo format would have given 40.
    EXPECT_EQ(pulled->GetUsedBufferSize(), 20);
}

}  // namespace

/*
 * Checks the ring buffer's result codes, its retained time range and its behaviour when a writer
 * overtakes a reader, and also the one-line text of stream formats. Most frames carry their own
 * sample time as their value, so a fetched frame shows by itself whether it came from the right
 * place. Output buffers often start with a filler value, which tells frames written as silence
 * from frames never written.
 */
#include "audio-toolbox/CARingBuffer.h"
#include "audio-toolbox/CAStreamBasicDescription.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

// A two-channel list over its own storage.
struct Stereo {
    // AudioBufferList declares a single buffer at its end, so the storage is sized for the header
    // plus two.
    explicit Stereo(UInt32 frames, float fill = 0.0f)
        : left(frames, fill), right(frames, fill), storage(offsetof(AudioBufferList, mBuffers) + 2 * sizeof(AudioBuffer)) {}
    // Rebuilt on each call. The list points into this object's vectors, so it is valid only while
    // the object lives and they are not resized.
    AudioBufferList* abl() {
        auto* l = reinterpret_cast<AudioBufferList*>(storage.data());
        l->mNumberBuffers = 2;
        AudioBuffer* b = l->mBuffers;
        b[0] = {1, UInt32(left.size() * 4), left.data()};
        b[1] = {1, UInt32(right.size() * 4), right.data()};
        return l;
    }
    std::vector<float> left, right;
    std::vector<UInt8> storage;
};

// The right channel is the negative of the left, so swapped or doubled channels are noticed: frame
// 3 of a ramp from 1000 holds 1003 and -1003.
Stereo ramp(UInt32 frames, float from) {
    Stereo s(frames);
    for (UInt32 i = 0; i < frames; ++i) {
        s.left[i] = from + float(i);
        s.right[i] = -(from + float(i));
    }
    return s;
}

TEST(CARingBuffer, FetchResultsAgainstTheBufferedRange) {
    CARingBuffer ring;
    ring.Allocate(2, 4, 100);  // rounded up to 128
    EXPECT_EQ(ring.CapacityFrames(), 128u);
    Stereo in = ramp(64, 1000.0f);
    ASSERT_EQ(ring.Store(in.abl(), 64, 1000), kCARingBufferError_OK);
    CARingBufferSampleTime start = 0, end = 0;
    ASSERT_EQ(ring.GetTimeBounds(start, end), kCARingBufferError_OK);
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(end, 1064);

    struct Case {
        CARingBufferSampleTime from;
        UInt32 frames;
        CARingBufferError result;
        // The output must keep its filler, as no requested frame lies in the buffered range.
        bool untouched;
    };
    const Case cases[] = {
        {1000, 64, 0, false},   // exactly the buffered range
        {1010, 16, 0, false},   // inside
        {990, 20, -1, false},   // starts before, ends inside
        {900, 50, -2, true},    // ends before the start
        {936, 64, -2, true},    // ends exactly at the start
        {1050, 30, 1, false},   // runs past the end
        {1064, 8, 2, true},     // starts at the end
        {1200, 8, 2, true},     // starts past the end
        {990, 100, 3, false},   // overlaps both ends
    };
    for (const Case& c : cases) {
        Stereo out(c.frames, 7.0f);
        EXPECT_EQ(ring.Fetch(out.abl(), c.frames, c.from), c.result) << c.from << "+" << c.frames;
        for (UInt32 i = 0; i < c.frames; ++i) {
            const CARingBufferSampleTime t = c.from + i;
            // Frames outside 1000 to 1063 must come back as silence. For 20 frames from 990, the
            // first ten are 0 and the next ten are 1000 to 1009.
            const float expected = c.untouched ? 7.0f : (t >= 1000 && t < 1064) ? float(t) : 0.0f;
            ASSERT_EQ(out.left[i], expected) << c.from << "+" << c.frames << " frame " << i;
            ASSERT_EQ(out.right[i], c.untouched || expected == 0.0f ? expected : -expected);
        }
    }
}

TEST(CARingBuffer, StoreKeepsTheNewestCapacityAndRestartsWhenGoingBack) {
    CARingBuffer ring;
    ring.Allocate(2, 4, 128);
    // One frame more than the capacity is refused outright.
    Stereo big(129);
    EXPECT_EQ(ring.Store(big.abl(), 129, 0), kCARingBufferError_TooMuch);
    // Five blocks of 50 end at 250, so only the newest 128 frames, 122 to 249, remain.
    for (int block = 0; block < 5; ++block) {
        Stereo in = ramp(50, float(block * 50));
        ASSERT_EQ(ring.Store(in.abl(), 50, block * 50), 0);
    }
    CARingBufferSampleTime start = 0, end = 0;
    ring.GetTimeBounds(start, end);
    EXPECT_EQ(end, 250);
    EXPECT_EQ(start, 250 - 128);
    Stereo out(128);
    EXPECT_EQ(ring.Fetch(out.abl(), 128, start), 0);
    for (UInt32 i = 0; i < 128; ++i) ASSERT_EQ(out.left[i], float(start + i));

    // A gap after the end is silence; storing earlier than the end starts the range anew.
    Stereo later = ramp(10, 500.0f);
    // Nothing was ever stored for 250 to 299, yet those times lie inside the range once it ends at
    // 310. Fetching 260 to 269 therefore succeeds and must replace the filler 9 with zeros.
    ASSERT_EQ(ring.Store(later.abl(), 10, 300), 0);
    Stereo gap(10, 9.0f);
    EXPECT_EQ(ring.Fetch(gap.abl(), 10, 260), 0);
    EXPECT_EQ(gap.left[0], 0.0f);
    Stereo back = ramp(10, 42.0f);
    // Time 100 lies before the end at 310, so the old range is dropped and only 100 to 109 remain.
    ASSERT_EQ(ring.Store(back.abl(), 10, 100), 0);
    ring.GetTimeBounds(start, end);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(end, 110);
}

// A reader whose frames are overwritten while it copies gets 4 and silence.
class RacingRing : public CARingBuffer {
public:
    Stereo* next = nullptr;
    CARingBufferSampleTime at = 0;

protected:
    // Runs inside Fetch, which lets a single thread produce the race at a fixed point. Clearing
    // next limits it to one store.
    void FetchWindowForTest() override {
        if (next) Store(next->abl(), 128, at);
        next = nullptr;
    }
};

TEST(CARingBuffer, AnOverwriteDuringTheCopyIsReported) {
    RacingRing ring;
    ring.Allocate(2, 4, 128);
    Stereo first = ramp(128, 1.0f), second = ramp(128, 500.0f);
    ASSERT_EQ(ring.Store(first.abl(), 128, 0), 0);
    ring.next = &second;
    // The second block covers 128 to 255, a whole capacity, so it overwrites every frame being
    // fetched. The result must be zeros, neither the filler nor a mix of both blocks.
    ring.at = 128;
    Stereo out(64, 7.0f);
    EXPECT_EQ(ring.Fetch(out.abl(), 64, 0), kCARingBufferError_CPUOverload);
    for (float v : out.left) ASSERT_EQ(v, 0.0f);
}

TEST(CAStreamBasicDescription, OneLineText) {
    const CAStreamBasicDescription f(48000, 2, CAStreamBasicDescription::kPCMFormatFloat32, false);
    EXPECT_EQ(f.AsString(), "2 ch, 48000 Hz, 'lpcm' (0x00000029) 32-bit little-endian float, deinterleaved");
    const CAStreamBasicDescription i(44100, 1, CAStreamBasicDescription::kPCMFormatInt16, true);
    EXPECT_EQ(i.AsString(), "1 ch, 44100 Hz, 'lpcm' (0x0000000C) 16-bit little-endian signed integer, interleaved");
    // Bytes per frame cover one buffer: 2 for mono 16-bit samples, and 4 for the stereo float
    // format, since each deinterleaved channel has its own buffer.
    EXPECT_EQ(i.mBytesPerFrame, 2u);
    EXPECT_EQ(f.mBytesPerFrame, 4u);
}

}  // namespace

namespace {

// One writer and one reader at full speed: every fetch that reports success holds exactly the
// frames of its sample times (each frame's value is its time), whatever the interleaving.
TEST(CARingBuffer, AWriterAndAReaderWithoutALock) {
    CARingBuffer ring;
    ring.Allocate(2, 4, 256);
    // The largest time is below 20000 * 64 = 1,280,000, well under 2^24, so a float holds every
    // one exactly and the comparisons need no tolerance.
    constexpr int kBlocks = 20000;
    constexpr UInt32 kBlock = 64;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        Stereo in(kBlock);
        for (int b = 0; b < kBlocks; ++b) {
            for (UInt32 i = 0; i < kBlock; ++i) in.left[i] = in.right[i] = float(b * kBlock + i);
            ring.Store(in.abl(), kBlock, CARingBufferSampleTime(b) * kBlock);
        }
        done.store(true);
    });
    long good = 0, bad = 0;
    Stereo out(kBlock);
    while (!done.load()) {
        CARingBufferSampleTime start = 0, end = 0;
        // Waits until two blocks are buffered, then reads the older of the newest two: with the
        // end at 640, frames 512 to 575. That stays close to the writer without asking for frames
        // not yet stored.
        if (ring.GetTimeBounds(start, end) != kCARingBufferError_OK || end - start < 2 * kBlock) continue;
        const CARingBufferSampleTime at = end - 2 * kBlock;
        // Losing the race is allowed and merely skipped; only a fetch that reports success has to
        // be right.
        if (ring.Fetch(out.abl(), kBlock, at) != kCARingBufferError_OK) continue;
        ++good;
        for (UInt32 i = 0; i < kBlock; ++i)
            if (out.left[i] != float(at + i) || out.right[i] != float(at + i)) ++bad;
    }
    writer.join();
    EXPECT_EQ(bad, 0) << "of " << good << " fetches";
}

}  // namespace

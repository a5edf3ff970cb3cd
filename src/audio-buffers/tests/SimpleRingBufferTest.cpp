// The application-audio ring: blocks through the wrap-arounds, the first fetch, the 200 ms
// jump, long graph cycles read in slices, the jump of a reader the writer came round to, underruns, a store ending at the capacity, mono into stereo, the buffer-list helpers,
// and a writer and a reader on two threads with nothing allocated.

#include "audio-buffers/NVTSSimpleRingBuffer.h"

#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

AudioStreamBasicDescription format(UInt32 channels = 2, double rate = 48000)
{
    AudioStreamBasicDescription f{};
    f.mSampleRate = rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = 41;  // float, packed, non-interleaved
    f.mBytesPerFrame = 4;
    f.mBytesPerPacket = 4;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return f;
}

struct List {
    explicit List(uint64_t frames, UInt32 channels = 2)
        : list(NVTSSimpleRingBuffer::CreateAudioBufferListWithFormat(format(channels), static_cast<int>(frames))) {}
    ~List() { NVTSSimpleRingBuffer::FreeAudioBufferList(list); }
    float* channel(UInt32 c) const { return static_cast<float*>(list->mBuffers[c].mData); }
    // Sample i of channel c holds start + i (+ 0.5 on the second channel).
    void fill(float start, uint64_t frames) const {
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
            for (uint64_t i = 0; i < frames; ++i) channel(c)[i] = start + static_cast<float>(i) + 0.5f * c;
    }
    bool holds(float start, uint64_t frames) const {
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
            for (uint64_t i = 0; i < frames; ++i)
                if (channel(c)[i] != start + static_cast<float>(i) + 0.5f * c) return false;
        return true;
    }
    bool silent(uint64_t frames) const {
        for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
            for (uint64_t i = 0; i < frames; ++i)
                if (channel(c)[i] != 0.0f) return false;
        return true;
    }
    AudioBufferList* list;
};

TEST(SimpleRingBuffer, BlocksComeBackUnchangedAcrossTheWrapArounds) {
    NVTSSimpleRingBuffer ring(format(), 100, "mix", "in");
    List in(17), out(17);
    float next = 1;
    for (int block = 0; block < 589; ++block) {
        in.fill(next, 17);
        ring.Store(in.list, 17);
        ring.Fetch(out.list, 17);
        ASSERT_TRUE(out.holds(next, 17)) << "block " << block;
        next += 17;
    }
    EXPECT_EQ(ring.GetWriteWarpArounds(), 589u * 17 / 100);
}

TEST(SimpleRingBuffer, FirstFetchGetsTheNewestFrames) {
    NVTSSimpleRingBuffer ring(format(), 512 * 1000, "mix", "in");
    List in(512), out(512);
    in.fill(1, 512);
    ring.Store(in.list, 512);
    ring.Fetch(out.list, 512);
    EXPECT_TRUE(out.holds(1, 512));
    EXPECT_EQ(ring.GetReadOffset(), 512u);
}

// Frames start, start + 1, ... stored in blocks of at most `block` frames.
void storeInBlocks(NVTSSimpleRingBuffer& ring, float start, uint64_t frames, uint64_t block) {
    List in(block);
    for (uint64_t done = 0; done < frames; done += block) {
        const uint64_t n = std::min(block, frames - done);
        in.fill(start + static_cast<float>(done), n);
        ring.Store(in.list, n);
    }
}

TEST(SimpleRingBuffer, MoreThan200msBufferedSkipsToTheNewest) {
    struct Case { uint64_t buffered; uint64_t skipped; };
    for (const Case c : {Case{12000, 11488}, Case{9600, 0}, Case{9700, 9188}}) {
        NVTSSimpleRingBuffer ring(format(), 48000, "mix", "in");
        List in(512), out(512);
        in.fill(1, 512);
        ring.Store(in.list, 512);  // the first fetch aligns on these
        ring.Fetch(out.list, 512);
        storeInBlocks(ring, 1, c.buffered, 512);  // a reader that fell behind a writer of small blocks
        ring.Fetch(out.list, 512);
        EXPECT_TRUE(out.holds(1 + static_cast<float>(c.skipped), 512)) << c.buffered;
        EXPECT_EQ(ring.RemainingFrames(), c.buffered - c.skipped - 512) << c.buffered;
        EXPECT_EQ(ring.GetSkippedFrames(), c.skipped) << c.buffered;
    }
}

// The same backlog when the writer has meanwhile passed the ring's end (a reader one lap behind,
// as a mix that nobody recorded for seconds resumes): the newest frames, not seconds-old ones.
TEST(SimpleRingBuffer, ABacklogAcrossTheRingsEndSkipsToTheNewestToo) {
    NVTSSimpleRingBuffer ring(format(), 48000, "mix", "in");
    List out(512);
    float next = 1;
    for (int block = 0; block < 80; ++block) {  // 40960 frames, read as they come
        storeInBlocks(ring, next, 512, 512);
        next += 512;
        ring.Fetch(out.list, 512);
    }
    storeInBlocks(ring, next, 12000, 512);  // on across the end of the ring
    next += 12000;
    ASSERT_LT(ring.GetWriteOffset(), ring.GetReadOffset());
    ring.Fetch(out.list, 512);
    EXPECT_TRUE(out.holds(next - 512, 512));
    EXPECT_EQ(ring.GetSkippedFrames(), 11488u);
}

// A graph cycle of 8192 frames (170 ms) stores that many at once, and the reader fetches the
// cycle in slices before, after or around the store, in any order from cycle to cycle: past the
// start, every frame comes once and in order, without a skip or a silent fetch.
TEST(SimpleRingBuffer, LongCyclesPlayWholeWhateverTheReadersPlaceBetweenTheStores) {
    struct Case { uint64_t cycle; std::vector<uint64_t> slices; };
    const Case cases[] = {{8192, {1600, 1600, 1600, 1600, 1600, 192}}, {8192, {8192}}, {8192, {4096, 4096}},
                          {4096, {1600, 1600, 896}}, {16384, {1024}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cycle) + " frames in slices of " + std::to_string(c.slices[0]));
        std::vector<uint64_t> slices;
        for (uint64_t done = 0; done < c.cycle;)  // whole cycles, the slices repeated as needed
            for (uint64_t s : c.slices)
                if (done < c.cycle) slices.push_back(std::min(s, c.cycle - done)), done += slices.back();
        NVTSSimpleRingBuffer ring(format(), 960000, "mix", "in");
        List in(c.cycle), out(c.cycle);
        float next = 1, expected = 0;
        uint64_t silentBefore = 0, skippedBefore = 0;
        unsigned seed = 7;
        for (int cycle = 0; cycle < 400; ++cycle) {
            seed = seed * 1103515245u + 12345u;
            const size_t storeAt = (seed >> 16) % (slices.size() + 1);  // the store's place this cycle
            for (size_t i = 0; i <= slices.size(); ++i) {
                if (i == storeAt) {
                    in.fill(next, c.cycle);
                    ring.Store(in.list, c.cycle);
                    next += static_cast<float>(c.cycle);
                }
                if (i == slices.size()) break;
                out.fill(-1, slices[i]);
                ring.Fetch(out.list, slices[i]);
                if (cycle < 20) {  // the start: the reader settles on its place
                    if (!out.silent(slices[i])) expected = out.channel(0)[0] + static_cast<float>(slices[i]);
                    continue;
                }
                ASSERT_TRUE(out.holds(expected, slices[i])) << "cycle " << cycle << " slice " << i;
                expected += static_cast<float>(slices[i]);
            }
            if (cycle == 19) silentBefore = ring.GetSilentFetches(), skippedBefore = ring.GetSkippedFrames();
        }
        EXPECT_EQ(ring.GetSilentFetches(), silentBefore);
        EXPECT_EQ(ring.GetSkippedFrames(), skippedBefore);
        // A float holds every frame number exactly only so far: the test stays below 2^24.
        ASSERT_LT(next, 16777216.0f);
    }
}

// A reader the writer has come round to jumps to the newest frames: with blocks of 20 in 100
// frames, a backlog of 81 or more is within reach of the next store (the frames at the read
// position may be overwritten while they are read); 120 is a whole lap and more.
TEST(SimpleRingBuffer, AReaderTheWriterCameRoundToJumpsToTheNewest) {
    struct Case { uint64_t backlog; float first; uint64_t skipped; };
    for (const Case c : {Case{80, 21, 0}, Case{100, 101, 80}, Case{120, 121, 100}}) {
        NVTSSimpleRingBuffer ring(format(), 100, "mix", "in");
        List in(20), out(20);
        in.fill(1, 20);
        ring.Store(in.list, 20);
        ring.Fetch(out.list, 20);  // the first fetch aligns on these
        for (uint64_t stored = 0; stored < c.backlog; stored += 20) {
            in.fill(21 + static_cast<float>(stored), 20);
            ring.Store(in.list, 20);
        }
        ring.Fetch(out.list, 20);
        EXPECT_TRUE(out.holds(c.first, 20)) << c.backlog;
        EXPECT_EQ(ring.GetSkippedFrames(), c.skipped) << c.backlog;
        EXPECT_EQ(ring.RemainingFrames(), c.backlog - c.skipped - 20) << c.backlog;
    }
}

TEST(SimpleRingBuffer, UnderrunGivesSilenceAndKeepsThePosition) {
    NVTSSimpleRingBuffer ring(format(), 1000, "mix", "in");
    List in(300), out(256);
    in.fill(1, 300);
    ring.Store(in.list, 256);
    ring.Fetch(out.list, 256);
    ring.Store(in.list, 100);
    out.fill(7, 256);
    ring.Fetch(out.list, 256);
    EXPECT_TRUE(out.silent(256));
    EXPECT_EQ(ring.RemainingFrames(), 100u);
    EXPECT_EQ(ring.GetSilentFetches(), 1u);
    in.fill(101, 300);
    ring.Store(in.list, 156);
    ring.Fetch(out.list, 256);
    EXPECT_TRUE(out.holds(1, 256));  // the 100 frames, then the 156 stored after them
}

TEST(SimpleRingBuffer, StoreEndingAtTheCapacityWrapsOnTheNextStore) {
    NVTSSimpleRingBuffer ring(format(), 100, "mix", "in");
    List in(60);
    in.fill(1, 60);
    ring.Store(in.list, 60);
    ring.Store(in.list, 40);
    EXPECT_EQ(ring.GetWriteOffset(), 100u);
    EXPECT_EQ(ring.GetWriteWarpArounds(), 0u);
    ring.Store(in.list, 10);
    EXPECT_EQ(ring.GetWriteOffset(), 10u);
    EXPECT_EQ(ring.GetWriteWarpArounds(), 1u);
}

TEST(SimpleRingBuffer, MonoSourceFillsBothChannels) {
    NVTSSimpleRingBuffer ring(format(), 100, "mix", "in");
    List mono(32, 1), out(32);
    for (int i = 0; i < 32; ++i) mono.channel(0)[i] = 1.0f + i;
    ring.Store(mono.list, 32);
    ring.Fetch(out.list, 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(out.channel(0)[i], 1.0f + i);
        EXPECT_EQ(out.channel(1)[i], 1.0f + i);
    }
}

TEST(SimpleRingBuffer, BufferListsFollowTheFormat) {
    AudioStreamBasicDescription interleaved = format(2);
    interleaved.mFormatFlags = 9;
    interleaved.mBytesPerFrame = 8;
    AudioBufferList* one = NVTSSimpleRingBuffer::CreateAudioBufferListWithFormat(interleaved, 10);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->mNumberBuffers, 1u);
    EXPECT_EQ(one->mBuffers[0].mNumberChannels, 2u);
    EXPECT_EQ(one->mBuffers[0].mDataByteSize, 80u);
    NVTSSimpleRingBuffer::FreeAudioBufferList(one);
    AudioBufferList* empty = NVTSSimpleRingBuffer::CreateAudioBufferListWithFormat(format(3), 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->mNumberBuffers, 3u);
    EXPECT_EQ(empty->mBuffers[2].mData, nullptr);
    NVTSSimpleRingBuffer::FreeAudioBufferList(empty);
    NVTSSimpleRingBuffer::FreeAudioBufferList(nullptr);
    // A stereo source fills only the first two of four channels.
    List stereo(4), wide(4, 4);
    stereo.fill(1, 4);
    NVTSSimpleRingBuffer::AudioBufferListCopyContentsWithFormat(wide.list, stereo.list, format(), 0, 0, 4);
    EXPECT_EQ(wide.channel(1)[3], 4.5f);
    EXPECT_EQ(wide.channel(2)[3], 4.5f);  // the third takes the last source buffer
    EXPECT_EQ(wide.channel(3)[3], 0.0f);
}

// One writer, one reader, neither waiting on the other inside the buffer: every frame read is
// one the writer stored, in order, and neither side allocates. Run under ThreadSanitizer too.
TEST(SimpleRingBuffer, WriterAndReaderOnTwoThreads) {
    constexpr uint64_t kBlock = 512, kBlocks = 2000;
    NVTSSimpleRingBuffer ring(format(), kBlock * 8, "mix", "in");
    List in(kBlock), out(kBlock);
    // The first fetch aligns on block 0 before the writer starts.
    in.fill(0, kBlock);
    ring.Store(in.list, kBlock);
    ring.Fetch(out.list, kBlock);
    ASSERT_TRUE(out.holds(0, kBlock));
    std::atomic<long> allocations{0};
    std::thread writer([&] {
        AllocationCounting::countOnThisThread(true);
        for (uint64_t b = 1; b < kBlocks; ++b) {
            while (ring.RemainingFrames() > kBlock * 4) std::this_thread::yield();
            in.fill(static_cast<float>(b * kBlock), kBlock);
            ring.Store(in.list, kBlock);
        }
        AllocationCounting::countOnThisThread(false);
    });
    AllocationCounting::resetTotal();
    AllocationCounting::countOnThisThread(true);
    uint64_t bad = 0;
    for (uint64_t b = 1; b < kBlocks; ++b) {
        while (ring.RemainingFrames() < kBlock) std::this_thread::yield();
        ring.Fetch(out.list, kBlock);
        if (!out.holds(static_cast<float>(b * kBlock), kBlock)) ++bad;
    }
    AllocationCounting::countOnThisThread(false);
    writer.join();
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(AllocationCounting::total(), 0);
}

}  // namespace

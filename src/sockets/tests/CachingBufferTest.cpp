/*
 * Checks a read cache laid over a pull stream by comparing what the cache hands out with what it
 * asked of the stream. The stream's frames hold their own index, so a wrong offset shows up as a
 * wrong number, and its log of positions and counts shows when the cache fetched. A test requests
 * frames, which fills the window, and flushes or seeks to move the read position; it then looks at
 * frames relative to that position. The cases cover growth, end of stream, compaction, read-ahead,
 * seeking, silent margins and cutting.
 */
#include "sockets/buffers/CDataCachingBuffer.h"
#include "sockets/core/SocketResults.h"
#include "sockets/sideband/CBitstreamTag.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Frame i of the stream is the int32 i; reads honour their position. A tag at every multiple
// of tagEvery. Delivers at most deliverAtMost frames per read when set.
class Stream : public CDataPullSocket {
public:
    explicit Stream(Int64 length, bool known = true) : CDataPullSocket(CDataTraits::Raw(4)), length(length), known(known) {}

    Int64 length;
    bool known;
    // A negative value means no limit; 0 would deliver nothing.
    Int64 deliverAtMost = -1;
    Int64 tagEvery = 0;
    std::vector<std::pair<Int64, Int64>> reads;  // position, count

protected:
    // The length can be hidden while reads still stop at it, so the cache has to find the end from
    // a short read.
    Int64 DoGetFrameCount() const override { return known ? length : kInt64Unknown; }
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        reads.emplace_back(r.position, r.requested);
        // A position past the end would give a negative count, which is raised to 0.
        Int64 n = std::max<Int64>(0, std::min(r.requested, length - r.position));
        if (deliverAtMost >= 0)
            n = std::min(n, deliverAtMost);
        auto* out = static_cast<int32_t*>(r.buffer.address);
        for (Int64 i = 0; i < n; ++i) {
            out[i] = int32_t(r.position + i);
            if (tagEvery > 0 && (r.position + i) % tagEvery == 0)
                r.sidebandList->Insert(CSidebandElement(new CBitstreamTag, r.position + i));
        }
        // A short read also reports result 0, so the frame count is the one sign of the end that
        // the cache gets here.
        r.SetResult(0, n, false);
        return r.Emit();
    }
};

// The index counts from the read position, and negative values look back at frames already
// flushed. The frame must be held: past the cached frames the address is null.
int32_t FrameAt(const CDataCachingBuffer& cache, Int64 i)
{
    return *reinterpret_cast<const int32_t*>(cache.Deref(i).address);
}

}  // namespace

TEST(CachingBuffer, GrowsToTheRequestAndFetchesOnlyWhatIsLeft)
{
    CCountedPtr<Stream> stream(new Stream(100));
    CDataCachingBuffer cache(stream, 64, 1, 0, 0, 0);
    EXPECT_EQ(cache.RequestData(80, true, true), 80);
    // The capacity doubles until the request fits: 64 is too small for 80, 128 is enough.
    EXPECT_EQ(cache.GetBufferFrames(), 128);
    EXPECT_EQ(stream->reads, (std::vector<std::pair<Int64, Int64>>{{0, 80}}));
    EXPECT_EQ(FrameAt(cache, 79), 79);
    // Asking for no more than is cached fetches nothing.
    EXPECT_EQ(cache.RequestData(50, true, true), 50);
    EXPECT_EQ(stream->reads.size(), 1u);
    EXPECT_EQ(cache.FlushData(80), 80);
    // The length of 100 is known, so a request for 30 at position 80 is cut to 20 before the
    // stream is read.
    EXPECT_EQ(cache.RequestData(30, true, true), 20);
    EXPECT_EQ(stream->reads.back(), (std::pair<Int64, Int64>{80, 20}));
    EXPECT_EQ(FrameAt(cache, 19), 99);
    EXPECT_EQ(cache.Deref(20).address, nullptr);
    // Counted from the read position, 100 - 80, although those 20 frames are cached already.
    EXPECT_EQ(cache.LeftTillEOF(), 20);
}

TEST(CachingBuffer, RequestEdgeCases)
{
    {  // without growth a request is cut to the capacity
        CCountedPtr<Stream> stream(new Stream(1000));
        CDataCachingBuffer cache(stream, 64, 1, 0, 0, 0);
        EXPECT_EQ(cache.RequestData(100, false, true), 64);
        EXPECT_EQ(cache.GetBufferFrames(), 64);
    }
    {  // a short read without deadline and agent fixes an unknown length
        CCountedPtr<Stream> stream(new Stream(1000, false));
        stream->deliverAtMost = 10;
        CDataCachingBuffer cache(stream, 64, 1, 0, 0, 0);
        // While the length is unknown, the largest signed 32-bit value stands in for the frames
        // left.
        EXPECT_EQ(cache.LeftTillEOF(), 2147483647);
        EXPECT_EQ(cache.RequestData(50, true, true), 10);
        EXPECT_EQ(cache.GetFrameCount(), 10);
    }
    {  // ... and contradicts a known one
        CCountedPtr<Stream> stream(new Stream(1000));
        stream->deliverAtMost = 10;
        CDataCachingBuffer cache(stream, 64, 1, 0, 0, 0);
        try {
            cache.RequestData(50, true, true);
            ADD_FAILURE() << "no exception";
        } catch (int code) {
            EXPECT_EQ(code, -39);
        }
    }
    {  // a short read with a deadline is no end of stream
        CCountedPtr<Stream> stream(new Stream(1000, false));
        stream->deliverAtMost = 10;
        CDataCachingBuffer cache(stream, 64, 1, 0, 0, 0);
        // The same short read as above, but with a deadline it may just be late data, so the
        // length has to stay unknown.
        EXPECT_EQ(cache.RequestDataWithTimeout(50, LXTimeStamp{123}, nullptr, true, true), 10);
        EXPECT_EQ(cache.GetFrameCount(), kInt64Unknown);
    }
}

TEST(CachingBuffer, CompactsOnlyWhenTheHeadIsFarAndLittleIsCached)
{
    // With a capacity of 100, none of the three needs the move for space: the fullest ends at 30 +
    // 40 + 5 = 75. The address of the read position therefore changes only if the cache chose to
    // compact.
    const struct {
        Int64 head, cached;
        bool moved;
    } cases[] = {{30, 25, true}, {10, 25, false}, {30, 40, false}};
    for (const auto& c : cases) {
        CCountedPtr<Stream> stream(new Stream(1000));
        CDataCachingBuffer cache(stream, 100, 1, 0, 0, 0);
        cache.RequestData(c.head + c.cached, false, true);
        cache.FlushData(c.head);
        const void* before = cache.Deref(0).address;
        cache.RequestData(c.cached + 5, false, true);
        EXPECT_EQ(cache.Deref(0).address != before, c.moved) << c.head << " " << c.cached;
        // Moved or not, the frames must be the same, both the first old one and the last newly
        // fetched one.
        EXPECT_EQ(FrameAt(cache, 0), c.head);
        EXPECT_EQ(FrameAt(cache, c.cached + 4), c.head + c.cached + 4);
    }
}

TEST(CachingBuffer, ReadAheadInGranules)
{
    // Four granules would be 16384 frames, which the capacity cuts to 12288. The last two rows fit
    // a granule of 0 meaning the request itself: 1 x 100 = 100, and 200 x 100 = 20000, cut to
    // 12288.
    const struct {
        Int64 granule;
        int maxGranules;
        Int64 expectRead;
    } cases[] = {{4096, 4, 12288}, {4096, 1, 4096}, {0, 1, 100}, {0, 200, 12288}};
    for (const auto& c : cases) {
        CCountedPtr<Stream> stream(new Stream(1000000, false));
        CDataCachingBuffer cache(stream, 12288, c.granule, c.maxGranules, 0, 0);
        EXPECT_EQ(cache.RequestData(100, false, false), 100);
        ASSERT_EQ(stream->reads.size(), 1u);
        EXPECT_EQ(stream->reads[0].second, c.expectRead) << c.granule << " " << c.maxGranules;
    }
}

TEST(CachingBuffer, SeekEdgeCases)
{
    CCountedPtr<Stream> stream(new Stream(500));
    stream->tagEvery = 10;
    CDataCachingBuffer cache(stream, 100, 1, 0, 0, 0);
    cache.RequestData(50, false, true);
    cache.FlushData(20);
    CSidebandList bands;
    cache.ReadSidebandData(bands, 50, 0);
    // Tags at 0, 10, 20, 30 and 40. The first two lie before the read position of 20, so a flush
    // keeps the side bands of frames still in the window.
    EXPECT_EQ(bands.GetCount(), 5);
    // To the read position: nothing changes, not even the side bands.
    EXPECT_EQ(cache.Seek(20), 20);
    EXPECT_EQ(cache.CurrentInBuffer(), 30);
    EXPECT_EQ(cache.LastSidebandElementAtOrBeforePos(5).position, 0);
    // Forward inside the window.
    EXPECT_EQ(cache.Seek(35), 35);
    EXPECT_EQ(FrameAt(cache, 0), 35);
    EXPECT_EQ(FrameAt(cache, -35), 0);  // looking back within the window
    // Backwards before the read position empties the window; the next request fetches there.
    EXPECT_EQ(cache.Seek(5), 5);
    EXPECT_EQ(cache.CurrentInBuffer(), 0);
    EXPECT_EQ(cache.LastSidebandElementAtOrBeforePos(100).position, kInt64Unknown);
    EXPECT_EQ(cache.RequestData(10, false, true), 10);
    EXPECT_EQ(stream->reads.back(), (std::pair<Int64, Int64>{5, 10}));
    EXPECT_EQ(FrameAt(cache, 0), 5);
    EXPECT_EQ(cache.Seek(-7), 0);
    EXPECT_EQ(cache.Seek(900), 500);
    EXPECT_EQ(cache.Tell(), 500);
}

TEST(CachingBuffer, MarginsAreSilentAroundTheStream)
{
    CCountedPtr<Stream> stream(new Stream(30));
    CDataCachingBuffer cache(stream, 64, 1, 0, 8, 8);
    EXPECT_EQ(cache.RequestData(40, true, true), 30);
    for (Int64 i = 1; i <= 8; ++i)
        EXPECT_EQ(FrameAt(cache, -i), 0);
    // Frame 30 is not cached and has no address of its own, so the margin is reached from the last
    // real frame.
    const auto* after = reinterpret_cast<const int32_t*>(cache.Deref(29).address) + 1;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(after[i], 0);
}

TEST(CachingBuffer, CutFromEOFAndLimitBuffer)
{
    CCountedPtr<Stream> unknown(new Stream(30, false));
    CDataCachingBuffer open(unknown, 64, 1, 0, 0, 0);
    try {
        open.CutFromEOF(5);
        ADD_FAILURE() << "no exception";
    } catch (int code) {
        EXPECT_EQ(code, kSocketEndOfStream);
    }
    CCountedPtr<Stream> stream(new Stream(100));
    CDataCachingBuffer cache(stream, 64, 1, 0, 4, 4);
    cache.RequestData(60, false, true);
    cache.CutFromEOF(50);
    EXPECT_EQ(cache.GetFrameCount(), 50);
    // The cut also drops the cached frames 50 to 59, which now lie beyond the end.
    EXPECT_EQ(cache.CurrentInBuffer(), 50);
    EXPECT_EQ(cache.LimitBuffer(20), 20);
    EXPECT_EQ(cache.CurrentInBuffer(), 20);
    EXPECT_EQ(FrameAt(cache, 0), 0);
    EXPECT_EQ(FrameAt(cache, 19), 19);
    EXPECT_EQ(cache.Tell(), 0);
    // The limit can only shrink what is cached: 20 frames stay 20.
    EXPECT_EQ(cache.LimitBuffer(40), 20);
}

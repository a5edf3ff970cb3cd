// Data buffers, log buffers, the memory store and the pull chained array.
#include "sockets/buffers/CDataMemoryStoreSocket.h"
#include "sockets/buffers/CLogBuffer.h"
#include "sockets/buffers/CPullChainedArray.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/tests/SocketTestSupport.h"
#include "sockets/tests/SoundTestSupport.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/runtime/USRRuntime.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using sockettest::Iota;

// Frames of 4 bytes holding int32 values.
CDataTraits Frames4()
{
    return CDataTraits::Raw(4);
}

// A buffer whose frame i holds the value i; front and back are margins, counted in frames, around
// the data.
CCountedPtr<CDataBuffer> Buffer(Int64 frames, uint32_t flags = 0, Int64 front = 0, Int64 back = 0)
{
    std::vector<int32_t> values = Iota(0, static_cast<int32_t>(frames));
    return CCountedPtr<CDataBuffer>(
        new CDataBuffer(CFrameConstPointer(Frames4(), values.data()), frames, flags, CSidebandList(), front, back));
}

// Copies from frame 0 on, so the front margin is not part of the result.
std::vector<int32_t> Values(const CDataBuffer& buffer)
{
    const auto* p = static_cast<const int32_t*>(buffer.GetFrames().address);
    return std::vector<int32_t>(p, p + buffer.GetFrameTotal());
}

// Gives 0 if f throws nothing, so a missing exception shows up as a code mismatch.
int32_t ThrownCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}

TEST(DataBuffer, Reads)
{
    // One buffer serves all the cases, so their order matters: the case without a position reads
    // on from 10, where the case before it stopped.
    auto buffer = Buffer(10);
    struct Case {
        Int64 position, count;
        std::vector<int32_t> values;
        int32_t result;
        Int64 positionAfter;
    };
    // Frames before 0 read as zeros and count as delivered. 5 frames at -3 give three zeros, then
    // values 0 and 1, and leave the position at 2. The last row lies wholly before frame 0 and
    // still succeeds, moving from -20 to -16.
    const Case cases[] = {
        {-3, 5, {0, 0, 0, 0, 1}, 0, 2},
        {8, 5, {8, 9}, kSocketEndOfStream, 10},
        {10, 3, {}, kSocketEndOfStream, 10},
        {kInt64Unknown, 2, {}, kSocketEndOfStream, 10},
        {-20, 4, {0, 0, 0, 0}, 0, -16},
    };
    for (const Case& c : cases) {
        // The fill value -7 occurs in no expected result, so the zeros must have been written by
        // the read and not left over.
        std::vector<int32_t> out(static_cast<size_t>(c.count), -7);
        CSidebandList bands;
        const CSocketReadRequest r(CFramePointer(Frames4(), out.data()), c.count, &bands, 0, c.position);
        const Int64 done = buffer->Read(r);
        out.resize(static_cast<size_t>(done));
        EXPECT_EQ(out, c.values) << c.position;
        EXPECT_EQ(r.result, c.result) << c.position;
        EXPECT_EQ(buffer->GetPosition(), c.positionAfter) << c.position;
    }
}

TEST(DataBuffer, Writes)
{
    struct Case {
        uint32_t flags;
        Int64 backMargin;
        Int64 position, count;
        Int64 done;
        int32_t result;
        Int64 framesAfter;
    };
    // A fixed buffer takes what fits and reports an error: at 8, only 2 of 5 frames. A growable
    // one extends to position + count, so 8 + 5 = 13 and 20 + 2 = 22. A negative position is
    // refused even though the last frames would land inside, and an empty write succeeds.
    const Case cases[] = {
        {0, 0, 8, 5, 2, kSocketIOError, 10},
        {CDataBuffer::kGrowable, 0, 8, 5, 5, 0, 13},
        {CDataBuffer::kGrowable, 2, 8, 5, 5, 0, 13},
        {CDataBuffer::kGrowable, 0, 20, 2, 2, 0, 22},
        {CDataBuffer::kGrowable, 3, 20, 2, 2, 0, 22},
        {0, 0, -1, 4, 0, kSocketIOError, 10},
        {0, 0, 3, 0, 0, 0, 10},
        {0, 0, 10, 1, 0, kSocketIOError, 10},
    };
    for (const Case& c : cases) {
        // A fresh buffer for each case, since writes change its length. The one-frame front margin
        // is what the check at the end of the loop looks at.
        auto buffer = Buffer(10, c.flags, 1, c.backMargin);
        const std::vector<int32_t> data = Iota(100, 105);
        CSidebandList bands;
        // The cast is needed because CFramePointer takes a non-const address, although a write
        // only reads from it.
        const CSocketWriteRequest w(CFramePointer(Frames4(), const_cast<int32_t*>(data.data())), c.count, &bands, 0,
                                    c.position);
        EXPECT_EQ(buffer->Write(w), c.done) << c.position << " " << c.flags;
        EXPECT_EQ(w.result, c.result) << c.position << " " << c.flags;
        EXPECT_EQ(buffer->GetFrameCount(), c.framesAfter);
        const std::vector<int32_t> values = Values(*buffer);
        for (Int64 i = 0; i < c.done; ++i)
            EXPECT_EQ(values[static_cast<size_t>(c.position + i)], 100 + i);
        // Runs just for the writes at 20, which leave a gap from 10 to 19. The gap has to read as
        // zeros whether or not a back margin was there before the growth.
        for (int i = 10; c.position == 20 && i < 20; ++i)
            EXPECT_EQ(values[static_cast<size_t>(i)], 0) << i << " back margin " << c.backMargin;
        // The frame just before frame 0 is the front margin. It must still be 0 after every case,
        // including the refused write at -1, which would have landed there.
        const auto* front = static_cast<const int32_t*>(buffer->GetFrames().address) - 1;
        EXPECT_EQ(*front, 0);
    }
    auto buffer = Buffer(10);
    CSidebandList bands;
    // A null data address with a nonzero count is a parameter error and not an I/O error.
    const CSocketWriteRequest noData(CFramePointer(Frames4(), nullptr), 2, &bands, 0, 0);
    buffer->Write(noData);
    EXPECT_EQ(noData.result, kSocketParameterError);
}

TEST(DataBuffer, SidebandsAssignmentAndFill)
{
    auto buffer = Buffer(10);
    std::vector<int32_t> data = Iota(0, 5);
    CSidebandList written;
    // Side bands at 4 to 10 surround a write that covers frames 5 to 9. Those at 4 and 10 lie
    // outside it and must be dropped.
    for (Int64 p = 4; p <= 10; ++p)
        written.Insert(CSidebandElement(nullptr, p));
    const CSocketWriteRequest w(CFramePointer(Frames4(), data.data()), 5, &written, 0, 5);
    buffer->Write(w);
    EXPECT_EQ(soundtest::Positions(buffer->GetSidebands()), (std::vector<Int64>{5, 6, 7, 8, 9}));
    CSidebandList read;
    std::vector<int32_t> out(5);
    // Frames 0 to 4 carry no side band, so this read must return none although the buffer holds
    // five.
    const CSocketReadRequest low(CFramePointer(Frames4(), out.data()), 5, &read, 0, 0);
    buffer->Read(low);
    EXPECT_TRUE(read.IsEmpty());
    const CSocketReadRequest high(CFramePointer(Frames4(), out.data()), 5, &read, 0, 5);
    buffer->Read(high);
    EXPECT_EQ(soundtest::Positions(read), (std::vector<Int64>{5, 6, 7, 8, 9}));

    CDataBuffer copy(*buffer);
    EXPECT_EQ(Values(copy), Values(*buffer));
    // Copying takes over the frames but leaves the side bands behind.
    EXPECT_TRUE(copy.GetSidebands().IsEmpty());
    CDataBuffer narrow(CDataTraits::Raw(2), 4, 0, CSidebandList());
    // Assignment requires equal frame sizes; 4-byte frames cannot go into a buffer of 2-byte
    // frames.
    EXPECT_EQ(ThrownCode([&] { narrow = *buffer; }), kSocketParameterError);
    CDataBuffer other(Frames4(), 2, 0, CSidebandList());
    // The target starts with 2 frames and takes on the length of the 10-frame source.
    other = *buffer;
    EXPECT_EQ(Values(other), Values(*buffer));
    EXPECT_EQ(other.Resize(12), 0);
    EXPECT_EQ(other.GetFrameCount(), 12);
    // Resizing to 12 must keep the first 10 frames; the contents of the two added ones are not
    // checked.
    const std::vector<int32_t> resized = Values(other);
    EXPECT_EQ(std::vector<int32_t>(resized.begin(), resized.begin() + 10), Values(*buffer));

    // Filled from a pull socket at start 4: side bands count from the buffer's frame 0.
    CCountedPtr<sockettest::RampSource> ramp(new sockettest::RampSource(20));
    // The source tags every fifth frame. Filling takes frames 4 to 11, which include tags 5 and
    // 10, and subtracting the start 4 gives 1 and 6.
    ramp->tagEvery = 5;
    ramp->cursor = 4;
    CDataBuffer filled(CCountedPtr<CDataPullSocket>(ramp), 8, 4, 0);
    EXPECT_EQ(filled.GetFrameCount(), 8);
    EXPECT_EQ(static_cast<const int32_t*>(filled.GetFrames().address)[0], 4);
    EXPECT_EQ(soundtest::Positions(filled.GetSidebands()), (std::vector<Int64>{1, 6}));
    // With neither a count given nor a length from the source, the buffer cannot know its size, so
    // the constructor throws.
    ramp->lengthUnknown = true;
    EXPECT_EQ(ThrownCode([&] { CDataBuffer(CCountedPtr<CDataPullSocket>(ramp), kInt64Unknown, 0, 0); }),
              kSocketParameterError);
}

TEST(LogBuffer, ToString)
{
    // The first flag of ToString adds the level word and the second the name prefix; here level 5
    // gives ERROR.
    CCountedPtr<CLogBuffer> log(new CLogBuffer(5, "f", "disk full"));
    EXPECT_STREQ(log->ToString(true, true).GetText(), "f: ERROR:disk full");
    EXPECT_STREQ(log->ToString(false, true).GetText(), "f: disk full");
    EXPECT_STREQ(log->ToString(true, false).GetText(), "ERROR:disk full");
    // With a null name the prefix disappears together with its colon, even when asked for.
    CCountedPtr<CLogBuffer> anonymous(new CLogBuffer(5, nullptr, "disk full"));
    EXPECT_STREQ(anonymous->ToString(true, true).GetText(), "ERROR:disk full");
    // The last argument limits the text to 2 characters, so "low" becomes "lo"; level 4 gives
    // WARNING.
    CCountedPtr<CLogBuffer> warning(new CLogBuffer(4, "g", "low", 2));
    CRelayBuffer description;
    warning->GetDescription(description);
    EXPECT_STREQ(description.GetText(), "g: WARNING:lo");
    // Null input gives an allocated empty string and not null, so the caller can free the result
    // with USRFree in either case.
    char* copy = CLogBuffer::CopyFunc(nullptr);
    EXPECT_STREQ(copy, "");
    USRFree(copy);
}

TEST(MemoryStore, BlocksOfAThousand)
{
    // 2500 frames need 3 blocks of 1000. The frame count is that of whole blocks, so it is 3000
    // and not the 2500 written.
    CCountedPtr<CDataMemoryStoreSocket> store(new CDataMemoryStoreSocket(Frames4(), 1000));
    const std::vector<int32_t> data = Iota(0, 2500);
    CSidebandList bands;
    // 999 and 1000 sit on either side of a block border, and 2400 is in the third block, so a
    // wrong offset between blocks would show.
    bands.Insert(CSidebandElement(nullptr, 999));
    bands.Insert(CSidebandElement(nullptr, 1000));
    bands.Insert(CSidebandElement(nullptr, 2400));
    const CSocketWriteRequest w(CFramePointer(Frames4(), const_cast<int32_t*>(data.data())), 2500, &bands, 0, 0);
    EXPECT_EQ(store->Write(w), 2500);
    EXPECT_EQ(store->GetBlockCount(), 3);
    EXPECT_EQ(store->GetFrameCount(), 3000);

    std::vector<int32_t> out(1500, -1);
    CSidebandList read;
    // Frames 990 to 2489 span three blocks, 10 + 1000 + 490. Side bands must come back at
    // positions in the whole store, not within their block.
    const CSocketReadRequest r(CFramePointer(Frames4(), out.data()), 1500, &read, 0, 990);
    EXPECT_EQ(store->Read(r), 1500);
    EXPECT_EQ(out[0], 990);
    EXPECT_EQ(out[1509 - 990], 1509);
    EXPECT_EQ(out[1499], 2489);
    EXPECT_EQ(soundtest::Positions(read), (std::vector<Int64>{999, 1000, 2400}));

    std::vector<int32_t> tail(10, -1);
    // Five written frames are followed by five from the unused part of the last block, which read
    // as zeros and count as delivered.
    const CSocketReadRequest end(CFramePointer(Frames4(), tail.data()), 10, &read, 0, 2495);
    EXPECT_EQ(store->Read(end), 10);
    EXPECT_EQ(tail, (std::vector<int32_t>{2495, 2496, 2497, 2498, 2499, 0, 0, 0, 0, 0}));
    std::vector<int32_t> far(10, -1);
    // A read past the blocks extends the store: frame 5000 lies in the sixth block, so the count
    // rises from 3 to 6.
    const CSocketReadRequest beyond(CFramePointer(Frames4(), far.data()), 10, &read, 0, 5000);
    EXPECT_EQ(store->Read(beyond), 10);
    EXPECT_EQ(far, std::vector<int32_t>(10, 0));
    EXPECT_EQ(store->GetBlockCount(), 6);
    EXPECT_EQ(ThrownCode([] { CDataMemoryStoreSocket(Frames4(), 0); }), kSocketParameterError);
}

TEST(PullChainedArray, StagesAndBypass)
{
    const CSoundTraits traits(CSampleType(2), 2, 48000);
    // 40 interleaved samples in two channels make 20 frames.
    std::vector<int16_t> samples;
    for (int i = 0; i < 40; ++i)
        samples.push_back(static_cast<int16_t>(i));
    auto source = soundtest::ArraySource::Of<int16_t>(2, 2, 48000, samples);
    std::vector<CCountedPtr<CSoundPullSocket>> stages;
    // The stages are created without a source; linking them is the chain's task.
    for (int i = 0; i < 3; ++i)
        stages.emplace_back(new CSoundForwardPullSocket(traits, nullptr));
    // The flags mark the middle stage as bypassed. CountSources(true) leaves it out and gives 2,
    // while false counts all 3.
    CCountedPtr<CPullChainedArray> chain(
        new CPullChainedArray(traits, CCountedPtr<CSoundPullSocket>(source), stages, {false, true, false}));
    EXPECT_EQ(chain->CountSources(true), 2);
    EXPECT_EQ(chain->CountSources(false), 3);
    EXPECT_EQ(chain->GetLastStage().get(), stages[2].get());
    // The traits already match: a converter socket without converter over the last stage.
    EXPECT_EQ(static_cast<CSoundForwardPullSocket&>(*chain->GetConverter()).GetTargetSocket().get(), stages[2].get());
    // The third stage must read straight from the first, and the bypassed one must be left without
    // a target.
    EXPECT_EQ(static_cast<CSoundForwardPullSocket&>(*stages[2]).GetTargetSocket().get(), stages[0].get());
    EXPECT_FALSE(static_cast<CSoundForwardPullSocket&>(*stages[1]).GetTargetSocket());
    EXPECT_EQ(chain->GetFrameCount(), 20);

    std::vector<int16_t> out(20);
    CSidebandList bands;
    // 10 frames are 20 samples. The stages only forward, so the output must equal the start of the
    // source.
    const CSocketReadRequest r(CFramePointer(chain->GetDataTraits(), out.data()), 10, &bands);
    EXPECT_EQ(chain->Read(r), 10);
    EXPECT_EQ(out, std::vector<int16_t>(samples.begin(), samples.begin() + 20));

    // 8 samples are 4 frames. Null is refused; after the accepted change the chain reports the new
    // source's length, even though the old one was partly read.
    auto other = soundtest::ArraySource::Of<int16_t>(2, 2, 48000, std::vector<int16_t>(8, 3));
    EXPECT_FALSE(chain->ChangeSoundSource(nullptr));
    EXPECT_TRUE(chain->ChangeSoundSource(CCountedPtr<CSoundPullSocket>(other)));
    EXPECT_EQ(chain->GetFrameCount(), 4);
}

}  // namespace

// The data adapters: fork, frame-size changers, endian swappers, serial join, re-randomizers
// and the looping socket.
#include "sockets/adapters/CDataForkSocket.h"
#include "sockets/adapters/CDataLoopingPullSocket.h"
#include "sockets/adapters/CDataReRandomizerPullSocket.h"
#include "sockets/adapters/CEndianSwapperPullSocket.h"
#include "sockets/adapters/CFrameSizeChangerPullSocket.h"
#include "sockets/adapters/CSerialJoinDataPullSocket.h"
#include "sockets/tags/CBitstreamTagManager.h"
#include "sockets/tests/SocketTestSupport.h"
#include "sockets/time/LXClockSimulation.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace sockettest;

namespace {

// Frames of frameSize bytes from a byte vector, read at the request's position when it has one;
// records every position and count asked; a tag at each position listed in tagAt.
class BytesSource : public CDataPullSocket {
public:
    BytesSource(int32_t frameSize, std::vector<uint8_t> bytes)
        : CDataPullSocket(CDataTraits::Raw(frameSize)), data(std::move(bytes)) {}
    // Frame i holds the byte (i + base) & 0xFF in every byte.
    static CCountedPtr<BytesSource> Counting(int32_t frameSize, Int64 frames, int base = 0)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(frames * frameSize));
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i / static_cast<size_t>(frameSize) + base);
        return CCountedPtr<BytesSource>(new BytesSource(frameSize, bytes));
    }

    // Integer division, so trailing bytes that do not fill a frame are not counted.
    Int64 Frames() const { return Int64(data.size()) / GetFrameSize(); }

    std::vector<uint8_t> data;
    // Next frame for a request without a position; a positioned read moves it as well.
    Int64 cursor = 0;
    // Tests switch this on a live source to see how an adapter copes with a length that goes
    // unknown later.
    bool lengthUnknown = false;
    std::vector<Int64> tagAt;
    std::vector<Int64> positions;
    std::vector<Int64> counts;

protected:
    Int64 DoGetFrameCount() const override { return lengthUnknown ? kInt64Unknown : Frames(); }
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        // Recorded before any clamping, so the tests see what the adapter asked for and not what
        // it got.
        positions.push_back(r.position);
        counts.push_back(r.requested);
        // Both sentinel values mean reading on from the cursor; any other position is a seek.
        if (r.position != kInt64Unknown && r.position != kInt64Default)
            cursor = r.position;
        // The outer max covers a cursor past the end. With 20 frames, a request for 5 at 18 gives
        // 2, while at 25 the difference is -5 and the count becomes 0.
        const Int64 n = std::max<Int64>(0, std::min(r.requested, Frames() - cursor));
        if (n > 0)
            std::memcpy(r.buffer.address, data.data() + cursor * GetFrameSize(), size_t(n * GetFrameSize()));
        // Must run before the cursor advances, since the window is the half-open range [cursor,
        // cursor + n). Tags go in at this source's own positions, and rescaling or shifting them
        // is left to the adapter under test.
        for (Int64 p : tagAt)
            if (p >= cursor && p < cursor + n)
                r.sidebandList->Insert(CSidebandElement(new Tag(p), p));
        cursor += n;
        // A short read still reports result 0, so an end-of-stream result seen in a test comes
        // from the adapter and not from this source.
        r.SetResult(0, n, false);
        return r.Emit();
    }
};

std::vector<Int64> BandPositions(const CSidebandList& list)
{
    std::vector<Int64> positions;
    for (const CSidebandListItem* node = list.GetHead(); node != nullptr; node = node->next.get())
        positions.push_back(node->element.position);
    return positions;
}

CCountedPtr<RecordingSink> Sink(Int64 takeAtMost = -1)
{
    CCountedPtr<RecordingSink> sink(new RecordingSink);
    sink->takeAtMost = takeAtMost;
    return sink;
}

// Returns the int thrown by f, or 0 if nothing was thrown. Exceptions of other types pass through
// and fail the test. Expected codes such as 0x80004003 exceed the int range as literals, hence the
// int32_t casts in the comparisons.
int32_t ThrownCode(const std::function<void()>& f)
{
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}

TEST(DataFork, WritesTable)
{
    // One row per outcome of writing 20 frames at position 100 to a fork with the listed
    // destinations.
    struct Case {
        const char* name;
        std::vector<Int64> destinations;  // takeAtMost of each (-1: all)
        bool blockIfNone;
        int32_t result;
        Int64 done;
        Int64 positionAfter;
        std::vector<size_t> framesWritten;
    };
    // The two short rows differ by order. If the second destination takes 10, the first has
    // already had all 20, so done stays 20 along with the error. If the first takes 10, the write
    // stops there: done is 10, the position 110, and the second destination gets nothing.
    const Case cases[] = {
        {"none, dropped", {}, false, 0, 20, 100, {}},
        {"none, blocking", {}, true, kSocketTimedOut, 0, 100, {}},
        {"two full", {-1, -1}, false, 0, 20, 120, {20, 20}},
        {"second short", {-1, 10}, false, kSocketIOError, 20, 120, {20, 10}},
        {"first short stops", {10, -1}, false, kSocketIOError, 10, 110, {10, 0}},
    };
    for (const Case& c : cases) {
        // Set up before the deadline is read from LXClock, so that the deadline and the fork's
        // waiting are measured on the same simulated clock.
        LXClockSimulation::StDrivenClock clock;
        CCountedPtr<CDataForkSocket> fork(new CDataForkSocket(Frames8(), c.blockIfNone, nullptr, 0));
        std::vector<CCountedPtr<RecordingSink>> sinks;
        for (Int64 take : c.destinations) {
            sinks.push_back(Sink(take));
            fork->AddDest(CCountedPtr<CDataPushSocket>(sinks.back()));
        }
        // 20 frames of 8 bytes, that is two int32 values for each frame.
        int32_t frames[40] = {};
        CSidebandList bands;
        const LXTimeStamp deadline{LXClock::NowNanoseconds() + 50'000'000};
        const CSocketWriteRequest w(CFramePointer(Frames8(), frames), 20, &bands, 0, 100, deadline);
        fork->Write(w);
        EXPECT_EQ(w.result, c.result) << c.name;
        EXPECT_EQ(w.done, c.done) << c.name;
        EXPECT_EQ(fork->GetPosition(), c.positionAfter) << c.name;
        for (size_t i = 0; i < sinks.size(); ++i)
            EXPECT_EQ(sinks[i]->frames.size(), c.framesWritten[i]) << c.name << " " << i;
        // With no destination and blocking on, the fork has to wait out the full 50 ms up to the
        // deadline before it reports the timeout.
        if (c.blockIfNone) {
            EXPECT_EQ(LXClockSimulation::sleptNanoseconds(), 50'000'000) << c.name;
        }
    }
}

TEST(DataFork, DestinationsAndTags)
{
    CCountedPtr<CDataForkSocket> fork(
        new CDataForkSocket(Frames8(), false, CCountedPtr<CBitstreamTagManager>(new CBitstreamPTSTagManager(90000)), 0));
    EXPECT_EQ(ThrownCode([&] { fork->AddDest(nullptr); }), int32_t(0x80004003));
    // The inner fork has 4-byte frames and the outer one 8-byte frames, so it is refused as a
    // destination.
    EXPECT_EQ(ThrownCode([&] {
                  fork->AddDest(CCountedPtr<CDataPushSocket>(new CDataForkSocket(CDataTraits::Raw(4), false, nullptr)));
              }),
              kSocketParameterError);
    auto a = Sink(), b = Sink();
    fork->AddDest(CCountedPtr<CDataPushSocket>(a));
    fork->AddDest(CCountedPtr<CDataPushSocket>(b));
    EXPECT_EQ(fork->GetDestCount(), 2);
    // An index below 0 or equal to the count gives an empty pointer instead of throwing.
    EXPECT_FALSE(fork->GetDest(-1));
    EXPECT_FALSE(fork->GetDest(2));
    EXPECT_EQ(fork->GetDest(1).get(), b.get());

    // Each destination gets its own clone of a PTS tag; other tags pass as they are.
    class TagSink : public RecordingSink {
    public:
        // Holding counted pointers keeps the tags alive after the write, so the address
        // comparisons below cannot be fooled by a freed tag's memory being used again.
        std::vector<CCountedPtr<CBitstreamTag>> tags;

    protected:
        Int64 DoWrite(const CSocketWriteRequest& w) override
        {
            // The tags are gathered before the base class handles the write, and in list order,
            // which the checks by index rely on.
            for (const CSidebandListItem* node = w.sidebandList->GetHead(); node != nullptr; node = node->next.get())
                tags.push_back(node->element.data);
            return RecordingSink::DoWrite(w);
        }
    };
    CCountedPtr<TagSink> c(new TagSink), d(new TagSink);
    // Removal works by pointer and by index. Once a is gone, b has moved to index 0 and the second
    // call removes it; index 5 is out of range and is ignored.
    fork->RemoveDest(CCountedPtr<CDataPushSocket>(a));
    fork->RemoveDest(0);
    fork->RemoveDest(5);
    EXPECT_EQ(fork->GetDestCount(), 0);
    fork->AddDest(CCountedPtr<CDataPushSocket>(c));
    fork->AddDest(CCountedPtr<CDataPushSocket>(d));
    CCountedPtr<CBitstreamTag> pts(new CBitstreamTagPTS(400, 0, 0, -1, -1, 90000, nullptr));
    CCountedPtr<CBitstreamTag> plain(new Tag(1));
    CSidebandList bands;
    bands.Insert(CSidebandElement(pts, 0));
    bands.Insert(CSidebandElement(plain, 1));
    int32_t frames[8] = {};
    const CSocketWriteRequest w(CFramePointer(Frames8(), frames), 4, &bands, 0, 0);
    fork->Write(w);
    ASSERT_EQ(c->tags.size(), 2u);
    ASSERT_EQ(d->tags.size(), 2u);
    // Three distinct objects are expected: the original and one clone for each destination. The
    // check on the value shows that cloning kept the time 400.
    EXPECT_NE(c->tags[0].get(), pts.get());
    EXPECT_NE(c->tags[0].get(), d->tags[0].get());
    EXPECT_EQ(dynamic_cast<CBitstreamTagPTS*>(c->tags[0].get())->GetPTS(), 400);
    // The plain tag must arrive as the very same object, which shows that not every tag is cloned.
    EXPECT_EQ(c->tags[1].get(), plain.get());

    // An aux parameter names the one destination written.
    CSocketWriteRequest only(CFramePointer(Frames8(), frames), 4, &bands, 0, 4);
    // auxParameter carries the raw address of the destination, so it has to be the same object
    // that was added to the fork.
    only.auxType = CSocketRequest::kAuxForkDestination;
    only.auxParameter = d.get();
    fork->Write(only);
    // c keeps the 4 frames of the first write, while d has 4 + 4 = 8.
    EXPECT_EQ(c->frames.size(), 4u);
    EXPECT_EQ(d->frames.size(), 8u);

    CRelayBuffer text;
    fork->GetDescription(text);
    EXPECT_EQ(std::string(text.GetText()).rfind("[DataFork Dests:[", 0), 0u);
    // The position counts the write to a single destination too: 4 frames at 0, then 4 at 4, give
    // 8.
    EXPECT_NE(std::string(text.GetText()).find("] BlockIfNone:false Pos:8]"), std::string::npos);
}

TEST(FrameSizeChanger, Reads)
{
    // 4-byte frames over 2-byte frames: 3 frames are 6 of the source; side bands at source
    // positions 2 and 4 seen through s = 4, t = 2 arrive at 1 and 2.
    auto narrow = BytesSource::Counting(2, 20);
    narrow->tagAt = {2, 4};
    CCountedPtr<CFrameSizeChangerPullSocket> wide(
        new CFrameSizeChangerPullSocket(CDataTraits::Raw(4), CCountedPtr<CDataPullSocket>(narrow)));
    uint8_t bytes[64] = {};
    CSidebandList bands;
    const CSocketReadRequest r(CFramePointer(CDataTraits::Raw(4), bytes), 3, &bands, 0, 0);
    EXPECT_EQ(wide->Read(r), 3);
    EXPECT_EQ(narrow->counts, std::vector<Int64>{6});
    EXPECT_EQ(narrow->positions, std::vector<Int64>{0});
    EXPECT_EQ(BandPositions(bands), (std::vector<Int64>{1, 2}));
    // Byte 10 lies in wide frame 2 and is the first byte of source frame 5, which is filled with
    // 5.
    EXPECT_EQ(bytes[10], 5);
    // 20 source frames of 2 bytes are 40 bytes, or 10 frames of 4 bytes.
    EXPECT_EQ(wide->GetFrameCount(), 10);

    // 2-byte frames over 4-byte frames: 3 frames are 1.5 source frames, refused unread; even
    // counts work, and side bands at 2 and 4 arrive at 4 and 8.
    auto source = BytesSource::Counting(4, 20);
    source->tagAt = {2, 4};
    CCountedPtr<CFrameSizeChangerPullSocket> narrower(
        new CFrameSizeChangerPullSocket(CDataTraits::Raw(2), CCountedPtr<CDataPullSocket>(source)));
    const CSocketReadRequest odd(CFramePointer(CDataTraits::Raw(2), bytes), 3, &bands, 0, 0);
    narrower->Read(odd);
    EXPECT_EQ(odd.result, kSocketParameterError);
    EXPECT_EQ(odd.done, 0);
    // The refusal must come before the source is touched, otherwise its cursor would have moved
    // for a read that failed.
    EXPECT_TRUE(source->counts.empty());
    // 12 frames of 2 bytes are 6 source frames, 0 to 5, so both tags fall inside. The list held 1
    // and 2 from the first read, and the check below expects just 4 and 8, so the old entries must
    // be gone by then.
    const CSocketReadRequest even(CFramePointer(CDataTraits::Raw(2), bytes), 12, &bands, 0, 0);
    EXPECT_EQ(narrower->Read(even), 12);
    EXPECT_EQ(BandPositions(bands), (std::vector<Int64>{4, 8}));
    EXPECT_EQ(narrower->GetFrameCount(), 40);

    // The count is an in-out parameter that must be left alone on failure: 3 is still 3 after the
    // refusal.
    Int64 count = 3, position = kInt64Unknown;
    EXPECT_EQ(narrower->ConvertToInputScale(count, position), kSocketParameterError);
    EXPECT_EQ(count, 3);
    // 8 frames of 2 bytes are 4 frames of 4 bytes. The unknown position is a sentinel and passes
    // through unscaled.
    count = 8;
    EXPECT_EQ(narrower->ConvertToInputScale(count, position), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(position, kInt64Unknown);
    // The way back multiplies by 4 / 2, so 5 source frames become 10 and no remainder can arise
    // here.
    Int64 n = 5;
    EXPECT_EQ(narrower->ConvertToOutputScale(n), 0);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(ThrownCode([] { CFrameSizeChangerPullSocket(CDataTraits::Raw(2), nullptr); }), int32_t(0x80004003));
}

TEST(FrameSizeChanger, Writes)
{
    // 16-byte frames into a sink of 8-byte frames: 3 frames are 6 of the sink, position 1 is 2
    // and the side band at 2 goes to 4.
    auto sink = Sink();
    CCountedPtr<CFrameSizeChangerPushSocket> changer(
        new CFrameSizeChangerPushSocket(CDataTraits::Raw(16), CCountedPtr<CDataPushSocket>(sink)));
    // The three 16-byte frames hold twelve int32 values. The sink records the first value of each
    // 8-byte frame, which is why only the even numbers 0 to 10 are expected.
    int32_t frames[12];
    for (int i = 0; i < 12; ++i)
        frames[i] = i;
    CSidebandList bands;
    bands.Insert(CSidebandElement(nullptr, 2));
    const CSocketWriteRequest w(CFramePointer(CDataTraits::Raw(16), frames), 3, &bands, 0, 1);
    EXPECT_EQ(changer->Write(w), 3);
    EXPECT_EQ(sink->frames, (std::vector<int32_t>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(sink->writePositions, std::vector<Int64>{2});
    EXPECT_EQ(sink->bandPositions, std::vector<Int64>{4});
    // Flushing is handed on to the sink, with its result returned.
    EXPECT_EQ(changer->Flush(true), 0);
    EXPECT_EQ(sink->flushes, 1);

    CCountedPtr<CFrameSizeChangerPushSocket> refusing(
        new CFrameSizeChangerPushSocket(CDataTraits::Raw(4), CCountedPtr<CDataPushSocket>(sink)));
    // 3 frames of 4 bytes are 12 bytes, or 1.5 sink frames. The write is refused before reaching
    // the sink, which still holds the 6 frames from the first write.
    const CSocketWriteRequest odd(CFramePointer(CDataTraits::Raw(4), frames), 3, &bands, 0, 0);
    refusing->Write(odd);
    EXPECT_EQ(odd.result, kSocketParameterError);
    EXPECT_EQ(sink->frames.size(), 6u);
}

TEST(EndianSwapper, PullAndPush)
{
    // Size 3 matters because no native integer type has that width, so it cannot be swapped as a
    // single value.
    for (int32_t size : {2, 3, 4, 8}) {
        std::vector<uint8_t> bytes;
        // Byte b of a frame is frame * 16 + b + 1. With at most 8 bytes in a frame no value
        // repeats, so bytes moved across a frame border would be noticed as well as a wrong order
        // inside one.
        for (int frame = 0; frame < 5; ++frame)
            for (int b = 0; b < size; ++b)
                bytes.push_back(static_cast<uint8_t>(frame * 16 + b + 1));
        // The expected result is built independently of the swappers, by reversing each frame in
        // place.
        std::vector<uint8_t> swapped = bytes;
        for (size_t f = 0; f < 5; ++f)
            std::reverse(swapped.begin() + f * size, swapped.begin() + (f + 1) * size);

        CCountedPtr<BytesSource> source(new BytesSource(size, bytes));
        CCountedPtr<CEndianSwapperPullSocket> pull(new CEndianSwapperPullSocket(CCountedPtr<CDataPullSocket>(source)));
        std::vector<uint8_t> out(bytes.size());
        CSidebandList bands;
        const CSocketReadRequest r(CFramePointer(CDataTraits::Raw(size), out.data()), 5, &bands);
        EXPECT_EQ(pull->Read(r), 5);
        EXPECT_EQ(out, swapped) << size;

        // The push swapper writes in chunks of its swap buffer (2 frames), the writer's frames
        // stay untouched and the side bands go with their chunk.
        class Sink : public CDataPushSocket {
        public:
            // Within the loop this class hides the helper function of the same name; after the
            // loop, Sink() means the helper again.
            explicit Sink(int32_t size) : CDataPushSocket(CDataTraits::Raw(size)) {}
            std::vector<uint8_t> bytes;
            std::vector<Int64> positions, bands;

        protected:
            Int64 DoWrite(const CSocketWriteRequest& w) override
            {
                const auto* p = static_cast<const uint8_t*>(w.buffer.address);
                bytes.insert(bytes.end(), p, p + w.requested * GetFrameSize());
                positions.push_back(w.position);
                for (Int64 b : BandPositions(*w.sidebandList))
                    bands.push_back(b);
                w.SetResult(0, w.requested, false);
                return w.Emit();
            }
        };
        CCountedPtr<Sink> sink(new Sink(size));
        // With a 2-frame swap buffer, 5 frames at position 10 go out as 2 at 10, 2 at 12 and 1 at
        // 14. The side band at 13 belongs to the middle chunk and keeps its absolute position.
        CCountedPtr<CEndianSwapperPushSocket> push(new CEndianSwapperPushSocket(CCountedPtr<CDataPushSocket>(sink), 2));
        std::vector<uint8_t> in = bytes;
        CSidebandList written;
        written.Insert(CSidebandElement(nullptr, 13));
        const CSocketWriteRequest w(CFramePointer(CDataTraits::Raw(size), in.data()), 5, &written, 0, 10);
        EXPECT_EQ(push->Write(w), 5);
        EXPECT_EQ(sink->bytes, swapped) << size;
        // Swapping in place would pass the check on the sink's bytes but change the caller's data,
        // so the input is compared as well.
        EXPECT_EQ(in, bytes);
        EXPECT_EQ(sink->positions, (std::vector<Int64>{10, 12, 14}));
        EXPECT_EQ(sink->bands, std::vector<Int64>{13});
    }
    const std::vector<uint8_t> eight = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> out(8);
    ReverseFrameBytes(out.data(), eight.data(), 1, 8);
    EXPECT_EQ(out, (std::vector<uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
    // A swap buffer of 0 frames could not carry any data, so the constructor throws.
    EXPECT_EQ(ThrownCode([] { CEndianSwapperPushSocket(CCountedPtr<CDataPushSocket>(Sink()), 0); }), int32_t(0x80004003));
    CCountedPtr<CEndianSwapperPullSocket> pull(new CEndianSwapperPullSocket(CCountedPtr<CDataPullSocket>(BytesSource::Counting(2, 4))));
    // A null source is refused by returning false and the old target stays in place; a source of
    // the same frame size is accepted.
    EXPECT_FALSE(pull->ChangeDataSource(nullptr));
    EXPECT_TRUE(pull->GetTargetSocket());
    EXPECT_TRUE(pull->ChangeDataSource(CCountedPtr<CDataPullSocket>(BytesSource::Counting(2, 4))));
    EXPECT_EQ(ThrownCode([] { CEndianSwapperPushSocket(nullptr, 4); }), int32_t(0x80004003));
}

TEST(SerialJoin, ReadsAcrossSources)
{
    // The first source holds 0 to 99 and the second 100 to 149, so in the joined stream every byte
    // equals its position.
    auto first = BytesSource::Counting(1, 100, 0);
    auto second = BytesSource::Counting(1, 50, 100);
    second->tagAt = {0};
    CCountedPtr<CSerialJoinDataPullSocket> join(new CSerialJoinDataPullSocket(CDataTraits::Raw(1)));
    // Index -1 appends, and inserting at 0 then pushes the earlier source back. The final order is
    // first, second, although they were added the other way round.
    join->AddDataSource(CCountedPtr<CDataPullSocket>(second), -1);
    join->AddDataSource(CCountedPtr<CDataPullSocket>(first), 0);
    EXPECT_EQ(join->GetFrameCount(), 150);
    EXPECT_EQ(join->GetSource(0).get(), first.get());
    EXPECT_FALSE(join->GetSource(2));
    // Each source owns a half-open range: 99 is the last frame of the first, 100 the first frame
    // of the second, and 150 is past the end and gives -1.
    EXPECT_EQ(join->FindSourceIndexByFramePos(99), 0);
    EXPECT_EQ(join->FindSourceIndexByFramePos(100), 1);
    EXPECT_EQ(join->FindSourceIndexByFramePos(150), -1);

    uint8_t bytes[20] = {};
    CSidebandList bands;
    // 20 frames from 90 cross the join: 10 come from the first source at 90, and 10 from the
    // second at its own position 0.
    const CSocketReadRequest r(CFramePointer(CDataTraits::Raw(1), bytes), 20, &bands, 0, 90);
    EXPECT_EQ(join->Read(r), 20);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(first->positions, std::vector<Int64>{90});
    EXPECT_EQ(first->counts, std::vector<Int64>{10});
    EXPECT_EQ(second->positions, std::vector<Int64>{0});
    EXPECT_EQ(second->counts, std::vector<Int64>{10});
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(bytes[i], 90 + i);
    // The tag at the second source's frame 0 is shifted by the 100 frames before it.
    EXPECT_EQ(BandPositions(bands), std::vector<Int64>{100});

    // Reading exactly at the total length yields no frames and reports the end, whereas the
    // earlier read across the join ended with result 0.
    const CSocketReadRequest end(CFramePointer(CDataTraits::Raw(1), bytes), 20, &bands, 0, 150);
    EXPECT_EQ(join->Read(end), 0);
    EXPECT_EQ(end.result, kSocketEndOfStream);

    // A source of unknown length is refused before the list changes.
    auto unknown = BytesSource::Counting(1, 10);
    unknown->lengthUnknown = true;
    EXPECT_EQ(ThrownCode([&] { join->AddDataSource(CCountedPtr<CDataPullSocket>(unknown), 1); }), kSocketParameterError);
    EXPECT_EQ(join->GetSourceCount(), 2);
    EXPECT_EQ(join->GetFrameCount(), 150);
    EXPECT_EQ(join->GetSource(1).get(), second.get());
    EXPECT_EQ(ThrownCode([&] { join->AddDataSource(nullptr, 0); }), int32_t(0x80004003));
    // The join has 1-byte frames, so a source with 2-byte frames is refused.
    EXPECT_EQ(ThrownCode([&] { join->AddDataSource(CCountedPtr<CDataPullSocket>(BytesSource::Counting(2, 4)), 0); }),
              kSocketParameterError);

    // A source whose length went unknown makes a removal fail and leaves the list as it was.
    first->lengthUnknown = true;
    // Source 1 is the one being removed, yet it is the unknown length of the remaining source 0
    // that makes the call fail, because the total has to be worked out from what stays.
    EXPECT_EQ(ThrownCode([&] { join->RemoveSource(1); }), kSocketParameterError);
    EXPECT_EQ(join->GetSourceCount(), 2);
    first->lengthUnknown = false;
    // With the length known again the removal succeeds, and the total drops from 150 to the second
    // source's 50.
    join->RemoveSource(0);
    EXPECT_EQ(join->GetSourceCount(), 1);
    EXPECT_EQ(join->GetFrameCount(), 50);
}

TEST(LoopingAndReRandomizer, Positions)
{
    auto source = BytesSource::Counting(1, 40);
    // Frames 10 to 19 are looped for 30 frames in all. The start 25 lies beyond the loop and wraps
    // to 10 + (25 - 10) % 10 = 15.
    CCountedPtr<CDataLoopingPullSocket> loop(
        new CDataLoopingPullSocket(CCountedPtr<CDataPullSocket>(source), 10, 20, 30, 25, 0));
    EXPECT_EQ(loop->GetFrameCount(), 30);
    uint8_t bytes[40] = {};
    CSidebandList bands;
    // 40 frames are asked for but only 30 exist. They come as 5 from 15, 10 from 10, 10 from 10
    // and 5 from 10, so the last byte is 14 and the result is end of stream.
    const CSocketReadRequest r(CFramePointer(CDataTraits::Raw(1), bytes), 40, &bands);
    EXPECT_EQ(loop->Read(r), 30);
    EXPECT_EQ(r.result, kSocketEndOfStream);
    EXPECT_EQ(source->positions, (std::vector<Int64>{15, 10, 10, 10}));
    EXPECT_EQ(source->counts, (std::vector<Int64>{5, 10, 10, 5}));
    EXPECT_EQ(bytes[0], 15);
    EXPECT_EQ(bytes[5], 10);
    EXPECT_EQ(bytes[29], 14);

    for (Int64 n : {7, 16}) {
        auto target = BytesSource::Counting(1, 100);
        CCountedPtr<CDataReRandomizerPullSocket> rr(new CDataReRandomizerPullSocket(CCountedPtr<CDataPullSocket>(target)));
        for (int i = 0; i < 3; ++i) {
            // No position is given, so the adapter has to supply it. For n = 7 the target must see
            // 0, 7 and 14.
            const CSocketReadRequest seq(CFramePointer(CDataTraits::Raw(1), bytes), n, &bands);
            EXPECT_EQ(rr->Read(seq), n);
        }
        EXPECT_EQ(target->positions, (std::vector<Int64>{0, n, 2 * n}));
    }
    auto sink = Sink();
    // The push side starts counting at 5, so two writes of 4 frames go to 5 and 9.
    CCountedPtr<CDataReRandomizerPushSocket> wr(new CDataReRandomizerPushSocket(CCountedPtr<CDataPushSocket>(sink), 5));
    int32_t frames[8] = {};
    for (int i = 0; i < 2; ++i) {
        const CSocketWriteRequest w(CFramePointer(Frames8(), frames), 4, &bands);
        wr->Write(w);
    }
    EXPECT_EQ(sink->writePositions, (std::vector<Int64>{5, 9}));
    // A null destination is refused and the current sink stays connected.
    EXPECT_FALSE(wr->ChangeDataDestination(nullptr));
    EXPECT_EQ(wr->GetTargetSocket().get(), sink.get());
}

}  // namespace

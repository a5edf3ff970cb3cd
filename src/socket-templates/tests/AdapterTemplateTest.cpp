// The adapter templates as tables of their edge cases: block alignment, packets, the input
// sequentializer and cache, the auxiliary-parameter filter and the diverter.
#include "portable-core/tests/ThrownCode.h"
#include "socket-templates/adapters/TAuxParFilterSocket.h"
#include "socket-templates/adapters/TBlockAlignmentSocket.h"
#include "socket-templates/adapters/TDiverterSocket.h"
#include "socket-templates/adapters/TInputCachingSocket.h"
#include "socket-templates/adapters/TInputSequentializerSocket.h"
#include "socket-templates/adapters/TPacketAdapterSocket.h"
#include "socket-templates/meters/TFrameRateMeasuringSocket.h"
#include "socket-templates/tests/TemplateTestSupport.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/pump/CDataForwardPumpSocket.h"
#include "sockets/pump/CSoundForwardPumpSocket.h"
#include "sockets/pump/CSoundPumpSocket.h"
#include "sockets/rate/CSoundFilterQuality.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/sound/CSoundForwardPushSocket.h"
#include "sockets/tests/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace templatetest;

namespace {

using Reads = std::vector<std::pair<Int64, Int64>>;
// As a request's position this asks for the frames at the socket's own cursor, so such a step also
// checks where the steps before it left off. In sourceReads it marks a read that the adapter
// passed on without a position.
constexpr Int64 kSeq = kInt64Unknown;

// One read of a sequence on one socket: what it asks, what it gets, what the source was asked.
struct Step {
    // With a count of 0 the step reads nothing, but a given position may still move the cursor
    // that a later kSeq step starts from.
    Int64 count;
    Int64 position;
    Int64 n;
    int32_t result;
    std::vector<int32_t> values;  // the first n frames
    Reads sourceReads;            // the source reads this step made
    // Band positions as the caller sees them. They are stream positions where the adapter knows
    // the position (alignment, sequentializer) and count from the start of the request for packets
    // read with kSeq.
    std::vector<Int64> bands;
};

// Runs the steps in order on one socket, so buffers and cursors carry over from step to step.
// Moving or removing a step changes what the later ones must expect.
void RunSteps(const char* what, CDataPullSocket& socket, PositionSource& source, const std::vector<Step>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // The source keeps adding to this list; clearing it here lets each step name just its own
        // reads. An empty sourceReads then proves that the step was served from frames the adapter
        // already held.
        source.reads.clear();
        const ReadOutcome got = ReadFrom(socket, step.count, step.position);
        EXPECT_EQ(got.n, step.n) << what << " step " << i;
        EXPECT_EQ(got.result, step.result) << what << " step " << i;
        // Just the first n frames are compared, since the rest of the buffer was not delivered.
        // The max keeps a negative count from forming an invalid iterator range.
        EXPECT_EQ(std::vector<int32_t>(got.values.begin(), got.values.begin() + std::max<Int64>(0, got.n)), step.values)
            << what << " step " << i;
        // The whole list is compared, so an extra, missing, split or reordered source read fails
        // the step even when the frames are right.
        EXPECT_EQ(source.reads, step.sourceReads) << what << " step " << i;
        EXPECT_EQ(got.bands, step.bands) << what << " step " << i;
    }
}

using ThrownCode::CodeOf;

}  // namespace

// The steps share one buffered block, which is why their order matters. Frames 2 to 8 need block 0
// to 4 through the buffer, because the request starts inside it, while block 4 to 8 is wholly
// wanted and goes direct. The direct read of 12 to 20 leaves block 8 to 12 buffered, so frame 10
// then costs no source read.
TEST(BlockAlignmentSocket, ReadsTheSourceOnlyInAlignedBlocks)
{
    // 30 is not a multiple of 4: the last block, 28 to 32, is half full. Asking for 5 frames at 26
    // therefore yields 26 to 29, which is 4 frames and the end of the stream.
    CCountedPtr<PositionSource> source(new PositionSource(30));
    // One tag for each path: 1 lies in a block that is read but before the first request, 5 in a
    // direct block, 9 in a buffered one, 13 in a direct run of two blocks and 29 in the short last
    // block.
    source->tagPositions = {1, 5, 9, 13, 29};
    TBlockAlignmentSocket<CDataForwardPullSocket> socket(source, 4);
    RunSteps("alignment", socket, *source,
             {
                 {6, 2, 6, 0, Range(2, 8), {{0, 4}, {4, 4}}, {5}},  // edge block, then one direct block
                 {3, kSeq, 3, 0, Range(8, 11), {{8, 4}}, {9}},
                 {1, 11, 1, 0, {11}, {}, {}},                       // the buffered block
                 {8, 12, 8, 0, Range(12, 20), {{12, 8}}, {13}},     // aligned: direct, buffer kept
                 {1, 10, 1, 0, {10}, {}, {}},
                 {0, 21, 0, 0, {}, {}, {}},                         // nothing read, cursor moved
                 {2, kSeq, 2, 0, {21, 22}, {{20, 4}}, {}},
                 {5, 26, 4, kSocketEndOfStream, Range(26, 30), {{24, 4}, {28, 4}}, {29}},  // ends mid-block
                 {2, 1, 2, 0, {1, 2}, {{0, 4}}, {1}},
                 {1, 0, 1, 0, {0}, {}, {}},  // the tag at 1 lies outside
                 {1, -4, 0, kSocketParameterError, {}, {}, {}},
             });
    // The length is the source's own, not rounded up to the 32 frames of whole blocks.
    EXPECT_EQ(socket.GetFrameCount(), 30);

    // A block size of 0 must be refused by the constructor itself, so the construction is what
    // CodeOf wraps.
    const CCountedPtr<CDataPullSocket> any(new PositionSource);
    EXPECT_EQ(CodeOf([&] { TBlockAlignmentSocket<CDataForwardPullSocket> s(any, 0); }), kSocketParameterError);
}

// Ten frames take three packets of 4, which leaves 1010 and 1011 over for the next step to get
// without a source read. After that, one read of 1012 to 1016 serves four requests of one frame.
TEST(PacketAdapterSocket, ServesFixedPacketsToAnyRequest)
{
    CCountedPtr<PositionSource> source(new PositionSource(2000));
    // The tag at 1005 is reported as 5, because the request carries no position and its first
    // frame is 1000.
    source->tagPositions = {1005};
    // The last argument is the source position of the first packet; each packet that comes back
    // full moves the next one on by 4.
    TPacketAdapterSocket<CDataForwardPullSocket> socket(source, 4, 1000);
    RunSteps("packets", socket, *source,
             {
                 {10, kSeq, 10, 0, Range(1000, 1010), {{1000, 4}, {1004, 4}, {1008, 4}}, {5}},
                 {2, kSeq, 2, 0, {1010, 1011}, {}, {}},
                 {1, kSeq, 1, 0, {1012}, {{1012, 4}}, {}},
                 {1, kSeq, 1, 0, {1013}, {}, {}},
                 {1, kSeq, 1, 0, {1014}, {}, {}},
                 {1, kSeq, 1, 0, {1015}, {}, {}},
                 {0, 50, 0, 0, {}, {}, {}},
                 {3, 20, 3, 0, {1016, 1017, 1018}, {{1016, 4}}, {}},  // a position renames, never seeks
             });

    // Sequential packets: side bands come packet-relative from the source.
    CCountedPtr<PositionSource> sequential(new PositionSource(100));
    sequential->tagPositions = {5};
    // With kSeq as the start, the packets are asked for without positions. The tag at 5 is the
    // second frame of the second packet, relative position 1, and the adapter must add the 4
    // frames already delivered to report 5.
    TPacketAdapterSocket<CDataForwardPullSocket> seq(sequential, 4, kSeq);
    RunSteps("sequential", seq, *sequential,
             {{7, kSeq, 7, 0, Range(0, 7), {{kSeq, 4}, {kSeq, 4}}, {5}}});

    // A short packet ends the request; its frames come with the next one.
    CCountedPtr<PositionSource> shortSource(new PositionSource(6));
    // The second packet holds just frames 4 and 5. The first request returns the 4 frames before
    // it together with the end of the stream; the 2 held frames then come with result 0 and no new
    // source read.
    TPacketAdapterSocket<CDataForwardPullSocket> shortPackets(shortSource, 4, 0);
    RunSteps("short", shortPackets, *shortSource,
             {{10, kSeq, 4, kSocketEndOfStream, Range(0, 4), {{0, 4}, {4, 4}}, {}},
              {2, kSeq, 2, 0, {4, 5}, {}, {}}});

    // Partial packets are served; an empty partial packet ends the request.
    CCountedPtr<PositionSource> partial(new PositionSource(6));
    // Each packet read now gives at most 3 of its 4 frames. The next packet starts after the
    // frames really received, hence reads at 0, 3 and 6; the one at 6 is empty and ends the
    // request with 6 frames and the partial result.
    partial->answer = kSocketCompletedPartially;
    partial->partialFrames = 3;
    TPacketAdapterSocket<CDataForwardPullSocket> partialPackets(partial, 4, 0);
    RunSteps("partial", partialPackets, *partial,
             {{10, kSeq, 6, kSocketCompletedPartially, Range(0, 6), {{0, 4}, {3, 4}, {6, 4}}, {}}});

    // Only the packet parameter (kind 5) travels to the source.
    CCountedPtr<PositionSource> aux(new PositionSource(100));
    // Each request below is exactly one packet long, so each causes one source read and one entry
    // in auxTypes. The second still reaches the source, but with kind 0 in place of its own.
    TPacketAdapterSocket<CDataForwardPullSocket> auxPackets(aux, 4, 0);
    ReadFrom(auxPackets, 4, kSeq, kAuxPacketParameter);
    ReadFrom(auxPackets, 4, kSeq, CSocketRequest::kAuxForkDestination);
    EXPECT_EQ(aux->auxTypes, (std::vector<int32_t>{5, 0}));

    const CCountedPtr<CDataPullSocket> any(new PositionSource);
    EXPECT_EQ(CodeOf([&] { TPacketAdapterSocket<CDataForwardPullSocket> s(any, 0, 0); }), kSocketParameterError);
}

// The socket expects position 30 when 35 is asked for, so it reads and drops 30 to 35 first.
// Position 20 then lies behind 45 and fails without touching the source, yet a count of 0 at 20
// succeeds; neither moves the next position from 45.
TEST(InputSequentializerSocket, SkipsForwardAndRefusesToGoBack)
{
    CCountedPtr<PositionSource> source(new PositionSource(200));
    // The second argument is the stream position of the first source read. The third chooses
    // whether source reads carry positions; with false they go out as kSeq.
    TInputSequentializerSocket<CDataForwardPullSocket> socket(source, 0, true);
    RunSteps("positional", socket, *source,
             {
                 {10, 0, 10, 0, Range(0, 10), {{0, 10}}, {}},
                 {10, 10, 10, 0, Range(10, 20), {{10, 10}}, {}},
                 {10, kSeq, 10, 0, Range(20, 30), {{20, 10}}, {}},
                 {10, 35, 10, 0, Range(35, 45), {{30, 5}, {35, 10}}, {}},
                 {10, 20, 0, kSocketIOError, {}, {}, {}},
                 {0, 20, 0, 0, {}, {}, {}},
             });
    EXPECT_EQ(socket.GetNextPosition(), 45);

    CCountedPtr<PositionSource> far(new PositionSource(200));
    TInputSequentializerSocket<CDataForwardPullSocket> chunks(far, 0, true);
    // The gap is skipped in pieces no longer than the request: 100 frames at 4 a piece make 25
    // reads, and one more delivers 100 to 104.
    Reads expected;
    for (Int64 p = 0; p < 100; p += 4)
        expected.emplace_back(p, 4);
    expected.emplace_back(100, 4);
    RunSteps("chunks", chunks, *far, {{4, 100, 4, 0, Range(100, 104), expected, {}}});

    // Sequential source reads: side bands move from read-relative to stream positions.
    CCountedPtr<PositionSource> sequential(new PositionSource(200));
    // The cursor must match the start position given to the adapter, because reads without
    // positions take whatever the source has next. The tag then arrives as 3 and is reported as 50
    // + 3 = 53.
    sequential->cursor = 50;
    sequential->tagPositions = {53};
    TInputSequentializerSocket<CDataForwardPullSocket> seq(sequential, 50, false);
    RunSteps("sequential", seq, *sequential, {{5, 50, 5, 0, Range(50, 55), {{kSeq, 5}}, {53}}});

    // A source that ends while skipping: its result, nothing delivered.
    CCountedPtr<PositionSource> shortSource(new PositionSource(20));
    // Four skips of 5 use up the 20 frames; the fifth, at 20, finds the end, so position 30 is
    // never read.
    TInputSequentializerSocket<CDataForwardPullSocket> ending(shortSource, 0, true);
    RunSteps("ending", ending, *shortSource, {{5, 30, 0, kSocketEndOfStream, {}, {{0, 5}, {5, 5}, {10, 5}, {15, 5}, {20, 5}}, {}}});

    // Removing the source succeeds, and later reads fail with a state error without reaching the
    // old source.
    EXPECT_TRUE(socket.ChangeDataSource(nullptr));
    RunSteps("removed", socket, *source, {{5, kSeq, 0, kSocketStateError, {}, {}, {}}});
}

TEST(InputCachingSocket, ServesOverlappingReadsFromItsWindow)
{
    // Gives the end of the furthest frame asked for, or 0 for no reads, so the check does not
    // depend on how the adapter splits its reads.
    auto highest = [](const Reads& reads) {
        Int64 top = 0;
        for (const auto& [position, count] : reads)
            top = std::max(top, position + count);
        return top;
    };
    CCountedPtr<PositionSource> source(new PositionSource(1000));
    TInputCachingSocket<CDataForwardPullSocket> socket(source, 100);
    EXPECT_EQ(ReadFrom(socket, 50, 0).values, Range(0, 50));
    EXPECT_EQ(ReadFrom(socket, 50, 25).values, Range(25, 75));
    // The second request ends at 75, so a larger number would mean that the window is filled ahead
    // of what was asked.
    EXPECT_EQ(highest(source->reads), 75);

    // Longer than the window: the front part goes straight to the caller.
    CCountedPtr<PositionSource> longSource(new PositionSource(1000));
    TInputCachingSocket<CDataForwardPullSocket> longReads(longSource, 100);
    const ReadOutcome got = ReadFrom(longReads, 250, 0);
    EXPECT_EQ(got.values, Range(0, 250));
    ASSERT_FALSE(longSource->reads.empty());
    // Of 250 frames the last 100 belong in the window, so the first 250 - 100 = 150 go out as one
    // direct read.
    EXPECT_EQ(longSource->reads[0], (std::pair<Int64, Int64>{0, 150}));
    longSource->reads.clear();
    EXPECT_EQ(ReadFrom(longReads, 100, 150).values, Range(150, 250));  // the window [150, 250)
    EXPECT_TRUE(longSource->reads.empty());

    // Far backwards: the window moves back.
    EXPECT_EQ(ReadFrom(longReads, 10, 20).values, Range(20, 30));
    EXPECT_EQ(ReadFrom(longReads, 0, 500).n, 0);  // moves the read position only
    EXPECT_EQ(ReadFrom(longReads, 3, kSeq).values, Range(500, 503));

    // Without a window every request goes to the source.
    CCountedPtr<PositionSource> direct(new PositionSource(1000));
    // A window of 0 is valid and turns caching off, so frames 5 to 10 are read twice below; a
    // window of -1 is refused.
    TInputCachingSocket<CDataForwardPullSocket> uncached(direct, 0);
    ReadFrom(uncached, 10, 0);
    ReadFrom(uncached, 10, 5);
    EXPECT_EQ(direct->reads, (Reads{{0, 10}, {5, 10}}));

    // Errors: a negative position, a source that ends, a removed source.
    EXPECT_EQ(ReadFrom(socket, 5, -5).result, kSocketStateError);
    CCountedPtr<PositionSource> shortSource(new PositionSource(120));
    TInputCachingSocket<CDataForwardPullSocket> ending(shortSource, 100);
    // Frames 100 to 150 are asked for but the source stops at 120. The 20 frames before that are
    // delivered and counted, though the result is an I/O error and not the end of the stream.
    const ReadOutcome end = ReadFrom(ending, 50, 100);
    EXPECT_EQ(end.result, kSocketIOError);
    EXPECT_EQ(end.n, 20);
    EXPECT_EQ(std::vector<int32_t>(end.values.begin(), end.values.begin() + 20), Range(100, 120));
    EXPECT_TRUE(socket.ChangeDataSource(nullptr));
    EXPECT_EQ(ReadFrom(socket, 5, 0).result, kSocketStateError);

    const CCountedPtr<CDataPullSocket> any(new PositionSource);
    EXPECT_EQ(CodeOf([&] { TInputCachingSocket<CDataForwardPullSocket> s(any, -1); }), kSocketParameterError);
}

TEST(AuxParFilterSocket, PassesOnlyItsParameter)
{
    // Only the addresses matter. Both variables hold 0, so a filter that compared the values
    // behind the pointers would fail the second case.
    int mine = 0;
    int other = 0;
    struct Case {
        CSocketRequest::AuxParType kind;
        void* value;
        // Decides what the writer is told about a write that is not let through: true reports a
        // parameter error and 0 frames, false reports all 512 frames as written although the sink
        // gets none.
        bool refuse;
        CSocketRequest::AuxParType writeKind;
        void* writeValue;
        Int64 returned;
        int32_t result;
        size_t reached;
    };
    const auto k3 = static_cast<CSocketRequest::AuxParType>(3);
    const auto none = CSocketRequest::kAuxNone;
    for (const Case& c : {
             Case{k3, &mine, false, k3, &mine, 512, 0, 512},
             Case{k3, &mine, false, k3, &other, 512, 0, 0},
             Case{k3, &mine, true, k3, &other, 0, kSocketParameterError, 0},
             Case{none, nullptr, false, none, nullptr, 512, 0, 512},
             Case{none, nullptr, true, k3, nullptr, 0, kSocketParameterError, 0},
         }) {
        CCountedPtr<ValueSink> sink(new ValueSink);
        TAuxParFilterSocket<CDataForwardPushSocket> filter(sink, c.kind, c.value, c.refuse);
        std::vector<int32_t> frames(512, 7);
        CSidebandList bands;
        CSocketWriteRequest write(CFramePointer(Frames4(), frames.data()), 512, &bands);
        write.auxType = c.writeKind;
        write.auxParameter = c.writeValue;
        EXPECT_EQ(filter.Write(write), c.returned);
        EXPECT_EQ(write.result, c.result);
        EXPECT_EQ(sink->values.size(), c.reached);
        // A flush is not filtered: it must reach the sink even in the cases whose write was held
        // back.
        filter.Flush(true);
        EXPECT_EQ(sink->flushes, 1);
    }
}

TEST(DiverterSocket, RefusesLayoutsTheDiversionCannotTake)
{
    const CCountedPtr<CDataPushSocket> target(new ValueSink);
    struct DataCase {
        CDataTraits diversion;
        bool accepted;
    };
    // Each refused layout differs from an accepted one in a single argument: Raw(2) from Raw(4),
    // and (4, 0) from (4, 1).
    for (const DataCase& c : {DataCase{CDataTraits::Raw(4), true}, DataCase{CDataTraits(4, 1, nullptr), true},
                              DataCase{CDataTraits::Raw(2), false}, DataCase{CDataTraits(4, 0, nullptr), false}}) {
        const CCountedPtr<CDataPushSocket> diversion(new ValueSink(c.diversion));
        EXPECT_EQ(CodeOf([&] { TDiverterSocket<CDataForwardPushSocket> s(target, diversion); }),
                  c.accepted ? 0 : kSocketParameterError);
    }

    using soundtest::RecordingSoundSink;
    const CCountedPtr<CSoundPushSocket> soundTarget(new RecordingSoundSink(CSoundTraits(CSampleType(6), 2, 48000)));
    // After the exact match, each entry changes one property alone: the sample rate, the channel
    // count, then the sample type. Each difference must be enough for a refusal.
    for (const CSoundTraits& traits : {CSoundTraits(CSampleType(6), 2, 48000), CSoundTraits(CSampleType(6), 2, 44100),
                                       CSoundTraits(CSampleType(6), 1, 48000), CSoundTraits(CSampleType(2), 2, 48000)}) {
        const CCountedPtr<CSoundPushSocket> diversion(new RecordingSoundSink(traits));
        const bool same = traits.Matches(CSoundTraits(CSampleType(6), 2, 48000)) && traits.GetSampleRate() == 48000 &&
                          traits.GetChannels() == 2 && traits.GetSampleType().GetId() == 6;
        EXPECT_EQ(CodeOf([&] { TDiverterSocket<CSoundForwardPushSocket> s(soundTarget, diversion); }),
                  same ? 0 : kSocketParameterError);
    }
}

TEST(DiverterSocket, TapsReadsWritesAndPumpStepsFirst)
{
    // Pull: the diversion sees every frame before the reader, at the same positions.
    CCountedPtr<PositionSource> source(new PositionSource(100));
    CCountedPtr<ValueSink> tap(new ValueSink);
    TDiverterSocket<CDataForwardPullSocket> pull(source, tap);
    // One write of 5 frames per read is expected, at the position that was read, which is why the
    // tap ends with 0, 5 and 10.
    for (Int64 position : {Int64{0}, Int64{5}, Int64{10}})
        EXPECT_EQ(ReadFrom(pull, 5, position).values, Range(int32_t(position), int32_t(position + 5)));
    EXPECT_EQ(tap->values, Range(0, 15));
    EXPECT_EQ(tap->positions, (std::vector<Int64>{0, 5, 10}));

    // A diversion that takes half a batch fails the transfer.
    CCountedPtr<ValueSink> destination(new ValueSink);
    CCountedPtr<ValueSink> half(new ValueSink);
    // The batch below has 4 frames and this diversion accepts 2. As the diversion is served before
    // the destination, the short write must leave the destination empty.
    half->takeAtMost = 2;
    TDiverterSocket<CDataForwardPushSocket> push(destination, half);
    std::vector<int32_t> frames = Range(0, 4);
    CSidebandList bands;
    CSocketWriteRequest write(CFramePointer(Frames4(), frames.data()), 4, &bands);
    push.Write(write);
    EXPECT_EQ(write.result, kSocketIOError);
    EXPECT_TRUE(destination->values.empty());

    // Pump: every step goes to the diversion before the destination.
    CCountedPtr<PositionSource> pumped(new PositionSource(10));
    CCountedPtr<ValueSink> sink(new ValueSink);
    CCountedPtr<ValueSink> copy(new ValueSink);
    CCountedPtr<CDataPumpSocket> inner(new CDataPumpSocket(pumped, sink, 4, nullptr, false, "inner"));
    // The diverter is itself a pump around the inner one, so Run must be called on it; running the
    // inner pump directly would go past the diversion.
    CCountedPtr<CDataPumpSocket> pump(new TDiverterSocket<CDataForwardPumpSocket>(inner, copy));
    CSidebandList pumpBands;
    const CSocketRequest run(&pumpBands, -1, 0, kInt64Default, LXTimeStamp::Forever(), nullptr);
    // The run ends with the source, so all 10 frames are counted, and both sinks must hold the
    // same 10.
    EXPECT_EQ(pump->Run(run, 0), 10);
    EXPECT_EQ(copy->values, Range(0, 10));
    EXPECT_EQ(sink->values, Range(0, 10));
}

// The sound instances behave as the data ones: each adapter delivers the source's bytes.
TEST(SoundInstances, AdaptersDeliverTheSourceUnchanged)
{
    std::vector<int16_t> samples(2 * 320);  // whole packets: a short one would end a read
    // The values rise by 7 from -1000 to 3473, which fits 16 bits. No two are equal, so swapped
    // channels or shifted frames show up in the final comparison.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i * 7 - 1000);
    using Make = std::function<CCountedPtr<CSoundPullSocket>(const CCountedPtr<CSoundPullSocket>&)>;
    // The reads of 64 frames below are four blocks or packets of 16. With a window of 32 the
    // caching adapter has to join a direct front part and a windowed rest in each read.
    const std::vector<std::pair<const char*, Make>> cases = {
        {"alignment", [](const auto& t) { return new TBlockAlignmentSocket<CSoundForwardPullSocket>(t, 16); }},
        {"packets", [](const auto& t) { return new TPacketAdapterSocket<CSoundForwardPullSocket>(t, 16, 0); }},
        {"sequentializer", [](const auto& t) { return new TInputSequentializerSocket<CSoundForwardPullSocket>(t, 0, true); }},
        {"caching", [](const auto& t) { return new TInputCachingSocket<CSoundForwardPullSocket>(t, 32); }},
    };
    for (const auto& entry : cases) {
        // Each case gets a new source and adapter, since both the positions and the buffers would
        // otherwise carry over.
        CCountedPtr<CSoundPullSocket> socket = entry.second(soundtest::ArraySource::Of<int16_t>(2, 2, 48000, samples));
        EXPECT_EQ(socket->GetChannels(), 2) << entry.first;
        EXPECT_EQ(socket->GetSampleType().GetId(), 2) << entry.first;
        std::vector<int16_t> got(samples.size());
        CSidebandList bands;
        // The reads go upwards without gaps: the sequentializer refuses to go back, and the packet
        // adapter does not seek, so any other order would fail or deliver other frames.
        for (Int64 position = 0; position < 320; position += 64) {
            // Samples of the two channels are interleaved, so frame position p starts at sample 2
            // * p.
            const CSocketReadRequest read(CFramePointer(socket->GetDataTraits(), got.data() + 2 * position), 64, &bands, 0,
                                          position);
            EXPECT_EQ(socket->Read(read), 64) << entry.first;
        }
        EXPECT_EQ(got, samples) << entry.first;
    }
}

TEST(SoundInstances, PumpMetersSeeEveryStep)
{
    using soundtest::RecordingSoundSink;
    const CSoundTraits traits(CSampleType(6), 2, 48000);
    std::vector<float> samples(2 * 1000, 0.5f);
    CCountedPtr<CSoundPumpSocket> inner(new CSoundPumpSocket(soundtest::ArraySource::Of<float>(6, 2, 48000, samples),
                                                             new RecordingSoundSink(traits),
                                                             CSoundFilterQuality::ChainDefault(), 100, nullptr, "inner"));
    // The meter wraps the inner pump and is the one that is run; it can count only transfers that
    // pass through its own forward hooks.
    CCountedPtr<TFrameRateMeasuringSocket<CSoundForwardPumpSocket>> pump(new TFrameRateMeasuringSocket<CSoundForwardPumpSocket>(
        inner, 0, "", nullptr, 0.1, {}, 1.0, LXDuration{1}, false, 0));
    CSidebandList bands;
    const CSocketRequest run(&bands, -1, 0, kInt64Default, LXTimeStamp::Forever(), nullptr);
    EXPECT_EQ(pump->Run(run, 0), 1000);
    // The meter's position must equal the frames that Run returned, so no step was missed or
    // counted twice.
    EXPECT_EQ(pump->GetPos(), 1000);
    EXPECT_EQ(pump->GetSampleRate(), 48000);
}

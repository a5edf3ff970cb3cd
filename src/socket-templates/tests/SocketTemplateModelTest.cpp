// What every template shares: construction checks, the counted life cycle, default hooks that
// pass everything unchanged, a vetoing peek, and the names.
#include "portable-core/tests/ThrownCode.h"
#include "socket-templates/adapters/TAuxParFilterSocket.h"
#include "socket-templates/adapters/TBlockAlignmentSocket.h"
#include "socket-templates/adapters/TDiverterSocket.h"
#include "socket-templates/adapters/TInputCachingSocket.h"
#include "socket-templates/adapters/TInputSequentializerSocket.h"
#include "socket-templates/adapters/TPacketAdapterSocket.h"
#include "socket-templates/meters/TAmplitudeMeasuringSocket.h"
#include "socket-templates/meters/TFrameRateMeasuringSocket.h"
#include "socket-templates/meters/TThroughputMeasuringSocket.h"
#include "socket-templates/tests/TemplateTestSupport.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/core/CDataTossSocket.h"
#include "sockets/pump/CDataForwardPumpSocket.h"
#include "sockets/pump/CSoundForwardPumpSocket.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/sound/CSoundForwardPushSocket.h"
#include "sockets/tests/SoundTestSupport.h"

#include "portable-core/runtime/USRRuntime.h"
#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>

using namespace templatetest;

namespace {

using ThrownCode::CodeOf;

using DataRate = TFrameRateMeasuringSocket<CDataForwardPullSocket>;

}  // namespace

// Each construction is wrapped in a function, so it runs inside CodeOf, which turns the thrown
// code into a value to compare. The null pointers are typed, since each template takes the pointer
// type of its direction and of data or sound. The diverter appears twice with one valid sink, so
// target and diversion are each checked alone.
TEST(SocketTemplateModel, RefusesNullTargetsAndDiversions)
{
    const CCountedPtr<CDataPullSocket> noSource;
    const CCountedPtr<CSoundPushSocket> noSoundSink;
    const CCountedPtr<CDataPushSocket> noSink;
    const CCountedPtr<CDataPushSocket> sink(new ValueSink);
    const CCountedPtr<CSoundPullSocket> noSoundSource;
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"frame rate", [&] { DataRate s(noSource, 0, "", nullptr, 0.1, {}, 1, kSecond, false, 0); }},
        {"throughput", [&] { TThroughputMeasuringSocket<CDataForwardPushSocket> s(noSink, "", nullptr, 0.1, {}, 1, kSecond); }},
        {"amplitude push", [&] { TAmplitudeMeasuringSocket<CSoundForwardPushSocket> s(noSoundSink, 8); }},
        {"sound alignment", [&] { TBlockAlignmentSocket<CSoundForwardPullSocket> s(noSoundSource, 4); }},
        {"packets", [&] { TPacketAdapterSocket<CDataForwardPullSocket> s(noSource, 4, 0); }},
        {"sequentializer", [&] { TInputSequentializerSocket<CDataForwardPullSocket> s(noSource, 0, true); }},
        {"caching", [&] { TInputCachingSocket<CSoundForwardPullSocket> s(noSoundSource, 10); }},
        {"aux filter", [&] { TAuxParFilterSocket<CDataForwardPushSocket> s(noSink, CSocketRequest::kAuxNone, nullptr, false); }},
        {"diverter target", [&] { TDiverterSocket<CDataForwardPushSocket> s(noSink, sink); }},
        {"diverter diversion", [&] { TDiverterSocket<CDataForwardPushSocket> s(sink, noSink); }},
    };
    // The label is printed on failure, because the expected code is the same for all cases.
    for (const auto& [what, build] : cases)
        EXPECT_EQ(CodeOf(build), kNPLResultInvalidPointer) << what;
}

TEST(SocketTemplateModel, StackInstanceSurvivesReleaseOfCountedPointer)
{
    CCountedPtr<CDataPullSocket> source(new PositionSource);
    DataRate socket(source, 0, "stack", nullptr, 0.1, {}, 1, kSecond, false, 0);
    // The object counts itself as one reference from construction. A counted pointer to a stack
    // instance thus goes from 1 to 2 and back and never reaches zero, where it would delete an
    // object that was not allocated with new.
    EXPECT_EQ(socket.rc_GetRefCount(), 1u);
    {
        CCountedPtr<CDataPullSocket> held(&socket);
        EXPECT_EQ(socket.rc_GetRefCount(), 2u);
    }
    EXPECT_EQ(socket.rc_GetRefCount(), 1u);
    // Reading after the pointer is gone shows that the socket is still alive and still connected
    // to its source.
    EXPECT_EQ(ReadFrom(socket, 3).values, Range(0, 3));
    EXPECT_EQ(source->rc_GetRefCount(), 2u);  // ours and the socket's
    EXPECT_EQ(socket.GetFrameCount(), 1'000'000);
    // Taking the source away releases the socket's reference to it, so the count falls back to 1.
    // Without a source the frame count is unknown instead of the last known million.
    EXPECT_TRUE(socket.ChangeDataSource(nullptr));
    EXPECT_EQ(socket.GetFrameCount(), kInt64Unknown);
    EXPECT_EQ(source->rc_GetRefCount(), 1u);
}

// A template whose own work leaves the data alone reads exactly what its target reads.
TEST(SocketTemplateModel, PassThroughTemplatesKeepFramesResultCountAndSidebands)
{
    // Reads two equal sources side by side, one directly and one through the template that make
    // builds. The direct read supplies the expected values, so nothing about the source has to be
    // written down twice.
    auto check = [](const char* what, auto make) {
        CCountedPtr<PositionSource> plain(new PositionSource(10));
        CCountedPtr<PositionSource> wrapped(new PositionSource(10));
        plain->tagPositions = wrapped->tagPositions = {1, 6};
        CCountedPtr<CDataPullSocket> socket = make(CCountedPtr<CDataPullSocket>(wrapped.get()));
        // The reads cover different cases: frames 0 to 3 hold the tag at 1, frames 4 to 7 the one
        // at 6, and the third asks for four frames at 8 although the source has ten in all. The
        // outcome at the end must come through unchanged.
        for (Int64 position : {Int64{0}, Int64{4}, Int64{8}}) {
            const ReadOutcome expected = ReadFrom(*plain, 4, position);
            const ReadOutcome got = ReadFrom(*socket, 4, position);
            EXPECT_EQ(got.n, expected.n) << what;
            EXPECT_EQ(got.result, expected.result) << what;
            EXPECT_EQ(got.values, expected.values) << what;
            EXPECT_EQ(got.bands, expected.bands) << what;
        }
        EXPECT_EQ(socket->GetFrameCount(), 10) << what;
    };
    check("forwarding", [](const CCountedPtr<CDataPullSocket>& t) { return CCountedPtr<CDataPullSocket>(new CDataForwardPullSocket(t)); });
    check("frame rate", [](const CCountedPtr<CDataPullSocket>& t) {
        return CCountedPtr<CDataPullSocket>(new DataRate(t, 0, "", nullptr, 0.1, {}, 1, kSecond, false, 0));
    });
    check("throughput", [](const CCountedPtr<CDataPullSocket>& t) {
        return CCountedPtr<CDataPullSocket>(
            new TThroughputMeasuringSocket<CDataForwardPullSocket>(t, "", nullptr, 0.1, {}, 1, kSecond));
    });
    check("diverter", [](const CCountedPtr<CDataPullSocket>& t) {
        return CCountedPtr<CDataPullSocket>(new TDiverterSocket<CDataForwardPullSocket>(t, new ValueSink));
    });
    check("block alignment of 1", [](const CCountedPtr<CDataPullSocket>& t) {
        return CCountedPtr<CDataPullSocket>(new TBlockAlignmentSocket<CDataForwardPullSocket>(t, 1));
    });
}

TEST(SocketTemplateModel, FailingPushPeekWritesNothing)
{
    CCountedPtr<ValueSink> destination(new ValueSink);
    CCountedPtr<ValueSink> diversion(new ValueSink);
    // The diverter offers the frames to the diversion before the destination is written. When the
    // diversion fails, its error becomes the result of the whole request, Write returns 0, and the
    // destination is not called at all. Reversing that order would let frames reach the
    // destination of a write reported as failed.
    diversion->failWith = kSocketIOError;
    CCountedPtr<CDataPushSocket> socket(new TDiverterSocket<CDataForwardPushSocket>(destination, diversion));
    std::vector<int32_t> frames = Range(0, 8);
    CSidebandList bands;
    CSocketWriteRequest write(CFramePointer(Frames4(), frames.data()), 8, &bands);
    EXPECT_EQ(socket->Write(write), 0);
    EXPECT_EQ(write.result, kSocketIOError);
    EXPECT_EQ(destination->writes, 0);
    EXPECT_EQ(diversion->writes, 1);
}

TEST(SocketTemplateModel, NamesOfDataAndSoundInstancesAgree)
{
    // The introspective name is that of the template alone, without its base argument.
    // EXPECT_STREQ compares the text, so the two instances need not share one string.
    EXPECT_STREQ(TFrameRateMeasuringSocket<CDataForwardPullSocket>::_IntrospectiveSpec::GetName(),
                 TFrameRateMeasuringSocket<CSoundForwardPumpSocket>::_IntrospectiveSpec::GetName());
    EXPECT_STREQ(TBlockAlignmentSocket<CDataForwardPullSocket>::_IntrospectiveSpec::GetName(),
                 TBlockAlignmentSocket<CSoundForwardPullSocket>::_IntrospectiveSpec::GetName());
    EXPECT_STREQ(TDiverterSocket<CDataForwardPushSocket>::_IntrospectiveSpec::GetName(), "TDiverterSocket");
    EXPECT_STREQ(TAuxParFilterSocket<CSoundForwardPushSocket>::_IntrospectiveSpec::GetName(), "TAuxParFilterSocket");
    EXPECT_STREQ(TAmplitudeMeasuringSocket<CSoundForwardPullSocket>::_IntrospectiveSpec::GetName(),
                 "TAmplitudeMeasuringSocket");

    // Without a name the meters speak with their readable type name.
    CCountedPtr<CDataPullSocket> source(new PositionSource);
    // A null name selects the type name, base argument included, unlike the introspective name
    // above. The literal fixes the exact text, and the typeid comparison ties it to the runtime's
    // conversion. A given name is used as it stands.
    DataRate rate(source, 0, nullptr, nullptr, 0.1, {}, 1, kSecond, false, 0);
    EXPECT_STREQ(rate.GetName(), "TFrameRateMeasuringSocketI22CDataForwardPullSocketE");
    EXPECT_STREQ(rate.GetName(), USRFixTypeIDName(typeid(DataRate).name()));
    DataRate named(source, 0, "in", nullptr, 0.1, {}, 1, kSecond, false, 0);
    EXPECT_STREQ(named.GetName(), "in");
}

namespace {

// Fills every read with zeros and says nothing else.
class QuietSource : public CDataPullSocket {
public:
    QuietSource() : CDataPullSocket(Frames4()) {}

protected:
    // One int32_t is one frame here, so the requested count is also the element count. The read is
    // completely filled and adds no side band, so an allocation counted in the test below does not
    // come from storing data in the source.
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        std::fill_n(static_cast<int32_t*>(r.buffer.address), r.requested, 0);
        r.SetResult(0, r.requested, false);
        return r.Emit();
    }
};

}  // namespace

// Templates may sit in a render chain: once running, their reads allocate nothing.
TEST(SocketTemplateModel, SteadyReadsAllocateNothing)
{
    using Make = std::function<CCountedPtr<CDataPullSocket>(const CCountedPtr<CDataPullSocket>&)>;
    // A window of one nanosecond lets the two meters close a window at practically every read.
    // Their update path is thus part of what is measured, and not just the cheap path that
    // accumulates.
    const std::vector<std::pair<std::string, Make>> cases = {
        {"frame rate", [](const auto& t) { return new DataRate(t, 0, "", nullptr, 0.1, {}, 0.2, LXDuration{1}, false, 0); }},
        {"throughput", [](const auto& t) {
             return new TThroughputMeasuringSocket<CDataForwardPullSocket>(t, "", nullptr, 0.1, {}, 0.2, LXDuration{1});
         }},
        {"diverter", [](const auto& t) { return new TDiverterSocket<CDataForwardPullSocket>(t, new CDataTossSocket(Frames4())); }},
        {"alignment", [](const auto& t) { return new TBlockAlignmentSocket<CDataForwardPullSocket>(t, 64); }},
        {"packets", [](const auto& t) { return new TPacketAdapterSocket<CDataForwardPullSocket>(t, 64, 0); }},
        {"sequentializer", [](const auto& t) { return new TInputSequentializerSocket<CDataForwardPullSocket>(t, 0, true); }},
        {"caching", [](const auto& t) { return new TInputCachingSocket<CDataForwardPullSocket>(t, 480); }},
    };
    std::vector<int32_t> frames(480);
    CSidebandList bands;
    for (const auto& entry : cases) {
        // The temporary counted pointer around the new source ends with this statement. From then
        // on the reference held by the socket keeps the source alive.
        CCountedPtr<CDataPullSocket> socket = entry.second(new QuietSource);
        Int64 position = 0;
        // Three reads come first, so buffers obtained on first use are not held against the
        // template. 450 is no multiple of 64 (7 x 64 = 448) and does not match the cache of 480,
        // so reads keep crossing block and buffer borders.
        for (int warm = 0; warm < 3; ++warm, position += 450) {
            const CSocketReadRequest read(CFramePointer(Frames4(), frames.data()), 450, &bands, 0, position);
            socket->Read(read);
        }
        // Counting starts here, after construction and warm-up. The position carries on from the
        // first loop, so the sequentializer sees one stream without gaps.
        AllocationCounter counter;
        for (int i = 0; i < 200; ++i, position += 450) {
            const CSocketReadRequest read(CFramePointer(Frames4(), frames.data()), 450, &bands, 0, position);
            EXPECT_EQ(socket->Read(read), 450) << entry.first;
        }
        EXPECT_EQ(counter.count(), 0) << entry.first;
    }

    // The data holds 210 batches and 200 are read, so the source does not run out during the
    // measurement.
    CCountedPtr<soundtest::ArraySource> sound = soundtest::ArraySource::Of<float>(6, 2, 48000, std::vector<float>(2 * 480 * 210, 0.25f));
    // Recording is switched off, as allocations made by the source would be counted along with
    // those of the meter.
    sound->record = false;
    // 48 frames of two channels make 96 samples, a multiple of eight as the meter demands, and a
    // read of 480 frames is ten whole blocks.
    CCountedPtr<TAmplitudeMeasuringSocket<CSoundForwardPullSocket>> meter(
        new TAmplitudeMeasuringSocket<CSoundForwardPullSocket>(sound, 48));
    std::vector<float> samples(2 * 480);
    // There is no warm-up this time, so even the first read after construction must do without an
    // allocation.
    AllocationCounter counter;
    for (int i = 0; i < 200; ++i) {
        const CSocketReadRequest read(CFramePointer(meter->GetDataTraits(), samples.data()), 480, &bands);
        EXPECT_EQ(meter->Read(read), 480);
    }
    EXPECT_EQ(counter.count(), 0);
    // Shows that the reads were really measured: 96000 samples for this channel, one per frame.
    EXPECT_EQ(meter->GetMeter(1).sampleCount, 200 * 480);
}

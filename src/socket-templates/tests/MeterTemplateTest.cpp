// The measuring templates: amplitude meters, frame-rate and throughput estimates on the driven
// clock, and their report texts.
#include "socket-templates/meters/TAmplitudeMeasuringSocket.h"
#include "socket-templates/meters/TFrameRateMeasuringSocket.h"
#include "socket-templates/meters/TThroughputMeasuringSocket.h"
#include "socket-templates/tests/TemplateTestSupport.h"

#include "sockets/core/CDataForwardPullSocket.h"
#include "sockets/core/CDataForwardPushSocket.h"
#include "sockets/sound/CSoundForwardPullSocket.h"
#include "sockets/sound/CSoundForwardPushSocket.h"
#include "sockets/tests/SoundTestSupport.h"
#include "sockets/time/LXClockSimulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace templatetest;
using soundtest::ArraySource;
using soundtest::RecordingSoundSink;

namespace {

// One millisecond in the nanoseconds that advanceClock takes. Where a test below holds a
// StDrivenClock, time moves by explicit calls, so rates come out as whole numbers and can be
// compared with EXPECT_EQ instead of a tolerance.
constexpr int64_t kMs = 1'000'000;

using PullAmplitude = TAmplitudeMeasuringSocket<CSoundForwardPullSocket>;
using PushAmplitude = TAmplitudeMeasuringSocket<CSoundForwardPushSocket>;
using PushRate = TFrameRateMeasuringSocket<CDataForwardPushSocket>;
using PushThroughput = TThroughputMeasuringSocket<CDataForwardPushSocket>;

// Binds the socket as its CAmplitudeMeterSet base, so that the format getters are looked up on the
// meter side. The sound socket side has a GetSampleType of its own, which the first test reaches
// by casting to CSoundPullSocket.
const CAmplitudeMeterSet& Meters(const CAmplitudeMeterSet& set)
{
    return set;
}

// Resizes and zeroes the buffer for exactly the frames asked for, using the socket's own frame
// size, so the caller can pass the same vector again and again. No position is given, which makes
// successive calls walk through the source.
Int64 ReadSound(CSoundPullSocket& socket, std::vector<uint8_t>& buffer, Int64 frames)
{
    buffer.assign(static_cast<size_t>(frames * socket.GetFrameSize()), 0);
    CSidebandList bands;
    CSocketReadRequest read(CFramePointer(socket.GetDataTraits(), buffer.data()), frames, &bands);
    return socket.Read(read);
}

// Writes count frames of 4 bytes with one side band, at position (sequential by default).
int32_t WriteFrames(CDataPushSocket& socket, Int64 count, Int64 position = kInt64Unknown, int bands = 0)
{
    // The buffer follows the socket's frame size, so the helper also serves the one-byte raw sink
    // further down. At least one frame is allocated, which keeps the pointer valid when count is
    // 0.
    std::vector<uint8_t> frames(static_cast<size_t>(std::max<Int64>(count, 1) * socket.GetFrameSize()), 0);
    CSidebandList list;
    for (int i = 0; i < bands; ++i)
        list.Insert(CSidebandElement(new CBitstreamTag, i));
    CSocketWriteRequest write(CFramePointer(socket.GetDataTraits(), frames.data()), count, &list, 0, position);
    // The frame count that Write returns is dropped. Callers get the result code, which is 0 for a
    // completed request, also when no frame was moved.
    socket.Write(write);
    return write.result;
}

// A destination whose every write lasts 10 ms on the driven clock.
class SlowSink : public ValueSink {
protected:
    Int64 DoWrite(const CSocketWriteRequest& w) override
    {
        // The clock moves inside the target's write, so a meter around this sink sees the 10 ms as
        // output time: 480 frames then give 480 / 0.01 = 48000 frames per second.
        LXClockSimulation::advanceClock(10 * kMs);
        return ValueSink::DoWrite(w);
    }
};

}  // namespace

TEST(AmplitudeMeasuringSocket, WrapsNativeTypesDirectlyAndConvertsOthers)
{
    // For these types the meters take the samples as they are: the type id is unchanged and the
    // socket's target is the source itself, with nothing put in between. No read is made, so the
    // content of the 64 bytes does not matter.
    for (int32_t type : {6, 2, 14}) {
        CCountedPtr<ArraySource> source = ArraySource::Of<uint8_t>(type, 2, 48000, std::vector<uint8_t>(64));
        PullAmplitude socket(source, 4);
        EXPECT_EQ(Meters(socket).GetSampleType().GetId(), type);
        EXPECT_EQ(socket.GetTargetSocket().get(), source.get()) << type;
    }
    // Type 3 is not metered as it is. Sixty bytes are ten frames of two channels, and the socket
    // puts a converter in front of the source. Both the meters and the readers of the socket then
    // see type 6, while channels and rate stay those of the source.
    CCountedPtr<ArraySource> packed = ArraySource::Of<uint8_t>(3, 2, 44100, std::vector<uint8_t>(6 * 10));
    CCountedPtr<PullAmplitude> socket(new PullAmplitude(packed, 4));
    EXPECT_EQ(Meters(*socket).GetSampleType().GetId(), 6);
    EXPECT_EQ(static_cast<const CSoundPullSocket&>(*socket).GetSampleType().GetId(), 6);
    EXPECT_EQ(Meters(*socket).GetChannels(), 2);
    EXPECT_EQ(Meters(*socket).GetSampleRate(), 44100);
    // The target is the inserted converter and no longer the source that was passed in.
    EXPECT_NE(socket->GetTargetSocket().get(), packed.get());
    std::vector<uint8_t> buffer;
    EXPECT_EQ(ReadSound(*socket, buffer, 10), 10);
    EXPECT_EQ(socket->GetMeter(1).sampleCount, 10);

    // The push direction converts too: the destination keeps type 3 while the meters work on type
    // 6.
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(3), 1, 48000)));
    PushAmplitude push(sink, 8);
    EXPECT_EQ(Meters(push).GetSampleType().GetId(), 6);
}

TEST(AmplitudeMeasuringSocket, BlockFramesTimesChannelsMustBeAMultipleOfEight)
{
    struct Case {
        int channels;
        int blockFrames;
        bool accepted;
    };
    // The accepted products are 8, 8 and 24; 1 x 4 = 4 and 3 x 4 = 12 are refused because they are
    // no multiples of eight. The last three give 0, -8 and -8, which would pass a bare remainder
    // test, so they show that the block length must also be positive.
    for (const Case& c : {Case{1, 8, true}, Case{2, 4, true}, Case{3, 8, true}, Case{1, 4, false}, Case{3, 4, false},
                          Case{2, 0, false}, Case{2, -4, false}, Case{8, -1, false}}) {
        CCountedPtr<ArraySource> source = ArraySource::Of<float>(6, c.channels, 48000, std::vector<float>(8));
        int32_t code = 0;
        try {
            // A refusal arrives as a thrown int. If the constructor returns, code stays 0 and the
            // socket is destroyed at the end of the try block.
            PullAmplitude socket(source, c.blockFrames);
        } catch (int thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, c.accepted ? 0 : kSocketParameterError) << c.channels << " x " << c.blockFrames;
    }
}

TEST(AmplitudeMeasuringSocket, CountsEverySampleOfEveryBatch)
{
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(2), 2, 48000)));
    CCountedPtr<PushAmplitude> socket(new PushAmplitude(sink, 4));
    // 200 samples are 100 frames of two channels. After two batches each meter must stand at 200,
    // since a meter counts the samples of its own channel and not those of the whole frame.
    std::vector<int16_t> samples(200, 1000);
    for (int batch = 0; batch < 2; ++batch) {
        CSidebandList bands;
        CSocketWriteRequest write(CFramePointer(socket->GetDataTraits(), samples.data()), 100, &bands);
        EXPECT_EQ(socket->Write(write), 100);
    }
    CSidebandList bands;
    // An empty write completes with result 0 and must leave the counts of both meters and the
    // sink's bytes as they were.
    CSocketWriteRequest empty(CFramePointer(socket->GetDataTraits(), samples.data()), 0, &bands);
    EXPECT_EQ(socket->Write(empty), 0);
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(socket->GetMeter(0).sampleCount, 200);
    EXPECT_EQ(socket->GetMeter(1).sampleCount, 200);
    EXPECT_EQ(sink->bytes.size(), 200u * 4);
}

TEST(AmplitudeMeasuringSocket, ConstantHalfReadsPeakAndRmsOfOneHalfWhateverTheBatches)
{
    // Lengths 1, 7 and 333 do not fit the block of 4 frames, so batches end in the middle of a
    // block and those frames must still be measured. The std::min shortens the last batch: with 7,
    // 142 batches give 994 frames and the last one reads 6.
    for (Int64 batch : {Int64{1}, Int64{7}, Int64{64}, Int64{333}, Int64{1000}}) {
        CCountedPtr<ArraySource> source = ArraySource::Of<float>(6, 2, 48000, std::vector<float>(2000, -0.5f));
        CCountedPtr<PullAmplitude> socket(new PullAmplitude(source, 4));
        std::vector<uint8_t> buffer;
        for (Int64 done = 0; done < 1000; done += batch)
            ReadSound(*socket, buffer, std::min(batch, 1000 - done));
        for (int channel = 0; channel < 2; ++channel) {
            EXPECT_EQ(socket->GetMeter(channel).sampleCount, 1000) << batch;
            // The samples are -0.5, so the peak is a magnitude. The RMS is the root of the mean of
            // 0.25, which is 0.5 again.
            EXPECT_FLOAT_EQ(socket->GetMeter(channel).peak, 0.5f) << batch;
            EXPECT_NEAR(socket->GetMeter(channel).GetRMSAmp(), 0.5, 1e-12) << batch;
        }
    }
}

TEST(FrameRateMeasuringSocket, SteadyStreamGivesExactRateAtTheFirstWindow)
{
    LXClockSimulation::StDrivenClock clock;
    CCountedPtr<ValueSink> sink(new ValueSink);
    CCountedPtr<PushRate> socket(new PushRate(sink, 0, "", nullptr, 0.1, {}, 1.0, kSecond, false, 7));
    for (int batch = 0; batch < 100; ++batch) {
        // These writes fall at 0, 10, ... 990 ms. The first opens the window, and none of the
        // others is a full second later, so no estimate is made inside the loop.
        WriteFrames(*socket, 100, kInt64Unknown, 1);
        LXClockSimulation::advanceClock(10 * kMs);
    }
    // Before the first window closes, the frame rate still is the initial 0 passed to the
    // constructor, and -1 stands for a tag rate not yet measured.
    EXPECT_EQ(socket->GetLastFrameRate(), 0.0);
    EXPECT_EQ(socket->GetLastTagRate(), -1.0);
    WriteFrames(*socket, 100, kInt64Unknown, 1);  // at 1 s
    // The frames of the request that opens a window are left out and those of the one that closes
    // it are counted: 100 batches of 100 frames in 1 s give 10000, and their 100 side bands give
    // the tag rate. The position counts all 101 batches, hence 10100.
    EXPECT_EQ(socket->GetLastFrameRate(), 10000.0);
    EXPECT_EQ(socket->GetLastTagRate(), 100.0);
    EXPECT_EQ(socket->GetLastReportedFrameRate(), 10000.0);  // nothing positive was reported
    EXPECT_EQ(socket->GetPos(), 10100);
}

TEST(FrameRateMeasuringSocket, ReportsOnlyOutsideTheBandAndLogsItsStart)
{
    LXClockSimulation::StDrivenClock clock;
    CCountedPtr<LineLogger> logger(new LineLogger);
    CCountedPtr<ValueSink> sink(new ValueSink);
    // Starts from a rate of 10000 with a band of 0.1 and alpha 0.5, so a new estimate is half the
    // old one and half the rate of the window just closed.
    CCountedPtr<PushRate> socket(new PushRate(sink, 10000, "fr", logger, 0.1, {}, 0.5, kSecond, false, 0));
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_EQ(logger->lines[0].text,
              "fr started with alpha 0.500, minimum window 1s, report threshold 0.100, initial rate 10000.000.");
    EXPECT_EQ(logger->lines[0].level, kRelayLogInfo);
    EXPECT_EQ(logger->lines[0].tag, "");

    auto second = [&](Int64 frames) {
        for (int batch = 0; batch < 100; ++batch) {
            WriteFrames(*socket, frames);
            LXClockSimulation::advanceClock(10 * kMs);
        }
    };
    // This extra write sets the phase: each call of second() then ends with the write that closes
    // a window, so a window holds batches of one size and its rate is exactly 10000 or 15000.
    WriteFrames(*socket, 100);  // opens the window
    LXClockSimulation::advanceClock(10 * kMs);
    second(100);  // 10000: inside the band around 10000
    EXPECT_EQ(logger->lines.size(), 1u);
    second(150);  // 0.5 x 10000 + 0.5 x 15000 = 12500: leaves the band
    ASSERT_EQ(logger->lines.size(), 2u);
    EXPECT_EQ(logger->lines[1].text, "fr: frame rate estimate is now 12500.00 frames/sec, tag rate is now 0.00 tags/sec.");
    EXPECT_EQ(socket->GetLastReportedFrameRate(), 12500.0);
    // 0.5 x 12500 + 0.5 x 15000 = 13750, which is exactly ten percent above the last report, so
    // the edge itself belongs to the band. The estimate moves on, but the band stays centred on
    // the reported 12500.
    second(150);  // 13750: inside the band around 12500
    EXPECT_EQ(logger->lines.size(), 2u);
    EXPECT_EQ(socket->GetLastFrameRate(), 13750.0);
    EXPECT_EQ(socket->GetLastReportedFrameRate(), 12500.0);

    // The same stream without a logger keeps the same books.
    CCountedPtr<PushRate> silent(new PushRate(sink, 10000, "fr", nullptr, 0.1, {}, 0.5, kSecond, false, 0));
    // The lambda second captures socket by reference, so this assignment sends its writes to the
    // new instance, which starts again from 10000.
    socket = silent;
    WriteFrames(*socket, 100);
    LXClockSimulation::advanceClock(10 * kMs);
    second(100);
    second(150);
    EXPECT_EQ(socket->GetLastReportedFrameRate(), 12500.0);
}

TEST(FrameRateMeasuringSocket, EmptyRequestsPositionsBitRateAndPerBatchLines)
{
    LXClockSimulation::StDrivenClock clock;
    CCountedPtr<LineLogger> logger(new LineLogger);
    // One-byte raw frames switch the report from frames to bits: 10000 bytes per second are logged
    // as 80000 bps.
    CCountedPtr<ValueSink> bytes(new ValueSink(CDataTraits::Raw(1)));
    CCountedPtr<PushRate> socket(new PushRate(bytes, 0, nullptr, logger, 0.1, {}, 1.0, kSecond, true, 0));
    // The position of an empty request is ignored, so the socket's own stays 0. The next write
    // carries 500 as well, and there it counts: 500 + 1000 = 1500.
    EXPECT_EQ(WriteFrames(*socket, 0, 500), 0);  // completed, nothing moves
    EXPECT_EQ(socket->GetPos(), 0);
    WriteFrames(*socket, 1000, 500, 2);
    EXPECT_EQ(socket->GetPos(), 1500);
    LXClockSimulation::advanceClock(1000 * kMs);
    WriteFrames(*socket, 10000);
    EXPECT_EQ(socket->GetPos(), 11500);
    EXPECT_EQ(socket->GetLastFrameRate(), 10000.0);  // bytes per second

    // The empty request has left no line of its own, although a line per batch is switched on.
    ASSERT_EQ(logger->lines.size(), 4u);  // start, two batches, one report
    const std::string name = "TFrameRateMeasuringSocketI22CDataForwardPushSocketE";
    EXPECT_EQ(logger->lines[1].level, kRelayLogVerbose);
    // Searching with rfind from position 0 is a test for the prefix, so the time that follows "at"
    // is left open. The prefix starts with the position 500 and ends with the 2 side bands.
    EXPECT_EQ(logger->lines[1].text.rfind(name + ": 500/1000/1000/2 at ", 0), 0u) << logger->lines[1].text;
    EXPECT_NE(logger->lines[1].text.find(", sideband: [0:[Pos:0"), std::string::npos)
        << logger->lines[1].text;
    // The tag rate is 0 because both side bands came with the request that opened the window. With
    // a null name the line begins with the type name.
    EXPECT_EQ(logger->lines[3].text, name + ": bitrate estimate is now 80000 bps, tag rate is 0.00 tags/sec.");
}

TEST(FrameRateMeasuringSocket, RefusesAWindowThatTakesNoTime)
{
    CCountedPtr<ValueSink> sink(new ValueSink);
    for (int64_t window : {int64_t{0}, int64_t{-1}}) {
        int32_t code = 0;
        try {
            PushRate socket(sink, 0, "", nullptr, 0.1, {}, 1.0, LXDuration{window}, false, 0);
        } catch (int thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, kSocketParameterError);
    }
}

TEST(ThroughputMeasuringSocket, TenMillisecondOutputGives48000FromTheFirstRequest)
{
    LXClockSimulation::StDrivenClock clock;
    CCountedPtr<LineLogger> logger(new LineLogger);
    CCountedPtr<SlowSink> sink(new SlowSink);
    // Both values of alpha must give 48000 at once. The first measurement therefore replaces the
    // estimate as a whole; smoothing it up from 0 with alpha 0.3 would give 14400.
    for (double alpha : {1.0, 0.3}) {
        logger->lines.clear();
        CCountedPtr<PushThroughput> socket(
            new PushThroughput(sink, "capture", logger, 0.1, {}, alpha, LXDuration{20 * kMs}));
        WriteFrames(*socket, 480);
        EXPECT_EQ(socket->GetLastThroughput(PushThroughput::kOutput), 48000.0);
        EXPECT_EQ(socket->GetLastThroughput(PushThroughput::kInput), 0.0);
        // The first update sets the estimate without reporting it, so the reported value remains 0
        // and no line is written.
        EXPECT_EQ(socket->GetLastReportedThroughput(PushThroughput::kOutput), 0.0);
        EXPECT_TRUE(logger->lines.empty());
        WriteFrames(*socket, 480);  // 10 ms after the first update: still accumulating
        WriteFrames(*socket, 480);
        // The third write ends 20 ms after the first update and closes the window: 960 frames in
        // 20 ms are 48000 again. The report names the output stage alone, since the others have no
        // positive estimate.
        EXPECT_DOUBLE_EQ(socket->GetLastThroughput(PushThroughput::kOutput), 48000.0);
        EXPECT_DOUBLE_EQ(socket->GetLastReportedThroughput(PushThroughput::kOutput), 48000.0);
        ASSERT_EQ(logger->lines.size(), 1u);
        EXPECT_EQ(logger->lines[0].text, "capture: throughput estimates are now: 48000.000fps Output.");
        EXPECT_EQ(logger->lines[0].level, kRelayLogInfo);
    }
}

TEST(ThroughputMeasuringSocket, ReportsEmptyListsUntilSomethingIsPositive)
{
    LXClockSimulation::StDrivenClock clock;
    CCountedPtr<LineLogger> logger(new LineLogger);
    CCountedPtr<ValueSink> sink(new ValueSink);  // takes no time
    CCountedPtr<PushThroughput> socket(new PushThroughput(sink, "", logger, 0.1, {}, 0.5, LXDuration{kMs}));
    // The 5 ms steps exceed the 1 ms window, so the second and third requests each close one and
    // report. The sink takes no time, every estimate stays 0, and the list in the text is empty.
    for (int i = 0; i < 3; ++i) {
        WriteFrames(*socket, 480);
        LXClockSimulation::advanceClock(5 * kMs);
    }
    ASSERT_EQ(logger->lines.size(), 2u);  // the first request only sets the estimates
    EXPECT_EQ(logger->lines[1].text,
              "TThroughputMeasuringSocketI22CDataForwardPushSocketE: throughput estimates are now: .");
    WriteFrames(*socket, 0);  // not measured
    EXPECT_EQ(logger->lines.size(), 2u);

    EXPECT_STREQ(PushThroughput::GetStageName(PushThroughput::kConversion), "Conversion");
    // Values just outside the stages on either side get a fixed text instead of reading past the
    // names.
    EXPECT_STREQ(PushThroughput::GetStageName(static_cast<PushThroughput::Stage>(3)), "<Invalid>");
    EXPECT_STREQ(PushThroughput::GetStageName(static_cast<PushThroughput::Stage>(-1)), "<Invalid>");
    // A duration of zero yields 0 rather than a division by zero, which is why a sink that takes
    // no time shows no throughput.
    EXPECT_EQ(PushThroughput::CalcThroughput(480, 0.0), 0.0);
    EXPECT_EQ(PushThroughput::CalcThroughput(480, 0.01), 48000.0);
}

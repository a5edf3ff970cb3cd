/*
 * Checks the sound sockets that wrap, convert or forward to another socket. An ArraySource feeds
 * the pull side and a RecordingSoundSink catches the push side; both note the positions they are
 * called with, which shows how a converter splits a request into chunks. Traits, frame sizes and
 * descriptions are compared as well, since a forwarding socket has to follow its target in these.
 * Failures are checked in two forms: result codes stored in the request by reads and writes, and
 * ints thrown by the factories.
 */
#include "sockets/sound/CSoundConverterInputSocket.h"
#include "sockets/sound/CSoundConverterOutputSocket.h"
#include "sockets/tests/SoundTestSupport.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <gtest/gtest.h>

using namespace soundtest;

namespace {

// Sample i has the value i * 8, counted across channels, so a value tells its place in the buffer.
// It fits 16 bits up to 4096 samples (4095 * 8 = 32760); a longer ramp would overflow.
std::vector<int16_t> Ramp16(int frames, int channels)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < frames * channels; ++i)
        samples.push_back(int16_t(i * 8));
    return samples;
}

std::string Describe(const CDataSocket& socket)
{
    CRelayBuffer buffer;
    socket.GetDescription(buffer);
    // The length is passed explicitly, so the copy does not depend on a terminating zero.
    return std::string(buffer.GetText(), size_t(buffer.GetLength()));
}

}  // namespace

TEST(SoundSockets, FrameSizeFollowsTypeAndChannelsAlsoThroughTheTraits)
{
    // No samples are needed, as only the layout is examined.
    CCountedPtr<ArraySource> source = ArraySource::Of<float>(6, 2, 48000, {});
    EXPECT_EQ(source->GetFrameSize(), 8);
    EXPECT_TRUE(source->IsRaw());
    source->SetChannels(3);
    EXPECT_EQ(source->GetFrameSize(), 12);
    // Changing the traits through a base-class reference must keep the frame size in step too:
    // three channels of 16 bits give 3 * 2 = 6 bytes, down from 12.
    CSoundTraits& traits = *source;
    traits.SetSampleType(CSampleType(2));
    EXPECT_EQ(source->GetFrameSize(), 6);
    // The rate has no part in the frame size, which stays at 6.
    traits.SetSampleRate(44100);
    EXPECT_EQ(source->GetFrameSize(), 6);
    EXPECT_EQ(source->GetSampleRate(), 44100);
}

TEST(SoundSockets, DescriptionsNameTypeChannelsAndRate)
{
    CCountedPtr<ArraySource> source = ArraySource::Of<float>(6, 2, 48000, {});
    const std::string text = Describe(*source);
    // rfind with start 0 matches only at the beginning, so this compares a prefix and leaves the
    // rest of the text open.
    EXPECT_EQ(text.rfind("[SoundPull Type:32 bit FP Channels:2 SampleRate:48000 Type:", 0), 0u) << text;
    EXPECT_EQ(text.back(), ']');
    CCountedPtr<CSoundConverterInputSocket> converter(new CSoundConverterInputSocket(source, CSampleType(2), nullptr, 64));
    const std::string forwarded = Describe(*converter);
    // A converter describes itself by nesting the target's text, so the source's float type
    // appears here, not the converter's own 16-bit output.
    EXPECT_EQ(forwarded.rfind("[SoundForwardPull Target: [SoundPull Type:32 bit FP", 0), 0u) << forwarded;
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(2), 1, 8000)));
    EXPECT_EQ(Describe(*sink).rfind("[SoundPush Type:16 bit Channels:1 SampleRate:8000 ", 0), 0u);
}

TEST(SoundSockets, ChangeDataSourceAcceptsOnlySoundSockets)
{
    CCountedPtr<ArraySource> a = ArraySource::Of<int16_t>(2, 2, 44100, Ramp16(10, 2));
    CCountedPtr<ArraySource> b = ArraySource::Of<float>(6, 1, 48000, {});
    CCountedPtr<CSoundForwardPullSocket> forward(new CSoundForwardPullSocket(*a, a));
    // A null source is refused and the forwarder keeps its target.
    EXPECT_FALSE(forward->ChangeSoundSource(nullptr));
    // The argument is typed as a plain data socket, so acceptance has to rest on what the object
    // is at run time.
    EXPECT_TRUE(forward->ChangeDataSource(CCountedPtr<CDataPullSocket>(b.get())));
    EXPECT_EQ(forward->GetTargetSocket().get(), b.get());
    // The forwarder takes over the traits of its new target: from 16-bit stereo at 44100 to float
    // mono at 48000, hence 4 bytes a frame.
    EXPECT_EQ(forward->GetSampleType().GetId(), 6);
    EXPECT_EQ(forward->GetChannels(), 1);
    EXPECT_EQ(forward->GetSampleRate(), 48000);
    EXPECT_EQ(forward->GetFrameSize(), 4);
    // A plain data socket is not a sound socket.
    class Plain : public CDataPullSocket {
    public:
        // Four bytes equal the frame size of the current target, so the refusal cannot be
        // explained by a size mismatch.
        Plain() : CDataPullSocket(CDataTraits::Raw(4)) {}
    };
    EXPECT_FALSE(forward->ChangeDataSource(CCountedPtr<CDataPullSocket>(new Plain)));
    EXPECT_FALSE(a->ChangeSoundSource(b));  // the base has no source
}

// A missing target is reported in the request, with zero frames and no exception, for reads,
// writes and flushes alike. The traits given at construction still describe the buffer.
TEST(SoundSockets, ForwardingWithoutTargetFailsWithStateError)
{
    CCountedPtr<CSoundForwardPullSocket> pull(new CSoundForwardPullSocket(CSoundTraits(CSampleType(6), 1, 8000), nullptr));
    float buffer[4];
    CSidebandList bands;
    const CSocketReadRequest read(CFramePointer(pull->GetDataTraits(), buffer), 4, &bands);
    EXPECT_EQ(pull->Read(read), 0);
    EXPECT_EQ(read.result, kSocketStateError);
    EXPECT_EQ(pull->GetFrameCount(), kInt64Unknown);
    CCountedPtr<CSoundForwardPushSocket> push(new CSoundForwardPushSocket(CSoundTraits(CSampleType(6), 1, 8000), nullptr));
    const CSocketWriteRequest write(CFramePointer(push->GetDataTraits(), buffer), 4, &bands);
    EXPECT_EQ(push->Write(write), 0);
    EXPECT_EQ(write.result, kSocketStateError);
    EXPECT_EQ(push->Flush(true), kSocketStateError);
}

TEST(SoundSockets, ConverterInputReadsInChunksAndEndsWithinTheSecond)
{
    // 150 stereo int16 frames read as float in chunks of 64: 64 + 64 + 22, then end of stream.
    CCountedPtr<ArraySource> source = ArraySource::Of<int16_t>(2, 2, 44100, Ramp16(150, 2));
    // Tags lie at 0, 50 and 100. The first two fall into the first chunk (0 to 63) and the third
    // into the second (64 to 127), so their positions have to survive the chunking.
    source->tagEvery = 50;
    CCountedPtr<CSoundConverterInputSocket> converter(new CSoundConverterInputSocket(source, CSampleType(6), nullptr, 64));
    EXPECT_EQ(converter->GetFrameSize(), 8);
    EXPECT_EQ(converter->GetSampleRate(), 44100);
    // The buffer is larger than the source and filled with -1, which makes the untouched part
    // visible.
    std::vector<float> out(2 * 200, -1.0f);
    CSidebandList bands;
    const CSocketReadRequest read(CFramePointer(converter->GetDataTraits(), out.data()), 200, &bands, 0, 0);
    EXPECT_EQ(converter->Read(read), 150);
    EXPECT_EQ(read.result, kSocketEndOfStream);
    EXPECT_EQ(source->readPositions, (std::vector<Int64>{0, 64, 128}));
    // The third request still asks for 64 frames, because 72 of the 200 are open. The source has
    // only 22 left, and this short answer ends the loop.
    EXPECT_EQ(source->readCounts, (std::vector<Int64>{64, 64, 64}));
    EXPECT_EQ(Positions(bands), (std::vector<Int64>{0, 50, 100}));
    for (int i = 0; i < 300; ++i)
        ASSERT_FLOAT_EQ(out[i], float(i * 8) / 32768.0f) << i;
    // Sample 300 is the first one after 150 stereo frames and must be left alone.
    EXPECT_EQ(out[300], -1.0f);
}

TEST(SoundSockets, ConverterInputWithEqualTypesPassesReadsThrough)
{
    CCountedPtr<ArraySource> source = ArraySource::Of<int16_t>(2, 1, 8000, Ramp16(10, 1));
    // The chunk size of 4 has no effect when both types agree: the source sees a single request
    // for 10 frames straight from the caller.
    CCountedPtr<CSoundConverterInputSocket> converter(new CSoundConverterInputSocket(source, CSampleType(2), nullptr, 4));
    int16_t out[10];
    CSidebandList bands;
    const CSocketReadRequest read(CFramePointer(converter->GetDataTraits(), out), 10, &bands);
    EXPECT_EQ(converter->Read(read), 10);
    EXPECT_EQ(source->readCounts, (std::vector<Int64>{10}));
    // The tenth ramp sample is 9 * 8 = 72, delivered without conversion.
    EXPECT_EQ(out[9], 72);
    // A new source must keep channels and rate; the socket takes its type.
    CCountedPtr<ArraySource> other = ArraySource::Of<float>(6, 2, 8000, {});
    // Two channels instead of one are refused, although the rate matches.
    EXPECT_FALSE(converter->ChangeSoundSource(other));
    CCountedPtr<ArraySource> same = ArraySource::Of<float>(6, 1, 8000, {});
    EXPECT_TRUE(converter->ChangeSoundSource(same));
    // The converter's outer type moves from 16 bits to float together with the new source.
    EXPECT_EQ(converter->GetSampleType().GetId(), 6);
}

TEST(SoundSockets, ConverterOutputWritesChunksWithTheirSideBands)
{
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(2), 1, 8000)));
    // The caller writes float, the sink receives 16 bits, and at most 4 frames go through at a
    // time.
    CCountedPtr<CSoundConverterOutputSocket> converter(new CSoundConverterOutputSocket(sink, CSampleType(6), nullptr, 4));
    EXPECT_EQ(converter->GetSampleType().GetId(), 6);
    const float in[10] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f, 0, 0, 0, 2.0f};
    CSidebandList bands;
    // Positions are absolute in the stream: the write begins at 100, so 101 belongs to the first
    // chunk and 106 to the second.
    bands.Insert(CSidebandElement(new CBitstreamTag, 101));
    bands.Insert(CSidebandElement(new CBitstreamTag, 106));
    const CSocketWriteRequest write(CFramePointer(converter->GetDataTraits(), const_cast<float*>(in)), 10, &bands, 0, 100);
    EXPECT_EQ(converter->Write(write), 10);
    EXPECT_EQ(write.result, 0);
    // Ten frames in chunks of 4 start at 100, 104 and 108, the last chunk holding only 2.
    EXPECT_EQ(sink->writePositions, (std::vector<Int64>{100, 104, 108}));
    // Each tag arrives once. Handing the full list to every chunk would repeat both tags three
    // times.
    EXPECT_EQ(sink->bandPositions, (std::vector<Int64>{101, 106}));
    const std::vector<int16_t> got = sink->As<int16_t>();
    ASSERT_EQ(got.size(), 10u);
    EXPECT_NEAR(got[1], 16384, 1);
    // 1.0 * 32768 is one more than 16 bits can hold, so it becomes 32767; -1.0 still fits as
    // -32768.
    EXPECT_EQ(got[3], 32767);   // clamped
    EXPECT_EQ(got[4], -32768);
    EXPECT_EQ(got[9], 32767);
    // A destination that stops taking frames ends the write short.
    sink->takeAtMost = 2;
    const CSocketWriteRequest shortWrite(CFramePointer(converter->GetDataTraits(), const_cast<float*>(in)), 10, &bands);
    EXPECT_EQ(converter->Write(shortWrite), 2);
    EXPECT_EQ(shortWrite.result, kSocketIOError);
}

TEST(SoundSockets, ChainFactoriesChangeTypeAndRateWithTheSameChannels)
{
    // A tenth of a second at 44.1 kHz with the constant 8192. A constant keeps its level through a
    // rate change, so the expected output is known without modelling the filter.
    std::vector<int16_t> samples(2 * 4410, 8192);
    CCountedPtr<ArraySource> source = ArraySource::Of<int16_t>(2, 2, 44100, samples);
    const CSoundFilterQuality quality{0.2, 65536, 2, false};
    // Nothing to change: a converter socket without converter straight over the socket.
    CCountedPtr<CSoundPullSocket> same = source->MakeTraitsConverter(CSoundTraits(CSampleType(2), 2, 44100), quality, 512);
    auto* pass = dynamic_cast<CSoundConverterInputSocket*>(same.get());
    ASSERT_NE(pass, nullptr);
    // The pass-through must sit directly on the source, with no rate converter between them.
    EXPECT_EQ(pass->GetTargetSocket().get(), source.get());
    // Another rate and type: 48 kHz int16 through the rate converter and a converter to int16.
    CCountedPtr<CSoundPullSocket> chain = source->MakeTraitsConverter(CSoundTraits(CSampleType(2), 2, 48000), quality, 512);
    EXPECT_EQ(chain->GetSampleType().GetId(), 2);
    EXPECT_EQ(chain->GetSampleRate(), 48000);
    EXPECT_EQ(chain->GetChannels(), 2);
    // 4410 frames at 44100 become 4410 * 48000 / 44100 = 4800.
    EXPECT_EQ(chain->GetFrameCount(), 4800);
    std::vector<int16_t> out(2 * 1000);
    CSidebandList bands;
    const CSocketReadRequest read(CFramePointer(chain->GetDataTraits(), out.data()), 1000, &bands);
    EXPECT_EQ(chain->Read(read), 1000);
    // Sample 1000 belongs to frame 500, away from the start, where a filter is still filling.
    EXPECT_NEAR(out[1000], 8192, 2);
    // Another channel count is not built yet; the size-and-rate form refuses it.
    EXPECT_THROW(source->MakeSizeAndRateConverter(CSoundTraits(CSampleType(6), 1, 48000), quality, 512), int);
    EXPECT_EQ(source->MakeDualChannelSelector(512)->GetChannels(), 2);
    CCountedPtr<ArraySource> mono = ArraySource::Of<int16_t>(2, 1, 44100, {});
    try {
        mono->MakeDualChannelSelector(512);
    } catch (int code) {
        EXPECT_EQ(code, kSocketParameterError);
    }

    // Push side: a 16-bit 44.1 kHz producer into a float 48 kHz destination.
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(6), 2, 48000)));
    // The producer writes to the returned head, which therefore has the producer's type and rate
    // and not the sink's.
    CCountedPtr<CSoundPushSocket> head =
        sink->MakePushTraitsConverter(CSoundTraits(CSampleType(2), 2, 44100), quality, 512);
    EXPECT_EQ(head->GetSampleType().GetId(), 2);
    EXPECT_EQ(head->GetSampleRate(), 44100);
    const CSocketWriteRequest write(CFramePointer(head->GetDataTraits(), samples.data()), 4410, &bands);
    EXPECT_EQ(head->Write(write), 4410);
    // The input corresponds to 4800 output frames of 8 bytes. No flush follows the write, so the
    // bound of 4700 leaves room for frames still held inside the chain.
    EXPECT_GT(sink->bytes.size(), 4700u * 8);
    // 8192 / 32768 = 0.25, looked at in frame 1000.
    EXPECT_NEAR(sink->As<float>()[2000], 0.25f, 1e-4);
    // A 24-bit producer gets a converter to float in front.
    CCountedPtr<CSoundPushSocket> wide = sink->MakePushSizeAndRateConverter(CSoundTraits(CSampleType(3), 2, 44100), quality, 512);
    EXPECT_EQ(wide->GetSampleType().GetId(), 3);
}

/*
 * Checks the sockets that change channel count, sample type and rate, the chains built from them,
 * and the pumps that drive such chains into a destination. Pull chains are built on a source and
 * read from; push chains are built on a destination and written to, and both split large requests
 * into passes of a limited size. Array sources keep a read position, so a test that reads twice
 * needs a fresh or rewound source. The last tests compare the fast block kernels with plain
 * per-sample arithmetic, for aligned and unaligned memory.
 */
#include "sockets/channels/CSoundChannelSelectorSocket.h"
#include "sockets/mixdown/CAmplitudeMeterSet.h"
#include "sockets/mixdown/CSoundMixdownSocket.h"
#include "sockets/mixdown/CSoundPushMixdownSocket.h"
#include "sockets/mixdown/CSoundPushReplicatorSocket.h"
#include "sockets/mixdown/CSoundReplicatorSocket.h"
#include "sockets/pump/CSoundForwardPumpSocket.h"
#include "sockets/pump/CSoundPumpSocket.h"
#include "sockets/core/CDataTossSocket.h"
#include "sockets/rate/CSampleRateConverter.h"
#include "sockets/sound/CSoundConverterInputSocket.h"
#include "sockets/tests/SoundTestSupport.h"
#include "sockets/utility/CSoundReRandomizerPullSocket.h"
#include "sockets/utility/CSoundTestSignalPullSocket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace soundtest;

namespace {

const CSoundFilterQuality kQuality{0.2, 65536, 1, false};

// Reads up to the given number of frames into a zeroed vector. The vector keeps its full size when
// the source ends early, so its tail stays zero and callers who care must look at got. Result is
// what the read stored in its request; without bands, sidebands go to a local list.
template <class T>
std::vector<T> ReadAll(const CCountedPtr<CSoundPullSocket>& socket, Int64 frames, Int64* got = nullptr,
                       int32_t* result = nullptr, CSidebandList* bands = nullptr)
{
    std::vector<T> out(size_t(frames * socket->GetChannels()));
    CSidebandList own;
    const CSocketReadRequest read(CFramePointer(socket->GetDataTraits(), out.data()), frames, bands ? bands : &own);
    const Int64 n = socket->Read(read);
    if (got)
        *got = n;
    if (result)
        *result = read.result;
    return out;
}

int16_t Swap(int16_t v)
{
    // Going through unsigned keeps the right shift from dragging in the sign bit. 100 is 0x0064
    // and becomes 0x6400; a second swap restores it.
    const auto b = uint16_t(v);
    return int16_t(uint16_t((b >> 8) | (b << 8)));
}

}  // namespace

TEST(Mixdown, AveragesEveryFrame)
{
    // Stereo int16 is (a + b + 1) >> 1, so halves round up: (100 + 201 + 1) >> 1 = 151, (-3 - 2 +
    // 1) >> 1 = -2, and (-3 - 4 + 1) >> 1 = -3.
    const int16_t shorts[] = {100, 201, -3, -2, -3, -4};
    int16_t out[3] = {};
    EXPECT_EQ(CSoundMixdownSocket::MixdownBuffer(out, shorts, CSampleType(2), 2, 3), 3);
    EXPECT_EQ(out[0], 151);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(out[2], -3);

    // Type 14 is read as byte-swapped input, but the mixed samples come out in native order.
    const int16_t swapped[] = {Swap(100), Swap(201), Swap(-3), Swap(-4)};
    EXPECT_EQ(CSoundMixdownSocket::MixdownBuffer(out, swapped, CSampleType(14), 2, 2), 2);
    EXPECT_EQ(out[0], 151);
    EXPECT_EQ(out[1], -3);

    const float floats[] = {0.5f, -0.25f};
    float fout = 0;
    EXPECT_EQ(CSoundMixdownSocket::MixdownBuffer(&fout, floats, CSampleType(6), 2, 1), 1);
    EXPECT_FLOAT_EQ(fout, 0.125f);

    // Three or more channels: the average of all of them, not stereo pairs.
    const int16_t six[] = {6, 6, 6, 0, 0, 0, -1, -1, -1, -1, -1, 0};
    EXPECT_EQ(CSoundMixdownSocket::MixdownBuffer(out, six, CSampleType(2), 6, 2), 2);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], -1);  // -5/6 rounded half up
    const float three[] = {0.3f, 0.6f, 0.9f};
    EXPECT_EQ(CSoundMixdownSocket::MixdownBuffer(&fout, three, CSampleType(6), 3, 1), 1);
    EXPECT_NEAR(fout, 0.6f, 1e-6);

    // Other sample types write nothing.
    EXPECT_EQ(CSoundMixdownSocket::MixdownBuffer(out, shorts, CSampleType(3), 2, 1), 0);
}

TEST(Mixdown, PullReadsInPassesAndEndsWithTheSource)
{
    std::vector<int16_t> samples(2 * 10000);
    // Both channels hold the frame number modulo 1000, so the average is that same number and
    // output frame 4321 must be 321.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i / 2 % 1000);
    CCountedPtr<ArraySource> source = ArraySource::Of<int16_t>(2, 2, 48000, samples);
    CCountedPtr<CSoundMixdownSocket> mix(new CSoundMixdownSocket(source, 4096));
    EXPECT_EQ(mix->GetChannels(), 1);
    EXPECT_EQ(mix->GetSampleType().GetId(), 2);
    Int64 got = 0;
    // Starts at a nonzero value so that the 0 expected below must have been written by the read.
    int32_t result = 1;
    std::vector<int16_t> out = ReadAll<int16_t>(mix, 10000, &got, &result);
    EXPECT_EQ(got, 10000);
    EXPECT_EQ(result, 0);
    // One request of 10000 frames becomes passes of at most 4096. The source holds exactly that
    // many, so its end is not reported yet.
    EXPECT_EQ(source->readCounts, (std::vector<Int64>{4096, 4096, 1808}));
    EXPECT_EQ(out[4321], 321);

    samples.resize(2 * 5000);
    CCountedPtr<ArraySource> shorter = ArraySource::Of<int16_t>(2, 2, 48000, samples);
    CCountedPtr<CSoundMixdownSocket> mix2(new CSoundMixdownSocket(shorter, 4096));
    // Only 5000 frames exist for a request of 10000. The frames already mixed are still delivered,
    // and the end of the stream is reported with them.
    ReadAll<int16_t>(mix2, 10000, &got, &result);
    EXPECT_EQ(got, 5000);
    EXPECT_EQ(result, kSocketEndOfStream);
}

TEST(Mixdown, PushMixesIntoAMonoDestinationWithSidebands)
{
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(2), 1, 48000)));
    // A size of 3 splits five frames into writes of 3 and 2, at positions 0 and 3.
    CCountedPtr<CSoundPushMixdownSocket> mix(new CSoundPushMixdownSocket(sink, 2, 3));
    const int16_t in[] = {100, 201, -3, -2, -3, -4, 10, 20, 0, 2};
    CSidebandList bands;
    // Position 4 falls into the second pass. It must reach the sink as 4, counted from the start
    // of the stream, and not as 1 within that pass.
    bands.Insert(CSidebandElement(new CBitstreamTag, 4));
    const CSocketWriteRequest write(CFramePointer(mix->GetDataTraits(), const_cast<int16_t*>(in)), 5, &bands, 0, 0);
    EXPECT_EQ(mix->Write(write), 5);
    EXPECT_EQ(sink->As<int16_t>(), (std::vector<int16_t>{151, -2, -3, 15, 1}));
    EXPECT_EQ(sink->writePositions, (std::vector<Int64>{0, 3}));
    EXPECT_EQ(sink->bandPositions, (std::vector<Int64>{4}));
    // A float destination makes the push mixdown float.
    CCountedPtr<RecordingSoundSink> fsink(new RecordingSoundSink(CSoundTraits(CSampleType(14), 1, 48000)));
    // The destination here has type 14, fed elsewhere in these tests with swapped int16, and the
    // push mixdown takes type 6. The pull chain below gives type 2 for the same target type.
    EXPECT_EQ(CCountedPtr<CSoundPushMixdownSocket>(new CSoundPushMixdownSocket(fsink, 2, 8))->GetSampleType().GetId(), 6);
}

TEST(Replicator, CopiesMonoIntoEveryChannel)
{
    CCountedPtr<ArraySource> mono = ArraySource::Of<float>(6, 1, 48000, {0.5f, -1.0f});
    CCountedPtr<CSoundReplicatorSocket> rep(new CSoundReplicatorSocket(mono, 4));
    EXPECT_EQ(ReadAll<float>(rep, 2), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, -1, -1, -1, -1}));

    // In place, backwards, equals a forward copy.
    std::vector<int16_t> samples = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<int16_t> inPlace(18);
    std::copy(samples.begin(), samples.end(), inPlace.begin());
    std::vector<int16_t> forward(18);
    // Source and destination start at the same address. Going forwards, frame 0 would fill slots 0
    // and 1 and destroy sample 1 before it was read; from the end, each sample is read before its
    // slot is overwritten.
    CSoundReplicatorSocket::ReplicateBuffer(inPlace.data(), inPlace.data(), 2, 2, 9, true);
    CSoundReplicatorSocket::ReplicateBuffer(forward.data(), samples.data(), 2, 2, 9, false);
    EXPECT_EQ(inPlace, forward);
    EXPECT_EQ(forward[17], 9);

    // The replicator accepts a mono source. This one needs no samples because the constructor
    // already throws.
    CCountedPtr<ArraySource> stereo = ArraySource::Of<float>(6, 2, 48000, {});
    try {
        CCountedPtr<CSoundReplicatorSocket> bad(new CSoundReplicatorSocket(stereo, 4));
        ADD_FAILURE();
    } catch (int code) {
        EXPECT_EQ(code, kSocketParameterError);
    }

    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(2), 3, 48000)));
    // A size of 2 splits the three frames into writes of 2 and 1, while each sample still fills
    // all three channels of its frame.
    CCountedPtr<CSoundPushReplicatorSocket> push(new CSoundPushReplicatorSocket(sink, 2));
    const int16_t in[] = {7, -8, 9};
    CSidebandList bands;
    const CSocketWriteRequest write(CFramePointer(push->GetDataTraits(), const_cast<int16_t*>(in)), 3, &bands);
    EXPECT_EQ(push->Write(write), 3);
    EXPECT_EQ(sink->As<int16_t>(), (std::vector<int16_t>{7, 7, 7, -8, -8, -8, 9, 9, 9}));
    EXPECT_EQ(sink->writeCounts, (std::vector<Int64>{2, 1}));
}

TEST(AmplitudeMeters, Table)
{
    {
        CAmplitudeMeterSet set(CSoundTraits(CSampleType(2), 1, 48000), 8);
        // -32768 is exactly full scale, so each sample adds 1 to the sum of squares and the RMS is
        // sqrt(8 / 8) = 1.
        std::vector<int16_t> s(8, -32768);
        set.Accumulate(CFrameConstPointer(CDataTraits::Raw(2), s.data()), 8);
        const CAmplitudeMeter& m = set.GetMeter(0);
        EXPECT_FLOAT_EQ(m.peak, 1.0f);
        EXPECT_EQ(m.sampleCount, 8);
        EXPECT_EQ(m.clipCount, 8);
        EXPECT_EQ(m.largestClipBurst, 8);
        EXPECT_DOUBLE_EQ(m.sumOfSquares, 8.0);
        EXPECT_DOUBLE_EQ(m.GetRMSAmp(), 1.0);
    }
    {
        CAmplitudeMeterSet set(CSoundTraits(CSampleType(6), 1, 48000), 8);
        // The peak is a magnitude, so -0.75 wins. The sum is 0.25 + 0.5625 = 0.8125.
        const float s[] = {0.5f, -0.75f};
        set.Accumulate(CFrameConstPointer(CDataTraits::Raw(4), s), 2);
        EXPECT_FLOAT_EQ(set.GetMeter(0).peak, 0.75f);
        EXPECT_DOUBLE_EQ(set.GetMeter(0).sumOfSquares, 0.8125);
    }
    {
        // 32767 counts as clipped, as everywhere else in the sample loops.
        CAmplitudeMeterSet set(CSoundTraits(CSampleType(2), 1, 48000), 8);
        const int16_t s[] = {32767, -16384};
        Int64 count = 2;
        set.Accumulate(CFrameConstPointer(CDataTraits::Raw(2), s), count);
        EXPECT_EQ(count, 2);
        // The two measures scale differently: the peak divides positive samples by 32767 and
        // reaches 1, while the squares divide by 32768 and stay just below it.
        EXPECT_FLOAT_EQ(set.GetMeter(0).peak, 1.0f);
        EXPECT_EQ(set.GetMeter(0).clipCount, 1);
        EXPECT_NEAR(set.GetMeter(0).sumOfSquares, std::pow(32767.0 / 32768.0, 2) + 0.25, 1e-7);
    }
    {
        // Bursts are counted per period across channels; swapped samples are swapped first.
        CAmplitudeMeterSet set(CSoundTraits(CSampleType(14), 2, 48000), 2);
        // The first period of two frames holds three clipped samples over both channels and the
        // second holds two. One counter serves both channels, so both meters report 3 although
        // channel 1 clipped just twice in all.
        const int16_t s[] = {Swap(-32768), Swap(-32768), Swap(-32768), Swap(0), Swap(-32768), Swap(-32768)};
        set.Accumulate(CFrameConstPointer(CDataTraits::Raw(4), s), 3);
        EXPECT_EQ(set.GetMeter(0).clipCount, 3);
        EXPECT_EQ(set.GetMeter(1).clipCount, 2);
        EXPECT_EQ(set.GetMeter(0).largestClipBurst, 3);
        EXPECT_EQ(set.GetMeter(1).largestClipBurst, 3);  // the shared counter after frame 1
    }
    // No samples have been counted, and the RMS must be 0 instead of the result of 0 / 0.
    CAmplitudeMeter untouched;
    EXPECT_EQ(untouched.GetRMSAmp(), 0.0);
}

TEST(ConversionChains, ChainTable)
{
    std::vector<int16_t> stereo(2 * 4410);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = int16_t(i % 2 == 0 ? 1000 : -1000);
    CCountedPtr<ArraySource> source = ArraySource::Of<int16_t>(2, 2, 44100, stereo);

    // int16 stereo 44.1 kHz to float 48 kHz: rate converter, then a converter socket without converter.
    CCountedPtr<CSoundPullSocket> toFloat = source->MakeTraitsConverter(CSoundTraits(CSampleType(6), 2, 48000), kQuality, 441);
    auto* pass = dynamic_cast<CSoundConverterInputSocket*>(toFloat.get());
    ASSERT_NE(pass, nullptr);
    // The rate converter already delivers type 6, so the outer socket has no sample format left to
    // change.
    EXPECT_NE(dynamic_cast<CSampleRateConverter*>(pass->GetTargetSocket().get()), nullptr);
    EXPECT_EQ(pass->GetTargetSocket()->GetSampleType().GetId(), 6);
    EXPECT_EQ(toFloat->GetSampleType().GetId(), 6);
    // ... and to int16 48 kHz: the converter socket converts float to int16.
    CCountedPtr<CSoundPullSocket> toShort = source->MakeTraitsConverter(CSoundTraits(CSampleType(2), 2, 48000), kQuality, 441);
    EXPECT_EQ(toShort->GetSampleType().GetId(), 2);
    // The socket behind the int16 output still delivers floats: the rate is changed first and the
    // samples are converted last.
    EXPECT_EQ(dynamic_cast<CSoundForwardPullSocket*>(toShort.get())->GetTargetSocket()->GetSampleType().GetId(), 6);

    // Mono to four channels: a replicator.
    CCountedPtr<ArraySource> mono = ArraySource::Of<int16_t>(2, 1, 44100, {1, 2, 3});
    CCountedPtr<CSoundPullSocket> four = mono->MakeTraitsConverter(CSoundTraits(CSampleType(2), 4, 44100), kQuality, 64);
    EXPECT_NE(dynamic_cast<CSoundReplicatorSocket*>(four.get()), nullptr);
    EXPECT_EQ(ReadAll<int16_t>(four, 3), (std::vector<int16_t>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}));

    // Six channels to mono: a mixdown of all six, int16 for int16 or swapped targets, else float.
    std::vector<int16_t> sixSamples(6 * 10);
    // Channel c holds c x 10 in every frame, so the average is (0 + 10 + 20 + 30 + 40 + 50) / 6 =
    // 25, and a selected channel can be told by its value.
    for (size_t i = 0; i < sixSamples.size(); ++i)
        sixSamples[i] = int16_t(i % 6 * 10);
    CCountedPtr<ArraySource> six = ArraySource::Of<int16_t>(2, 6, 44100, sixSamples);
    for (int32_t type : {2, 14, 6, 3}) {
        CCountedPtr<CSoundPullSocket> monoMix = six->MakeTraitsConverter(CSoundTraits(CSampleType(type), 1, 44100), kQuality, 4);
        ASSERT_NE(dynamic_cast<CSoundMixdownSocket*>(monoMix.get()), nullptr) << type;
        EXPECT_EQ(monoMix->GetSampleType().GetId(), type == 2 || type == 14 ? 2 : 6) << type;
    }
    CCountedPtr<CSoundPullSocket> monoMix = six->MakeTraitsConverter(CSoundTraits(CSampleType(2), 1, 44100), kQuality, 4);
    // This reads all ten frames of the shared source, so its cursor has to go back to 0 before the
    // next chain can use it.
    EXPECT_EQ(ReadAll<int16_t>(monoMix, 10), std::vector<int16_t>(10, 25));

    // Six to stereo: channels 0 and 1.
    six->cursor = 0;
    CCountedPtr<CSoundPullSocket> two = six->MakeTraitsConverter(CSoundTraits(CSampleType(2), 2, 44100), kQuality, 4);
    EXPECT_NE(dynamic_cast<CSoundChannelSelectorSocket*>(two.get()), nullptr);
    EXPECT_EQ(ReadAll<int16_t>(two, 2), (std::vector<int16_t>{0, 10, 0, 10}));

    // Two to three: channels 0, 1, 0, every channel from the same frames.
    std::vector<int16_t> ramp(2 * 50);
    // Channel c of frame f holds 10f + c, so a sample taken from the wrong frame or the wrong
    // channel shows in its value.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(i / 2 * 10 + i % 2);
    CCountedPtr<ArraySource> rampSource = ArraySource::Of<int16_t>(2, 2, 44100, ramp);
    CCountedPtr<CSoundPullSocket> three = rampSource->MakeTraitsConverter(CSoundTraits(CSampleType(2), 3, 44100), kQuality, 8);
    EXPECT_NE(dynamic_cast<CSoundReRandomizerPullSocket*>(three.get()), nullptr);
    std::vector<int16_t> out;
    // Five reads of 7 frames do not line up with the size of 8 given to the chain. Channels that
    // drifted apart at such a boundary would break the pattern checked below.
    for (int pass = 0; pass < 5; ++pass) {
        std::vector<int16_t> part = ReadAll<int16_t>(three, 7);
        out.insert(out.end(), part.begin(), part.end());
    }
    ASSERT_EQ(out.size(), 105u);
    for (int f = 0; f < 35; ++f) {
        EXPECT_EQ(out[3 * f], f * 10) << f;
        EXPECT_EQ(out[3 * f + 1], f * 10 + 1) << f;
        EXPECT_EQ(out[3 * f + 2], f * 10) << f;
    }

    // Refusals.
    try {
        // The target has one channel and the source two. This call refuses such a change, whereas
        // MakeTraitsConverter maps the channels.
        source->MakeSizeAndRateConverter(CSoundTraits(CSampleType(6), 1, 48000), kQuality, 512);
        ADD_FAILURE();
    } catch (int code) {
        EXPECT_EQ(code, kSocketParameterError);
    }
    // Index 5 on a two-channel source is accepted and gives one channel; a negative index throws.
    EXPECT_EQ(dynamic_cast<CSoundChannelSelectorSocket*>(source->MakeChannelSelector(5, 1, 16).get())->GetChannels(), 1);
    EXPECT_THROW(source->MakeChannelSelector(-1, 1, 16), int);
}

TEST(ConversionChains, PushTable)
{
    // Stereo into mono: push mixdown; mono into stereo: push replicator.
    CCountedPtr<RecordingSoundSink> monoSink(new RecordingSoundSink(CSoundTraits(CSampleType(2), 1, 48000)));
    // In the push direction the call is made on the destination, and the traits name the format
    // the caller is going to write.
    CCountedPtr<CSoundPushSocket> down = monoSink->MakePushTraitsConverter(CSoundTraits(CSampleType(2), 2, 48000), kQuality, 64);
    const int16_t pairs[] = {100, 201, -3, -4};
    CSidebandList bands;
    const CSocketWriteRequest write(CFramePointer(down->GetDataTraits(), const_cast<int16_t*>(pairs)), 2, &bands);
    EXPECT_EQ(down->Write(write), 2);
    EXPECT_EQ(monoSink->As<int16_t>(), (std::vector<int16_t>{151, -3}));

    CCountedPtr<RecordingSoundSink> stereoSink(new RecordingSoundSink(CSoundTraits(CSampleType(6), 2, 48000)));
    // The traits again describe the input: mono floats go in, and the sink receives each one
    // twice.
    CCountedPtr<CSoundPushSocket> up = stereoSink->MakePushTraitsConverter(CSoundTraits(CSampleType(6), 1, 48000), kQuality, 64);
    const float monoIn[] = {0.25f, -0.5f};
    const CSocketWriteRequest write2(CFramePointer(up->GetDataTraits(), const_cast<float*>(monoIn)), 2, &bands);
    EXPECT_EQ(up->Write(write2), 2);
    EXPECT_EQ(stereoSink->As<float>(), (std::vector<float>{0.25f, 0.25f, -0.5f, -0.5f}));

    // Four into three has no mapping: refused instead of dropping the audio.
    CCountedPtr<RecordingSoundSink> threeSink(new RecordingSoundSink(CSoundTraits(CSampleType(6), 3, 48000)));
    try {
        threeSink->MakePushTraitsConverter(CSoundTraits(CSampleType(6), 4, 48000), kQuality, 64);
        ADD_FAILURE();
    } catch (int code) {
        EXPECT_EQ(code, kSocketParameterError);
    }
}

TEST(SoundPump, PumpsThroughTheChainLikeADirectRead)
{
    std::vector<int16_t> signal(2 * 4410);
    // Channel 1 is channel 0 inverted, so swapped or merged channels would change the result.
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = int16_t(std::lround(8000 * std::sin(0.01 * double(i / 2)) * (i % 2 ? -1 : 1)));
    CCountedPtr<ArraySource> direct = ArraySource::Of<int16_t>(2, 2, 44100, signal);
    CCountedPtr<CSoundPullSocket> chain = direct->MakeTraitsConverter(CSoundTraits(CSampleType(6), 2, 48000), kQuality, 441);
    // 4410 frames at 44.1 kHz last 0.1 s, which is 4800 frames at 48 kHz.
    std::vector<float> expected = ReadAll<float>(chain, 4800);

    // The direct read has used up the first source, so the pump gets its own with the same
    // samples.
    CCountedPtr<ArraySource> source = ArraySource::Of<int16_t>(2, 2, 44100, signal);
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(6), 2, 48000)));
    CSidebandList bands;
    // The request names a frame count and a sideband list but no memory; the audio goes to the
    // sink.
    const CSocketReadRequest request(CFramePointer(), 4800, &bands);
    EXPECT_EQ(source->PumpSoundTo(sink, request, 0, kQuality, 441, nullptr, "pump"), 4800);
    // Compared exactly, because the pump has to build the same chain with the same iteration size
    // as the direct read.
    EXPECT_EQ(sink->As<float>(), expected);

    // The data form: a destination that is not a sound socket counts as none.
    CCountedPtr<CDataPumpSocket> pump = source->MakePump(CCountedPtr<CDataPushSocket>(new CDataTossSocket(source->GetDataTraits())), 64,
                                                         nullptr, false, "data", false);
    ASSERT_TRUE(pump);
    EXPECT_FALSE(pump->GetDestination());
    // The cast to a reference throws if the pump is not a sound pump. Without a sound destination
    // it reports the source's rate.
    EXPECT_EQ(dynamic_cast<CSoundPumpSocket&>(*pump).GetSampleRate(), 44100);

    // A pump that cannot be made fails the request with 0x8C000005.
    const CSocketReadRequest failing(CFramePointer(), 10, &bands);
    EXPECT_EQ(source->PumpSoundTo(sink, failing, 0, kQuality, 0, nullptr, "bad"), 0);  // iteration size 0
    // The failure is stored in the request and the call returns 0 frames, so a caller has to look
    // at the result to tell it from an empty run.
    EXPECT_EQ(failing.result, kSocketStateError);
}

TEST(SoundPump, MovesATestSignalAndForwardsThroughItsHooks)
{
    // The test signal end to end into a 44.1 kHz int16 stereo sink, equal to a direct read of
    // the same chain.
    auto signal = [] {
        // Every call makes a new signal that starts from the beginning, so the chain read directly
        // and the pump receive the same samples.
        return CCountedPtr<CSoundPullSocket>(
            new CSoundTestSignalPullSocket(48000, 300, 0.5, CSoundTestSignalPullSocket::kAllInTurn, 3000, 9600, 0, 2, 700));
    };
    const CSoundTraits target(CSampleType(2), 2, 44100);
    CCountedPtr<CSoundPullSocket> chain = signal()->MakeTraitsConverter(target, kQuality, 480);
    const std::vector<int16_t> expected = ReadAll<int16_t>(chain, 8820);

    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(target));
    // The pump gets the unconverted signal and the sink, and inserts the conversion to the sink's
    // format itself.
    CCountedPtr<CSoundPumpSocket> pump(new CSoundPumpSocket(signal(), sink, kQuality, 480, nullptr, "signal"));

    // A forwarding pump that counts the steps of its target's loop.
    class Counting : public CSoundForwardPumpSocket {
    public:
        using CSoundForwardPumpSocket::CSoundForwardPumpSocket;
        // Counts a step and then calls the base method, so that forwarding still takes place. An
        // override without that call would cut off the target's hook.
        void ForwardEnd(const CSocketRequest& w, Int64 n) override
        {
            ++steps;
            CSoundForwardPumpSocket::ForwardEnd(w, n);
        }
        int steps = 0;
    };
    CCountedPtr<Counting> forward(new Counting(CCountedPtr<CDataPumpSocket>(pump.get())));
    EXPECT_EQ(forward->GetSampleRate(), 44100);
    EXPECT_EQ(forward->GetChannels(), 2);
    EXPECT_EQ(forward->GetTargetSocket().get(), pump.get());
    CSidebandList bands;
    const CSocketReadRequest request(CFramePointer(), 8820, &bands);
    // The loop is started on the forwarding pump but moves the target's audio, and 8820 frames
    // must come out.
    EXPECT_EQ(forward->Run(request, 0), 8820);
    // 8820 frames are 18 full steps of 480 and a last one of 180, which makes 19.
    EXPECT_EQ(forward->steps, 8820 / 480 + 1);
    EXPECT_EQ(sink->As<int16_t>(), expected);

    EXPECT_THROW(CSoundForwardPumpSocket(CCountedPtr<CDataPumpSocket>()), int);
}

namespace {

// 16-byte aligned storage, optionally offset by one sample to defeat the kernels' alignment.
template <class T>
struct Aligned {
    // The spare elements leave room to move the start up to the boundary. Storage must stay
    // declared before data, because members are initialised in that order and Align reads the
    // storage's address.
    explicit Aligned(size_t n, size_t offset = 0) : storage(n + 16), data(Align() + offset) {}
    T* Align()
    {
        auto p = reinterpret_cast<uintptr_t>(storage.data());
        // Rounds up to a multiple of 16: an address ending in 0x08 becomes 0x17 after the addition
        // and 0x10 after the mask, while an aligned address stays as it is.
        return reinterpret_cast<T*>((p + 15) & ~uintptr_t(15));
    }
    std::vector<T> storage;
    T* data;
};

}  // namespace

TEST(Mixdown, StereoKernelAndLoopsAgree)
{
    // The fixed seed gives the same samples on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    constexpr int kFrames = 1003;  // whole blocks of 8 and a rest
    std::vector<int16_t> shorts(2 * kFrames);
    for (auto& s : shorts)
        s = int16_t(sample(random));
    std::vector<int16_t> swapped(shorts.size());
    std::transform(shorts.begin(), shorts.end(), swapped.begin(), Swap);
    std::vector<float> floats(2 * kFrames);
    // Dividing an int16 by 2^15 is exact in a float, and so are the sum and half of two such
    // values. That is why the float output can be compared for equality below.
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = float(shorts[i]) / 32768.0f;

    // Offset 0 gives aligned outputs and offset 1 moves them off the boundary by one sample. Both
    // ways must give identical results.
    for (size_t offset : {size_t(0), size_t(1)}) {
        SCOPED_TRACE(offset);
        Aligned<int16_t> out(kFrames, offset), outSwapped(kFrames, offset);
        Aligned<float> outFloat(kFrames, offset);
        EXPECT_EQ(CSoundMixdownSocket::MixdownBuffer(out.data, shorts.data(), CSampleType(2), 2, kFrames), kFrames);
        EXPECT_EQ(CSoundMixdownSocket::MixdownBuffer(outSwapped.data, swapped.data(), CSampleType(14), 2, kFrames),
                  kFrames);
        EXPECT_EQ(CSoundMixdownSocket::MixdownBuffer(outFloat.data, floats.data(), CSampleType(6), 2, kFrames), kFrames);
        for (int f = 0; f < kFrames; ++f) {
            const int a = shorts[2 * f], b = shorts[2 * f + 1];
            // The sum is formed in int, so two samples of 32767 do not overflow before the shift.
            ASSERT_EQ(out.data[f], int16_t((a + b + 1) >> 1)) << f;
            ASSERT_EQ(outSwapped.data[f], out.data[f]) << f;
            ASSERT_EQ(outFloat.data[f], (floats[2 * f] + floats[2 * f + 1]) * 0.5f) << f;
        }
    }
}

TEST(Replicator, StereoKernelAndLoopsAgree)
{
    constexpr int kFrames = 37;
    for (int size : {2, 4}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> mono(size_t(kFrames * size));
        // 7 is odd and there are at most 148 bytes, so no byte value repeats and a copy from the
        // wrong place is noticed.
        for (size_t i = 0; i < mono.size(); ++i)
            mono[i] = uint8_t(i * 7 + 1);
        std::vector<uint8_t> expected(mono.size() * 2);
        for (int f = 0; f < kFrames; ++f)
            for (int c = 0; c < 2; ++c)
                std::memcpy(&expected[size_t((2 * f + c) * size)], &mono[size_t(f * size)], size_t(size));

        Aligned<uint8_t> forward(expected.size());
        // The fast path handles 32 of the 37 frames and returns that count; the last five are left
        // to the plain copies in ReplicateBuffer.
        EXPECT_EQ(CSoundReplicatorSocket::ReplicateFast(forward.data, mono.data(), size, 2, kFrames, false), 32);
        EXPECT_EQ(CSoundReplicatorSocket::ReplicateBuffer(forward.data, mono.data(), size, 2, kFrames, false), kFrames);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), forward.data));

        Aligned<uint8_t> inPlace(expected.size());
        std::memcpy(inPlace.data, mono.data(), mono.size());
        // The mono data lies at the front of its own output, so the backward order has to hold for
        // the block copies as well as for the rest.
        EXPECT_EQ(CSoundReplicatorSocket::ReplicateBuffer(inPlace.data, inPlace.data, size, 2, kFrames, true), kFrames);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), inPlace.data));

        // An unaligned output: the byte copies alone.
        Aligned<uint8_t> odd(expected.size(), 2);
        // Returning 0 tells the caller that nothing was done and that every frame is still to be
        // copied.
        EXPECT_EQ(CSoundReplicatorSocket::ReplicateFast(odd.data, mono.data(), size, 2, kFrames, false), 0);
    }
}

TEST(AmplitudeMeters, WholePeriodsThroughTheKernelsAgreeWithTheLoop)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    for (int channels : {1, 2, 3, 6, 8}) {
        SCOPED_TRACE(channels);
        constexpr int kPeriod = 48;
        // Forty whole periods and 17 more frames, so that a partial period at the end is measured
        // too.
        const int frames = 40 * kPeriod + 17;
        std::vector<int16_t> s(size_t(frames * channels));
        // Halving keeps the random values between -16384 and 16383, so the clipped samples are
        // just the ones planted below.
        for (auto& v : s)
            v = int16_t(sample(random) / 2);
        // A burst of 20 clipped samples on channel 0 in period 3, and single clips elsewhere.
        for (int f = 3 * kPeriod; f < 3 * kPeriod + 20; ++f)
            s[size_t(f * channels)] = -32768;
        // Where this lands depends on the channel count: frame 5 for mono, channel 1 of frame 2
        // for stereo, and channel 5 of frame 0 for six or eight.
        s[5] = 32767;
        CAmplitudeMeterSet set(CSoundTraits(CSampleType(2), channels, 48000), kPeriod);
        set.Accumulate(CFrameConstPointer(CDataTraits::Raw(2 * channels), s.data()), frames);
        for (int c = 0; c < channels; ++c) {
            double peak = 0, sum = 0;
            int clips = 0;
            for (int f = 0; f < frames; ++f) {
                const int v = s[size_t(f * channels + c)];
                peak = std::max(peak, v >= 0 ? v / 32767.0 : -v / 32768.0);
                // 1073741824 is 32768 squared. The peak above uses 32767 for positive values,
                // matching the meter's two scales.
                sum += double(v) * v / 1073741824.0;
                clips += (v == 32767 || v == -32768) ? 1 : 0;
            }
            const CAmplitudeMeter& m = set.GetMeter(c);
            EXPECT_FLOAT_EQ(m.peak, float(peak)) << c;
            EXPECT_NEAR(m.sumOfSquares, sum, sum * 1e-5) << c;
            EXPECT_EQ(m.clipCount, clips) << c;
            EXPECT_EQ(m.sampleCount, frames) << c;
        }
        // The burst covers frames 144 to 163, inside the period from 144 to 191. With more
        // channels, unclipped samples lie between the clipped ones, and they do not end the burst.
        EXPECT_EQ(set.GetMeter(0).largestClipBurst, 20);
    }

    // Floats, clipped at a magnitude of 1.
    std::vector<float> f(2 * 96, 0.25f);
    // Indexes 10 and 11 are the two channels of frame 5. A magnitude of exactly 1 already counts
    // as clipped.
    f[10] = -1.0f;
    f[11] = 1.5f;
    CAmplitudeMeterSet floats(CSoundTraits(CSampleType(6), 2, 48000), 32);
    floats.Accumulate(CFrameConstPointer(CDataTraits::Raw(8), f.data()), 96);
    EXPECT_EQ(floats.GetMeter(0).peak, 1.0f);
    // A float peak is not capped at full scale, so 1.5 is reported as it is.
    EXPECT_EQ(floats.GetMeter(1).peak, 1.5f);
    EXPECT_EQ(floats.GetMeter(0).clipCount, 1);
    EXPECT_EQ(floats.GetMeter(1).clipCount, 1);
    EXPECT_EQ(floats.GetMeter(1).sampleCount, 96);
    // 95 samples of 0.25 add 0.0625 each, and the one at -1 adds 1, giving 6.9375.
    EXPECT_NEAR(floats.GetMeter(0).sumOfSquares, 95 * 0.0625 + 1.0, 1e-5);
}

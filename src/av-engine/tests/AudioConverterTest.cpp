/*
 * Checks audio conversion from the channel mixing step up to the running converter and the socket
 * that reads from it. Tests push buffers into the converter's input pin and then pull blocks,
 * either directly or through the socket, comparing samples, sizes and time stamps. The first
 * buffer pushed tells the converter its input format, so pulls made before it are refused. The
 * converter's pause on empty input goes through a replaceable static function, which the fixture
 * swaps for a recorder so that no test really sleeps. Sample values are mostly binary fractions
 * such as 0.25 and 0.5, which lets sums be compared exactly.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioChannelMatrix.h"
#include "av-engine/NVAVAudioConverter.h"
#include "av-engine/NVAVAudioSocket.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "av-engine/NVAVQueueInterface.h"
#include "av-engine/NVAVUnitInputPin.h"
#include "av-engine/tests/DominantFrequency.h"
#include "device-support/tests/LogCapture.h"
#include "portable-core/tests/AllocationCounter.h"
#include "sockets/core/CSocketRequest.h"
#include "sockets/core/SocketResults.h"
#include "sockets/tags/CBitstreamTagPTS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Wraps samples in a buffer whose duration is derived from its size, so that the stamps of
// following audio can be worked out: 480 stereo float frames at 48000 Hz last 10000 us.
template <class T>
std::shared_ptr<NVAVAudioBuffer> audio(const std::vector<T>& samples, const NVAVAudioFormat& format,
                                       int64_t timestampUs = 1000)
{
    const long long bytes = static_cast<long long>(samples.size() * sizeof(T));
    auto made = NVAVAudioBuffer::GetAudioBuffer("in", bytes, format, samples.data(), bytes);
    made->timestamp = NVAVTimestamp(timestampUs);
    made->duration = format.GetDurationFromSize(bytes);
    return made;
}

// Copies the used samples out under the read lock, so the result stays valid after the lock is
// gone and when the buffer is written again.
template <class T>
std::vector<T> samplesOf(const std::shared_ptr<NVAVAudioBuffer>& buffer)
{
    std::shared_ptr<NVAVBufferRAM> memory;
    NVAVMediaBufferReadLock lock(buffer, &memory);
    const T* data = reinterpret_cast<const T*>(memory->GetData());
    return std::vector<T>(data, data + memory->GetUsedSize() / long(sizeof(T)));
}

const NVAVAudioFormat kStereoFloat(48000, 2, NVAVAudioSampleTypeFloat, 0);
const NVAVAudioFormat kMonoFloat(48000, 1, NVAVAudioSampleTypeFloat, 0);

// Frames of a stereo float stream whose left channel is +l and right channel is +r.
std::vector<float> stereoSamples(int frames, float l, float r)
{
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i) {
        samples.push_back(l);
        samples.push_back(r);
    }
    return samples;
}

// The replaced sleep function is a plain function pointer that can't carry a fixture, so its
// recorder writes to a global that SetUp clears before each test.
std::vector<int64_t> gConverterSleeps;
void recordConverterSleep(int64_t microseconds)
{
    gConverterSleeps.push_back(microseconds);
}

class AudioConverterTest : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        gConverterSleeps.clear();
        // The pointer is static and shared by all converters, so it must be put back in TearDown
        // or later tests in the process would keep the recorder.
        saved = NVAVAudioConverter::sSleepMicroseconds;
        NVAVAudioConverter::sSleepMicroseconds = recordConverterSleep;
    }
    void TearDown() override
    {
        NVAVAudioConverter::sSleepMicroseconds = saved;
        LogCapture::TearDown();
    }
    // A running converter with the output configuration.
    std::shared_ptr<NVAVAudioConverter> running(const std::string& outputJson = {})
    {
        // The order matters: Init puts the output format back to its default, so the JSON is
        // applied after it. The running state is stored directly because pulls are refused in
        // other states.
        auto made = std::make_shared<NVAVAudioConverter>(NVAVFilterConfig{NVAVFilterTypeAudioConverter});
        EXPECT_EQ(made->Init(), NVAVResult::Ok);
        if (!outputJson.empty())
            made->SetJsonProperty(kNVAVPropAudioFormatConfiguration, outputJson);
        made->StoreUnitState(NVAVUnitStateRunning);
        return made;
    }
    static NVAVResult push(NVAVAudioConverter& converter, std::shared_ptr<NVAVAudioBuffer> buffer)
    {
        // Goes through the pin as a real producer would, so the frame passes the pin's queue
        // instead of being handed to the converter.
        return converter.GetInputPin(0)->SendFrame(buffer);
    }
    void (*saved)(int64_t) = nullptr;
};

}  // namespace

TEST(AudioChannelMatrix, RoutesAddAndRefuseBadBuffers)
{
    NVAVAudioChannelMatrix matrix;
    // Valid indices are 0 to 7 on both sides. The two calls with index 8 must be ignored, and the
    // scan of all 64 nodes shows that they didn't land on a neighbouring one.
    matrix.SetChannelNode(8, 0, true);
    matrix.SetChannelNode(0, 8, true);
    for (unsigned i = 0; i < 8; ++i)
        for (unsigned o = 0; o < 8; ++o)
            EXPECT_FALSE(matrix.GetChannelNode(i, o));
    // The input channel comes first and the output channel second.
    matrix.SetChannelNode(1, 0, true);
    EXPECT_TRUE(matrix.GetChannelNode(1, 0));

    auto source = audio(stereoSamples(480, 0.25f, 0.5f), kStereoFloat);
    // The 9.0 filling shows that the mix overwrites the destination: if it added to the old
    // content, the results would be 9.25 and 9.5.
    auto destination = audio(stereoSamples(480, 9.0f, 9.0f), kStereoFloat);
    matrix.Reset();
    matrix.SetChannelNode(0, 0, true);
    matrix.SetChannelNode(1, 1, true);
    ASSERT_EQ(matrix.ApplyMix(source, destination), NVAVResult::Ok);
    EXPECT_EQ(samplesOf<float>(destination), stereoSamples(480, 0.25f, 0.5f));
    // With all four routes open, both outputs receive 0.25 + 0.5 = 0.75: inputs are summed without
    // averaging.
    matrix.SetChannelNode(0, 1, true);
    matrix.SetChannelNode(1, 0, true);
    {
        // The counter's scope holds only the mix, so the allocations of the comparison vectors
        // don't count; the mix itself must not use the heap.
        AllocationCounter counter;
        ASSERT_EQ(matrix.ApplyMix(source, destination), NVAVResult::Ok);
        EXPECT_EQ(counter.count(), 0);
    }
    EXPECT_EQ(samplesOf<float>(destination), stereoSamples(480, 0.75f, 0.75f));

    // Refusals leave the destination as it was; a frame-count mismatch wins over a format fault.
    const NVAVAudioFormat int16Stereo(48000, 2, NVAVAudioSampleTypeInt16, 0);
    const NVAVAudioFormat nineFloat(48000, 9, NVAVAudioSampleTypeFloat, 0);
    struct Case {
        const char* what;
        std::shared_ptr<NVAVAudioBuffer> source;
        std::shared_ptr<NVAVAudioBuffer> destination;
        NVAVResult expected;
    } cases[] = {
        {"16-bit source", audio(std::vector<int16_t>(960, 7), int16Stereo), destination, NVAVResult::ErrInvalidFormat},
        {"nine channels", source, audio(std::vector<float>(480 * 9, 0.0f), nineFloat), NVAVResult::ErrInvalidFormat},
        {"480 against 960", source, audio(stereoSamples(960, 0, 0), kStereoFloat), NVAVResult::ErrInsufficientMemory},
        {"both faults", audio(std::vector<int16_t>(960, 7), int16Stereo), audio(stereoSamples(960, 0, 0), kStereoFloat),
         NVAVResult::ErrInsufficientMemory},
        {"no source", nullptr, destination, NVAVResult::ErrNullPointer},
    };
    for (const Case& c : cases) {
        // Taken for each case, because the shared destination still holds the result of the mix
        // above.
        const std::vector<float> before = samplesOf<float>(c.destination);
        EXPECT_EQ(matrix.ApplyMix(c.source, c.destination), c.expected) << c.what;
        EXPECT_EQ(samplesOf<float>(c.destination), before) << c.what;
    }
}

TEST_F(AudioConverterTest, SocketCopiesTheRingsAudioAndTagsItsTimeStamp)
{
    auto converter = running();
    ASSERT_EQ(push(*converter, audio(stereoSamples(960, 0.5f, -0.5f), kStereoFloat, 5000)), NVAVResult::Ok);
    CCountedPtr<NVAVAudioSocket> socket = converter->GetAudioSocket();
    ASSERT_NE(socket, nullptr);
    // The socket reads a live stream, so it can't state a length.
    EXPECT_EQ(socket->GetFrameCount(), kInt64Unknown);

    std::vector<float> out(960, 9.0f);
    CSidebandList bands;
    CSocketReadRequest read(CFramePointer(*socket, out.data()), 480, &bands);
    // Reads count in frames, so 480 frames fill all 960 floats of the output.
    EXPECT_EQ(socket->Read(read), 480);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(socket->GetPosition(), 480);
    EXPECT_EQ(out, stereoSamples(480, 0.5f, -0.5f));
    ASSERT_EQ(bands.GetCount(), 1);
    EXPECT_EQ(bands[0].position, 0);
    // The tag carries the stamp of the first frame read, in microseconds, at the stream position
    // where the read began.
    EXPECT_EQ(dynamic_cast<CBitstreamTagPTS*>(bands[0].data.get())->GetPTS(), 5000);

    // An explicit start position moves the stream; an empty ring gives tagged silence.
    CSidebandList later;
    // The last argument is the start position: the stream jumps from 480 to 1000 and ends at 1000
    // + 480 = 1480.
    CSocketReadRequest second(CFramePointer(*socket, out.data()), 480, &later, 0, 1000);
    EXPECT_EQ(socket->Read(second), 480);
    EXPECT_EQ(later[0].position, 1000);
    EXPECT_EQ(socket->GetPosition(), 1480);
    CSidebandList empty;
    CSocketReadRequest third(CFramePointer(*socket, out.data()), 480, &empty);
    // The two reads have used up the 960 frames pushed, yet this one still delivers its full
    // count: zeros with a stamp of -1, and the shortage is reported through the starved flag.
    EXPECT_EQ(socket->Read(third), 480);
    EXPECT_EQ(out, std::vector<float>(960, 0.0f));
    EXPECT_EQ(dynamic_cast<CBitstreamTagPTS*>(empty[0].data.get())->GetPTS(), -1);
    EXPECT_TRUE(socket->TakeStarved());
    EXPECT_TRUE(gConverterSleeps.empty()) << "the socket leaves the pause to the converter";

    // Once the filter is gone every read fails with a state error.
    converter.reset();
    // The socket outlives the converter here, so it must not keep it alive and has to notice on
    // each read that it is gone.
    CSidebandList gone;
    CSocketReadRequest fourth(CFramePointer(*socket, out.data()), 480, &gone);
    socket->Read(fourth);
    EXPECT_EQ(fourth.result, kSocketStateError);
    EXPECT_EQ(fourth.done, 0);
}

TEST_F(AudioConverterTest, StereoFloatPassesWithTheRingsStamp)
{
    auto converter = running();
    // No output format was set, so this is the default; together with the stereo float input it
    // leaves nothing to convert, and the samples must pass unchanged.
    EXPECT_NE(converter->GetAudioConverterConfig().find("\"sampleRateHz\":48000"), std::string::npos);
    ASSERT_EQ(push(*converter, audio(stereoSamples(960, 0.25f, -0.75f), kStereoFloat, 7000)), NVAVResult::Ok);
    ASSERT_TRUE(converter->IsConverterInitialized());

    NVAVAudioBufferPtr out;
    ASSERT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::Ok);
    EXPECT_EQ(out->GetUsedBufferSize(), 3840);
    // The stamp comes from the audio that was pushed, not from the time of 0 passed to the pull.
    EXPECT_EQ(out->timestamp.Microseconds(), 7000);
    EXPECT_EQ(samplesOf<float>(out), stereoSamples(480, 0.25f, -0.75f));
    // The second block continues the ring's stamps.
    ASSERT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, NVAVDuration(10000), 0), NVAVResult::Ok);
    // The 480 frames already pulled last 10000 us, so the next stamp is 7000 + 10000 = 17000. This
    // pull asks by duration, which must give the same block size as asking by frames.
    EXPECT_EQ(out->timestamp.Microseconds(), 17000);
}

TEST_F(AudioConverterTest, Mono16BitAt44100BecomesStereoFloatAt48000)
{
    auto converter = running();
    const NVAVAudioFormat mono16(44100, 1, NVAVAudioSampleTypeInt16, 0);
    // One second of a 1000 Hz tone, of which the loop below takes only half, so the pulls don't
    // run out of input.
    std::vector<int16_t> sine(44100);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 44100.0)));
    ASSERT_EQ(push(*converter, audio(sine, mono16, 1000)), NVAVResult::Ok);
    // The single input channel is routed to both outputs, which is why left and right can be
    // compared for exact equality below.
    EXPECT_TRUE(converter->GetChannelMatrix().GetChannelNode(0, 0));
    EXPECT_TRUE(converter->GetChannelMatrix().GetChannelNode(0, 1));

    std::vector<float> left;
    for (int block = 0; block < 50; ++block) {
        NVAVAudioBufferPtr out;
        ASSERT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, NVAVDuration(10000), 0), NVAVResult::Ok);
        ASSERT_EQ(out->GetUsedBufferSize(), 3840);
        const std::vector<float> frames = samplesOf<float>(out);
        for (size_t i = 0; i < frames.size(); i += 2) {
            ASSERT_EQ(frames[i], frames[i + 1]);
            left.push_back(frames[i]);
        }
    }
    // The first 4800 samples hold the converter's start-up.
    EXPECT_NEAR(DominantFrequency({left.begin() + 4800, left.end()}, 48000, "converted-sine"), 1000.0, 5.0);
}

TEST_F(AudioConverterTest, ChannelMixesFollowTheMonoSwitchAndMonoOutputs)
{
    auto converter = running();
    ASSERT_EQ(push(*converter, audio(stereoSamples(4800, 0.25f, 0.5f), kStereoFloat)), NVAVResult::Ok);
    NVAVAudioBufferPtr out;
    // The switch is set once as a property and once by its method, and each change must apply to
    // the next pull even though the audio was queued before it.
    converter->SetBoolProperty(kNVAVPropAudioConverterMonoMix, true);
    ASSERT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::Ok);
    // Mono mix puts the sum of left and right on both sides, without halving it.
    EXPECT_EQ(samplesOf<float>(out), stereoSamples(480, 0.75f, 0.75f));
    converter->SetMonoMix(false);
    ASSERT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::Ok);
    EXPECT_EQ(samplesOf<float>(out), stereoSamples(480, 0.25f, 0.5f));

    // A mono output carries left + right; mono input to a mono output passes with the switch on.
    const std::string monoOut = "{\"sampleRateHz\":48000,\"numChannels\":1,\"sampleType\":2}";
    auto mono = running(monoOut);
    ASSERT_EQ(push(*mono, audio(stereoSamples(480, 0.25f, 0.5f), kStereoFloat)), NVAVResult::Ok);
    ASSERT_EQ(mono->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::Ok);
    EXPECT_EQ(samplesOf<float>(out), std::vector<float>(480, 0.75f));
    auto monoToMono = running(monoOut);
    // The switch must not double a single channel: 0.5 stays 0.5 and doesn't become 1.0.
    monoToMono->SetMonoMix(true);
    ASSERT_EQ(push(*monoToMono, audio(std::vector<float>(480, 0.5f), kMonoFloat)), NVAVResult::Ok);
    ASSERT_EQ(monoToMono->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::Ok);
    EXPECT_EQ(samplesOf<float>(out), std::vector<float>(480, 0.5f));
}

TEST_F(AudioConverterTest, ANewInputFormatIsRebuiltAtTheNextPull)
{
    auto converter = running();
    ASSERT_EQ(push(*converter, audio(stereoSamples(480, 0.5f, 0.5f), kStereoFloat)), NVAVResult::Ok);
    NVAVAudioBufferPtr out;
    // Takes all 480 stereo frames, so the next pull meets only audio in the new format.
    ASSERT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::Ok);
    // Mono 16-bit audio follows: it plays as mono on both sides, converted, not read as floats.
    const NVAVAudioFormat mono16(48000, 1, NVAVAudioSampleTypeInt16, 0);
    ASSERT_EQ(push(*converter, audio(std::vector<int16_t>(480, 16384), mono16, 20000)), NVAVResult::Ok);
    ASSERT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::Ok);
    // Read after the pull, by which time the new format must be in use.
    EXPECT_EQ(converter->GetInputFormat().channels, 1u);
    EXPECT_EQ(converter->GetInputFormat().sampleType, NVAVAudioSampleTypeInt16);
    EXPECT_EQ(out->GetUsedBufferSize(), 3840);
    // 16384 / 32768 = 0.5, so a correct conversion gives the same output as the stereo block
    // before it, at 480 * 2 * 4 = 3840 bytes.
    EXPECT_EQ(samplesOf<float>(out), stereoSamples(480, 0.5f, 0.5f));
}

// Walks one converter through its states, so the order of the calls matters: each refusal is
// tested just before the step that lifts it.
TEST_F(AudioConverterTest, RefusalsAndTheEmptyInput)
{
    auto converter = std::make_shared<NVAVAudioConverter>(NVAVFilterConfig{NVAVFilterTypeAudioConverter});
    NVAVAudioBufferPtr out;
    EXPECT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::ErrNotInitialized);
    converter->SetJsonProperty(kNVAVPropAudioFormatConfiguration, "{\"sampleRateHz\":44100}");
    ASSERT_EQ(converter->Init(), NVAVResult::Ok);
    // The rate of 44100 set before Init doesn't survive it; the output format is the default
    // again.
    EXPECT_NE(converter->GetAudioConverterConfig().find("\"sampleRateHz\":48000"), std::string::npos);
    EXPECT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::ErrInvalidState);
    converter->StoreUnitState(NVAVUnitStateRunning);
    // Running isn't enough: until a first buffer has arrived there is no input format to build a
    // conversion from.
    EXPECT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::ErrNotInitialized);
    EXPECT_EQ(converter->RequestAudioFrame(NVAVTimestamp(0), NVAVDuration(100000), 0), NVAVResult::ErrNotInitialized);

    // 300 ms of input from t = 0; dropping before 250 - 100 ms leaves the audio from 150 ms.
    ASSERT_EQ(push(*converter, audio(stereoSamples(14400, 0.5f, 0.5f), kStereoFloat, 0)), NVAVResult::Ok);
    ASSERT_EQ(converter->RequestAudioFrame(NVAVTimestamp(250000), NVAVDuration(100000), 0), NVAVResult::Ok);
    ASSERT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::Ok);
    EXPECT_EQ(out->timestamp.Microseconds(), 150000);

    // Empty input: ErrNoData, the output untouched, and a 10 ms pause once the mutex is free.
    ASSERT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(6720), 0), NVAVResult::Ok);
    // The second reference keeps the last block alive, so comparing the pointers proves that the
    // failed pull neither replaced nor cleared the output.
    NVAVAudioBufferPtr kept = out;
    // Clearing here leaves only the pause of the failing pull to be recorded, and it must happen
    // exactly once.
    gConverterSleeps.clear();
    EXPECT_EQ(converter->PullAudioFrame(NVAVTimestamp(0), &out, int64_t(480), 0), NVAVResult::ErrNoData);
    EXPECT_EQ(out, kept);
    EXPECT_EQ(gConverterSleeps, std::vector<int64_t>{10000});
}

// The Audio Unit sockets over the audio-toolbox stand-in: channel negotiation, jumps and resets,
// the render callback's edges, priming and the stabilizer, and output mode on the unit's own
// thread on the driven clock.
#include "sockets/audiounit/CAudioUnitEffectSocket.h"
#include "sockets/audiounit/CAudioUnitRawSocket.h"
#include "sockets/audiounit/CStabilizerSocket.h"
#include "sockets/tests/SoundTestSupport.h"

#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/Simulation.h"
#include "core-audio/Simulation.h"
#include "portable-core/relay/CRelayLogger.h"
#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using soundtest::ArraySource;

namespace {

using soundtest::kFloat;
constexpr int kRate = 48000;

AudioComponentDescription TestDescription(const char* subtype)
{
    // The subtype needs at least four characters, since indices 0 to 3 are read. The trailing 0
    // gives the braced list the shape of a four-letter string literal.
    return {FourCC("aufx"), FourCC({subtype[0], subtype[1], subtype[2], subtype[3], 0}), FourCC("Test"), 0, 0};
}

AudioComponent RegisterEffect(const char* subtype, const AudioToolboxSimulation::EffectSpec& spec)
{
    // The same description is used to register and to look up, so the returned component is the
    // one the test has just described.
    const AudioComponentDescription d = TestDescription(subtype);
    AudioToolboxSimulation::registerEffect(d, std::string("Test: ") + subtype, spec);
    return AudioComponentFindNext(nullptr, &d);
}

// Frame f of channel c holds f + 1 + 1000 c.
CCountedPtr<ArraySource> Ramp(int channels, int frames)
{
    // Samples are interleaved, one frame after another. A value tells both its frame and its
    // channel while frames stay below 1000: 1001 is frame 0 of channel 1, but also frame 1000 of
    // channel 0. The values used here are small whole numbers that a float holds exactly, so tests
    // can compare them with ==.
    std::vector<float> samples;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back(float(f + 1 + 1000 * c));
    return ArraySource::Of<float>(kFloat, channels, kRate, samples);
}

// Reads frames at a position and returns only what was delivered: the vector shrinks to the frame
// count that Read returned, and a negative count gives an empty vector. A caller that needs the
// request's result code passes a pointer for it.
std::vector<float> ReadAt(CSoundPullSocket& socket, Int64 position, Int64 frames, int32_t* result = nullptr)
{
    // The ramps hold no negative values, so a -99 in the output marks a sample that was counted as
    // read but not written.
    std::vector<float> out(size_t(frames * socket.GetChannels()), -99.0f);
    CSidebandList bands;
    CSocketReadRequest r(CFramePointer(socket.GetDataTraits(), out.data()), frames, &bands, 0, position);
    const Int64 done = socket.Read(r);
    out.resize(size_t(std::max<Int64>(done, 0) * socket.GetChannels()));
    if (result)
        *result = r.result;
    return out;
}

// Collects log lines in memory so that a test can check both what was logged and when. The write
// method is const, hence the mutable members, and the mutex lets lines arrive from another thread
// while the test takes them.
class RecordingLogger : public CRelayLogger {
public:
    int WriteLogBytes(const char*, CRelayLogLevel, const char* bytes, int length) const override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(bytes, size_t(length));
        return length;
    }
    std::vector<std::string> Take() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Leaves the list empty, so each call returns just the lines logged since the one before.
        return std::exchange(lines, {});
    }
    mutable std::mutex mutex;
    mutable std::vector<std::string> lines;
};

class AudioUnitSockets : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioToolboxSimulation::reset();
        logger = new RecordingLogger;
        // The logger is process-wide. The one it replaces is kept so that TearDown can put it back
        // for the tests that follow.
        previous = SetGlobalRelayLogger(logger);
    }
    void TearDown() override
    {
        SetGlobalRelayLogger(previous);
        AudioToolboxSimulation::reset();
    }

    CCountedPtr<RecordingLogger> logger;
    CCountedPtr<CRelayLogger> previous;
};

// Builds a raw socket and returns 0, or the int its constructor threw. The negotiated count is
// written on success only, so after a failure the caller's variable keeps its old value.
int32_t ConstructionCode(const CCountedPtr<CSoundPullSocket>& source, const CSoundTraits& traits,
                         AudioComponent component, int inputChannels, int* negotiated)
{
    try {
        CCountedPtr<CAudioUnitRawSocket> raw =
            new CAudioUnitRawSocket(source, traits, component, inputChannels, 4096, 1.0f, nullptr);
        AudioStreamBasicDescription in{};
        UInt32 size = sizeof in;
        // Asks the unit itself for its input format, so the socket's own count is checked against
        // what the unit was really set to.
        EXPECT_EQ(AudioUnitGetProperty(raw->GetUnit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &in,
                                       &size),
                  noErr);
        EXPECT_EQ(int(in.mChannelsPerFrame), raw->GetInputChannels());
        *negotiated = raw->GetInputChannels();
        return 0;
    } catch (int code) {
        // Only an int is caught; an exception of another type leaves the helper and fails the
        // test.
        return code;
    }
}

}  // namespace

TEST_F(AudioUnitSockets, NegotiatesInputChannelsWithTheUnitsConfigurations)
{
    using Configs = std::vector<std::pair<SInt16, SInt16>>;
    // One negotiation: the configurations the unit offers as input and output pairs, what the
    // source has and the caller wants, and the code and input count expected.
    struct Case {
        const char* subtype;
        Configs configs;
        int sourceChannels;
        int wanted;  // 0: the source's
        int outputs;
        int32_t code;
        // Compared only when the code is 0, so the 0 in the failing row is a filler.
        int inputs;
    };
    // In "pair", six inputs are wanted for two outputs; only {2, 2} has two outputs, so the answer
    // is 2. In "nofi", four outputs match neither pair and construction throws. In "wild", the
    // source's 5 channels pass because {-1, 2} leaves the input count open.
    const Case cases[] = {
        {"none", {}, 2, 0, 1, 0, 1},                             // no property: the output count
        {"pair", {{1, 1}, {2, 2}}, 6, 6, 2, 0, 2},               // the largest input that fits the outputs
        {"nofi", {{1, 1}, {2, 2}}, 6, 6, 4, -10868, 0},          // none fits
        {"anyx", {{-1, -2}}, 6, 0, 2, 0, 6},                     // any counts
        {"same", {{-1, -1}}, 6, 0, 2, 0, 2},                     // equal counts
        {"wild", {{3, 3}, {-1, 2}}, 5, 0, 2, 0, 5},              // any input for two outputs
        {"exac", {{4, 2}, {6, 2}}, 6, 0, 2, 0, 6},               // the exact pair
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subtype);
        AudioToolboxSimulation::EffectSpec spec;
        spec.channelConfigurations = c.configs;
        AudioComponent component = RegisterEffect(c.subtype, spec);
        ASSERT_NE(component, nullptr);
        int negotiated = -1;
        EXPECT_EQ(ConstructionCode(Ramp(c.sourceChannels, 100), CSoundTraits(CSampleType(kFloat), c.outputs, kRate),
                                   component, c.wanted, &negotiated),
                  c.code);
        if (c.code == 0) {
            EXPECT_EQ(negotiated, c.inputs);
        }
    }

    // A pull socket must deliver float.
    AudioComponent plain = RegisterEffect("flt?", {});
    int negotiated = 0;
    EXPECT_EQ(ConstructionCode(Ramp(2, 10), CSoundTraits(CSampleType(2), 2, kRate), plain, 0, &negotiated),
              int32_t(0x8C000004u));
}

TEST_F(AudioUnitSockets, RendersOnWithoutResetAndResetsOnAJump)
{
    // 48 frames of latency: a reset shows as 48 frames of silence again.
    AudioToolboxSimulation::EffectSpec spec;
    spec.latencySeconds = 0.001;
    AudioComponent delay = RegisterEffect("dlay", spec);
    // The ratio scales positions and lengths, not the samples: at 2.0 the 20000 source frames are
    // reported as 40000, yet successive output frames still carry successive source frames. That
    // is why both runs expect the same values in the first two blocks.
    for (float ratio : {1.0f, 2.0f}) {
        SCOPED_TRACE(ratio);
        CCountedPtr<ArraySource> source = Ramp(2, 20000);
        CCountedPtr<CAudioUnitRawSocket> raw =
            new CAudioUnitRawSocket(source, CSoundTraits(CSampleType(kFloat), 2, kRate), delay, 0, 4096, ratio, nullptr);
        EXPECT_DOUBLE_EQ(raw->GetLatency(), 0.001);
        EXPECT_EQ(raw->GetFrameCount(), Int64(20000 * ratio));

        const std::vector<float> first = ReadAt(*raw, 0, 512);
        const std::vector<float> second = ReadAt(*raw, 512, 512);
        ASSERT_EQ(first.size(), 1024u);
        ASSERT_EQ(second.size(), 1024u);
        EXPECT_EQ(first[0], 0.0f);
        EXPECT_EQ(first[2 * 47 + 1], 0.0f);
        EXPECT_EQ(first[2 * 48], 1.0f);          // source frame 0
        EXPECT_EQ(first[2 * 48 + 1], 1001.0f);
        // Output frame 512 carries source frame 464, whose value is 465. A reset between the two
        // reads would give 0 here instead.
        EXPECT_EQ(second[0], float(512 - 48 + 1));  // no reset: the delay runs on
        EXPECT_EQ(second[2 * 511 + 1], float(1023 - 48 + 1 + 1000));

        // Forgets the earlier reads, so that front() below is the first position asked for after
        // the jump.
        source->readPositions.clear();
        const std::vector<float> jumped = ReadAt(*raw, 4096, 512);
        ASSERT_EQ(jumped.size(), 1024u);
        // The jump leads to source frame 4096 at ratio 1.0 and to 2048 at ratio 2.0.
        const Int64 from = Int64(4096 / ratio);
        ASSERT_FALSE(source->readPositions.empty());
        EXPECT_EQ(source->readPositions.front(), from);
        EXPECT_EQ(jumped[2 * 47], 0.0f);  // reset: the delay starts empty
        EXPECT_EQ(jumped[2 * 48], float(from + 1));
    }
}

TEST_F(AudioUnitSockets, CallbackDeliversWhatRemainsThenSilenceAndRefusesBadRequests)
{
    AudioComponent plain = RegisterEffect("pass", {});
    CCountedPtr<CAudioUnitRawSocket> raw =
        new CAudioUnitRawSocket(Ramp(2, 100), CSoundTraits(CSampleType(kFloat), 2, kRate), plain, 0, 4096, 1.0f, nullptr);

    // The 7.0 fill is neither silence nor the expected tail, so the zeros checked after frame 100
    // must have been written by the callback.
    std::vector<float> left(512, 7.0f), right(512, 7.0f);
    // AudioBufferList declares room for one buffer only. This struct has the same layout with
    // space for two, which is what the cast below relies on.
    struct {
        UInt32 count = 2;
        AudioBuffer buffers[2];
    } list;
    list.buffers[0] = {1, 512 * 4, left.data()};
    list.buffers[1] = {1, 512 * 4, right.data()};
    auto* abl = reinterpret_cast<AudioBufferList*>(&list);
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    unsigned int flags = 0;

    // The source has 100 frames and 512 are requested: a short source still counts as success,
    // with frames 100 to 511 filled with silence.
    EXPECT_EQ(CAudioUnitRawSocket::Callback(raw.get(), &flags, &time, 0, 512, abl), 0);
    for (int f = 0; f < 100; ++f) {
        ASSERT_EQ(left[f], float(f + 1));
        ASSERT_EQ(right[f], float(f + 1001));
    }
    for (int f = 100; f < 512; ++f) {
        ASSERT_EQ(left[f], 0.0f) << f;
        ASSERT_EQ(right[f], 0.0f) << f;
    }
    EXPECT_TRUE(logger->Take().empty());  // the callback writes no log itself

    // Past the end of the source.
    time.mSampleTime = 101;
    // The first call delivered 100 source frames, so 100 is the position the socket expects next,
    // not 512. Asking for 101 is therefore both a jump and past the end, which yields the two
    // messages checked below.
    EXPECT_EQ(CAudioUnitRawSocket::Callback(raw.get(), &flags, &time, 0, 512, abl), int32_t(0x8C000002u));
    EXPECT_TRUE(logger->Take().empty());
    // Reported later, off the render thread.
    raw->ReportCallbackFailures();
    std::vector<std::string> lines = logger->Take();
    // Captures lines by reference, so the same lambda also searches the second batch assigned to
    // it later.
    auto has = [&lines](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(has("Unexpected slave AU seek (101 instead of 100)."));
    EXPECT_TRUE(has("Slave AU EOF."));

    const int32_t invalid = int32_t(0x8C000004u);
    time.mSampleTime = 0;
    // Starting from a request that worked, each call below breaks one condition, and the time or
    // count it changed is restored before the next. That way a refusal has a single cause.
    EXPECT_EQ(CAudioUnitRawSocket::Callback(raw.get(), &flags, &time, 1, 512, abl), invalid);        // bus
    EXPECT_EQ(CAudioUnitRawSocket::Callback(raw.get(), &flags, &time, 0, 512, nullptr), invalid);    // no list
    time.mSampleTime = -5;
    EXPECT_EQ(CAudioUnitRawSocket::Callback(raw.get(), &flags, &time, 0, 512, abl), invalid);        // negative
    time.mSampleTime = 0;
    list.count = 1;
    EXPECT_EQ(CAudioUnitRawSocket::Callback(raw.get(), &flags, &time, 0, 512, abl), invalid);        // count
    list.count = 2;
    // 1024 mono float frames need 4096 bytes, but each buffer states 2048.
    EXPECT_EQ(CAudioUnitRawSocket::Callback(raw.get(), &flags, &time, 0, 1024, abl), invalid);       // too small
    // The buffers are expected to be one per channel, so a buffer that claims two interleaved
    // channels is refused.
    list.buffers[1].mNumberChannels = 2;
    EXPECT_EQ(CAudioUnitRawSocket::Callback(raw.get(), &flags, &time, 0, 512, abl), invalid);        // two channels
    EXPECT_TRUE(logger->Take().empty());

    raw->ReportCallbackFailures();
    lines = logger->Take();
    EXPECT_TRUE(has("Invalid slave AU read."));
    EXPECT_TRUE(has("Invalid bufferage."));
    // A second report logs nothing, which shows that reporting also clears the recorded failures.
    raw->ReportCallbackFailures();
    EXPECT_TRUE(logger->Take().empty());
}

TEST_F(AudioUnitSockets, PrimesByTheLatencyWithinItsBounds)
{
    struct Case {
        const char* subtype;
        double latency;
        Int64 priming;
    };
    // Priming is latency times rate times the factor 2, held between 128 and 2048. 0.005 s gives
    // 240 * 2 = 480, no latency is raised to 128, and 0.1 s would give 9600 and is cut to 2048.
    for (const Case& c : {Case{"p005", 0.005, 480}, Case{"p000", 0.0, 128}, Case{"p100", 0.1, 2048}}) {
        SCOPED_TRACE(c.subtype);
        AudioToolboxSimulation::EffectSpec spec;
        spec.latencySeconds = c.latency;
        AudioComponent unit = RegisterEffect(c.subtype, spec);
        CCountedPtr<CAudioUnitEffectSocket> effect = new CAudioUnitEffectSocket(
            Ramp(1, 48000), CSoundTraits(CSampleType(kFloat), 1, kRate), unit, 0, 1.0f, 2, 128, 2048, 4096);
        EXPECT_EQ(effect->GetPrimingFrames(), c.priming);
        EXPECT_EQ(CAudioUnitEffectSocket::ComputePrimingFrames(CSoundTraits(CSampleType(kFloat), 1, kRate), c.latency,
                                                               2, 128, 2048),
                  c.priming);
        EXPECT_STREQ(effect->GetUnitName(), (std::string("Test: ") + c.subtype).c_str());
    }
    // A factor of 0 turns priming off altogether; the lower bound of 128 does not raise it again.
    EXPECT_EQ(CAudioUnitEffectSocket::ComputePrimingFrames(CSoundTraits(CSampleType(kFloat), 1, kRate), 0.1, 0, 128,
                                                           2048),
              0);

    // After the pre-roll the reader gets exactly the source frames that a latency-free reading
    // would give, even after a jump: the unit's delay has been filled before them.
    AudioComponent pass = RegisterEffect("prim", {});
    CCountedPtr<CAudioUnitEffectSocket> effect = new CAudioUnitEffectSocket(
        Ramp(1, 48000), CSoundTraits(CSampleType(kFloat), 1, kRate), pass, 0, 1.0f, 2, 128, 2048, 4096);
    // Source frame 10000 holds 10001. A priming frame that leaked into the result would show as a
    // smaller value at the front.
    const std::vector<float> jumped = ReadAt(*effect, 10000, 4);
    EXPECT_EQ(jumped, (std::vector<float>{10001, 10002, 10003, 10004}));
    float value = 0;
    EXPECT_NE(effect->SetParameter(0, kAudioUnitScope_Global, 0, 0.5f), 0);  // the pass-through has none
    EXPECT_NE(effect->GetParameter(0, kAudioUnitScope_Global, 0, value), 0);
}

TEST_F(AudioUnitSockets, StabilizerPreRollsBeforeAJump)
{
    CCountedPtr<ArraySource> source = Ramp(1, 5000);
    CCountedPtr<CStabilizerSocket> stabilizer = new CStabilizerSocket(source, 480);
    EXPECT_EQ(stabilizer->GetFrameCount(), 5000);

    // Leaves the stabilizer expecting position 300, so the read at 1000 below counts as a jump.
    ReadAt(*stabilizer, 0, 300);
    source->readPositions.clear();
    source->readCounts.clear();
    const std::vector<float> jumped = ReadAt(*stabilizer, 1000, 64);
    // The pre-roll covers the 480 frames just before the target, 1000 - 480 = 520, and has to come
    // first so that the source then runs straight on into 1000.
    EXPECT_EQ(source->readPositions, (std::vector<Int64>{520, 1000}));
    EXPECT_EQ(source->readCounts, (std::vector<Int64>{480, 64}));
    ASSERT_EQ(jumped.size(), 64u);
    // The pre-rolled frames are dropped: the caller's first sample is frame 1000.
    EXPECT_EQ(jumped[0], 1001.0f);

    // Sequential reads pre-roll nothing.
    source->readPositions.clear();
    // The jump ended at 1000 + 64 = 1064, so this read continues it. The two special positions
    // after it reach the source unchanged and cause no pre-roll either.
    ReadAt(*stabilizer, 1064, 10);
    ReadAt(*stabilizer, kInt64Unknown, 10);
    ReadAt(*stabilizer, kInt64Default, 10);
    EXPECT_EQ(source->readPositions, (std::vector<Int64>{1064, kInt64Unknown, kInt64Default}));

    // Near the start the pre-roll is what there is before the position.
    source->readPositions.clear();
    source->readCounts.clear();
    // The three short reads ended at 1094, so position 100 is a jump. Only 100 frames lie before
    // it, and the pre-roll shrinks from 480 to those.
    ReadAt(*stabilizer, 100, 600);
    EXPECT_EQ(source->readPositions, (std::vector<Int64>{0, 100}));
    EXPECT_EQ(source->readCounts, (std::vector<Int64>{100, 600}));
}

TEST_F(AudioUnitSockets, ChangesSourcesOnlyWhereTheSocketHasOne)
{
    AudioComponent plain = RegisterEffect("chsr", {});
    // Built without a source: a generator in pull mode.
    CCountedPtr<CAudioUnitRawSocket> bare =
        new CAudioUnitRawSocket(nullptr, CSoundTraits(CSampleType(kFloat), 1, kRate), plain, 1, 4096, 1.0f, nullptr);
    // A socket built without a source refuses to gain one, while null, which changes nothing, is
    // accepted below. The socket with a source behaves the other way round: it refuses null and
    // takes a replacement.
    EXPECT_FALSE(bare->ChangeSoundSource(Ramp(1, 10)));
    EXPECT_EQ(bare->GetFrameCount(), kInt64Unknown);
    EXPECT_TRUE(bare->ChangeSoundSource(nullptr));

    CCountedPtr<CAudioUnitRawSocket> raw =
        new CAudioUnitRawSocket(Ramp(1, 100), CSoundTraits(CSampleType(kFloat), 1, kRate), plain, 0, 4096, 1.0f, nullptr);
    EXPECT_FALSE(raw->ChangeSoundSource(nullptr));
    // A stereo int16 source is converted to the mono float the unit takes.
    std::vector<int16_t> stereo;
    // 16384 is half of the int16 full scale of 32768. With both channels equal, the mono result
    // must be 0.5; adding the channels without scaling would give 1.0.
    for (int f = 0; f < 50; ++f) {
        stereo.push_back(int16_t(16384));
        stereo.push_back(int16_t(16384));
    }
    EXPECT_TRUE(raw->ChangeSoundSource(ArraySource::Of<int16_t>(2, 2, kRate, stereo)));
    // The length follows the new source: 50 frames, no longer 100.
    EXPECT_EQ(raw->GetFrameCount(), 50);
    const std::vector<float> out = ReadAt(*raw, 0, 50);
    ASSERT_EQ(out.size(), 50u);
    EXPECT_FLOAT_EQ(out[10], 0.5f);
}

namespace {

// Sits between the unit and the socket's render callback and counts what the callback allocates
// on the unit's thread (the simulated device's own loop around it is not ours to count).
struct CountingCallback {
    // The callback and context that the socket had installed, kept so that Render can pass each
    // call on unchanged.
    AURenderCallbackStruct inner{};
    // Atomic because the unit's thread adds to it while the test's thread reads it.
    std::atomic<long> calls{0};

    static OSStatus Render(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, UInt32 bus,
                           UInt32 frames, AudioBufferList* data)
    {
        auto* self = static_cast<CountingCallback*>(context);
        // Counting is switched on for this thread just around the inner call, so allocations by
        // the surrounding render loop stay out of the total.
        AllocationCounting::countOnThisThread(true);
        const OSStatus status = self->inner.inputProc(self->inner.inputProcRefCon, flags, time, bus, frames, data);
        AllocationCounting::countOnThisThread(false);
        self->calls.fetch_add(1);
        return status;
    }
};

}  // namespace

TEST_F(AudioUnitSockets, OutputModePlaysTheSourceOnTheUnitsThreadWithoutAllocating)
{
    CoreAudioSimulation::reset();
    // With the driven clock, time moves when the test advances it, so the amount of sound played
    // does not depend on how fast the machine runs.
    CoreAudioSimulation::useDrivenClock();
    const AudioObjectID phones = CoreAudioSimulation::addDevice(CoreAudioSimulation::headphones());
    CoreAudioSimulation::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, phones);
    CoreAudioSimulation::captureOutput(phones, kRate);

    const AudioComponentDescription hal{kAudioUnitType_Output, kAudioUnitSubType_HALOutput,
                                        kAudioUnitManufacturer_Apple, 0, 0};
    AudioComponent output = AudioComponentFindNext(nullptr, &hal);
    ASSERT_NE(output, nullptr);
    // Declared outside the block below because the unit holds a pointer to it; it has to outlive
    // the socket that owns the unit.
    CountingCallback counting;
    // One second of sound, well beyond the 220 ms played below, so the end of the source is not
    // reached.
    CCountedPtr<ArraySource> source = Ramp(2, kRate);
    source->record = false;  // its bookkeeping would allocate
    {
        CCountedPtr<CAudioUnitRawSocket> raw = new CAudioUnitRawSocket(
            source, CSoundTraits(CSampleType(kFloat), 0, kRate), output, 0, 4096, 1.0f, nullptr);
        EXPECT_EQ(raw->GetInputChannels(), 2);
        UInt32 size = sizeof counting.inner;
        // Fetches the callback the socket installed and checks that its context is the socket,
        // before the counting wrapper takes its place. Without this step the wrapper would have
        // nothing to forward to.
        ASSERT_EQ(AudioUnitGetProperty(raw->GetUnit(), kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                       &counting.inner, &size),
                  noErr);
        ASSERT_EQ(counting.inner.inputProcRefCon, raw.get());
        const AURenderCallbackStruct wrapper{&CountingCallback::Render, &counting};
        ASSERT_EQ(AudioUnitSetProperty(raw->GetUnit(), kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                                       &wrapper, sizeof wrapper),
                  noErr);
        // The first 20 ms are played before the total is reset, so one-time allocations at the
        // start do not count.
        ASSERT_TRUE(CoreAudioSimulation::advanceClock(20'000'000));  // warm-up
        EXPECT_GT(counting.calls.load(), 0);
        AllocationCounting::resetTotal();
        ASSERT_TRUE(CoreAudioSimulation::advanceClock(200'000'000));
        // Guards the next check: a total of zero would mean nothing if the callback had hardly
        // run.
        EXPECT_GT(counting.calls.load(), 15);
        EXPECT_EQ(AllocationCounting::total(), 0);
    }
    const std::vector<float> played = CoreAudioSimulation::capturedOutput(phones);
    // 200 ms at 48000 Hz are 9600 frames of two samples each, less than the 220 ms the clock was
    // advanced.
    ASSERT_GE(played.size(), size_t(2 * 9600));
    // The comparison starts at the very first captured frame, so a frame lost, repeated or
    // replaced by silence, even during the warm-up, would fail it.
    for (size_t f = 0; f < 9600; ++f) {
        ASSERT_EQ(played[2 * f], float(f + 1)) << f;
        ASSERT_EQ(played[2 * f + 1], float(f + 1001)) << f;
    }
    CoreAudioSimulation::reset();
}

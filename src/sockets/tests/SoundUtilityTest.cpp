// The sound utility sockets: test signal, shim, serial join, sound buffer, push bufferizer and
// the time shifter over the stand-in's time-pitch unit.
#include "sockets/tests/SoundTestSupport.h"
#include "sockets/utility/CPushBufferizer.h"
#include "sockets/utility/CSerialJoinSoundPullSocket.h"
#include "sockets/utility/CShimSoundPullSocket.h"
#include "sockets/utility/CSoundBuffer.h"
#include "sockets/utility/CSoundTestSignalPullSocket.h"
#include "sockets/utility/CTimeShifterPullSocket.h"

#include "audio-toolbox/AudioUnit.h"
#include "audio-toolbox/Simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using soundtest::ArraySource;
using Signal = CSoundTestSignalPullSocket;

namespace {

using soundtest::kFloat;
using soundtest::kInt16;

// Reads once and cuts the vector to the frames delivered, so its size tells how many came. A
// negative count gives an empty vector.
template <class T = float>
std::vector<T> ReadFrames(CSoundPullSocket& socket, Int64 frames, Int64 position = kInt64Unknown,
                          int32_t* result = nullptr)
{
    std::vector<T> out(size_t(frames * socket.GetChannels()));
    CSidebandList bands;
    // The qualified call takes the traits from CSoundPullSocket itself, even if the object's class
    // overrides the method.
    CSocketReadRequest r(CFramePointer(socket.CSoundPullSocket::GetDataTraits(), out.data()), frames, &bands, 0,
                         position);
    const Int64 done = socket.Read(r);
    out.resize(size_t(std::max<Int64>(done, 0) * socket.GetChannels()));
    if (result)
        *result = r.result;
    return out;
}

// Runs f and turns a thrown int into a return value, with 0 for no throw. Exceptions of other
// types pass through and fail the test.
int32_t CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (int code) {
        return code;
    }
    return 0;
}

}  // namespace

TEST(TestSignal, SineRepeatsEveryPeriod)
{
    // At 48 kHz a 1000 Hz tone has 48 frames a period, so frame 12 is a quarter period in and
    // holds the peak, the amplitude 0.5.
    Signal sine(48000, 1000, 0.5, Signal::kSine, 1000, 48000, 0, 1, 1024);
    EXPECT_EQ(sine.GetSampleType().GetId(), kFloat);
    EXPECT_EQ(sine.GetChannels(), 1);
    EXPECT_EQ(sine.GetFrameCount(), 48000);
    const std::vector<float> s = ReadFrames(sine, 200);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_NEAR(s[12], 0.5f, 1e-6);
    for (int i = 0; i + 48 < 200; ++i)
        ASSERT_NEAR(s[size_t(i)], s[size_t(i + 48)], 1e-5) << i;
    // Reads beyond the label still deliver.
    EXPECT_EQ(ReadFrames(sine, 100, 48000).size(), 100u);
}

TEST(TestSignal, SweepsBetweenTheBoundsAndTurns)
{
    // The sweep runs between 100 and 1100 Hz and starts in the middle, at 600.
    Signal sweep(48000, 100, 1.0, Signal::kSine, 1100, 0, 0, 1, 1024);
    // Frequencies are kept as cycles per frame. The full range takes 48000 frames, which gives the
    // step per frame.
    const double low = 100.0 / 48000, high = 1100.0 / 48000, step = (high - low) / 48000;
    EXPECT_DOUBLE_EQ(sweep.GetFrequency(), 600.0 / 48000);
    // Half the range takes 24000 frames, so after 23990 the upper bound is not reached yet; the 10
    // frames that follow get there.
    ReadFrames(sweep, 23990);
    EXPECT_LT(sweep.GetFrequency(), high);
    ReadFrames(sweep, 10);
    EXPECT_NEAR(sweep.GetFrequency(), high, 2 * step);
    // 48000 more frames cover the whole range downwards and end at the lower bound.
    ReadFrames(sweep, 48000);
    EXPECT_NEAR(sweep.GetFrequency(), low, 2 * step);
    ReadFrames(sweep, 100);
    EXPECT_NEAR(sweep.GetFrequency(), low + 100 * step, 3 * step);  // on the way up again

    // A second frequency below the first: no sweep.
    Signal still(48000, 1000, 1.0, Signal::kSine, 500, 0, 0, 1, 1024);
    ReadFrames(still, 5000);
    EXPECT_DOUBLE_EQ(still.GetFrequency(), 1000.0 / 48000);
}

TEST(TestSignal, ShapesInTurnAndEdges)
{
    // 750 Hz at 48 kHz: 64 frames a period, frame 8 of each is at phase pi/4.
    Signal turns(48000, 750, 1.0, Signal::kAllInTurn, 750, 0, 0, 0, 1024);
    const std::vector<float> s = ReadFrames(turns, 4 * 1024);
    EXPECT_NEAR(s[8], std::sqrt(0.5), 1e-5);         // sine
    EXPECT_EQ(s[1024 + 8], 1.0f);                     // square
    EXPECT_NEAR(s[2048 + 8], -0.5, 1e-5);             // triangle
    EXPECT_NEAR(s[3072 + 8], std::sqrt(0.5), 1e-5);  // sine again
    // A square wave has no values between its extremes, edges included.
    for (int i = 1024; i < 2048; ++i)
        ASSERT_EQ(std::fabs(s[size_t(i)]), 1.0f) << i;

    const double pi = 3.14159265358979323846;
    // A start phase of pi puts the first frame in the second half of the period, so the square
    // begins at -0.25.
    Signal square(48000, 750, 0.25, Signal::kSquare, 750, 0, pi, 0, 1024);
    EXPECT_EQ(ReadFrames(square, 1)[0], -0.25f);
    Signal negative(48000, 750, 1.0, Signal::kSine, 750, 0, -pi / 2, 0, 1024);
    EXPECT_NEAR(ReadFrames(negative, 1)[0], -1.0f, 1e-6);  // the phase stays negative

    const int32_t invalid = int32_t(0x8C000004u);
    // The constructor throws for a frequency of 0 and, on the next line, for a last argument of 0
    // where the other tests give 1024.
    EXPECT_EQ(CodeOf([] { Signal(48000, 0, 1, Signal::kSine, 100, 0, 0, 1, 1024); }), invalid);
    EXPECT_EQ(CodeOf([] { Signal(48000, 100, 1, Signal::kSine, 100, 0, 0, 1, 0); }), invalid);
}

TEST(Shim, ReportsItsOwnOrTheSourcesLengthAndChecksTheLayout)
{
    std::vector<float> samples(500);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i);
    CCountedPtr<ArraySource> source = ArraySource::Of<float>(kFloat, 1, 48000, samples);
    // With -1 as length and default traits, the shim reports what its source has: 500 frames at
    // 48000.
    CCountedPtr<CShimSoundPullSocket> own = new CShimSoundPullSocket(source, -1, CSoundTraits());
    EXPECT_EQ(own->GetFrameCount(), 500);
    EXPECT_EQ(own->GetSampleRate(), 48000);
    CCountedPtr<CShimSoundPullSocket> labelled = new CShimSoundPullSocket(source, 200, CSoundTraits());
    EXPECT_EQ(labelled->GetFrameCount(), 200);
    // The label of 200 does not cut the read; all 500 frames of the source come through.
    EXPECT_EQ(ReadFrames(*labelled, 500, 0).size(), 500u);

    // Other traits with the same frame size: presented as such (stereo int16 over mono float).
    CCountedPtr<CShimSoundPullSocket> recast =
        new CShimSoundPullSocket(CSoundTraits(CSampleType(kInt16), 2, 48000), CCountedPtr<CDataPullSocket>(source), -1);
    // Two 16-bit channels take 4 bytes, as one float does, so the bytes are presented again
    // without conversion.
    EXPECT_EQ(recast->GetChannels(), 2);
    // Mono 16-bit needs 2 bytes a frame against the source's 4, so the constructor throws.
    EXPECT_EQ(CodeOf([&] { new CShimSoundPullSocket(source, -1, CSoundTraits(CSampleType(kInt16), 1, 48000)); }),
              int32_t(0x8C000004u));

    // The shim accepts a null source. Afterwards its length is unknown and a read fails with a
    // result code instead of an exception.
    EXPECT_TRUE(own->ChangeSoundSource(nullptr));
    EXPECT_EQ(own->GetFrameCount(), kInt64Unknown);
    int32_t result = 0;
    ReadFrames(*own, 10, 0, &result);
    EXPECT_EQ(result, int32_t(0x8C000005u));
}

TEST(SerialJoin, ConvertsEverySoundSourceToItsTraits)
{
    CCountedPtr<CSerialJoinSoundPullSocket> join =
        new CSerialJoinSoundPullSocket(CSoundTraits(CSampleType(kFloat), 1, 48000));
    join->AddSoundSource(ArraySource::Of<float>(kFloat, 1, 48000, std::vector<float>(100, 0.25f)), -1);
    // 16384 / 32768 = 0.5, the same in both channels, so the mono result is 0.5 however the two
    // are combined.
    std::vector<int16_t> stereo(2 * 50, int16_t(16384));
    // Index 99 lies far past the one source present, and the sound still goes to the end: its
    // samples start at frame 100.
    join->AddSoundSource(ArraySource::Of<int16_t>(kInt16, 2, 48000, stereo), 99);
    EXPECT_EQ(join->GetFrameCount(), 150);
    const std::vector<float> all = ReadFrames(*join, 150, 0);
    ASSERT_EQ(all.size(), 150u);
    EXPECT_EQ(all[99], 0.25f);
    EXPECT_EQ(all[100], 0.5f);

    CCountedPtr<ArraySource> endless = ArraySource::Of<float>(kFloat, 1, 48000, std::vector<float>(10));
    endless->lengthUnknown = true;
    // A joined source must have a known length, or the start of the next one could not be placed.
    // The throw must leave the join at 150 frames.
    EXPECT_EQ(CodeOf([&] { join->AddSoundSource(endless, 0); }), int32_t(0x8C000004u));
    EXPECT_EQ(join->GetFrameCount(), 150);
}

TEST(SoundBuffer, BothFacesAreTheOneBuffer)
{
    CCountedPtr<CSoundBuffer> buffer = new CSoundBuffer(CSoundTraits(CSampleType(kInt16), 2, 44100), 8, 0, CSidebandList());
    // Both references name the same object, so what is written through one must be readable
    // through the other.
    CSoundPushSocket& in = *buffer;
    CSoundPullSocket& out = *buffer;
    EXPECT_EQ(buffer->GetDataTraits().GetFrameSize(), 4);
    EXPECT_EQ(out.GetFrameCount(), 8);
    EXPECT_EQ(in.GetChannels(), 2);
    EXPECT_EQ(out.GetSampleRate(), 44100);

    std::vector<int16_t> frames{1, 2, 3, 4, 5, 6};
    CSidebandList bands;
    // Three frames go in at position 2, leaving frames 0 and 1 as they were.
    CSocketWriteRequest w(CFramePointer(buffer->GetDataTraits(), frames.data()), 3, &bands, 0, 2);
    EXPECT_EQ(in.Write(w), 3);
    // Five stereo frames are ten samples: four zeros from the two unwritten frames, then the six
    // written values.
    EXPECT_EQ(ReadFrames<int16_t>(out, 5, 0), (std::vector<int16_t>{0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
}

TEST(PushBufferizer, MakesBlocksFromFragments)
{
    // Four bytes a frame, so one float is one frame.
    const CDataTraits traits = CDataTraits::Raw(4);
    std::vector<float> fragment(1000);
    // Frame i holds i + 1, so a value shows its origin and zero can only be padding.
    for (size_t i = 0; i < fragment.size(); ++i)
        fragment[i] = float(i + 1);

    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad);
        CPushBufferizer bufferizer(traits, 512);
        bufferizer.SetPendingFragment(CFramePointer(traits, fragment.data()), 1000);
        const CFramePointer first = bufferizer.ExtractBuffer(pad);
        // A fragment with at least 512 frames left is handed out in place, so the returned pointer
        // is valid only while the caller's fragment lives.
        EXPECT_EQ(first.address, fragment.data());  // no copy
        const CFramePointer second = bufferizer.ExtractBuffer(pad);
        if (!pad) {
            // 1000 - 512 = 488 frames are too few for a block. They are gathered, and null tells
            // the caller to bring the next fragment.
            EXPECT_EQ(second.address, nullptr);
            EXPECT_EQ(bufferizer.GetAccumulated(), 488);
            continue;
        }
        // With padding, the rest is copied to the bufferizer's own store and filled up with 24
        // zero frames.
        ASSERT_EQ(second.address, bufferizer.GetFrames().address);
        const auto* block = static_cast<const float*>(second.address);
        EXPECT_EQ(block[0], 513.0f);
        EXPECT_EQ(block[487], 1000.0f);
        for (int i = 488; i < 512; ++i)
            ASSERT_EQ(block[i], 0.0f);
    }

    // 100 gathered and padded: 412 frames of silence. Then a block is completed across
    // fragments by copying.
    CPushBufferizer bufferizer(traits, 512);
    bufferizer.SetPendingFragment(CFramePointer(traits, fragment.data()), 100);
    // This call gathers the 100 frames although it returns null; the padded call after it finishes
    // the block from them.
    EXPECT_EQ(bufferizer.ExtractBuffer(false).address, nullptr);
    const CFramePointer padded = bufferizer.ExtractBuffer(true);
    const auto* block = static_cast<const float*>(padded.address);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[99], 100.0f);
    for (int i = 100; i < 512; ++i)
        ASSERT_EQ(block[i], 0.0f);

    bufferizer.SetPendingFragment(CFramePointer(traits, fragment.data()), 300);
    EXPECT_EQ(bufferizer.ExtractBuffer(false).address, nullptr);
    // The new fragment is set only after the extraction has returned null, when the previous 300
    // frames have been taken in.
    bufferizer.SetPendingFragment(CFramePointer(traits, fragment.data() + 300), 700);
    const CFramePointer joined = bufferizer.ExtractBuffer(false);
    ASSERT_EQ(joined.address, bufferizer.GetFrames().address);
    // The block joins 300 old frames with 212 new ones, so its last value is 512.
    EXPECT_EQ(static_cast<const float*>(joined.address)[511], 512.0f);
    // 700 - 212 = 488 frames of the second fragment are still waiting.
    EXPECT_EQ(bufferizer.GetPendingCount(), 488);
}

class TimeShifter : public ::testing::Test {
protected:
    // The simulation is global state. Resetting it before and after each test keeps a hidden
    // component from affecting the next one.
    void SetUp() override { AudioToolboxSimulation::reset(); }
    void TearDown() override { AudioToolboxSimulation::reset(); }

    // A 440 Hz sine of amplitude 0.5, the same in both channels, so either channel can stand for
    // the signal.
    static CCountedPtr<CSoundPullSocket> Tone(Int64 frames)
    {
        std::vector<float> samples;
        for (Int64 f = 0; f < frames; ++f) {
            const float v = float(0.5 * std::sin(2 * 3.14159265358979 * 440.0 * double(f) / 48000.0));
            samples.push_back(v);
            samples.push_back(v);
        }
        return ArraySource::Of<float>(kFloat, 2, 48000, samples);
    }
    // Mean square over the samples from up to, but not including, to. The bounds count samples,
    // not frames, and to must be greater than from.
    static double Energy(const std::vector<float>& s, size_t from, size_t to)
    {
        double e = 0;
        for (size_t i = from; i < to; ++i)
            e += double(s[i]) * s[i];
        return e / double(to - from);
    }
};

TEST_F(TimeShifter, DoublesTheFramesThroughTheTimePitchUnit)
{
    // Channels and rate are given as 0, yet the output is stereo like the tone, so only the sample
    // type is fixed here.
    CCountedPtr<CTimeShifterPullSocket> shifter =
        new CTimeShifterPullSocket(Tone(4800), CSoundTraits(CSampleType(kFloat), 0, 0), 2.0);
    EXPECT_EQ(shifter->GetAppliedFactor(), 2.0);
    // Factor 2 doubles the length: 4800 frames become 9600.
    EXPECT_EQ(shifter->GetFrameCount(), 9600);
    const std::vector<float> out = ReadFrames(*shifter, shifter->GetFrameCount(), 0);
    ASSERT_EQ(out.size(), 2u * 9600);
    // A 440 Hz sine of amplitude 0.5 has a mean square of 0.125; the stretched one too.
    EXPECT_NEAR(Energy(out, 2 * 1000, 2 * 9000), 0.125, 0.01);
    // ... at half the pitch: 220 Hz crosses zero about 73 times in 8000 frames.
    int crossings = 0;
    // Compares neighbouring frames of the left channel, hence the step of 2. The first 1000 and
    // last 600 frames are left out. The expected number is 2 * 220 * 8000 / 48000 = 73.3.
    for (size_t f = 1000; f < 9000; ++f)
        crossings += (out[2 * f] < 0) != (out[2 * f + 2] < 0) ? 1 : 0;
    EXPECT_NEAR(crossings, 73, 3);
}

TEST_F(TimeShifter, FallsBackToFactorOne)
{
    // Without the component.
    AudioToolboxSimulation::setComponentHidden(
        {kAudioUnitType_FormatConverter, kAudioUnitSubType_TimePitch, kAudioUnitManufacturer_Apple, 0, 0}, true);
    CCountedPtr<CSoundPullSocket> tone = Tone(4800);
    CCountedPtr<CTimeShifterPullSocket> missing = new CTimeShifterPullSocket(tone, CSoundTraits(), 2.0);
    EXPECT_EQ(missing->GetAppliedFactor(), 1.0);
    EXPECT_EQ(missing->GetFrameCount(), 4800);
    // Without the unit the samples must equal the source's exactly, as nothing is left that could
    // alter them.
    EXPECT_EQ(ReadFrames(*missing, 4800, 0), ReadFrames(*tone, 4800, 0));
    // The component has to be visible again, so that the next fallback can only come from the
    // sample type.
    AudioToolboxSimulation::setComponentHidden(
        {kAudioUnitType_FormatConverter, kAudioUnitSubType_TimePitch, kAudioUnitManufacturer_Apple, 0, 0}, false);

    // Non-float traits, which the unit cannot take: unshifted, converted.
    CCountedPtr<CTimeShifterPullSocket> integer =
        new CTimeShifterPullSocket(tone, CSoundTraits(CSampleType(kInt16), 0, 0), 2.0);
    EXPECT_EQ(integer->GetAppliedFactor(), 1.0);
    EXPECT_EQ(integer->GetSampleType().GetId(), kInt16);
    // The conversion to 16 bits still takes place, and the length remains 4800 frames.
    EXPECT_EQ(ReadFrames<int16_t>(*integer, 4800, 0).size(), 2u * 4800);

    // Factor 1 passes the source through; a later source keeps the applied factor.
    CCountedPtr<CTimeShifterPullSocket> plain = new CTimeShifterPullSocket(tone, CSoundTraits(), 1.0);
    EXPECT_EQ(ReadFrames(*plain, 100, 0), ReadFrames(*tone, 100, 0));
    EXPECT_TRUE(plain->ChangeSoundSource(Tone(10)));
    EXPECT_EQ(plain->GetFrameCount(), 10);
    // Unlike the shim, the shifter refuses a null source, and the length of 10 shows that the
    // previous one stays in place.
    EXPECT_FALSE(plain->ChangeSoundSource(nullptr));
    EXPECT_EQ(plain->GetFrameCount(), 10);
}

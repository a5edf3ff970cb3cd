/*
 * Checks the sample-rate converter that is read from: it pulls frames from a source through a
 * cache, filters them and returns floats at the new rate. Small array sources feed it, and the
 * results are compared with a stored model, with a second converter or with counts and positions
 * derived from the ratio and the filter length. CSampleRateConverter keeps a running position and
 * works through CSampleRateConverterExact, which refuses a read that has no position. The tests
 * use the outer class for streaming and the inner one for offsets and negative positions.
 */
#include "sockets/buffers/CDataCachingBuffer.h"
#include "sockets/rate/CSampleRateConverter.h"
#include "sockets/rate/CSampleRateConverterExact.h"
#include "sockets/rate/ResampleBlock.h"
#include "sockets/tests/ResamplerOracle.h"
#include "sockets/tests/SoundTestSupport.h"

#include "portable-core/system/ProcessorDetection.h"
#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace soundtest;

namespace {

using Spec = CResamplingFilterSpec;

// The mode comes first here, while the struct takes the byte count before it.
CSoundFilterQuality Quality(int mode, int bufferBytes = 65536, bool tail = false)
{
    return CSoundFilterQuality{0.2, bufferBytes, mode, tail};
}

// Reads count frames in reads of step frames without positions; returns the frames done.
Int64 ReadAll(CSoundPullSocket& socket, std::vector<float>& out, Int64 count, Int64 step, CSidebandList* bands = nullptr,
              int32_t* lastResult = nullptr)
{
    // The test signals stay far from -9, so a frame that a read counts but does not write shows up
    // in the comparisons.
    out.assign(size_t(count * socket.GetChannels()), -9.0f);
    Int64 done = 0;
    CSidebandList local;
    while (done < count) {
        const Int64 n = std::min(step, count - done);
        const CSocketReadRequest read(CFramePointer(socket.GetDataTraits(), out.data() + done * socket.GetChannels()), n,
                                      &local);
        const Int64 got = socket.Read(read);
        if (bands != nullptr)
            *bands << local;
        if (lastResult != nullptr)
            *lastResult = read.result;
        // A negative return must not move done backwards. The check after it ends the loop on any
        // short read; without that, a source at its end would keep the loop running forever.
        if (got > 0)
            done += got;
        if (got < n)
            break;
    }
    out.resize(size_t(done * socket.GetChannels()));
    return done;
}

std::vector<float> Sine(int frames, int channels, double frequency, double rate, double amplitude = 0.5)
{
    // The second channel runs 7 frames ahead of the first, so swapped or mixed channels change the
    // result.
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(float(amplitude * std::sin(2.0 * Spec::kPi * frequency * (i + 7 * c) / rate)));
    return samples;
}

// Sets or clears the detected AVX2 bit for the scope.
class ForcedAVX2 {
public:
    // The whole feature word is saved before one bit is changed, because it is shared state that
    // outlives this object.
    explicit ForcedAVX2(bool on) : m_saved(__UP_StaticVars.features)
    {
        if (on)
            __UP_StaticVars.features |= 1u << kUPFeatureAVX2;
        else
            __UP_StaticVars.features &= ~(1u << kUPFeatureAVX2);
    }
    // Runs at the end of each table row, and also when an ASSERT leaves the test early, so later
    // tests see the detected features again.
    ~ForcedAVX2() { __UP_StaticVars.features = m_saved; }

private:
    uint32_t m_saved;
};

}  // namespace

TEST(RateConverter, EqualsTheModelAndScalesSideBands)
{
    const oracle::Golden& golden = oracle::Load();
    ASSERT_EQ(golden.inputFrames, 1000) << oracle::GoldenPath();
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        CCountedPtr<ArraySource> source = ArraySource::Of<int16_t>(2, 2, 44100, golden.input);
        source->tagEvery = 100;
        CCountedPtr<CSampleRateConverter> converter(
            new CSampleRateConverter(source, 48000, Quality(mode, 4096), &Spec::BlackmanWindow, kInt64Unknown));
        EXPECT_EQ(converter->GetSampleRate(), 48000);
        EXPECT_EQ(converter->GetSampleType().GetId(), 6);
        EXPECT_EQ(converter->GetFrameCount(), 1000 * 160 / 147);
        std::vector<float> out;
        CSidebandList bands;
        int32_t result = 0;
        // 2000 frames are more than this input can give, so the loop ends on a short read, and
        // that read carries the end-of-stream result. The step of 333 spreads the joins between
        // reads over the output.
        const Int64 done = ReadAll(*converter, out, 2000, 333, &bands, &result);
        EXPECT_EQ(result, kSocketEndOfStream);
        ASSERT_EQ(done, golden.outputFrames);
        for (size_t i = 0; i < out.size(); ++i) {
            if (mode == 1)  // double table: the model's sums rounded once
                ASSERT_EQ(out[i], golden.output[i]) << i;
            else            // float table: float sums
                ASSERT_NEAR(out[i], golden.output[i], 2e-6) << i;
        }
        // Side-band positions are scaled and rounded down: 100 x 160 / 147 is 108.8 and becomes
        // 108, and 200 becomes 217.
        std::vector<Int64> expected;
        for (Int64 p = 0; p < 1000; p += 100)
            expected.push_back(p * 160 / 147);
        EXPECT_EQ(Positions(bands), expected);
    }
}

TEST(RateConverter, MakeImplementationFollowsModeBufferAndProcessor)
{
    CCountedPtr<ArraySource> source = ArraySource::Of<float>(6, 2, 44100, std::vector<float>(16, 0.0f));
    const Spec spec = Spec::FromRates(44100, 48000, 48, &Spec::BlackmanWindow);
    // The cache size fits the byte count divided by 8, one stereo float frame, within limits:
    // 65536 gives 8192, 800 would give 100 and is raised to 1024, and 1048576 would give 131072
    // and is held at 16384. Modes 2, 4 and 5 use the float table even with AVX2, and mode 1 the
    // double one without it; mode 3 changes to double when AVX2 is present. Offset 0 and the
    // unknown offset must both arrive unchanged.
    const struct {
        int mode;
        int bufferBytes;
        bool avx2;
        bool doubleTable;
        Int64 cacheFrames;
        Int64 offset;
    } cases[] = {
        {1, 65536, false, true, 8192, kInt64Unknown},     {2, 65536, true, false, 8192, kInt64Unknown},
        {4, 1048576, true, false, 16384, kInt64Unknown},  {4, 65536, true, false, 8192, kInt64Unknown},
        {5, 65536, true, false, 8192, 0},
        {3, 65536, true, true, 8192, kInt64Unknown},      {3, 65536, false, false, 8192, kInt64Unknown},
        {0, 800, false, false, 1024, kInt64Unknown},      {6, 800, true, true, 1024, kInt64Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " bytes " << c.bufferBytes << " avx2 " << c.avx2);
        const ForcedAVX2 avx2(c.avx2);
        const CCountedPtr<CSampleRateConverterBase> made =
            CSampleRateConverter::MakeImplementation(source, spec, Quality(c.mode, c.bufferBytes), c.offset);
        const auto* exact = dynamic_cast<const CSampleRateConverterExact*>(made.get());
        ASSERT_NE(exact, nullptr);
        EXPECT_EQ(exact->UsesDoubleCoefficients(), c.doubleTable);
        EXPECT_EQ(exact->GetCache().GetBufferFrames(), c.cacheFrames);
        EXPECT_EQ(exact->GetInputOffset(), c.offset);
    }
}

TEST(RateConverter, PositionsOffsetsAndEqualFactors)
{
    std::vector<int16_t> ramp;
    for (int i = 0; i < 200; ++i)
        ramp.push_back(int16_t(100 * (i + 1)));
    CCountedPtr<ArraySource> source = ArraySource::Of<int16_t>(2, 1, 8000, ramp);
    const Spec same = Spec::FromRates(8000, 8000, 16, &Spec::BlackmanWindow);
    // The exact converter wants a position; the socket supplies its running one.
    CCountedPtr<CSampleRateConverterExact> exact(new CSampleRateConverterExact(source, same, false, 1024, 0, kInt64Unknown));
    float out[300];
    CSidebandList bands;
    const CSocketReadRequest unpositioned(CFramePointer(exact->GetDataTraits(), out), 10, &bands);
    exact->Read(unpositioned);
    EXPECT_EQ(unpositioned.result, kSocketParameterError);
    EXPECT_EQ(unpositioned.done, -1);

    // L = M copies without filtering: output q is input q (+ offset), 16-bit scaled by 2^-15.
    const CSocketReadRequest copy(CFramePointer(exact->GetDataTraits(), out), 300, &bands, 0, 0);
    // With 16 taps the first tap of output q sits at input q - 7, so frame 199 is last touched at
    // q = 206 and 207 frames come out.
    EXPECT_EQ(exact->Read(copy), 200 + 7);  // until the first tap passes the last frame
    EXPECT_EQ(copy.result, kSocketEndOfStream);
    for (int q = 0; q < 200; ++q)
        ASSERT_EQ(out[q], float(100 * (q + 1) / 32768.0)) << q;
    EXPECT_EQ(out[200], 0.0f);

    // A known offset moves the input position, the count, the end and the side bands together.
    source->tagEvery = 50;
    CCountedPtr<CSampleRateConverterExact> shifted(new CSampleRateConverterExact(source, same, false, 1024, 0, 10));
    // Output q now reads input q + 10, so 200 - 10 frames remain and the first value is the ramp's
    // 1100.
    EXPECT_EQ(shifted->GetFrameCount(), 190);
    const CSocketReadRequest read(CFramePointer(shifted->GetDataTraits(), out), 300, &bands, 0, 0);
    EXPECT_EQ(shifted->Read(read), 190 + 7);
    EXPECT_EQ(out[0], float(1100 / 32768.0));
    EXPECT_EQ(out[189], float(20000 / 32768.0));
    // The bands at input 0, 50, 100 and 150 move to -10, 40, 90 and 140; the first of them lies
    // before the start of the read.
    EXPECT_EQ(Positions(bands), (std::vector<Int64>{40, 90, 140}));
    source->tagEvery = 0;

    // A negative offset puts silence first.
    const Spec up = Spec::FromRates(8000, 16000, 16, &Spec::BlackmanWindow);
    CCountedPtr<CSampleRateConverterExact> late(new CSampleRateConverterExact(source, up, false, 1024, 0, -20));
    // Twice the rate over 200 + 20 input frames makes 440.
    EXPECT_EQ(late->GetFrameCount(), 440);
    const CSocketReadRequest first(CFramePointer(late->GetDataTraits(), out), 60, &bands, 0, 0);
    EXPECT_EQ(late->Read(first), 60);
    // Output q is centred at input q / 2 - 20 and reaches 8 frames further, so it first touches
    // input 0 when 12 - 20 + 8 is 0, at q = 24.
    for (int q = 0; q < 24; ++q)
        EXPECT_EQ(out[q], 0.0f) << q;
    EXPECT_NE(out[59], 0.0f);
}

TEST(RateConverter, ReadsBeforePositionZeroUseTheFilterRowOfTheirPhase)
{
    // A constant 1.0 input: an output lies near 0..1 (the window's ringing at the input's start
    // reaches a few per cent beyond it).
    CCountedPtr<ArraySource> ones = ArraySource::Of<float>(6, 2, 44100, std::vector<float>(2 * 2000, 1.0f));
    for (const bool useDouble : {true, false}) {
        CCountedPtr<CSampleRateConverterExact> exact(new CSampleRateConverterExact(
            ones, Spec::FromRates(44100, 48000, 48, &Spec::BlackmanWindow), useDouble, 4096, 0, kInt64Unknown));
        // The division has to round down for these positions: output -1 lies at -147 / 160, which
        // is input -1 and row 13, since -147 = -1 x 160 + 13. Rounding towards zero, as C++
        // division does, would give input 0 and a negative row.
        for (const Int64 position : {Int64(-1), Int64(-7), Int64(-30)}) {
            std::vector<float> out(2 * 60, -9.0f);
            CSidebandList bands;
            const CSocketReadRequest read(CFramePointer(exact->GetDataTraits(), out.data()), 60, &bands, 0, position);
            EXPECT_EQ(exact->Read(read), 60) << position;
            EXPECT_EQ(read.result, 0) << position;
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_TRUE(out[i] > -0.15f && out[i] < 1.15f) << position << " sample " << i << ": " << out[i];
            // From -30 the last output is 29, centred at input 26 with its first tap at 26 - 23 =
            // 3, so no silence enters the sum.
            EXPECT_NEAR(out.back(), 1.0f, 1e-3) << "the window lies inside the input, from " << position;
        }
    }

    // Doubling: output q with no offset reads input q / 2, as output q + 8 does with offset -4.
    std::vector<float> ramp;
    for (int i = 0; i < 100; ++i)
        ramp.push_back(float(i + 1) / 128.0f);
    CCountedPtr<ArraySource> source = ArraySource::Of<float>(6, 1, 8000, ramp);
    const Spec twice = Spec::FromRates(8000, 16000, 16, &Spec::BlackmanWindow);
    CCountedPtr<CSampleRateConverterExact> plain(new CSampleRateConverterExact(source, twice, false, 1024, 0, kInt64Unknown));
    CCountedPtr<CSampleRateConverterExact> shifted(new CSampleRateConverterExact(source, twice, false, 1024, 0, -4));
    float early[12], late[12];
    CSidebandList bands;
    // Output -5 lies at input -2.5, and output 3 with offset -4 lies at 1.5 - 4 = -2.5. Both
    // requests therefore use the same rows and frames, and the results must be exactly equal.
    const CSocketReadRequest a(CFramePointer(plain->GetDataTraits(), early), 12, &bands, 0, -5);
    const CSocketReadRequest b(CFramePointer(shifted->GetDataTraits(), late), 12, &bands, 0, 3);
    ASSERT_EQ(plain->Read(a), 12);
    ASSERT_EQ(shifted->Read(b), 12);
    for (int q = 0; q < 12; ++q)
        EXPECT_EQ(early[q], late[q]) << q;
}

TEST(RateConverter, FrameCountTailAndEndOfInput)
{
    CCountedPtr<ArraySource> source = ArraySource::Of<float>(6, 2, 44100, Sine(441, 2, 1000, 44100));
    CCountedPtr<CSampleRateConverter> plain(
        new CSampleRateConverter(source, 48000, Quality(2), &Spec::BlackmanWindow, kInt64Unknown));
    EXPECT_EQ(plain->GetFrameCount(), 480);
    CCountedPtr<CSampleRateConverter> tailed(
        new CSampleRateConverter(source, 48000, Quality(2, 65536, true), &Spec::BlackmanWindow, kInt64Unknown));
    EXPECT_EQ(tailed->GetFrameCount(), 480 + 56);
    std::vector<float> out;
    int32_t result = 0;
    // The first tap passes input frame 440 at output q with q x 147 / 160 - 23 >= 441.
    EXPECT_EQ(ReadAll(*plain, out, 1000, 1000, nullptr, &result), 506);
    // 464 x 160 / 147 is 505.03, so output 506 is the first whose whole window lies past the
    // input. Reads thus go on beyond the 480 frames that GetFrameCount reports.
    EXPECT_EQ(result, kSocketEndOfStream);
    EXPECT_EQ(plain->GetPosition(), 506);
    // Positioned reads move the running position.
    CSidebandList bands;
    float frames[20];
    const CSocketReadRequest at(CFramePointer(plain->GetDataTraits(), frames), 10, &bands, 0, 100);
    // The stream had ended, but a read at 100 delivers again and leaves the position at 110. Its
    // 10 stereo frames start at sample 200 of the first pass and must match bit for bit.
    EXPECT_EQ(plain->Read(at), 10);
    EXPECT_EQ(plain->GetPosition(), 110);
    EXPECT_EQ(std::memcmp(frames, out.data() + 200, sizeof(float) * 20), 0);
}

TEST(RateConverter, ThreeChannelsGiveTheStereoKernelsResults)
{
    // The first two channels carry the same signal in both sources, so they must give the same
    // output. The small tolerance leaves room for float sums that are added in another order.
    const std::vector<float> stereo = Sine(3000, 2, 997, 48000);
    std::vector<float> three;
    for (size_t i = 0; i < stereo.size(); i += 2) {
        three.push_back(stereo[i]);
        three.push_back(stereo[i + 1]);
        three.push_back(stereo[i] * 0.5f);
    }
    CCountedPtr<ArraySource> a = ArraySource::Of<float>(6, 2, 48000, stereo);
    CCountedPtr<ArraySource> b = ArraySource::Of<float>(6, 3, 48000, three);
    CCountedPtr<CSampleRateConverter> ca(new CSampleRateConverter(a, 44100, Quality(2), &Spec::BlackmanWindow, kInt64Unknown));
    CCountedPtr<CSampleRateConverter> cb(new CSampleRateConverter(b, 44100, Quality(2), &Spec::BlackmanWindow, kInt64Unknown));
    std::vector<float> oa, ob;
    ASSERT_EQ(ReadAll(*ca, oa, 2500, 500), ReadAll(*cb, ob, 2500, 500));
    for (size_t q = 0; q < oa.size() / 2; ++q) {
        ASSERT_NEAR(oa[2 * q], ob[3 * q], 1e-6) << q;
        ASSERT_NEAR(oa[2 * q + 1], ob[3 * q + 1], 1e-6) << q;
    }
}

TEST(RateConverter, CacheBoundAndChangesWhileStreaming)
{
    const std::vector<float> signal = Sine(4000, 1, 440, 32000);
    CCountedPtr<ArraySource> source = ArraySource::Of<float>(6, 1, 32000, signal);
    const Spec spec8 = Spec::FromRates(32000, 48000, 8, &Spec::HannWindow);
    const Spec spec48 = Spec::FromRates(32000, 48000, 48, &Spec::HannWindow);
    // A cache of N + 15 frames could not compute a block.
    try {
        CCountedPtr<CSampleRateConverterExact> tooSmall(new CSampleRateConverterExact(source, spec8, false, 23, 0, kInt64Unknown));
        ADD_FAILURE() << "built";
    } catch (int code) {
        EXPECT_EQ(code, kSocketParameterError);
    }
    // N + 16 is the least that is accepted. 600 outputs span about 400 input frames, so this
    // 24-frame cache has to be refilled many times within one read.
    CCountedPtr<CSampleRateConverterExact> smallest(new CSampleRateConverterExact(source, spec8, false, 24, 0, kInt64Unknown));
    std::vector<float> a(600), b(600);
    CSidebandList bands;
    const CSocketReadRequest small(CFramePointer(smallest->GetDataTraits(), a.data()), 600, &bands, 0, 0);
    EXPECT_EQ(smallest->Read(small), 600);

    // More taps: the cache is rebuilt with margins for them, so the result equals a converter
    // built with the longer filter.
    CCountedPtr<CSampleRateConverterExact> grown(new CSampleRateConverterExact(source, spec8, false, 64, 0, kInt64Unknown));
    // The 64 frames asked for also meet the bound of the longer filter, 48 + 16.
    EXPECT_TRUE(grown->ChangeFilterSpec(spec48, false, kInt64Unknown));
    CCountedPtr<CSampleRateConverterExact> fresh(new CSampleRateConverterExact(source, spec48, false, 64, 0, kInt64Unknown));
    const CSocketReadRequest ra(CFramePointer(grown->GetDataTraits(), a.data()), 600, &bands, 0, 0);
    const CSocketReadRequest rb(CFramePointer(fresh->GetDataTraits(), b.data()), 600, &bands, 0, 0);
    EXPECT_EQ(grown->Read(ra), 600);
    EXPECT_EQ(fresh->Read(rb), 600);
    EXPECT_EQ(a, b);

    // ChangeSampleRate keeps taps and cache; rate and count follow the new ratio.
    CCountedPtr<CSampleRateConverter> converter(new CSampleRateConverter(source, spec48, Quality(2), kInt64Unknown));
    // The raw pointer stays usable through the changes below because they alter this
    // implementation in place and do not replace it. The cache's address then tells whether the
    // cache was rebuilt.
    const auto* exact = dynamic_cast<const CSampleRateConverterExact*>(converter->GetImplementation().get());
    const CDataCachingBuffer* cache = &exact->GetCache();
    EXPECT_TRUE(converter->ChangeSampleRate(16000, kInt64Unknown));
    EXPECT_EQ(converter->GetSampleRate(), 16000);
    EXPECT_EQ(converter->GetFrameCount(), 2000);
    EXPECT_EQ(exact->tapsPerPhase, 48);
    EXPECT_EQ(&exact->GetCache(), cache);
    // Same rate: only the cache changes. Another rate: the output rate stays.
    CCountedPtr<ArraySource> same = ArraySource::Of<float>(6, 1, 32000, signal);
    EXPECT_TRUE(converter->ChangeSoundSource(same));
    EXPECT_NE(&exact->GetCache(), cache);
    EXPECT_EQ(converter->GetSampleRate(), 16000);
    CCountedPtr<ArraySource> faster = ArraySource::Of<float>(6, 1, 48000, signal);
    EXPECT_TRUE(converter->ChangeSoundSource(faster));
    EXPECT_EQ(converter->GetSampleRate(), 16000);
    // 48000 to 16000 is 1 / 3 in lowest terms, where the 32000 source needed 1 / 2. The factors
    // absorb the new input rate so that the output rate can stay.
    EXPECT_EQ(exact->interpolation, 1);
    EXPECT_EQ(exact->decimation, 3);
    EXPECT_FALSE(converter->ChangeSoundSource(nullptr));
}

TEST(RateConverter, SourcesOfOtherTypesAreReadAsFloat)
{
    std::vector<int32_t> samples;
    for (int i = 0; i < 500; ++i)
        samples.push_back(int32_t(i) << 20);
    CCountedPtr<ArraySource> source = ArraySource::Of<int32_t>(5, 1, 22050, samples);
    CCountedPtr<CSampleRateConverter> converter(
        new CSampleRateConverter(source, 44100, Quality(2), &Spec::BlackmanWindow, kInt64Unknown));
    std::vector<float> out;
    EXPECT_EQ(ReadAll(*converter, out, 900, 900), 900);
    // At twice the rate output 600 falls on input 300, whose 32-bit value is divided by 2^31,
    // giving about 0.1465.
    EXPECT_NEAR(out[600], float((300 << 20) / 2147483648.0), 1e-3);
}

TEST(RateConverter, SteadyReadsAllocateNothing)
{
    CCountedPtr<ArraySource> source = ArraySource::Of<float>(6, 2, 44100, Sine(44100, 2, 1000, 44100));
    source->record = false;
    CCountedPtr<CSampleRateConverter> converter(
        new CSampleRateConverter(source, 48000, Quality(1, 16384), &Spec::BlackmanWindow, kInt64Unknown));
    std::vector<float> out(2 * 512);
    CSidebandList bands;
    // The counter must start after these reads, or the cache's first growth would be counted. All
    // 54 reads together need about 25400 of the 44100 input frames, so the full 512 frames can be
    // expected each time.
    for (int i = 0; i < 4; ++i) {  // warm up: the cache reaches its size
        const CSocketReadRequest read(CFramePointer(converter->GetDataTraits(), out.data()), 512, &bands);
        converter->Read(read);
    }
    const AllocationCounter counter;
    for (int i = 0; i < 50; ++i) {
        const CSocketReadRequest read(CFramePointer(converter->GetDataTraits(), out.data()), 512, &bands);
        ASSERT_EQ(converter->Read(read), 512);
    }
    EXPECT_EQ(counter.count(), 0);
}

namespace {

// Delivers nothing and reports a time-out.
class LateSource : public CSoundPullSocket {
public:
    LateSource() : CSoundPullSocket(CSoundTraits(CSampleType(6), 1, 44100)) {}

protected:
    Int64 DoRead(const CSocketReadRequest& r) override
    {
        // The source gives this same answer to both reads in the test below; what differs there is
        // the deadline in the request.
        r.SetResult(kSocketTimedOut, 0, false);
        return r.Emit();
    }
};

}  // namespace

TEST(RateConverter, InputPastTheDeadlineTimesTheReadOut)
{
    CCountedPtr<CSoundPullSocket> source(new LateSource);
    CCountedPtr<CSampleRateConverter> converter(
        new CSampleRateConverter(source, 48000, Quality(2), &Spec::BlackmanWindow, kInt64Unknown));
    float out[64];
    CSidebandList bands;
    const CSocketReadRequest read(CFramePointer(converter->GetDataTraits(), out), 64, &bands, 0, kInt64Unknown,
                                  LXTimeStamp{1});
    // The time-out passes through as the converter's own result, with no frames delivered.
    EXPECT_EQ(converter->Read(read), 0);
    EXPECT_EQ(read.result, kSocketTimedOut);
    // Without a deadline the same shortfall is the end of the stream.
    const CSocketReadRequest open(CFramePointer(converter->GetDataTraits(), out), 64, &bands);
    // The source's own code is not passed on here: the deadline in the request decides which of
    // the two results an empty read gets.
    EXPECT_EQ(converter->Read(open), 0);
    EXPECT_EQ(open.result, kSocketEndOfStream);
}

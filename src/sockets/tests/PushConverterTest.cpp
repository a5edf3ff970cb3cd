/*
 * Checks the sample-rate converter that is written to and passes its output on to a destination
 * socket. The tests send noise or a constant through it into a recording sink, then compare the
 * recorded positions, counts and samples with worked figures or with the pull converter's output
 * for the same input. Writes must follow each other in position, since input frames are held from
 * one write to the next, and a final flush brings out the held tail.
 */
#include "sockets/rate/CPushSampleRateConverter.h"
#include "sockets/rate/CSampleRateConverter.h"
#include "sockets/tests/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace soundtest;

namespace {

using Spec = CResamplingFilterSpec;

std::vector<float> Noise(int frames, int channels)
{
    std::vector<float> samples;
    uint32_t state = 12345;
    for (int i = 0; i < frames * channels; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits less 2^23, divided by 2^24, give samples from -0.5 up to just under 0.5,
        // each exact in a float. The fixed start value gives the same noise on each run.
        samples.push_back(float(int32_t(state >> 8) - (1 << 23)) / float(1 << 24));
    }
    return samples;
}

Int64 Write(CSoundPushSocket& socket, const float* frames, Int64 count, Int64 position, CSidebandList* bands = nullptr)
{
    // An empty list stands in when the caller has no side bands. The request is given its address,
    // so it has to live until Write returns.
    CSidebandList none;
    const CSocketWriteRequest write(CFramePointer(socket.GetDataTraits(), const_cast<float*>(frames)), count,
                                    bands != nullptr ? bands : &none, 0, position);
    return socket.Write(write);
}

// The pull converter's output for the same input and spec (float table).
std::vector<float> PullReference(const std::vector<float>& input, int channels, int rate, const Spec& spec, Int64 frames)
{
    CCountedPtr<ArraySource> source = ArraySource::Of<float>(6, channels, rate, input);
    // Mode 2 selects the float table, which the exact comparisons in the callers depend on.
    CCountedPtr<CSampleRateConverter> pull(new CSampleRateConverter(source, spec, CSoundFilterQuality{0.2, 1 << 20, 2, false}, kInt64Unknown));
    std::vector<float> out(size_t(frames * channels));
    CSidebandList bands;
    const CSocketReadRequest read(CFramePointer(pull->GetDataTraits(), out.data()), frames, &bands, 0, 0);
    out.resize(size_t(pull->Read(read) * channels));
    return out;
}

}  // namespace

TEST(PushConverter, BufferFramesAndPrecision)
{
    // The results fit one sixteenth of the byte count: 1048576 / 16 is 65536 in mode 1, and 4096 /
    // 16 is 256. Mode 4 stops at 16384 for the large buffer.
    EXPECT_EQ(CPushSampleRateConverter::GetBufferFrames(CSoundFilterQuality{0.2, 1048576, 4, false}), 16384);
    EXPECT_EQ(CPushSampleRateConverter::GetBufferFrames(CSoundFilterQuality{0.2, 1048576, 1, false}), 65536);
    EXPECT_EQ(CPushSampleRateConverter::GetBufferFrames(CSoundFilterQuality{0.2, 4096, 4, false}), 256);
    EXPECT_TRUE(CPushSampleRateConverter::UseDoubleCoeffs(CSampleType(2), CSoundFilterQuality{0.2, 4096, 1, false}));
}

TEST(PushConverter, ConstructionIsChecked)
{
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(6), 2, 48000)));
    const Spec spec = Spec::FromRates(44100, 48000, 48, &Spec::BlackmanWindow);
    // For this 48-tap spec 288 frames are enough and 287 are not. Another test builds with 129
    // frames and 8 taps, so the lower limit depends on the spec.
    const struct {
        int type;
        Int64 frames;
        bool ok;
    } cases[] = {{6, 288, true}, {2, 288, true}, {5, 288, false}, {6, 287, false}, {6, 127, false}};
    for (const auto& c : cases) {
        try {
            CCountedPtr<CPushSampleRateConverterExact> push(
                new CPushSampleRateConverterExact(sink, spec, CSampleType(c.type), false, c.frames, false));
            EXPECT_TRUE(c.ok) << c.type << " " << c.frames;
            EXPECT_EQ(push->GetSampleRate(), 44100);
        } catch (int code) {
            EXPECT_FALSE(c.ok) << c.type << " " << c.frames;
            EXPECT_EQ(code, kSocketParameterError);
        }
    }
}

TEST(PushConverter, PositionsHeldFramesAndContinuity)
{
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(6), 1, 48000)));
    const Spec spec = Spec::FromRates(44100, 48000, 48, &Spec::BlackmanWindow);
    CCountedPtr<CPushSampleRateConverterExact> push(
        new CPushSampleRateConverterExact(sink, spec, CSampleType(6), false, 4096, true));
    const std::vector<float> input = Noise(400, 1);
    // Fewer frames than one window: nothing comes out, the frames are held.
    EXPECT_EQ(Write(*push, input.data(), 20, 1000), 20);
    EXPECT_TRUE(sink->writePositions.empty());
    EXPECT_EQ(Write(*push, input.data() + 20, 100, kInt64Unknown), 100);
    ASSERT_FALSE(sink->writePositions.empty());
    EXPECT_EQ(sink->writePositions[0], 1089);  // ceil(1000 x 160 / 147)
    // A write at another position than the next one is refused and takes nothing.
    CSidebandList none;
    const CSocketWriteRequest wrong(CFramePointer(push->GetDataTraits(), const_cast<float*>(input.data())), 10, &none, 0, 5000);
    push->Write(wrong);
    EXPECT_EQ(wrong.result, kSocketParameterError);
    EXPECT_EQ(wrong.done, -1);
    // Frame 1120 is still the next position after 20 + 100 frames from 1000, so the refused write
    // has not moved it.
    EXPECT_EQ(Write(*push, input.data() + 120, 10, 1120), 10);
    const size_t before = sink->bytes.size();
    // A non-final flush does nothing; a final one pushes the tail out with 25 silent frames.
    EXPECT_EQ(push->Flush(false), 0);
    EXPECT_EQ(sink->bytes.size(), before);
    EXPECT_EQ(push->Flush(true), 0);
    EXPECT_EQ(sink->flushes, 0);
    // A mono float frame takes 4 bytes. The end expected below is 1131 x 160 / 147, which integer
    // division makes 1231, so 142 frames are counted from position 1089.
    const Int64 total = Int64(sink->bytes.size() / 4);
    // Output q needs input up to q x 147 / 160 + 24: after 130 frames from 1000 and the 25
    // silent ones (input up to 1154), outputs below (1155 + 1 - 25) x 160 / 147 are written.
    EXPECT_EQ(sink->writePositions.front() + total, (1155 + 1 - 25) * 160 / 147);
}

TEST(PushConverter, OutputEqualsThePullConverter)
{
    const std::vector<float> input = Noise(3000, 2);
    const Spec spec = Spec::FromRates(44100, 48000, 48, &Spec::BlackmanWindow);
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(6), 2, 48000)));
    CCountedPtr<CPushSampleRateConverterExact> push(
        new CPushSampleRateConverterExact(sink, spec, CSampleType(6), false, 512, true));
    for (Int64 done = 0; done < 3000;) {
        // Pieces of 337 frames divide neither the 512-frame buffer nor the input, so the joins
        // fall at changing places and the last piece has 304 frames.
        const Int64 n = std::min<Int64>(337, 3000 - done);
        ASSERT_EQ(Write(*push, input.data() + 2 * done, n, kInt64Unknown), n);
        done += n;
    }
    push->Flush(true);
    const std::vector<float> got = sink->As<float>();
    // 3000 input frames make about 3265 output frames, so a request for 4000 lets the pull
    // converter run to its end and gives at least as many frames as the push side.
    const std::vector<float> want = PullReference(input, 2, 44100, spec, 4000);
    ASSERT_GE(want.size(), got.size());
    EXPECT_GE(got.size(), size_t(2 * 3000 * 160 / 147));
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << i;
}

TEST(PushConverter, APassNeverOverrunsTheOutputFrames)
{
    // N 8 and L / M 2: the first pass could compute 274 frames; the output holds 272.
    const std::vector<float> input = Noise(141, 1);
    const Spec spec = Spec::FromRates(8000, 16000, 8, &Spec::HannWindow);
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(6), 1, 16000)));
    CCountedPtr<CPushSampleRateConverterExact> push(
        new CPushSampleRateConverterExact(sink, spec, CSampleType(6), false, 129, false));
    // Output q reads input up to q / 2 + 4, so 141 frames, ending at 140, allow q up to 273. The
    // sink therefore gets 272 frames and then the remaining 2, without a flush.
    EXPECT_EQ(push->GetOutputFrames().GetCount(), 272);
    EXPECT_EQ(Write(*push, input.data(), 141, kInt64Unknown), 141);
    EXPECT_EQ(sink->writeCounts, (std::vector<Int64>{272, 2}));
    const std::vector<float> got = sink->As<float>();
    const std::vector<float> want = PullReference(input, 1, 8000, spec, 274);
    ASSERT_EQ(got.size(), 274u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << i;
}

TEST(PushConverter, SixteenBitDestinationsGetAConverterInFront)
{
    CCountedPtr<RecordingSoundSink> sink(new RecordingSoundSink(CSoundTraits(CSampleType(2), 1, 48000)));
    CCountedPtr<CPushSampleRateConverter> push(new CPushSampleRateConverter(
        sink, 24000, CSampleType(2), CSoundFilterQuality{0.2, 16384, 2, false}, &Spec::BlackmanWindow));
    EXPECT_EQ(push->GetSampleType().GetId(), 2);
    EXPECT_EQ(push->GetSampleRate(), 24000);
    std::vector<int16_t> input(1000, 16384);
    CSidebandList bands;
    bands.Insert(CSidebandElement(new CBitstreamTag, 100));
    const CSocketWriteRequest write(CFramePointer(push->GetDataTraits(), input.data()), 1000, &bands, 0, 0);
    EXPECT_EQ(push->Write(write), 1000);
    const std::vector<int16_t> got = sink->As<int16_t>();
    // There is no flush, so fewer than 2000 frames may have come out. Sample 1000 lies far from
    // both ends, where the constant fills the whole filter window. The side band at 100 lands at
    // 200 because the rate doubles.
    ASSERT_GT(got.size(), 1500u);
    EXPECT_NEAR(got[1000], 16384, 2);  // DC passes at gain 1
    EXPECT_EQ(sink->bandPositions, (std::vector<Int64>{200}));
}

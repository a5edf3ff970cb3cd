/*
 * Checks the chunked sample rate converter in three ways: against fixed chunk sizes, against a
 * plain double-precision filter sum, and against stored output of a model. Stereo builds the
 * input, ReadAt pulls frames from a chosen output position, and Reference recomputes single
 * samples from the coefficient table. The tests share one filter for 44100 to 48000 Hz, a ratio
 * that reduces to 160 output frames for 147 input frames. Near the end, the choice between
 * converter classes is covered as well.
 */
#include "sockets/core/SocketResults.h"
#include "sockets/rate/CSampleRateConverter.h"
#include "sockets/rate/CSampleRateConverterChunky.h"
#include "sockets/rate/CSampleRateConverterExact.h"
#include "sockets/tests/ResamplerOracle.h"
#include "sockets/tests/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace soundtest;

namespace {

const CResamplingFilterSpec kSpec =
    CResamplingFilterSpec::FromRates(44100, 48000, 48, &CResamplingFilterSpec::BlackmanWindow);

// The two channels carry different waves, so swapped or mixed channels would show up in a
// comparison. At the default scale the peak is half of full scale, well below the clamp at 1.0.
CCountedPtr<ArraySource> Stereo(Int64 frames, float scale = 0.5f)
{
    std::vector<float> samples(size_t(frames * 2));
    for (Int64 i = 0; i < frames; ++i) {
        samples[size_t(2 * i)] = scale * float(std::sin(0.01 * double(i)));
        samples[size_t(2 * i + 1)] = scale * float(std::cos(0.003 * double(i)));
    }
    auto source = ArraySource::Of<float>(6, 2, 44100, samples);
    source->record = false;
    return source;
}

// The causal chunk rule straight from the table: output frame i of chunk k sums the N input
// frames before k x chunkIn + floor(i M / L) with the coefficients of phase (i M) mod L.
float Reference(const ArraySource& source, const CSampleRateConverterChunky& converter, Int64 outFrame, int channel)
{
    const Int64 l = kSpec.interpolation, m = kSpec.decimation, n = kSpec.tapsPerPhase;
    const Int64 chunk = outFrame / converter.GetChunkOutputFrames();
    const Int64 i = outFrame % converter.GetChunkOutputFrames();
    // For outFrame 25602, chunk is 1 and i is 2, so i * m is 294. The window ends just before
    // input frame 23520 + 1, and the row is 294 mod 160 = 134.
    const Int64 base = chunk * converter.GetChunkInputFrames() + i * m / l - n;
    const double* row = CDoubleFilterConstant::Get(kSpec)->coefficients + (i * m % l) * n;
    const auto* x = reinterpret_cast<const float*>(source.data.data());
    double sum = 0.0;
    for (Int64 j = 0; j < n; ++j) {
        const Int64 at = base + j;
        // Input before the first frame or past the last one counts as silence. Output frame 0 has
        // its whole window before the source, so its expected value is 0.
        if (at >= 0 && at < source.Frames())
            sum += double(x[at * 2 + channel]) * row[j];
    }
    return float(std::clamp(sum, -1.0, 1.0));
}

// Expects the full frame count, so callers must ask for a range inside the stream. A read that
// runs past the end has to build its own request.
std::vector<float> ReadAt(CSampleRateConverterChunky& converter, Int64 position, Int64 frames, CSidebandList& bands,
                          int32_t* result = nullptr)
{
    // The fill value lies outside the clipped range of -1 to 1, so a sample left unwritten fails
    // the later comparisons.
    std::vector<float> out(size_t(frames * 2), 9.0f);
    const CSocketReadRequest r(CFramePointer(converter.GetDataTraits(), out.data()), frames, &bands, 0, position);
    EXPECT_EQ(converter.Read(r), frames);
    if (result)
        *result = r.result;
    return out;
}

}  // namespace

TEST(ChunkyConverter, ChunksAreWholeMultiplesOfTheRatio)
{
    // With 160 output frames for 147 input frames, a chunk of 160 * 147 = 23520 input frames
    // yields exactly 160 * 160 = 25600 output frames. Nothing is left over, so the next chunk can
    // start at phase 0 without a jump.
    ASSERT_EQ(kSpec.interpolation * kSpec.decimation, 23520);
    CSampleRateConverterChunky converter(Stereo(100000), kSpec, 1 << 20, false);
    EXPECT_EQ(converter.GetChunkInputFrames(), 23520);
    EXPECT_EQ(converter.GetChunkOutputFrames(), 25600);
    EXPECT_EQ(CSampleRateConverterChunky::GetChunkFrames(23520, 48 * 160, 160), 23520);
    EXPECT_EQ(converter.GetSampleRate(), 48000);
    EXPECT_EQ(converter.GetSampleType().GetId(), 6);
    EXPECT_EQ(converter.GetFrameCount(), 100000 * 160 / 147);
    EXPECT_FALSE(converter.ChangeSampleRate(44100, kInt64Unknown));
    EXPECT_EQ(converter.GetInputOffset(), kInt64Unknown);
}

TEST(ChunkyConverter, ChunkCountFollowsBufferAndSource)
{
    // A stereo float frame takes 8 bytes, so one chunk needs 188160 bytes. A buffer of 100000
    // bytes holds less than that, yet the count is 3. Room for ten chunks gives 10, unless a
    // source of exactly three chunks limits it to 3 + 1 = 4.
    EXPECT_EQ(CSampleRateConverterChunky::GetChunkCount(23520, kInt64Unknown, 100000, 2), 3);
    EXPECT_EQ(CSampleRateConverterChunky::GetChunkCount(23520, kInt64Unknown, 23520 * 8 * 10, 2), 10);
    EXPECT_EQ(CSampleRateConverterChunky::GetChunkCount(23520, 3 * 23520, 23520 * 8 * 10, 2), 4);
    CSampleRateConverterChunky small(Stereo(100000), kSpec, 4096, false);
    EXPECT_EQ(small.GetBufferedChunks(), 3);
    // The source's 1000 frames fill no whole chunk, so its limit is 0 + 1 = 1, which wins over the
    // minimum of 3 seen above.
    CSampleRateConverterChunky shortSource(Stereo(1000), kSpec, 1 << 24, false);
    EXPECT_EQ(shortSource.GetBufferedChunks(), 1);
}

TEST(ChunkyConverter, WholeAndCutChunksFollowTheCausalChunkRule)
{
    auto source = Stereo(100000);
    source->tagEvery = 10;
    CSampleRateConverterChunky converter(source, kSpec, 1 << 20, false);
    CSidebandList bands;
    const auto whole = ReadAt(converter, 25600, 25600, bands);
    // Frames 159 and 160 sit on either side of a phase wrap: 160 * 147 / 160 is 147 with remainder
    // 0. Frame 25599 is the last one of the chunk.
    for (Int64 i : {0, 1, 2, 159, 160, 12345, 25599})
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(whole[size_t(2 * i + c)], Reference(*source, converter, 25600 + i, c), 1e-6) << i;
    EXPECT_FALSE(bands.IsEmpty());

    CSidebandList cut;
    const auto part = ReadAt(converter, 100, 200, cut);
    for (Int64 i : {0, 1, 99, 199})
        EXPECT_NEAR(part[size_t(2 * i)], Reference(*source, converter, 100 + i, 0), 1e-6) << i;
    ASSERT_FALSE(cut.IsEmpty());
    // Sideband positions count output frames of the whole stream, not offsets into the buffer, so
    // a read of 200 frames at 100 may only return tags from 100 to 299.
    for (Int64 position : Positions(cut)) {
        EXPECT_GE(position, 100);
        EXPECT_LT(position, 300);
    }

    // A read across a chunk boundary: phase 0 again at the next chunk's first frame.
    CSidebandList across;
    // The first ten frames come from chunk 0 and the other ten from chunk 1, which starts at
    // 25600.
    const auto both = ReadAt(converter, 25590, 20, across);
    for (Int64 i = 0; i < 20; ++i)
        EXPECT_NEAR(both[size_t(2 * i + 1)], Reference(*source, converter, 25590 + i, 1), 1e-6) << i;
}

TEST(ChunkyConverter, ClipsToFullScale)
{
    for (float level : {1.5f, -1.5f}) {
        auto source = ArraySource::Of<float>(6, 2, 44100, std::vector<float>(2 * 30000, level));
        source->record = false;
        CSampleRateConverterChunky converter(source, kSpec, 1 << 20, false);
        CSidebandList bands;
        // Output frame 1000 lies 918 input frames into the source, so the leading silence is out
        // of a window of up to that many taps. Index 127 is the right channel of the last frame
        // read.
        const auto out = ReadAt(converter, 1000, 64, bands);
        EXPECT_EQ(out[0], level > 0 ? 1.0f : -1.0f);
        EXPECT_EQ(out[127], level > 0 ? 1.0f : -1.0f);
    }
}

TEST(ChunkyConverter, ShortSourceEndsWithEndOfStream)
{
    auto source = Stereo(1000);
    CSampleRateConverterChunky converter(source, kSpec, 1 << 20, false);
    const Int64 total = converter.GetFrameCount();
    ASSERT_EQ(total, 1000 * 160 / 147);
    // There is room for 2000 frames but only 1088 exist, so the read must come back short and set
    // the end-of-stream result.
    std::vector<float> out(2 * 2000);
    CSidebandList bands;
    const CSocketReadRequest r(CFramePointer(converter.GetDataTraits(), out.data()), 2000, &bands, 0, 0);
    EXPECT_EQ(converter.Read(r), total);
    EXPECT_EQ(r.result, kSocketEndOfStream);
    EXPECT_NEAR(out[size_t(2 * (total - 1))], Reference(*source, converter, total - 1, 0), 1e-6);
}

TEST(ChunkyConverter, ModeFiveWithoutAnInputOffsetIsChunked)
{
    const CSoundFilterQuality chunked{0.2, 1 << 20, 5, false};
    // The quality settings are the same in both calls. Only the input offset differs: unknown
    // gives the chunked class, a known offset of 10 the exact one.
    auto implementation = CSampleRateConverter::MakeImplementation(Stereo(1000), kSpec, chunked, kInt64Unknown);
    EXPECT_NE(dynamic_cast<CSampleRateConverterChunky*>(implementation.get()), nullptr);
    auto offset = CSampleRateConverter::MakeImplementation(Stereo(1000), kSpec, chunked, 10);
    EXPECT_NE(dynamic_cast<CSampleRateConverterExact*>(offset.get()), nullptr);

    // Through the converter socket, which supplies the running position.
    auto source = Stereo(60000);
    CCountedPtr<CSampleRateConverter> converter(new CSampleRateConverter(
        source, 48000, 0.2, false, &CResamplingFilterSpec::BlackmanWindow, 1 << 20, true));
    std::vector<float> out(2 * 512);
    CSidebandList bands;
    const CSocketReadRequest r(CFramePointer(converter->GetDataTraits(), out.data()), 512, &bands);
    EXPECT_EQ(converter->Read(r), 512);
}

TEST(ChunkyConverter, MatchesThePythonModelBitForBit)
{
    const oracle::Golden& golden = oracle::Load();
    ASSERT_EQ(golden.chunkyFrames, 1000 * 160 / 147) << oracle::GoldenPath();
    auto source = ArraySource::Of<int16_t>(2, 2, 44100, golden.input);
    source->record = false;
    CSampleRateConverterChunky converter(source, kSpec, 1 << 20, false);
    std::vector<float> out(size_t(golden.chunkyFrames) * 2);
    CSidebandList bands;
    const CSocketReadRequest r(CFramePointer(converter.GetDataTraits(), out.data()), golden.chunkyFrames, &bands, 0, 0);
    ASSERT_EQ(converter.Read(r), golden.chunkyFrames);
    int differing = 0;
    // Comparing bytes is stricter than comparing floats, since it tells 0.0 from -0.0. Differences
    // are counted first, so a mismatch gives one failure with a total instead of one per sample.
    for (size_t i = 0; i < out.size(); ++i)
        differing += std::memcmp(&out[i], &golden.chunky[i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0);
}

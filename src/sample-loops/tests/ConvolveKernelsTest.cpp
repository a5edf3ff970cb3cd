// Convolution and resampling kernels against the scalar reference, and the worked examples.
#include "sample-loops/USoundLoops.h"
#include "sample-loops/tests/USLScalarReference.h"
#include "sample-loops/tests/USLTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using usltest::GuardedBuffer;

// The flags describe the sample layout to the test and to the reference; the kernels listed below
// all take float coefficients.
struct ConvKernel {
    char const* name;
    void (*dispatch)(USLConvolutionPars*);
    bool stereo, isShort;
};

ConvKernel const kConvolvers[] = {
    {"MonoFloatFloat", &USoundLoops::FastConvolveMonoFloatFloat, false, false},
    {"StereoFloatFloat", &USoundLoops::FastConvolveStereoFloatFloat, true, false},
    {"MonoShortFloat", &USoundLoops::FastConvolveMonoShortFloat, false, true},
    {"StereoShortFloat", &USoundLoops::FastConvolveStereoShortFloat, true, true},
};

// Samples and coefficients both end at an inaccessible page: no block reads past the taps.
TEST(Convolve, EveryKernelMatchesReferenceForEveryTapCountAndAlignment)
{
    std::mt19937 rng(7);
    for (ConvKernel const& kernel : kConvolvers)
        for (int taps = 0; taps <= 33; ++taps)
            for (int offset = 0; offset < 16; offset += kernel.isShort ? 2 : 4) {
                SCOPED_TRACE(testing::Message() << kernel.name << " taps=" << taps << " offset=" << offset);
                int const samples = taps * (kernel.stereo ? 2 : 1);
                int const s = kernel.isShort ? 2 : 4;
                // Adding offset to both sizes leaves room for the shifted start, so the last
                // sample and the last tap still finish at the buffer's end. With zero taps the
                // buffers hold nothing but the offset.
                GuardedBuffer x(size_t(samples) * s + size_t(offset)), h(size_t(taps) * 4 + size_t(offset));
                std::vector<float> fx(static_cast<size_t>(samples)), fh(static_cast<size_t>(taps));
                usltest::FillFloats(rng, fh.data(), fh.size());
                if (kernel.isShort) {
                    std::vector<int16_t> v(static_cast<size_t>(samples));
                    usltest::FillShorts(rng, v.data(), v.size());
                    usltest::CopyBytes(x.data() + offset, v.data(), v.size() * 2);
                } else {
                    usltest::FillFloats(rng, fx.data(), fx.size());
                    usltest::CopyBytes(x.data() + offset, fx.data(), fx.size() * 4);
                }
                usltest::CopyBytes(h.data() + offset, fh.data(), fh.size() * 4);

                // Neither array is initialised, so the lane comparison relies on both sides
                // writing all four lanes, with zero taps as well.
                alignas(16) float got[4], want[4];
                USLConvolutionPars p{got, x.data() + offset, h.data() + offset, taps, 0};
                USLConvolutionPars r{want, x.data() + offset, h.data() + offset, taps, 0};
                kernel.dispatch(&p);
                uslref::Convolve(r, kernel.stereo, kernel.isShort);
                EXPECT_EQ(p.processed, r.processed);
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(got[i], want[i]) << "lane " << i;
            }
}

TEST(Convolve, WorkedExamples)
{
    float const h[4] = {1, 1, 1, 1};
    // x holds left 1 to 4 and right 10 to 40, interleaved. Each pair of frames adds into four
    // lanes, which end as 1 + 3, 10 + 30, 2 + 4 and 20 + 40. The caller finishes the sum: lanes 0
    // and 2 for left, 1 and 3 for right.
    float const x[8] = {1, 10, 2, 20, 3, 30, 4, 40};
    alignas(16) float result[4];
    USLConvolutionPars p{result, x, h, 4, 0};
    USoundLoops::FastConvolveStereoFloatFloat(&p);
    EXPECT_EQ(result[0], 4.0f);
    EXPECT_EQ(result[1], 40.0f);
    EXPECT_EQ(result[2], 6.0f);
    EXPECT_EQ(result[3], 60.0f);
    EXPECT_EQ(result[0] + result[2], 10.0f);
    EXPECT_EQ(result[1] + result[3], 100.0f);

    // processed counts taps in blocks of four, so 5 taps report 8, yet the sum is 1 + 2 + 3 + 4 +
    // 5 = 15, with nothing added for the other three.
    float const h5[5] = {1, 2, 3, 4, 5};
    float const x5[5] = {1, 1, 1, 1, 1};
    USLConvolutionPars m{result, x5, h5, 5, 0};
    USoundLoops::FastConvolveMonoFloatFloat(&m);
    EXPECT_EQ(m.processed, 8);
    EXPECT_EQ(result[0] + result[1] + result[2] + result[3], 15.0f);

    for (auto fn : {&USoundLoops::FastConvolveMonoFloatDouble, &USoundLoops::FastConvolveStereoFloatDouble,
                    &USoundLoops::FastConvolveMonoShortDouble, &USoundLoops::FastConvolveStereoShortDouble}) {
        // Starting processed at 99 shows that the double-coefficient forms store the 0 themselves.
        USLConvolutionPars d{result, x, h, 4, 99};
        fn(&d);
        EXPECT_EQ(d.processed, 0);
    }
}

struct ResampleKernel {
    char const* name;
    void (*dispatch)(USLResamplePars*);
    bool stereo, isShort;
};

ResampleKernel const kResamplers[] = {
    {"MonoFloatFloat", &USoundLoops::FastResampleMonoFloatFloat, false, false},
    {"StereoFloatFloat", &USoundLoops::FastResampleStereoFloatFloat, true, false},
    {"MonoShortFloat", &USoundLoops::FastResampleMonoShortFloat, false, true},
    {"StereoShortFloat", &USoundLoops::FastResampleStereoShortFloat, true, true},
};

TEST(Resample, EveryKernelMatchesReference)
{
    std::mt19937 rng(8);
    // l and m are the interpolation and decimation factors, and phase is the table row the first
    // output uses. The last ratio below starts in the middle of its cycle, at row 77 of 160.
    struct Ratio {
        int l, m, taps, phase;
    };
    for (ResampleKernel const& kernel : kResamplers)
        for (Ratio ratio : {Ratio{1, 1, 8, 0}, Ratio{2, 1, 16, 1}, Ratio{3, 2, 24, 2}, Ratio{1, 3, 8, 0}, Ratio{160, 147, 48, 77}})
            for (int offset = 0; offset < 16; offset += kernel.isShort ? 2 : 4) {
                SCOPED_TRACE(testing::Message() << kernel.name << " L=" << ratio.l << " M=" << ratio.m << " offset=" << offset);
                int const frames = 37;
                int const ch = kernel.stereo ? 2 : 1;
                int const s = kernel.isShort ? 2 : 4;
                // Output n starts its window at input frame (phase + n * M) / L. For 160/147 from
                // phase 77 the last output, n = 36, starts at 5369 / 160 = 33 and its 48 taps end
                // at frame 80; the formula gives 34 + 48 + 1 = 83 frames, which covers that.
                int const inputFrames = (ratio.phase + frames * ratio.m) / ratio.l + ratio.taps + 1;
                GuardedBuffer x(size_t(inputFrames) * ch * s + size_t(offset));
                // Random bytes are valid 16-bit samples, but as floats they could be NaN or
                // infinite, so float input is overwritten with generated floats below.
                usltest::FillRandom(rng, x.data() + offset, size_t(inputFrames) * ch * s);
                if (!kernel.isShort) {
                    std::vector<float> v(size_t(inputFrames) * ch);
                    usltest::FillFloats(rng, v.data(), v.size());
                    usltest::CopyBytes(x.data() + offset, v.data(), v.size() * 4);
                }
                // One row of tapsPerPhase coefficients for each of the l phases, 160 * 48 for the
                // largest ratio. The filter is given a pointer into this vector, which therefore
                // has to outlive both calls.
                std::vector<float> table(size_t(ratio.l) * ratio.taps);
                usltest::FillFloats(rng, table.data(), table.size());
                TResamplingFilterCoefficients<float, double> filter;
                filter.interpolation = ratio.l;
                filter.decimation = ratio.m;
                filter.tapsPerPhase = ratio.taps;
                filter.coefficients = table.data();

                // got starts at -7 and want at 0, so a frame that neither side wrote would still
                // show up as a difference.
                std::vector<float> got(size_t(frames) * ch, -7.0f), want(size_t(frames) * ch);
                USLResamplePars p{got.data(), x.data() + offset, &filter, frames, ch, ratio.phase, 0};
                USLResamplePars r{want.data(), x.data() + offset, &filter, frames, ch, ratio.phase, 0};
                kernel.dispatch(&p);
                uslref::Resample(r, kernel.stereo, kernel.isShort);
                // processed counts frames, 37 for stereo as for mono, and not the 74 samples.
                EXPECT_EQ(p.processed, frames);
                EXPECT_TRUE(usltest::SameBytes(got.data(), want.data(), got.size() * 4));
            }
}

TEST(Resample, WorkedExamples)
{
    TResamplingFilterCoefficients<float, double> filter;
    // Each row is a selector: row 0 returns the first frame of the window and row 1 the second, so
    // the float outputs below show which input frame was read.
    float rows[2][8] = {{1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}};
    filter.coefficients = &rows[0][0];
    filter.tapsPerPhase = 8;
    float in[32];
    for (int i = 0; i < 32; ++i)
        in[i] = float(i + 1);
    float out[8];

    // L = M = 1 with a unit first tap: the output is the input.
    filter.interpolation = filter.decimation = 1;
    USLResamplePars p{out, in, &filter, 8, 1, 0, 0};
    USoundLoops::FastResampleMonoFloatFloat(&p);
    EXPECT_EQ(p.processed, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], in[i]);

    // L = 2, M = 1: rows 0 and 1 alternate; the window moves on after every second output.
    filter.interpolation = 2;
    // Output n uses row n % 2 on the window starting at frame n / 2, so it reads in[n / 2 + n %
    // 2]: n = 3 gives in[2], which is 3.
    p = {out, in, &filter, 6, 1, 0, 0};
    USoundLoops::FastResampleMonoFloatFloat(&p);
    float const want2[6] = {1, 2, 2, 3, 3, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], want2[i]) << i;

    // L = 1, M = 3: every output moves the window on by three frames.
    filter.interpolation = 1;
    filter.decimation = 3;
    p = {out, in, &filter, 4, 1, 0, 0};
    USoundLoops::FastResampleMonoFloatFloat(&p);
    float const want3[4] = {1, 4, 7, 10};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], want3[i]) << i;

    // 16-bit constant 16384 with one unit tap per row: 0.5.
    int16_t shorts[16];
    for (int16_t& s : shorts)
        s = 16384;
    // Decimation goes back to 1: at 3 the fourth window would start at sample 9 and its eight taps
    // reach index 16, past the end of shorts. The 0.5 below shows 16-bit input scaled by 1 /
    // 32768.
    filter.decimation = 1;
    p = {out, shorts, &filter, 4, 1, 0, 0};
    USoundLoops::FastResampleMonoShortFloat(&p);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[3], 0.5f);

    // No frames: nothing written; no taps: zero frames.
    out[0] = 9.0f;
    p = {out, in, &filter, 0, 1, 0, 0};
    USoundLoops::FastResampleMonoFloatFloat(&p);
    EXPECT_EQ(p.processed, 0);
    EXPECT_EQ(out[0], 9.0f);
    // With no taps an output is an empty sum, so three frames of 0.0 are written and reported as
    // processed.
    filter.tapsPerPhase = 0;
    out[3] = 10.0f;
    p = {out, in, &filter, 3, 1, 0, 0};
    USoundLoops::FastResampleMonoFloatFloat(&p);
    EXPECT_EQ(p.processed, 3);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 10.0f);  // untouched beyond the frames asked for

    // Double-coefficient forms report 0 and leave the destination alone.
    for (auto fn : {&USoundLoops::FastResampleMonoFloatDouble, &USoundLoops::FastResampleStereoFloatDouble,
                    &USoundLoops::FastResampleMonoShortDouble, &USoundLoops::FastResampleStereoShortDouble}) {
        // The filter still has no taps, a case where the float form has just written 0.0, so a
        // surviving 5.0 means that the destination was not touched.
        out[0] = 5.0f;
        p = {out, in, &filter, 3, 1, 0, 0};
        fn(&p);
        EXPECT_EQ(p.processed, 0);
        EXPECT_EQ(out[0], 5.0f);
    }
}

}  // namespace

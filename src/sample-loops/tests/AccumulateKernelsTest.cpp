// The six accumulation kernels against the scalar reference on random data, 1-8 channels,
// every alignment (unaligned kernels), with the data ending at an inaccessible page.
#include "sample-loops/USoundLoops.h"
#include "sample-loops/tests/USLScalarReference.h"
#include "sample-loops/tests/USLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using usltest::GuardedBuffer;

// One row per dispatcher. The flags never reach the kernel: isFloat picks the sample size, the
// random data and the reference's format, swapped goes to the reference alone, and aligned limits
// the offsets and step sizes the kernel is tried with.
struct AccumulateKernel {
    char const* name;
    void (*dispatch)(USLAmpMeterIteration*);
    bool isFloat, swapped, aligned;
};

AccumulateKernel const kKernels[] = {
    {"AlignedFloats", &USoundLoops::FastAccumulateAlignedFloats, true, false, true},
    {"UnalignedFloats", &USoundLoops::FastAccumulateUnalignedFloats, true, false, false},
    {"NativeAlignedShorts", &USoundLoops::FastAccumulateNativeAlignedShorts, false, false, true},
    {"SwappedAlignedShorts", &USoundLoops::FastAccumulateSwappedAlignedShorts, false, true, true},
    {"NativeUnalignedShorts", &USoundLoops::FastAccumulateNativeUnalignedShorts, false, false, false},
    {"SwappedUnalignedShorts", &USoundLoops::FastAccumulateSwappedUnalignedShorts, false, true, false},
};

// Frames per step as the amplitude meter set chooses them.
int FramesPerStep(int k) { return k <= 4 ? 8 / k : 1; }

// Compares with exact equality, sums of squares included, so the reference has to add the squares
// in an order that rounds like the lanes do. Just the first k entries are compared; what a kernel
// leaves in the channels above k is not looked at.
void ExpectSameResults(USLAmpMeterIteration const& got, USLAmpMeterIteration const& want, int k)
{
    EXPECT_EQ(got.end, want.end);
    for (int j = 0; j < k; ++j) {
        EXPECT_EQ(got.peak[j], want.peak[j]) << "channel " << j;
        EXPECT_EQ(got.sumOfSquares[j], want.sumOfSquares[j]) << "channel " << j;
        EXPECT_EQ(got.clipCount[j], want.clipCount[j]) << "channel " << j;
        EXPECT_EQ(got.clipPeak[j], want.clipPeak[j]) << "channel " << j;
    }
}

TEST(Accumulate, EveryKernelMatchesReferenceForAllChannelCountsAndAlignments)
{
    std::mt19937 rng(5);
    for (AccumulateKernel const& kernel : kKernels)
        for (int k = 1; k <= 8; ++k)
            for (int offset = 0; offset < 16; offset += kernel.aligned ? 16 : 1)
                for (auto [blocks, steps] : {std::pair{1, 1}, std::pair{3, 5}, std::pair{7, 2}}) {
                    SCOPED_TRACE(testing::Message() << kernel.name << " k=" << k << " offset=" << offset << " blocks="
                                                    << blocks << " steps=" << steps);
                    int const s = kernel.isFloat ? 4 : 2;
                    // Three float channels give 8 / 3 = 2 frames, hence 2 * 3 * 4 = 24 bytes; as
                    // shorts the same step is 12 bytes. Above four channels a step is a single
                    // frame.
                    int stepBytes = FramesPerStep(k) * k * s;
                    // Rounding up keeps each step on a multiple of 16: 24 bytes become 32, and the
                    // 12 bytes of three short channels become 16. The padding is filled with
                    // random samples too, so it holds live values and not zeros.
                    if (kernel.aligned)
                        stepBytes = (stepBytes + 15) & ~15;  // the meter set picks aligned kernels only for such steps
                    size_t const bytes = size_t(blocks) * steps * stepBytes;
                    // At the chosen alignment with guard bytes around, and once more ending
                    // exactly at an inaccessible page.
                    usltest::OffsetBuffer placed(bytes, size_t(offset));
                    // The last step is the critical one. With three float channels it is 24 bytes
                    // long in the unaligned kernel, so a plain 32-byte read of it would run 8
                    // bytes into the page and fault.
                    GuardedBuffer guarded(bytes);
                    for (uint8_t* data : {placed.data(), guarded.data()}) {
                    if (kernel.isFloat) {
                        std::vector<float> v(bytes / 4);
                        usltest::FillFloats(rng, v.data(), v.size());
                        // Copied as bytes because the unaligned placements include odd addresses,
                        // where storing through a float or int16_t pointer would be undefined.
                        usltest::CopyBytes(data, v.data(), bytes);
                    } else {
                        std::vector<int16_t> v(bytes / 2);
                        usltest::FillShorts(rng, v.data(), v.size());
                        usltest::CopyBytes(data, v.data(), bytes);
                    }
                    alignas(16) USLAmpMeterIteration got{}, want{};
                    got.data = want.data = data;
                    got.channelCount = want.channelCount = k;
                    got.blockCount = want.blockCount = blocks;
                    got.stepsPerBlock = want.stepsPerBlock = steps;
                    got.stepBytes = want.stepBytes = stepBytes;
                    kernel.dispatch(&got);
                    uslref::Accumulate(want, kernel.isFloat, kernel.swapped);
                    ExpectSameResults(got, want, k);
                    }
                }
}

TEST(Accumulate, OneFloatChannelWorkedExample)
{
    // The squares are 0.25 + 0.5625 + 1 + 1 + 0.0625 = 2.875, all exact in binary, so the order of
    // adding does not matter. Both 1.0 and -1.0 count as clipped, and with one block the worst
    // block equals the total, 2.
    alignas(16) float data[8] = {0.5f, -0.75f, 1.0f, -1.0f, 0.25f, 0.0f, 0.0f, 0.0f};
    alignas(16) USLAmpMeterIteration r{};
    r.data = data;
    r.channelCount = 1;
    r.blockCount = 1;
    r.stepsPerBlock = 1;
    r.stepBytes = 32;
    USoundLoops::FastAccumulateAlignedFloats(&r);
    EXPECT_EQ(r.peak[0], 1.0f);
    EXPECT_EQ(r.sumOfSquares[0], 2.875f);
    EXPECT_EQ(r.clipCount[0], 2);
    EXPECT_EQ(r.clipPeak[0], 2);
    EXPECT_EQ(r.end, data + 8);
}

TEST(Accumulate, LanesFoldByChannel)
{
    // Two channels: even lanes are channel 0, odd lanes channel 1.
    alignas(16) float two[8] = {0.1f, 0.9f, 0.2f, 0.0f, 0.3f, 0.0f, 0.4f, 0.0f};
    alignas(16) USLAmpMeterIteration r{};
    r.data = two;
    r.channelCount = 2;
    r.blockCount = r.stepsPerBlock = 1;
    r.stepBytes = 32;
    USoundLoops::FastAccumulateAlignedFloats(&r);
    EXPECT_EQ(r.peak[0], 0.4f);
    EXPECT_EQ(r.peak[1], 0.9f);

    // Three channels: lanes 6 and 7 change nothing, however large (they belong to the next step).
    alignas(16) float three[16] = {0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 5.0f, 5.0f};
    r = {};
    r.data = three;
    r.channelCount = 3;
    r.blockCount = r.stepsPerBlock = 1;
    // Two frames of three floats are 24 bytes, but the array goes on, so lanes 6 and 7 can be
    // read. Folded by lane number they would land in channels 0 and 1, raise peak[0] to 5.0 and
    // add clips.
    r.stepBytes = 24;
    USoundLoops::FastAccumulateUnalignedFloats(&r);
    EXPECT_EQ(r.peak[0], 0.1f);
    EXPECT_EQ(r.peak[2], 0.3f);
    EXPECT_EQ(r.clipCount[0] + r.clipCount[1] + r.clipCount[2], 0);
}

TEST(Accumulate, ShortPeaksAndClippingRule)
{
    // Peaks and sums use different scales. A peak is the magnitude over 32767 with -32768 held at
    // 1.0, so 16384 gives about 0.500015; the sums divide by 32768, so the same sample adds
    // exactly 0.25.
    alignas(16) int16_t data[8] = {-32768, 16384, 32767, -32767, 0, 0, 0, 0};
    alignas(16) USLAmpMeterIteration r{};
    r.data = data;
    r.channelCount = 4;  // lanes j and j + 4
    r.blockCount = r.stepsPerBlock = 1;
    r.stepBytes = 16;
    USoundLoops::FastAccumulateNativeAlignedShorts(&r);
    EXPECT_EQ(r.peak[0], 1.0f);
    EXPECT_EQ(r.peak[1], float(16384.0 / 32767.0));
    EXPECT_EQ(r.peak[2], 1.0f);
    EXPECT_EQ(r.clipCount[0], 1);  // -32768
    EXPECT_EQ(r.clipCount[1], 0);
    EXPECT_EQ(r.clipCount[2], 1);  // 32767
    EXPECT_EQ(r.clipCount[3], 0);  // -32767 is not clipped
    // The sum of squares is the sum of (s / 32768)^2, as a scalar meter computes it.
    EXPECT_EQ(r.sumOfSquares[0], 1.0f);
    EXPECT_EQ(r.sumOfSquares[1], 0.25f);

    // Swapped: the bytes 7F FF in memory are 32767.
    alignas(16) uint8_t swapped[16] = {0x7F, 0xFF};
    r = {};
    r.data = swapped;
    // Eight channels make the 16-byte step one frame, so the non-zero sample belongs to channel 0.
    // Read without the exchange, the bytes 7F FF would be -129 and nothing would clip.
    r.channelCount = 8;
    r.blockCount = r.stepsPerBlock = 1;
    r.stepBytes = 16;
    USoundLoops::FastAccumulateSwappedAlignedShorts(&r);
    EXPECT_EQ(r.clipCount[0], 1);
    EXPECT_EQ(r.peak[0], 1.0f);
}

TEST(Accumulate, ClipPeakIsTheWorstBlockAndZeroBlocksGiveZeros)
{
    // The first 32-byte step holds three full-scale samples and the second holds one, so the
    // blocks clip 3 and 1 times: clipPeak keeps the larger, 3, and clipCount the sum, 4.
    alignas(16) float data[16] = {1, 1, 1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0};
    alignas(16) USLAmpMeterIteration r{};
    r.data = data;
    r.channelCount = 1;
    r.blockCount = 2;
    r.stepsPerBlock = 1;
    r.stepBytes = 32;
    USoundLoops::FastAccumulateAlignedFloats(&r);
    EXPECT_EQ(r.clipPeak[0], 3);
    EXPECT_EQ(r.clipCount[0], 4);

    // The peaks are spoiled by hand and the counts still hold 4 and 3 from the first call, so the
    // zeros below appear only if the kernel writes its results even when no block is measured.
    for (float& x : r.peak)
        x = 9.0f;
    r.blockCount = 0;
    USoundLoops::FastAccumulateAlignedFloats(&r);
    EXPECT_EQ(r.end, static_cast<void const*>(data));
    EXPECT_EQ(r.peak[0], 0.0f);
    EXPECT_EQ(r.sumOfSquares[0], 0.0f);
    EXPECT_EQ(r.clipCount[0], 0);
    EXPECT_EQ(r.clipPeak[0], 0);
}

// Counts outside 1 to 8 are out of contract; the kernels measure them as the nearest count they
// serve and write nothing outside the record.
TEST(Accumulate, OutOfRangeChannelCountsAreClampedEverywhere)
{
    // Two blocks of one 32-byte step use all 16 floats. The step suits both served counts: one
    // frame of eight channels, or eight frames of one.
    alignas(16) float data[16] = {1, -1, 1, 0.5f, -1, 0, 1, 1, -1, 0, 0, 0, 0, 0, 1, 0};
    const struct {
        int32_t given;
        int32_t served;
    } cases[] = {{9, 8}, {1000, 8}, {0, 1}, {-3, 1}};
    for (const auto& c : cases) {
        for (const AccumulateKernel& kernel : kKernels) {
            if (!kernel.isFloat)
                continue;
            SCOPED_TRACE(std::string(kernel.name) + " channel count " + std::to_string(c.given));
            alignas(16) USLAmpMeterIteration got{}, want{};
            got.data = want.data = data;
            got.blockCount = want.blockCount = 2;
            got.stepsPerBlock = want.stepsPerBlock = 1;
            got.stepBytes = want.stepBytes = 32;
            got.channelCount = c.given;
            want.channelCount = c.served;
            kernel.dispatch(&got);
            // The expected record comes from the same kernel run with the served count, so this
            // checks the clamping and not the figures themselves.
            kernel.dispatch(&want);
            // Results stored for the given count instead of the served one would spill past the
            // per-channel arrays; an unchanged data pointer is one sign that they did not.
            EXPECT_EQ(got.data, static_cast<void const*>(data));
            ExpectSameResults(got, want, c.served);
        }
    }
}

// A scalar meter that adds (s / 32768)^2 sample by sample reaches the same sums, within the
// rounding of the different order of additions, and counts the same clipped samples.
TEST(Accumulate, ShortFiguresAgreeWithAPerSampleMeter)
{
    std::mt19937 rng(9);
    for (int k = 1; k <= 8; ++k) {
        int const framesPerStep = FramesPerStep(k), steps = 64;
        // For three channels this is 64 * 2 * 3 = 384 samples. The steps carry no padding, so the
        // stride of k in the scalar loop below stays on one channel.
        std::vector<int16_t> v(size_t(steps) * framesPerStep * k);
        usltest::FillShorts(rng, v.data(), v.size());
        alignas(16) USLAmpMeterIteration r{};
        r.data = v.data();
        r.channelCount = k;
        r.blockCount = 1;
        r.stepsPerBlock = steps;
        r.stepBytes = framesPerStep * k * 2;
        USoundLoops::FastAccumulateNativeUnalignedShorts(&r);
        for (int j = 0; j < k; ++j) {
            double sum = 0;
            int clips = 0;
            for (size_t i = size_t(j); i < v.size(); i += size_t(k)) {
                float const x = float(v[i]) / 32768.0f;
                sum += double(x * x);
                clips += USLIsClippedShort(v[i]);
            }
            EXPECT_NEAR(r.sumOfSquares[j], sum, sum * 1e-5) << "k=" << k << " channel " << j;
            EXPECT_EQ(r.clipCount[j], clips) << "k=" << k << " channel " << j;
        }
    }
}

TEST(Accumulate, AlignedAndUnalignedKernelsAgree)
{
    std::mt19937 rng(6);
    alignas(16) int16_t data[8 * 40];
    usltest::FillShorts(rng, data, 8 * 40);
    for (int k = 1; k <= 8; ++k) {
        alignas(16) USLAmpMeterIteration a{}, u{};
        a.data = u.data = data;
        a.channelCount = u.channelCount = k;
        a.blockCount = u.blockCount = 4;
        a.stepsPerBlock = u.stepsPerBlock = 10;
        // A 16-byte step suits the aligned kernel for every channel count, and 4 * 10 * 16 bytes
        // are exactly the 320 samples. With three channels two frames fill 12 bytes; the other 4
        // are padding that both kernels must treat alike.
        a.stepBytes = u.stepBytes = 16;
        USoundLoops::FastAccumulateNativeAlignedShorts(&a);
        USoundLoops::FastAccumulateNativeUnalignedShorts(&u);
        ExpectSameResults(a, u, k);
    }
}

}  // namespace

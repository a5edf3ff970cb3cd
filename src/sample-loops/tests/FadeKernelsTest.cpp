// Fade dispatch and the fade kernels: every variant against the 64-bit reference for 1-8
// channels, every alignment of source and destination and every forced feature word (16-bit
// results bit for bit on every path); the float vector kernels also against their
// single-precision lane arithmetic; the worked values.
#include "sample-loops/USLFadeKernels.h"
#include "sample-loops/USoundLoops.h"
#include "sample-loops/tests/USLScalarReference.h"
#include "sample-loops/tests/USLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace {

using usltest::Bit;
using usltest::ForcedFeatures;
using usltest::OffsetBuffer;

uint32_t const kSSE2 = Bit(kUPFeatureSSE2);
uint32_t const kSSE2SSSE3 = Bit(kUPFeatureSSE2) | Bit(kUPFeatureSSSE3);
// The words are cumulative, as on real processors: the AVX2 word also carries the SSE2 and SSSE3
// bits. FeatureWordChoosesTheGroups tries bits on their own.
uint32_t const kAVX2 = Bit(kUPFeatureSSE2) | Bit(kUPFeatureSSSE3) | Bit(kUPFeatureAVX2);

int SampleBytes(int format) { return format == kUSLFormatFloat32 ? 4 : 2; }

// All eight gains and ramps are drawn whatever the channel count, and the limiter constants are
// set even when the flag is off. A ramp is a step of at most 0.01 a frame for the linear law and a
// factor between 0.9 and 1.1 for the exponential one. Pointers and frame count stay zero for the
// caller to fill in.
USLFadePars MakePars(std::mt19937& rng, int channels, int format, bool linear, bool limiter)
{
    USLFadePars p{};
    std::uniform_real_distribution<double> gain(0.25, 2.0), factor(0.9, 1.1), step(-0.01, 0.01);
    for (int i = 0; i < 8; ++i) {
        p.gain[i] = gain(rng);
        p.ramp[i] = linear ? step(rng) : factor(rng);
    }
    p.limitThreshold = 0.5;
    p.limitKnee = 2.0;
    p.limitUnity = 1.0;
    p.channelCount = channels;
    p.sampleFormat = format;
    p.flags = (linear ? kUSLFadeLinear : 0u) | (limiter ? kUSLFadeLimiter : 0u);
    return p;
}

// The samples are built in an aligned vector and copied as bytes, because p may sit at any sample
// offset. Both 16-bit formats get the same kind of random shorts; the byte order matters only to
// whoever reads them.
void FillSamples(std::mt19937& rng, uint8_t* p, int format, size_t samples)
{
    if (format == kUSLFormatFloat32) {
        std::vector<float> v(samples);
        usltest::FillFloats(rng, v.data(), samples);
        usltest::CopyBytes(p, v.data(), samples * 4);
    } else {
        std::vector<int16_t> v(samples);
        usltest::FillShorts(rng, v.data(), samples);
        usltest::CopyBytes(p, v.data(), samples * 2);
    }
}

// Largest difference between two sample buffers, in sample units (relative for floats above 1).
double MaxDifference(uint8_t const* a, uint8_t const* b, int format, size_t samples)
{
    double worst = 0;
    for (size_t i = 0; i < samples; ++i) {
        double const x = uslref::FadeRead(a, int64_t(i), format), y = uslref::FadeRead(b, int64_t(i), format);
        double d = std::fabs(x - y);
        // b serves as the yardstick: an error of 0.002 at a value of 4 counts as 0.0005, while for
        // magnitudes up to 1 the difference is taken as it is.
        if (format == kUSLFormatFloat32)
            d /= std::max(1.0, std::fabs(y));
        worst = std::max(worst, d);
    }
    return worst;
}

struct Variant {
    bool linear, mix, limiter;
    int format;
};

// Gives 2 * 2 * 3 * 2 = 24 variants with the limiter changing fastest, then format, mixing and
// law, which is also the order of the fade table's entries within a group.
std::vector<Variant> AllVariants()
{
    std::vector<Variant> v;
    for (bool linear : {false, true})
        for (bool mix : {false, true})
            for (int format : {1, 2, 3})
                for (bool limiter : {false, true})
                    v.push_back({linear, mix, limiter, format});
    return v;
}

// Runs FastFade over every variant, channel count and alignment under one feature word and
// compares with the 64-bit reference: exactly for every 16-bit variant and, when
// `exactFloats`, for floats; else floats within the vector kernels' single-precision
// tolerance.
void CheckAgainstReference(uint32_t features, bool exactFloats)
{
    // Holds the feature word until the function returns, so the FastFade calls below all run under
    // it.
    ForcedFeatures forced(features);
    std::mt19937 rng(11);
    for (Variant const v : AllVariants())
        for (int c = 1; c <= 8; ++c) {
            int const s = SampleBytes(v.format);
            // Destinations cover a full 32 bytes, enough for both the 16- and the 32-byte
            // alignments that the dispatcher aims for. Without mixing, the source loop below
            // starts at -1, runs once and leaves the source null.
            for (int dstOffset = 0; dstOffset < 32; dstOffset += s)
                for (int srcOffset = v.mix ? 0 : -1; srcOffset < (v.mix ? 32 : 0); srcOffset += (v.mix ? s : 1)) {
                    // 5 to 64 frames: 5 mono samples are too few for one block of eight lanes,
                    // while the larger counts give several groups of 32 samples and often a tail.
                    int const frames = 5 + int(rng() % 60);
                    size_t const samples = size_t(frames) * c, bytes = samples * s;
                    SCOPED_TRACE(testing::Message() << "linear=" << v.linear << " mix=" << v.mix << " format=" << v.format
                                                    << " limiter=" << v.limiter << " c=" << c << " dst+" << dstOffset
                                                    << " src+" << srcOffset << " frames=" << frames);
                    OffsetBuffer dst(bytes, size_t(dstOffset % 16) + size_t(dstOffset / 16) * 16);
                    OffsetBuffer src(bytes, size_t(std::max(srcOffset, 0)) % 32);
                    FillSamples(rng, dst.data(), v.format, samples);
                    FillSamples(rng, src.data(), v.format, samples);
                    // Copied before the fade, since the destination is input too: it is what gets
                    // scaled in place and what a mix adds to.
                    std::vector<uint8_t> want(dst.data(), dst.data() + bytes);

                    USLFadePars p = MakePars(rng, c, v.format, v.linear, v.limiter);
                    p.destination = dst.data();
                    p.source = v.mix ? src.data() : nullptr;
                    p.frameCount = frames;
                    // The reference record is taken before the dispatch, while both still share
                    // the starting gains, because each fade advances the gains in its own record.
                    USLFadePars r = p;
                    r.destination = want.data();
                    uslref::Fade(r);
                    USoundLoops::FastFade(&p);

                    // FastFade reports frames, while the kernels behind it report samples. A block
                    // may be split into a head and a rest on the way, and the three checks after
                    // this one require the caller's pointers and frame count back.
                    ASSERT_EQ(p.processed, frames);
                    EXPECT_EQ(p.destination, dst.data());
                    EXPECT_EQ(p.source, v.mix ? src.data() : nullptr);
                    EXPECT_EQ(p.frameCount, frames);
                    EXPECT_TRUE(dst.GuardsIntact());
                    if (exactFloats || v.format != kUSLFormatFloat32) {
                        EXPECT_TRUE(usltest::SameBytes(dst.data(), want.data(), bytes));
                        for (int i = 0; i < c; ++i)
                            EXPECT_EQ(p.gain[i], r.gain[i]) << "channel " << i;
                    } else {
                        // Float lane gains are single precision (derived afresh every 32
                        // samples); the limiter's reciprocal is good to 1.5 * 2^-12.
                        double const limit = v.limiter ? 1e-3 : 2e-6;
                        EXPECT_LE(MaxDifference(dst.data(), want.data(), v.format, samples), limit);
                        // The final gains are carried in double precision even on the float vector
                        // paths, so their tolerance is far tighter than that of the samples.
                        for (int i = 0; i < c; ++i)
                            EXPECT_NEAR(p.gain[i], r.gain[i], 1e-9 * std::fabs(r.gain[i])) << "channel " << i;
                    }
                }
        }
}

TEST(FastFade, ScalarKernelsEqualTheReferenceExactly)
{
    CheckAgainstReference(0, true);
}

TEST(FastFade, VectorPathsMatchTheReferenceUnderEveryFeatureWord)
{
    for (uint32_t features : {kSSE2, kSSE2SSSE3, kAVX2})
        CheckAgainstReference(features, false);
}

// Counts the vector groups never see are exact under any feature word.
TEST(FastFade, OtherChannelCountsAndMismatchedAlignmentsStayScalar)
{
    ForcedFeatures forced(kAVX2);
    std::mt19937 rng(12);
    // 3, 5, 6 and 7 do not divide a block of eight lanes, and 8 fills it with a single frame, so
    // the fade stays scalar and exact although the word allows AVX2. buf is compared whole, so the
    // floats after 40 * c must stay as they were.
    for (int c : {3, 5, 6, 7, 8}) {
        alignas(32) float buf[8 * 40], want[8 * 40];
        usltest::FillFloats(rng, buf, size_t(40) * c);
        usltest::CopyBytes(want, buf, sizeof buf);
        USLFadePars p = MakePars(rng, c, kUSLFormatFloat32, false, false);
        p.destination = buf;
        p.frameCount = 40;
        USLFadePars r = p;
        r.destination = want;
        uslref::Fade(r);
        USoundLoops::FastFade(&p);
        EXPECT_EQ(p.processed, 40);
        EXPECT_TRUE(usltest::SameBytes(buf, want, sizeof buf)) << c;
    }
    // Source and destination at different distances from their next multiples of 16.
    alignas(16) float dst[2 * 40], src[2 * 40 + 4], want[2 * 40];
    usltest::FillFloats(rng, dst, 80);
    usltest::FillFloats(rng, src, 84);
    usltest::CopyBytes(want, dst, sizeof dst);
    USLFadePars p = MakePars(rng, 2, kUSLFormatFloat32, true, false);
    // The destination starts 4 bytes past a multiple of 16 and the source 8. Stereo float frames
    // are 8 bytes, so no whole number of frames brings both to an aligned address.
    p.destination = dst + 1;
    p.source = src + 2;
    p.frameCount = 39;
    USLFadePars r = p;
    r.destination = want + 1;
    uslref::Fade(r);
    USoundLoops::FastFade(&p);
    EXPECT_EQ(p.processed, 39);
    EXPECT_TRUE(usltest::SameBytes(dst, want, sizeof dst));
}

// Declared early for the head-split test and defined with the kernel tests further down. It fades
// through p, advances p.gain and returns samples, not frames.
int VectorLanesReference(int w, USLFadePars& p);

// The head up to the next aligned address is faded by the scalar group, the rest by the
// 128-bit lanes. The ramps are no powers of two, so the scalar and the single-precision lane
// arithmetic differ: a dispatcher that skipped the split (and faded everything scalar) or that
// ran the lanes on the unaligned head fails the comparison.
TEST(FastFade, HeadSplitFadesTheWholeBlockAndRestoresThePointers)
{
    struct {
        uint32_t features;
        int headFrames;  // stereo frames from 8 bytes past a multiple of 32 to the alignment chosen
    } const cases[] = {{kAVX2, 3}, {kSSE2, 1}};
    // Stereo float frames are 8 bytes. From 8 bytes past a multiple of 32 there are 24 bytes, 3
    // frames, to the next multiple of 32, but 8 bytes, 1 frame, to the next multiple of 16.
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "features=" << std::hex << c.features);
        ForcedFeatures forced(c.features);
        int const frames = c.headFrames + 96;  // the lanes take all of the rest
        alignas(32) float store[2 * 100 + 8], want[2 * 100 + 8], scalar[2 * 100 + 8];
        for (size_t i = 0; i < std::size(store); ++i)
            store[i] = want[i] = scalar[i] = 0.1f * float(i % 37 + 1);
        float* dst = store + 2;
        USLFadePars p{};
        p.gain[0] = 0.3, p.gain[1] = 0.7;
        p.ramp[0] = 0.97, p.ramp[1] = 1.01;
        p.destination = dst;
        p.frameCount = frames;
        p.channelCount = 2;
        p.sampleFormat = kUSLFormatFloat32;

        USLFadePars r = p;  // the head by the scalar arithmetic, the rest by the lanes
        r.destination = want + 2;
        r.frameCount = c.headFrames;
        uslref::Fade(r);
        // The scalar reference left the advanced gains in r, so moving the destination past the
        // head and calling the lanes continues the same ramp. 96 frames are 192 samples, six full
        // groups of 32, so nothing remains for the scalar group.
        r.destination = want + 2 + 2 * c.headFrames;
        r.frameCount = 96;
        ASSERT_EQ(VectorLanesReference(8, r), 2 * 96);
        USLFadePars s = p;  // everything scalar: what a dispatcher without the split writes
        s.destination = scalar + 2;
        uslref::Fade(s);

        USoundLoops::FastFade(&p);
        EXPECT_EQ(p.processed, frames);
        EXPECT_EQ(p.destination, dst);
        EXPECT_EQ(p.frameCount, frames);
        // The whole array is compared, so the two floats in front of the block and those after it
        // must be untouched.
        EXPECT_TRUE(usltest::SameBytes(store, want, sizeof store));
        EXPECT_NE(std::memcmp(want, scalar, sizeof want), 0) << "the paths must differ on these values";
        for (int i = 0; i < 2; ++i)
            EXPECT_NEAR(p.gain[i], r.gain[i], 1e-12) << "channel " << i;
    }

    // Too small for a split (one stereo frame, destination off a multiple of 16): scalar.
    ForcedFeatures forced(kAVX2);
    // The word allows AVX2, but one frame is two samples, fewer than the four lanes of the
    // smallest vector block. It must still be faded, 1.0 * 2.0 = 2.0, and not dropped.
    alignas(32) float store[8] = {};
    USLFadePars p{};
    p.gain[0] = 2.0;
    p.ramp[0] = p.ramp[1] = 0.5;
    p.destination = store + 2;
    p.frameCount = 1;
    p.channelCount = 2;
    p.sampleFormat = kUSLFormatFloat32;
    store[2] = 1.0f;
    USoundLoops::FastFade(&p);
    EXPECT_EQ(p.processed, 1);
    EXPECT_EQ(store[2], 2.0f);
}

// 5 x 0.50000001 is just above the tie 2.5, while the gain in single precision is 0.5
// exactly: every path must still write 3, whichever group fades a sample.
TEST(FastFade, SixteenBitNearTiesRoundAlikeAtEveryAddress)
{
    for (uint32_t features : {0u, kSSE2, kSSE2SSSE3, kAVX2}) {
        ForcedFeatures forced(features);
        for (int format : {kUSLFormatInt16, kUSLFormatInt16Swapped})
            for (int c : {1, 2, 4})
                for (int offset = 0; offset < 32; offset += 2) {
                    SCOPED_TRACE(testing::Message() << "features=" << std::hex << features << std::dec << " format=" << format
                                                    << " c=" << c << " offset=" << offset);
                    int const frames = 40;
                    size_t const samples = size_t(frames) * c;
                    // Both constants are put in the byte order of the buffer, so results can be
                    // compared as raw 16-bit words for either format.
                    uint16_t const five = format == kUSLFormatInt16 ? 5 : usltest::Swap16(5);
                    uint16_t const three = format == kUSLFormatInt16 ? 3 : usltest::Swap16(3);
                    OffsetBuffer dst(samples * 2, size_t(offset % 16) + size_t(offset / 16) * 16);
                    for (size_t i = 0; i < samples; ++i)
                        std::memcpy(dst.data() + 2 * i, &five, 2);
                    USLFadePars p{};
                    for (int i = 0; i < 8; ++i) {
                        // With a gain of exactly 0.5 the product 2.5 would round to even and give
                        // 2. A ramp of 1 keeps every frame at this same near tie and leaves the
                        // gain unchanged for the check at the end.
                        p.gain[i] = 0.50000001;
                        p.ramp[i] = 1.0;
                    }
                    p.destination = dst.data();
                    p.frameCount = frames;
                    p.channelCount = c;
                    p.sampleFormat = format;
                    USoundLoops::FastFade(&p);
                    EXPECT_EQ(p.processed, frames);
                    for (size_t i = 0; i < samples; ++i) {
                        uint16_t got;
                        std::memcpy(&got, dst.data() + 2 * i, 2);
                        ASSERT_EQ(got, three) << "sample " << i;
                    }
                    EXPECT_EQ(p.gain[c - 1], 0.50000001);
                }
    }
}

TEST(FastFade, RefusesChannelCountsAndFormatsOutsideTheTable)
{
    // Counts just outside 1 to 8, one far outside, and formats on either side of 1 to 3. One frame
    // of 64 channels would overrun buf, so the refusal has to come before samples are touched; the
    // preset 77 shows that processed is written as 0.
    struct {
        int channels, format;
    } const cases[] = {{0, 1}, {-1, 1}, {9, 1}, {64, 2}, {2, 0}, {2, 4}};
    for (auto const& c : cases) {
        float buf[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        USLFadePars p{};
        p.gain[0] = 0.5;
        p.destination = buf;
        p.frameCount = 1;
        p.channelCount = c.channels;
        p.sampleFormat = c.format;
        p.processed = 77;
        USoundLoops::FastFade(&p);
        EXPECT_EQ(p.processed, 0) << c.channels << " " << c.format;
        EXPECT_EQ(buf[0], 1.0f);
        EXPECT_EQ(p.gain[0], 0.5);
    }
}

TEST(FastFade, NullDestinationAndEmptyBlocksFadeNothing)
{
    for (uint32_t features : {0u, kAVX2}) {
        ForcedFeatures forced(features);
        // The first call has frames but no destination, the second a destination but no frames.
        // The gain check after the first shows that a refused block does not advance the ramp.
        USLFadePars p{};
        p.gain[0] = 0.5;
        p.ramp[0] = 0.5;
        p.frameCount = 10;
        p.channelCount = 1;
        p.sampleFormat = kUSLFormatFloat32;
        USoundLoops::FastFade(&p);
        EXPECT_EQ(p.processed, 0);
        EXPECT_EQ(p.gain[0], 0.5);
        float buf[4] = {1, 1, 1, 1};
        p.destination = buf;
        p.frameCount = 0;
        USoundLoops::FastFade(&p);
        EXPECT_EQ(p.processed, 0);
        EXPECT_EQ(buf[0], 1.0f);
    }
}

TEST(FastFade, SecondCallContinuesTheRamp)
{
    std::mt19937 rng(13);
    for (uint32_t features : {0u, kSSE2}) {
        ForcedFeatures forced(features);
        for (int c = 1; c <= 8; ++c) {
            alignas(16) float once[8 * 8], twice[8 * 8];
            usltest::FillFloats(rng, once, 64);
            usltest::CopyBytes(twice, once, sizeof once);
            USLFadePars a = MakePars(rng, c, kUSLFormatFloat32, false, false);
            // Both records start with the same gains, so one call of 8 frames and two calls of 3
            // and 5 have to follow the same ramp.
            USLFadePars b = a;
            a.destination = once;
            a.frameCount = 8;
            USoundLoops::FastFade(&a);
            b.destination = twice;
            b.frameCount = 3;
            USoundLoops::FastFade(&b);
            // The caller moves the destination itself, since FastFade puts the pointer back, but
            // the gains carry over in b. Frame 3 starts at sample 3 * c.
            b.destination = twice + 3 * c;
            b.frameCount = 5;
            USoundLoops::FastFade(&b);
            // The scalar path goes frame by frame, so it makes no difference where the block is
            // cut. The vector paths derive single-precision lane gains at the start of each group,
            // so a cut shifts the rounding and just closeness can be asked.
            if (features == 0) {
                EXPECT_TRUE(usltest::SameBytes(once, twice, sizeof once)) << c;
                for (int i = 0; i < c; ++i)
                    EXPECT_EQ(a.gain[i], b.gain[i]);
            } else {
                EXPECT_LE(MaxDifference(reinterpret_cast<uint8_t*>(once), reinterpret_cast<uint8_t*>(twice), 1, 64), 2e-6);
            }
        }
    }
}

TEST(FastFade, SourceEqualToDestinationMixes)
{
    // Each sample is scaled and added to itself: 0.5 * 1 + 0.5 = 1. A null source would scale in
    // place instead, so equal pointers must not be taken for the in-place case.
    float buf[2] = {0.5f, 0.25f};
    USLFadePars p{};
    p.gain[0] = 1.0;
    p.ramp[0] = 1.0;
    p.source = buf;
    p.destination = buf;
    p.frameCount = 2;
    p.channelCount = 1;
    p.sampleFormat = kUSLFormatFloat32;
    USoundLoops::FastFade(&p);
    EXPECT_EQ(buf[0], 1.0f);
    EXPECT_EQ(buf[1], 0.5f);
}

// ---- Kernels called through the table -------------------------------------------------

USLKernel<USLFadePars> Entry(int group, Variant v)
{
    // Goes past the dispatcher: no head split, no feature test, and processed counted in samples.
    // The table index picks law, mixing, format and limiter, which is why several tests below can
    // leave flags and sampleFormat at zero. Slot 3 is the one filled build.
    return sUSLFadeArrays[USLFadeIndex(group, v.linear, v.mix, v.format, v.limiter)].builds[3];
}

TEST(FadeTable, HoldsOnlyBuild3KernelsInNameOrder)
{
    // A group is 24 entries, in which the law weighs 12, mixing 6, format 2 and the limiter 1.
    // Index 287 is therefore 11 * 24 + 12 + 6 + 4 + 1, where group 11 holds the scalar kernels for
    // eight channels.
    EXPECT_EQ(sUSLFadeArrays[0].builds[3], &VUFade_V2_S3_R0_M0_O1_I1_L0_3);
    EXPECT_EQ(sUSLFadeArrays[1].builds[3], &VUFade_V2_S3_R0_M0_O1_I1_L1_3);
    EXPECT_EQ(sUSLFadeArrays[6].builds[3], &VUFade_V2_S3_R0_M1_O1_I1_L0_3);
    EXPECT_EQ(sUSLFadeArrays[USLFadeIndex(2, 1, 0, 3, 1)].builds[3], &VUFade_V2_S2_R1_M0_O3_I3_L1_3);
    EXPECT_EQ(sUSLFadeArrays[USLFadeIndex(USLFadeScalarGroup(5), 0, 1, 2, 0)].builds[3], &VUFade_V5_S0_R0_M1_O2_I2_L0_3);
    EXPECT_EQ(sUSLFadeArrays[287].builds[3], &VUFade_V8_S0_R1_M1_O3_I3_L1_3);
    for (auto const& e : sUSLFadeArrays) {
        EXPECT_EQ(e.builds[0], nullptr);
        EXPECT_EQ(e.builds[1], nullptr);
        EXPECT_EQ(e.builds[2], nullptr);
        EXPECT_NE(e.builds[3], nullptr);
    }
}

TEST(FadeTable, The256BitGroupsTakeNothing)
{
    float buf[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int group : {0, 1})
        for (Variant v : AllVariants()) {
            USLFadePars p{};
            p.gain[0] = 0.5;
            p.destination = buf;
            p.frameCount = 16;
            p.channelCount = 1;
            // The preset 5 must become 0: a 256-bit kernel declines by writing processed itself,
            // which lets its caller pass the block on to another group.
            p.processed = 5;
            Entry(group, v)(&p);
            EXPECT_EQ(p.processed, 0);
            EXPECT_EQ(p.gain[0], 0.5);
        }
    EXPECT_EQ(buf[0], 1.0f);
}

// The 128-bit float lanes in single precision, written out plainly: what the float vector
// kernels do.
int VectorLanesReference(int w, USLFadePars& p)
{
    int const c = p.channelCount;
    bool const linear = p.flags & kUSLFadeLinear;
    // Accepts the counts that put at least two whole frames in a block: 1, 2 and 4 for eight
    // lanes, 1 and 2 for four. Returning here leaves samples and gains as they were. c must be at
    // least 1, since it is a divisor.
    if (c >= w || w % c)
        return 0;
    double bs[8];
    for (int i = 0; i < c; ++i)
        bs[i] = p.ramp[i];
    // bs becomes the change of one lane over a whole block, the ramp applied w / c times. With
    // eight lanes and two channels the loop runs six times, three per channel, turning a factor r
    // into r^4 or a step s into 4 * s. The repeated steps, not a closed formula, fix the rounding
    // that the kernels are compared with.
    for (int s = 0; s < w - c; ++s)
        bs[s % c] = linear ? bs[s % c] + p.ramp[s % c] : bs[s % c] * p.ramp[s % c];
    int64_t const total = int64_t(p.frameCount) * c;
    if (total < w)
        return 0;
    void const* src = p.source ? p.source : p.destination;
    int64_t remaining = total, i = 0;
    // Work goes in groups of at most 32 samples. 45 mono samples with eight lanes give one group
    // of 4 blocks, then the 13 left give one more block, and the last 5 stay untouched: 40 is
    // returned.
    while (std::min<int64_t>(remaining, 32) >= w) {
        int64_t const blocks = std::min<int64_t>(remaining, 32) / w;
        remaining -= blocks * w;
        // Lane gains are rebuilt from the double gains for each group, so single-precision error
        // builds up over 32 samples at most. Lane j belongs to channel j % c and lies j / c frames
        // into the block: with two channels, lane 5 is channel 1, two frames on.
        float g[8];
        for (int j = 0; j < w; ++j) {
            double v = p.gain[j % c];
            for (int f = 0; f < j / c; ++f)
                v = linear ? v + p.ramp[j % c] : v * p.ramp[j % c];
            g[j] = float(v);
        }
        // The double gains move on to the start of the next group before the samples are faded.
        // That works because the loop below uses the copies already taken in g.
        for (int k = 0; k < c; ++k) {
            if (linear) {
                p.gain[k] = bs[k] * double(blocks) + p.gain[k];
            } else {
                // Raises the block factor to the number of blocks by repeated squaring: for 3
                // blocks it multiplies in bs, then bs^2. The order of the products decides the
                // last bits, and the kernel tests compare gains exactly.
                double pw = 1, sq = bs[k];
                for (int64_t b = blocks; b; b >>= 1) {
                    if (b & 1)
                        pw *= sq;
                    sq *= sq;
                }
                p.gain[k] = pw * p.gain[k];
            }
        }
        for (int64_t b = 0; b < blocks; ++b)
            for (int j = 0; j < w; ++j, ++i) {
                // Each sample is read before it is written, so fading in place works. Scaling and
                // adding are two separate single-precision steps, with the product rounded before
                // the destination is added.
                float const x = float(uslref::FadeRead(src, i, p.sampleFormat));
                float y = x * g[j];
                if (p.source)
                    y = y + float(uslref::FadeRead(p.destination, i, p.sampleFormat));
                uslref::FadeWrite(p.destination, i, p.sampleFormat, double(y));
                float const st = float(bs[j % c]);
                g[j] = linear ? g[j] + st : g[j] * st;
            }
    }
    return int(total - remaining);
}

// Float kernels equal their single-precision lane arithmetic; 16-bit kernels, the limiter
// included, equal the 64-bit scalar arithmetic over the samples they take, gains included.
TEST(VectorFadeKernels, EqualTheirReferenceAtEveryAlignment)
{
    std::mt19937 rng(14);
    // The two words take different routes for byte-swapped samples, a shuffle with SSSE3 and
    // shifts without it, so both are compared with the reference.
    for (uint32_t features : {kSSE2, kSSE2SSSE3}) {
        ForcedFeatures forced(features);
        for (int group : {2, 3})
            for (Variant v : AllVariants()) {
                if (v.limiter && v.format == kUSLFormatFloat32)
                    continue;  // the reciprocal differs between processors; covered with a tolerance above
                int const w = group == 2 ? 8 : 4;
                int const s = SampleBytes(v.format);
                // Includes cases where a kernel takes nothing: eight channels in both groups, four
                // channels with four lanes, and frame counts short of one block. Offsets other
                // than 0 are tried for 16-bit samples in the four-lane group; elsewhere the step
                // of 16 ends the offset loop after one pass.
                for (int c : {1, 2, 4, 8})
                    for (int frames : {0, 1, 3, 7, 13, 40, 77})
                        for (int offset = 0; offset < 16; offset += (group == 3 && s == 2) ? 2 : 16) {
                            SCOPED_TRACE(testing::Message() << "group=" << group << " format=" << v.format << " mix=" << v.mix
                                                            << " linear=" << v.linear << " c=" << c << " frames=" << frames
                                                            << " offset=" << offset);
                            size_t const samples = size_t(frames) * c, bytes = samples * s;
                            OffsetBuffer dst(bytes, size_t(offset)), src(bytes, size_t(offset));
                            FillSamples(rng, dst.data(), v.format, samples);
                            FillSamples(rng, src.data(), v.format, samples);
                            std::vector<uint8_t> want(dst.data(), dst.data() + bytes);
                            USLFadePars p = MakePars(rng, c, v.format, v.linear, v.limiter);
                            p.destination = dst.data();
                            p.source = v.mix ? src.data() : nullptr;
                            p.frameCount = frames;
                            USLFadePars r = p;
                            r.destination = want.data();
                            int wantProcessed = 0;
                            if (v.format == kUSLFormatFloat32) {
                                wantProcessed = VectorLanesReference(w, r);
                            } else if (c < w && frames * c >= w) {
                                // Whole blocks of w samples, faded exactly as the scalar kernels do.
                                wantProcessed = frames * c / w * w;
                                // 13 stereo frames with eight lanes are 26 samples, of which 24
                                // are taken, so the reference fades 12 frames. The counts that get
                                // here divide w, so the division leaves no part of a frame.
                                r.frameCount = wantProcessed / c;
                                uslref::Fade(r);
                            }
                            Entry(group, v)(&p);
                            EXPECT_EQ(p.processed, wantProcessed);
                            // The comparison covers all the bytes, so samples after the last whole
                            // block must be unchanged.
                            EXPECT_TRUE(usltest::SameBytes(dst.data(), want.data(), bytes));
                            EXPECT_TRUE(dst.GuardsIntact());
                            for (int i = 0; i < std::min(c, 8); ++i)
                                EXPECT_EQ(p.gain[i], r.gain[i]);
                        }
            }
    }
}

TEST(VectorFadeKernels, ShuffleAndShiftByteExchangesAgree)
{
    std::mt19937 rng(15);
    for (bool mix : {false, true})
        for (bool limiter : {false, true}) {
            alignas(16) int16_t a[64], b[64], src[64];
            usltest::FillShorts(rng, a, 64);
            usltest::FillShorts(rng, src, 64);
            usltest::CopyBytes(b, a, sizeof a);
            USLFadePars p = MakePars(rng, 2, kUSLFormatInt16Swapped, false, limiter);
            p.source = mix ? src : nullptr;
            p.frameCount = 32;
            // p and q start from the same gains, and a and b from the same bytes, so the feature
            // word is the one difference between the runs. The braces end the first forced word
            // before the second begins.
            USLFadePars q = p;
            p.destination = a;
            q.destination = b;
            {
                ForcedFeatures forced(kSSE2SSSE3);
                Entry(2, {false, mix, limiter, 3})(&p);
            }
            {
                ForcedFeatures forced(kSSE2);
                Entry(2, {false, mix, limiter, 3})(&q);
            }
            EXPECT_TRUE(usltest::SameBytes(a, b, sizeof a));
        }
}

TEST(VectorFadeKernels, WorkedExamples)
{
    // Two channels, 13 frames, eight lanes: 12 frames faded, gains times (r^4)^3.
    alignas(16) float buf[26];
    for (float& x : buf)
        x = 1.0f;
    USLFadePars p{};
    // Powers of two keep the gains exact, in single precision too, so the results can be compared
    // with equality. 26 samples hold three blocks of eight, and each block multiplies the gains by
    // r^4, giving 0.5^12 and 0.5 * 2^12.
    p.gain[0] = 1.0, p.gain[1] = 0.5;
    p.ramp[0] = 0.5, p.ramp[1] = 2.0;
    p.destination = buf;
    p.frameCount = 13;
    p.channelCount = 2;
    p.sampleFormat = 1;
    Entry(2, {false, false, false, 1})(&p);
    EXPECT_EQ(p.processed, 24);
    EXPECT_EQ(p.gain[0], std::pow(std::pow(0.5, 4), 3));
    EXPECT_EQ(p.gain[1], 0.5 * std::pow(std::pow(2.0, 4), 3));
    // Sample 22 is the left channel of frame 11, the last frame faded, hence 0.5^11. Samples 24
    // and 25 are frame 12, which the kernel leaves to its caller.
    EXPECT_EQ(buf[22], std::ldexp(1.0f, -11));
    EXPECT_EQ(buf[24], 1.0f);
    EXPECT_EQ(buf[25], 1.0f);

    // One channel, 7 frames: eight lanes decline, four lanes take 4.
    p = {};
    p.gain[0] = 1.0;
    p.ramp[0] = 1.0;
    p.destination = buf;
    p.frameCount = 7;
    p.channelCount = 1;
    p.sampleFormat = 1;
    Entry(2, {false, false, false, 1})(&p);
    EXPECT_EQ(p.processed, 0);
    Entry(3, {false, false, false, 1})(&p);
    EXPECT_EQ(p.processed, 4);

    // Four channels: eight lanes take two frames a block; four lanes decline. Eight: both decline.
    p.channelCount = 4;
    p.frameCount = 4;
    Entry(2, {false, false, false, 1})(&p);
    EXPECT_EQ(p.processed, 16);
    Entry(3, {false, false, false, 1})(&p);
    EXPECT_EQ(p.processed, 0);
    p.channelCount = 8;
    Entry(2, {false, false, false, 1})(&p);
    EXPECT_EQ(p.processed, 0);

    // Limiter T 0.5, K 2, U 1, within the reciprocal's error.
    alignas(16) float lim[4] = {0.5f, 0.75f, -0.75f, 100.0f};
    p = {};
    p.gain[0] = 1.0;
    p.ramp[0] = 1.0;
    // Above the threshold the limiter gives T + (a - T) / (1 + K * (a - T)) for the magnitude a
    // and puts the sign back: 0.75 becomes 0.5 + 0.25 / 1.5 and 100 becomes 0.5 + 99.5 / 200. A
    // sample equal to T comes through unchanged, so lim[0] is checked without a tolerance.
    p.limitThreshold = 0.5, p.limitKnee = 2.0, p.limitUnity = 1.0;
    p.destination = lim;
    p.frameCount = 4;
    p.channelCount = 1;
    Entry(3, {false, false, true, 1})(&p);
    EXPECT_EQ(lim[0], 0.5f);
    EXPECT_NEAR(lim[1], 0.5 + 0.25 / 1.5, 0.25 * 1.5 / 4096);
    EXPECT_NEAR(lim[2], -(0.5 + 0.25 / 1.5), 0.25 * 1.5 / 4096);
    EXPECT_NEAR(lim[3], 0.5 + 99.5 / 200.0, 1.5 / 4096);

    // 16-bit: saturation at gain 2, ties to even at gain 0.5, format 3 bytes 01 00 -> 00 80.
    struct {
        double gain;
        int16_t in, want;
    } const shorts[] = {{2.0, 30000, 32767}, {2.0, -30000, -32768}, {0.5, 3, 2}, {0.5, 5, 2}, {0.5, -3, -2}, {1.0, 32767, 32767}, {1.0, -32768, -32768}};
    for (auto const& c : shorts) {
        // Four equal samples fill one block of the four-lane kernel. At gain 2, 30000 would be
        // 60000 and saturates at 32767; at gain 0.5, 3 and 5 give 1.5 and 2.5, which both round to
        // the even 2.
        alignas(16) int16_t v[4] = {c.in, c.in, c.in, c.in};
        p = {};
        p.gain[0] = c.gain;
        p.ramp[0] = 1.0;
        p.destination = v;
        p.frameCount = 4;
        p.channelCount = 1;
        Entry(3, {false, false, false, 2})(&p);
        EXPECT_EQ(v[3], c.want) << c.gain << " " << c.in;
    }
    // Read high byte first, 01 00 is 256, and half of that is 128, the bytes 00 80. Exchanging on
    // the way in but not on the way out, or the reverse, would leave other bytes.
    alignas(16) uint8_t swapped[16] = {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00};
    p = {};
    p.gain[0] = 0.5;
    p.ramp[0] = 1.0;
    p.destination = swapped;
    p.frameCount = 8;
    p.channelCount = 1;
    Entry(2, {false, false, false, 3})(&p);
    EXPECT_EQ(swapped[0], 0x00);
    EXPECT_EQ(swapped[1], 0x80);

    // 16-bit with the limiter: a value scaled back to 32768 is written as 32767.
    alignas(16) int16_t big[4] = {32767, 32767, 32767, 32767};
    p = {};
    // Gain 1000 pushes the sample far beyond full scale, and with T and K at 0 the limiter does
    // not hold it back, so the final saturation has to bring it to 32767.
    p.gain[0] = 1000.0;
    p.ramp[0] = 1.0;
    p.limitThreshold = 0.0, p.limitKnee = 0.0, p.limitUnity = 1.0;  // K 0: y = |y|, unbounded
    p.destination = big;
    p.frameCount = 4;
    p.channelCount = 1;
    Entry(3, {false, false, true, 2})(&p);
    EXPECT_EQ(big[0], 32767);
}


// The feature word picks the groups: none of the vector bits gives the scalar kernels; SSE2
// (or bit 1 or 12 of the mask 0x1006) the 128-bit groups; AVX2 passes through the 256-bit
// groups, which decline, to the same 128-bit kernels. 16 stereo frames fill whole eight-lane
// blocks, so the eight-lane lane arithmetic alone decides the result.
TEST(FastFade, FeatureWordChoosesTheGroups)
{
    struct {
        uint32_t features;
        bool vector;
    } const cases[] = {{0, false}, {Bit(kUPFeatureSSE3) | Bit(kUPFeatureSSSE3), false}, {kSSE2, true},
                       {Bit(1), true}, {Bit(12), true}, {kAVX2, true},
                       // Bit 16 alone starts at the 256-bit groups, which pass on to the 128-bit ones.
                       {Bit(kUPFeatureAVX2), true}};
    for (auto const& c : cases) {
        ForcedFeatures forced(c.features);
        // Alignment to 32 leaves no head to split off, and 32 samples are one full group, so a
        // single path fades the whole buffer and can be recognised by its rounding.
        alignas(32) float buf[32], want[32];
        for (int i = 0; i < 32; ++i)
            buf[i] = want[i] = 0.1f * float(i + 1);
        USLFadePars p{};
        p.gain[0] = 0.3, p.gain[1] = 0.7;
        p.ramp[0] = 0.97, p.ramp[1] = 1.01;
        p.destination = buf;
        p.frameCount = 16;
        p.channelCount = 2;
        p.sampleFormat = kUSLFormatFloat32;
        USLFadePars r = p;
        r.destination = want;
        // The call inside EXPECT_EQ also does the work: it fades want and advances the gains in r.
        if (c.vector)
            EXPECT_EQ(VectorLanesReference(8, r), 32);
        else
            uslref::Fade(r);
        USoundLoops::FastFade(&p);
        EXPECT_EQ(p.processed, 16);
        EXPECT_TRUE(usltest::SameBytes(buf, want, sizeof buf)) << std::hex << c.features;
        // The two paths do differ on these values, so the comparison tells them apart.
        USLFadePars other = p;
        float alt[32];
        for (int i = 0; i < 32; ++i)
            alt[i] = 0.1f * float(i + 1);
        // other was copied after FastFade had advanced the gains, so both are set back to their
        // starting values; the ramps never changed.
        other.gain[0] = 0.3, other.gain[1] = 0.7;
        other.destination = alt;
        if (c.vector)
            uslref::Fade(other);
        else
            VectorLanesReference(8, other);
        EXPECT_NE(std::memcmp(buf, alt, sizeof buf), 0);
    }
}

// ---- Worked values of the scalar kernels ------------------------------------------------

struct ScalarCase {
    char const* name;
    int channels, format;
    uint32_t flags;
    // gain, ramp and wantGain hold one entry per channel. dst, src and want hold interleaved
    // samples in the units of the format, so 16-bit values are written as integers up to 32767.
    std::vector<double> gain, ramp;
    std::vector<double> dst, src;  // src empty: in place
    std::vector<double> want, wantGain;
    // Limiter threshold and knee, named by a case only when it needs other values. The test sets
    // unity to 1.0 for all cases.
    double t = 0.5, k = 2.0;
};

std::vector<ScalarCase> ScalarCases()
{
    double const inf = std::numeric_limits<double>::infinity();
    // A gain is applied before it is ramped: the linear case starts at 0, writes 0.75 last and
    // ends with gain 4 * 0.25 = 1. The limiter acts on the mixed sum, so 0.5 + 0.5 = 1 becomes 0.5
    // + 0.5 / 2 = 0.75, and 16-bit 16384 at gain 2 becomes 0.75 * 32768 = 24576. An infinite knee
    // clips at the threshold; a knee of 0 lets samples through unchanged.
    return {
        {"mono exponential", 1, 1, 0, {1}, {0.5}, {1, 1, 1, 1}, {}, {1, 0.5, 0.25, 0.125}, {0.0625}},
        {"mono linear", 1, 1, kUSLFadeLinear, {0}, {0.25}, {1, 1, 1, 1}, {}, {0, 0.25, 0.5, 0.75}, {1.0}},
        {"stereo exponential", 2, 1, 0, {1, 0.5}, {0.5, 2}, {1, 1, 1, 1}, {}, {1, 0.5, 0.5, 1}, {0.25, 2}},
        {"limiter", 1, 1, kUSLFadeLimiter, {1}, {1}, {1, -1, 0.5, 3}, {}, {0.75, -0.75, 0.5, 11.0 / 12.0}, {1}},
        {"hard clip", 1, 1, kUSLFadeLimiter, {1}, {1}, {1, -3, 0.25}, {}, {0.5, -0.5, 0.25}, {1}, 0.5, inf},
        {"limiter off at K 0", 1, 1, kUSLFadeLimiter, {1}, {1}, {1, -3}, {}, {1, -3}, {1}, 0.5, 0.0},
        {"16-bit unity unchanged", 1, 2, 0, {1}, {1}, {32767, -32768, 1, -1}, {}, {32767, -32768, 1, -1}, {1}},
        {"16-bit limited", 1, 2, kUSLFadeLimiter, {2}, {1}, {16384}, {}, {24576}, {2}},
        {"mixing float", 1, 1, 0, {1}, {1}, {0.5}, {0.5}, {1.0}, {1}},
        {"mixing float limited", 1, 1, kUSLFadeLimiter, {1}, {1}, {0.5}, {0.5}, {0.75}, {1}},
        {"mixing 16-bit saturates", 1, 2, 0, {1}, {1}, {16384, 32767, -32768}, {16384, 32767, -1}, {32767, 32767, -32768}, {1}},
        {"three channels", 3, 1, 0, {1, 0.5, 2}, {0.5, 2, 1}, {1, 1, 1, 1, 1, 1}, {}, {1, 0.5, 2, 0.5, 1, 2}, {0.25, 2, 2}},
        {"five channels 16-bit unity", 5, 2, 0, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {32767, -32768, 1, -1, 16384}, {},
         {32767, -32768, 1, -1, 16384}, {1, 1, 1, 1, 1}},
        {"seven channels limited", 7, 2, kUSLFadeLimiter, {2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1},
         {16384, 16384, 16384, 16384, 16384, 16384, 16384}, {}, {24576, 24576, 24576, 24576, 24576, 24576, 24576},
         {2, 2, 2, 2, 2, 2, 2}},
        {"six channels mixing", 6, 1, 0, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {1, 1, 1, 1, 1, 1}, {0.25, 0.25, 0.25, 0.25, 0.25, 0.25},
         {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}},
    };
}

// Goes through the reference's writer so that each value is stored in the encoding of the format.
// An empty vector writes nothing, which is how in-place cases pass their missing source.
void StoreSamples(uint8_t* p, int format, std::vector<double> const& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        uslref::FadeWrite(p, int64_t(i), format, v[i]);
}

TEST(ScalarFadeKernels, WorkedValues)
{
    ForcedFeatures forced(0);
    for (ScalarCase const& c : ScalarCases()) {
        SCOPED_TRACE(c.name);
        int const s = SampleBytes(c.format);
        std::vector<uint8_t> dst(c.dst.size() * s), src(c.src.size() * s);
        StoreSamples(dst.data(), c.format, c.dst);
        StoreSamples(src.data(), c.format, c.src);
        USLFadePars p{};
        for (size_t i = 0; i < c.gain.size(); ++i) {
            p.gain[i] = c.gain[i];
            p.ramp[i] = c.ramp[i];
        }
        p.limitThreshold = c.t;
        p.limitKnee = c.k;
        p.limitUnity = 1.0;
        p.destination = dst.data();
        p.source = c.src.empty() ? nullptr : src.data();
        // The cases hold whole frames, so the division is exact: six samples over three channels
        // are 2 frames.
        p.frameCount = int32_t(c.dst.size()) / c.channels;
        p.channelCount = c.channels;
        p.sampleFormat = c.format;
        p.flags = c.flags;
        USoundLoops::FastFade(&p);
        EXPECT_EQ(p.processed, p.frameCount);
        // want is rounded to float first, since 11 / 12 has no exact binary form; 16-bit integers
        // pass through float unchanged.
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_EQ(uslref::FadeRead(dst.data(), int64_t(i), c.format), float(c.want[i])) << "sample " << i;
        for (size_t i = 0; i < c.wantGain.size(); ++i)
            EXPECT_EQ(p.gain[i], c.wantGain[i]) << "gain " << i;
    }
}

TEST(ScalarFadeKernels, SwappedSamplesAndSampleCounts)
{
    // Format 3: the bytes 40 00 are 16384; limited at gain 2 it is written as 60 00 (24576).
    uint8_t bytes[2] = {0x40, 0x00};
    USLFadePars p{};
    p.gain[0] = 2.0;
    p.ramp[0] = 1.0;
    // limitUnity stays 0 here, yet the result is the same 24576 that the 16-bit limited case above
    // gets with unity 1.0.
    p.limitThreshold = 0.5, p.limitKnee = 2.0;
    p.destination = bytes;
    p.frameCount = 1;
    p.channelCount = 1;
    Entry(USLFadeScalarGroup(1), {false, false, true, 3})(&p);
    EXPECT_EQ(p.processed, 1);
    EXPECT_EQ(bytes[0], 0x60);
    EXPECT_EQ(bytes[1], 0x00);

    // A kernel counts samples: stereo, two frames.
    float st[4] = {1, 1, 1, 1};
    p = {};
    p.gain[0] = p.gain[1] = 1.0;
    p.ramp[0] = p.ramp[1] = 1.0;
    p.destination = st;
    p.frameCount = 2;
    p.channelCount = 2;
    Entry(USLFadeScalarGroup(2), {false, false, false, 1})(&p);
    EXPECT_EQ(p.processed, 4);

    // Eight channels, linear law, only channel 7 ramps.
    float eight[32];
    for (float& x : eight)
        x = 1.0f;
    p = {};
    // Gain 0 rising by 0.25 a frame reaches 0.75 at frame 3, whose channel 7 is sample 3 * 8 + 7 =
    // 31, and 1.0 after the fourth frame. Sample 30 belongs to channel 6, whose gain stays 0.
    p.ramp[7] = 0.25;
    p.destination = eight;
    p.frameCount = 4;
    p.channelCount = 8;
    Entry(USLFadeScalarGroup(8), {true, false, false, 1})(&p);
    EXPECT_EQ(p.processed, 32);
    EXPECT_EQ(eight[7], 0.0f);
    EXPECT_EQ(eight[31], 0.75f);
    EXPECT_EQ(eight[30], 0.0f);
    EXPECT_EQ(p.gain[7], 1.0);

    // A three-channel kernel given four channels: one block per pass, the channel cursor
    // carried on; with one frame it stops after three samples.
    float four[12];
    for (float& x : four)
        x = 1.0f;
    p = {};
    for (int i = 0; i < 4; ++i) {
        p.gain[i] = 1.0;
        p.ramp[i] = 0.5;
    }
    p.destination = four;
    // 12 samples take four passes of three. Samples 3 to 5 belong to channels 3, 0 and 1, so the
    // channel position must carry from pass to pass; each of the four gains is then halved three
    // times, to 0.125.
    p.frameCount = 3;
    p.channelCount = 4;
    Entry(USLFadeScalarGroup(3), {false, false, false, 1})(&p);
    EXPECT_EQ(p.processed, 12);
    float const want[12] = {1, 1, 1, 1, 0.5, 0.5, 0.5, 0.5, 0.25, 0.25, 0.25, 0.25};
    EXPECT_TRUE(usltest::SameBytes(four, want, sizeof want));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.gain[i], 0.125);
    p.gain[3] = 9.0;
    // One frame of four samples holds a single pass of three, so the fourth sample is not reached
    // and gain[3] keeps its marker 9.0.
    p.frameCount = 1;
    Entry(USLFadeScalarGroup(3), {false, false, false, 1})(&p);
    EXPECT_EQ(p.processed, 3);
    EXPECT_EQ(p.gain[3], 9.0);

    // Null destination: nothing.
    p = {};
    p.gain[0] = 0.5;
    p.frameCount = 4;
    p.channelCount = 1;
    Entry(USLFadeScalarGroup(1), {false, false, false, 1})(&p);
    EXPECT_EQ(p.processed, 0);
    EXPECT_EQ(p.gain[0], 0.5);
}

}  // namespace

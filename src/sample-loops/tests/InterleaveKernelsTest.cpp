// Deinterleave, interleave, mixdown and replicate against the scalar reference, on random
// data, for 1-8 channels and every alignment of every buffer.
#include "sample-loops/USoundLoops.h"
#include "sample-loops/tests/USLScalarReference.h"
#include "sample-loops/tests/USLTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using usltest::GuardedBuffer;
using usltest::OffsetBuffer;

// The kernel and the scalar reference split the same random input, and the outputs are compared
// byte for byte. Unlike mixdown and replicate, this kernel must finish every frame count and
// alignment itself, so processed has to equal f even for 0 or 37 frames.
TEST(Deinterleave, MatchesReferenceForEveryLayoutAndAlignment)
{
    // A fixed seed makes the generator yield the same sequence on each run, so a failing
    // combination can be repeated.
    std::mt19937 rng(1);
    for (int k = 1; k <= 8; ++k)
        for (int s : {1, 2, 3, 4, 8})
            for (int f : {0, 1, 7, 9, 20, 37})
                for (int offset = 0; offset < 16; ++offset)
                    for (bool withNull : {false, true}) {
                        // All combinations run inside one test, so the trace is what tells which
                        // one failed.
                        SCOPED_TRACE(testing::Message() << "k=" << k << " s=" << s << " f=" << f << " offset=" << offset
                                                        << " null=" << withNull);
                        size_t const chBytes = size_t(f) * s;
                        GuardedBuffer in(size_t(f) * k * s);  // ends at a guard page
                        usltest::FillRandom(rng, in.data(), in.size());
                        // Buffers are held by pointer because ch keeps raw addresses into them;
                        // growing the vector then moves only the pointers, not the buffers.
                        std::vector<std::unique_ptr<OffsetBuffer>> out;
                        // The kernel advances the entries of ch, so chStart keeps the starting
                        // addresses for the checks below.
                        std::vector<uint8_t*> ch(k), chStart(k);
                        std::vector<std::vector<uint8_t>> want(k, std::vector<uint8_t>(chBytes));
                        std::vector<uint8_t*> wantPtr(k);
                        // With an even offset all channels share one alignment; with an odd one
                        // they differ. For s=2, offset 4 puts every channel at 4, while offset 3
                        // puts them at 3, 5, 7 and so on.
                        for (int j = 0; j < k; ++j) {
                            // Channel j starts `offset` bytes past a boundary, shifted by j sample sizes.
                            out.emplace_back(new OffsetBuffer(chBytes, (offset + j * s * (offset & 1)) % 16));
                            // A null destination means the channel is skipped. The middle one is
                            // chosen, so with k=1 it is the only channel and nothing is left to
                            // write.
                            bool const skip = withNull && j == k / 2;
                            ch[j] = chStart[j] = skip ? nullptr : out[j]->data();
                            wantPtr[j] = skip ? nullptr : want[j].data();
                        }
                        uint8_t const* cell = in.data();
                        // Both sides are passed as arrays of pointers, which lets the kernel write
                        // the advanced positions back into ch and cell.
                        USLInterleavePars p{ch.data(), &cell, f, k, s, 0};
                        USoundLoops::FastDeinterleaveSamples(&p);
                        // The reference reads from in.data(), since cell has already moved past
                        // the input.
                        uslref::Deinterleave(in.data(), wantPtr.data(), f, k, s);

                        EXPECT_EQ(p.processed, f);
                        EXPECT_EQ(p.frameCount, f);
                        // The input pointer moves past all frames, skipped channels included,
                        // except when the sole channel is null: then it stays put although
                        // processed still reports f.
                        bool const movesInput = !(k == 1 && withNull);
                        EXPECT_EQ(cell, in.data() + (movesInput ? in.size() : 0));
                        for (int j = 0; j < k; ++j) {
                            // A null entry must stay null rather than be advanced by chBytes, or a
                            // later call would take it for a real buffer.
                            if (!chStart[j]) {
                                EXPECT_EQ(ch[j], nullptr);
                                continue;
                            }
                            EXPECT_EQ(ch[j], chStart[j] + chBytes);
                            EXPECT_TRUE(usltest::SameBytes(chStart[j], want[j].data(), chBytes)) << "channel " << j;
                            EXPECT_TRUE(out[j]->GuardsIntact()) << "channel " << j;
                        }
                    }
}

// Each input value is its own index, so frame f of channel j holds 4 * f + j. Frame 5 must give
// 20, 21 and 23, and the 22 of the null channel is dropped. Twenty shorts are two full 16-byte
// vectors plus four frames, so the remainder is covered too.
TEST(Deinterleave, FourShortChannelsWithANullChannel)
{
    alignas(16) int16_t in[80];
    for (int i = 0; i < 80; ++i)
        in[i] = int16_t(i);
    alignas(16) int16_t c0[20], c1[20], c3[20];
    void* ch[4] = {c0, c1, nullptr, c3};
    void const* cell = in;
    USLInterleavePars p{ch, &cell, 20, 4, 2, 0};
    USoundLoops::FastDeinterleaveSamples(&p);
    EXPECT_EQ(ch[0], reinterpret_cast<uint8_t*>(c0) + 40);
    EXPECT_EQ(ch[2], nullptr);
    EXPECT_EQ(ch[3], reinterpret_cast<uint8_t*>(c3) + 40);
    EXPECT_EQ(cell, in + 80);
    for (int f = 0; f < 20; ++f) {
        EXPECT_EQ(c0[f], 4 * f);
        EXPECT_EQ(c1[f], 4 * f + 1);
        EXPECT_EQ(c3[f], 4 * f + 3);
    }
}

// Here offset shifts only the output. Each input ends at a guard page, so its alignment follows
// from its length: 10 frames of 2 bytes start 12 bytes past a 16-byte boundary.
TEST(Interleave, MatchesReferenceForEveryLayoutAndAlignment)
{
    std::mt19937 rng(2);
    for (int k = 1; k <= 8; ++k)
        for (int s : {1, 2, 3, 4, 8})
            for (int f : {0, 1, 4, 10, 17, 37})
                for (int offset = 0; offset < 16; ++offset) {
                    SCOPED_TRACE(testing::Message() << "k=" << k << " s=" << s << " f=" << f << " offset=" << offset);
                    size_t const chBytes = size_t(f) * s;
                    std::vector<std::unique_ptr<GuardedBuffer>> in;
                    std::vector<uint8_t*> ch(k);
                    // Starting addresses are kept because the kernel advances ch; the reference
                    // and the final pointer checks need the originals.
                    std::vector<uint8_t const*> chStart(k);
                    for (int j = 0; j < k; ++j) {
                        in.emplace_back(new GuardedBuffer(chBytes));
                        usltest::FillRandom(rng, in[j]->data(), chBytes);
                        ch[j] = in[j]->data();
                        chStart[j] = ch[j];
                    }
                    OffsetBuffer out(size_t(f) * k * s, size_t(offset));
                    std::vector<uint8_t> want(size_t(f) * k * s);
                    uint8_t* cell = out.data();
                    USLInterleavePars p{&cell, ch.data(), f, k, s, 0};
                    USoundLoops::FastInterleaveSamples(&p);
                    uslref::Interleave(want.data(), chStart.data(), f, k, s);

                    EXPECT_EQ(p.processed, f);
                    EXPECT_EQ(cell, out.data() + want.size());
                    EXPECT_TRUE(usltest::SameBytes(out.data(), want.data(), want.size()));
                    EXPECT_TRUE(out.GuardsIntact());
                    for (int j = 0; j < k; ++j)
                        EXPECT_EQ(ch[j], chStart[j] + chBytes);
                }
}

// Channel buffers that end exactly at their 16-byte vectors, aligned, so the vector passes run.
TEST(Interleave, AlignedChannelsUseWholeFrames)
{
    // Ten floats fill two vectors and leave two frames over, while the arrays hold twelve, so a
    // third whole vector would still lie inside them. Values 100 * j + f are unique and exact as
    // floats: channel 3, frame 7 is 307 and must land at out[7 * k + 3].
    for (int k : {2, 4, 6, 8}) {
        alignas(16) float chData[8][12];
        alignas(16) float out[8 * 12];
        void* ch[8];
        for (int j = 0; j < k; ++j) {
            for (int f = 0; f < 10; ++f)
                chData[j][f] = float(100 * j + f);
            ch[j] = chData[j];
        }
        void* cell = out;
        USLInterleavePars p{&cell, ch, 10, k, 4, 0};
        USoundLoops::FastInterleaveSamples(&p);
        EXPECT_EQ(cell, out + 10 * k);
        for (int f = 0; f < 10; ++f)
            for (int j = 0; j < k; ++j)
                EXPECT_EQ(out[f * k + j], float(100 * j + f)) << "k=" << k;
    }
}

// The kernel averages stereo pairs in groups of eight frames and reports how many it did; the
// caller owns the rest.
TEST(Mixdown, MatchesReferenceForEveryFormatAndSourceAlignment)
{
    std::mt19937 rng(3);
    for (int format : {1, 2, 3})
        for (int f : {0, 5, 8, 13, 16, 41})
            for (int offset = 0; offset < 16; ++offset) {
                SCOPED_TRACE(testing::Message() << "format=" << format << " f=" << f << " offset=" << offset);
                int const s = format == 1 ? 4 : 2;
                GuardedBuffer in(size_t(f) * 2 * s + size_t(offset));
                uint8_t* src = in.data() + offset;
                if (format == 1) {
                    std::vector<float> v(size_t(f) * 2);
                    // Random bytes could form NaNs, whose bits after arithmetic may depend on
                    // operand order, and the results are compared byte for byte.
                    usltest::FillFloats(rng, v.data(), v.size());
                    usltest::CopyBytes(src, v.data(), v.size() * 4);
                } else
                    usltest::FillRandom(rng, src, size_t(f) * 2 * s);
                // The destination sits at offset 0 because the kernel declines one that is not
                // 16-byte aligned.
                OffsetBuffer out(size_t(f) * s, 0);
                std::vector<uint8_t> want(size_t(f) * s);
                USLMixdownPars p{out.data(), src, f, 2, format, s, 0};
                USoundLoops::FastMixdownSamples(&p);
                // Only whole groups count: 41 frames give 40, 13 give 8 and 5 give 0. With 13
                // frames of shorts, output bytes 16 to 25 must still read 0xA5.
                EXPECT_EQ(p.processed, f & ~7);
                // The reference runs after the kernel because it covers just the frames the kernel
                // reported.
                uslref::Mixdown(want.data(), src, p.processed, format);
                EXPECT_TRUE(usltest::SameBytes(out.data(), want.data(), size_t(p.processed) * s));
                EXPECT_TRUE(out.GuardsIntact());
                // The frames after the last group stay the caller's.
                for (size_t i = size_t(p.processed) * s; i < want.size(); ++i)
                    EXPECT_EQ(out.data()[i], 0xA5);
            }
}

TEST(Mixdown, ShortAveragesRoundHalfUpWithoutOverflow)
{
    struct {
        int16_t l, r, want;
    } const cases[] = {{-2, -1, -1}, {-1, 0, 0}, {-32768, -32768, -32768}, {32767, 32767, 32767}, {32767, -32768, 0}, {1, 2, 2}};
    for (auto const& c : cases) {
        int16_t in[16];
        // The pair is repeated to fill one group of eight, the smallest count the kernel
        // processes; the first and last results are then checked.
        for (int i = 0; i < 8; ++i) {
            in[2 * i] = c.l;
            in[2 * i + 1] = c.r;
        }
        alignas(16) int16_t out[8];
        USLMixdownPars p{out, in, 8, 2, kUSLFormatInt16, 2, 0};
        USoundLoops::FastMixdownSamples(&p);
        EXPECT_EQ(out[0], c.want) << c.l << " " << c.r;
        EXPECT_EQ(out[7], c.want);
    }
    // Swapped input: bytes 00 01 (1) and 00 02 (2) give 2, written in machine order.
    uint8_t swapped[32];
    // Read without swapping on a little-endian machine, these samples would be 256 and 512 and
    // average 384, so a missed swap shows.
    for (int i = 0; i < 8; ++i) {
        swapped[4 * i] = 0x00, swapped[4 * i + 1] = 0x01, swapped[4 * i + 2] = 0x00, swapped[4 * i + 3] = 0x02;
    }
    alignas(16) int16_t out[8];
    USLMixdownPars p{out, swapped, 8, 2, kUSLFormatInt16Swapped, 2, 0};
    USoundLoops::FastMixdownSamples(&p);
    EXPECT_EQ(out[0], 2);
}

TEST(Mixdown, DeclinesWhatItDoesNotServe)
{
    alignas(16) float out[20];
    float in[40] = {};
    // Two floats past the boundary is 8 bytes off. Sixteen frames are otherwise a full workload,
    // so a processed count of 0 can only mean the call was declined and the caller must do all
    // frames.
    USLMixdownPars misaligned{out + 2, in, 16, 2, kUSLFormatFloat32, 4, 0};
    USoundLoops::FastMixdownSamples(&misaligned);
    EXPECT_EQ(misaligned.processed, 0);
    USLMixdownPars badFormat{out, in, 16, 2, 4, 4, 0};
    USoundLoops::FastMixdownSamples(&badFormat);
    EXPECT_EQ(badFormat.processed, 0);
}

TEST(Mixdown, WorksInPlace)
{
    alignas(16) float buf[32];
    float want[16];
    for (int i = 0; i < 32; ++i)
        buf[i] = float(i) * 0.3f;
    // The expected values are computed first because the kernel overwrites buf. In-place mixdown
    // works front to back: result i goes to index i, never beyond its inputs at 2 * i and 2 * i +
    // 1.
    uslref::Mixdown(want, buf, 16, 1);
    USLMixdownPars p{buf, buf, 16, 2, kUSLFormatFloat32, 4, 0};
    USoundLoops::FastMixdownSamples(&p);
    EXPECT_TRUE(usltest::SameBytes(buf, want, sizeof want));
}

// Each sample is written twice, once per output channel. Both modes must leave the same result,
// including which frames are done: for 21 frames, even the backward mode covers the first 16 and
// leaves the last five.
TEST(Replicate, MatchesReferenceBothDirectionsEverySourceAlignment)
{
    std::mt19937 rng(4);
    for (int s : {2, 4})
        for (int mode : {0, -1})
            for (int f : {0, 7, 8, 21, 40})
                for (int offset = 0; offset < 16; ++offset) {
                    SCOPED_TRACE(testing::Message() << "s=" << s << " mode=" << mode << " f=" << f << " offset=" << offset);
                    GuardedBuffer in(size_t(f) * s + size_t(offset));
                    uint8_t* src = in.data() + offset;
                    usltest::FillRandom(rng, src, size_t(f) * s);
                    OffsetBuffer out(size_t(f) * 2 * s, 0);
                    std::vector<uint8_t> want(size_t(f) * 2 * s);
                    // The same struct serves mixdown, but its fifth field carries the direction
                    // here, 0 for forward and -1 for backward, instead of a format.
                    USLMixdownPars p{out.data(), src, f, 2, mode, s, 0};
                    USoundLoops::FastReplicateSamples(&p);
                    EXPECT_EQ(p.processed, f & ~7);
                    uslref::Replicate(want.data(), src, p.processed, s);
                    EXPECT_TRUE(usltest::SameBytes(out.data(), want.data(), size_t(p.processed) * 2 * s));
                    EXPECT_TRUE(out.GuardsIntact());
                }
}

// Expansion in place has to start at the end. Sample 15 goes to 30 and 31, clear of unread input,
// whereas starting with sample 0 would overwrite sample 1 before it was read.
TEST(Replicate, BackwardExpandsInPlace)
{
    alignas(16) int16_t buf[32];
    for (int i = 0; i < 16; ++i)
        buf[i] = int16_t(1000 + i);
    USLMixdownPars p{buf, buf, 16, 2, -1, 2, 0};
    USoundLoops::FastReplicateSamples(&p);
    EXPECT_EQ(p.processed, 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(buf[2 * i], 1000 + i);
        EXPECT_EQ(buf[2 * i + 1], 1000 + i);
    }
}

TEST(Replicate, DeclinesOtherSampleSizes)
{
    alignas(16) uint8_t out[96];
    uint8_t in[48] = {};
    // Frame count, alignment and buffer sizes all suit the kernel, leaving the 3-byte sample size
    // as the reason for 0.
    USLMixdownPars p{out, in, 16, 2, 0, 3, 0};
    USoundLoops::FastReplicateSamples(&p);
    EXPECT_EQ(p.processed, 0);
}

}  // namespace

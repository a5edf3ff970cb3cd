/*
 * Checks how a call finds its kernel, first with stub kernels and then with the real tables. The
 * parameterised test fills a private slot table with stubs that record their build number in a
 * global, sets the shared preferred build, calls the selector and puts the preference back.
 * Further tests look at the real slots and description strings, where build 3 is the one present.
 * The last ones call public dispatchers, under several forced feature words and with work the
 * kernels decline, and read the outcome from the processed field.
 */
#include "sample-loops/USLKernels.h"
#include "sample-loops/USoundLoops.h"
#include "sample-loops/tests/USLTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

int gCalledBuild = -1;
template <int B>
void Kernel(USLMixdownPars* pars)
{
    gCalledBuild = B;
    // Adding 100 tells a call of build 0 from a result field that still holds its preset 0.
    pars->processed = 100 + B;
}

struct SelectionCase {
    int preferred;
    bool filled[4];
    int expected;  // -1: nothing called
};

class BuildSelection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(BuildSelection, SearchesDownFromThePreferredBuildThenUp)
{
    SelectionCase const c = GetParam();
    USLKernel<USLMixdownPars> const all[4] = {&Kernel<0>, &Kernel<1>, &Kernel<2>, &Kernel<3>};
    USLKernel<USLMixdownPars> slots[4] = {};
    for (int i = 0; i < 4; ++i)
        slots[i] = c.filled[i] ? all[i] : nullptr;

    // The preferred build is shared state, and DescriptionsNameBuild3Only expects it to be 3, so
    // it is put back before the checks run.
    int32_t const saved = TMultiBuildSelector<USOUNDLOOPS>::sPreferredBuild;
    TMultiBuildSelector<USOUNDLOOPS>::sPreferredBuild = c.preferred;
    gCalledBuild = -1;
    USLMixdownPars pars{};
    USLCallPreferredBuild(slots, &pars);
    TMultiBuildSelector<USOUNDLOOPS>::sPreferredBuild = saved;

    EXPECT_EQ(gCalledBuild, c.expected);
    // The dispatcher touches no field itself: an empty table leaves the preset result.
    EXPECT_EQ(pars.processed, c.expected < 0 ? 0 : 100 + c.expected);
}

// The fifth row shows the order: from build 1 with 0, 2 and 3 filled, the search tries 1, then 0,
// and stops there. Preferences outside 0 to 3 are accepted: 7 finds build 3 or, in the row without
// it, build 1, and -4 finds 2.
INSTANTIATE_TEST_SUITE_P(Tables, BuildSelection,
                         ::testing::Values(SelectionCase{3, {false, false, false, true}, 3},
                                           SelectionCase{3, {true, true, true, true}, 3},
                                           SelectionCase{1, {false, false, false, true}, 3},
                                           SelectionCase{1, {false, false, true, true}, 2},
                                           SelectionCase{1, {true, false, true, true}, 0},
                                           SelectionCase{7, {false, true, false, false}, 1},
                                           SelectionCase{7, {false, false, false, true}, 3},
                                           SelectionCase{-4, {false, false, true, false}, 2},
                                           SelectionCase{3, {false, false, false, false}, -1}));

TEST(BuildTables, EveryDispatcherHasOnlyItsBuild3Kernel)
{
    EXPECT_EQ(sUSLMixdownSlots[3], &USLFastMixdownSamples_3);
    EXPECT_EQ(sUSLResampleStereoShortDoubleSlots[3], &USLFastResampleStereoShortDouble_3);
    EXPECT_EQ(sUSLAccumulateSwappedUnalignedShortsSlots[3], &USLFastAccumulateSwappedUnalignedShorts_3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sUSLDeinterleaveSlots[i], nullptr);
        EXPECT_EQ(sUSLConvolveMonoFloatFloatSlots[i], nullptr);
        EXPECT_EQ(sUSLAccumulateAlignedFloatsSlots[i], nullptr);
    }
}

TEST(BuildTables, DescriptionsNameBuild3Only)
{
    auto const& d = TMultiBuildSelector<USOUNDLOOPS>::sDescriptions;
    EXPECT_EQ(d[0], nullptr);
    EXPECT_EQ(d[1], nullptr);
    EXPECT_EQ(d[2], nullptr);
    ASSERT_NE(d[3], nullptr);
    // rfind limited to position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(std::string(d[3]).rfind("Tag_3: Unit = USOUNDLOOPS", 0), 0u);
    EXPECT_NE(std::string(d[3]).find("_UP_SSE4_2"), std::string::npos);
    EXPECT_EQ(std::string(__USOUNDLOOPS_ABD_0).rfind("Tag_0:", 0), 0u);
    EXPECT_EQ(std::string(__USOUNDLOOPS_ABD_0).find("_UP_SSE4_2"), std::string::npos);
    EXPECT_EQ(TMultiBuildSelector<USOUNDLOOPS>::sPreferredBuild, 3);
}

// The 26 dispatchers never read the processor feature word: every forced word gives the
// same result.
TEST(Dispatchers, IgnoreTheProcessorFeatureWord)
{
    alignas(16) float in[32], first[16], again[16];
    for (int i = 0; i < 32; ++i)
        in[i] = float(i) * 0.25f - 3.0f;
    for (uint32_t features : {0u, usltest::Bit(kUPFeatureSSE2), usltest::Bit(kUPFeatureSSE2) | usltest::Bit(kUPFeatureAVX2)}) {
        usltest::ForcedFeatures forced(features);
        USLMixdownPars m{again, in, 16, 2, kUSLFormatFloat32, 4, 0};
        USoundLoops::FastMixdownSamples(&m);
        EXPECT_EQ(m.processed, 16);
        // The run with word 0 supplies the baseline, so 0 has to stay first in the list; before
        // that run first is uninitialised.
        if (features == 0)
            std::memcpy(first, again, sizeof first);
        EXPECT_EQ(std::memcmp(first, again, sizeof first), 0);

        alignas(16) USLAmpMeterIteration a{};
        a.data = in;
        a.channelCount = 2;
        a.blockCount = 1;
        a.stepsPerBlock = 4;
        a.stepBytes = 32;
        USoundLoops::FastAccumulateAlignedFloats(&a);
        EXPECT_EQ(a.end, in + 32);
    }
}

// A kernel that declines leaves the preset result; the caller does the work.
TEST(Dispatchers, DecliningKernelsLeaveThePresetResult)
{
    alignas(16) int16_t out[16];
    int16_t in[32] = {};
    USLMixdownPars mono{out, in, 16, 1, kUSLFormatInt16, 2, 0};
    USoundLoops::FastMixdownSamples(&mono);
    EXPECT_EQ(mono.processed, 0);

    USLResamplePars r{};
    // The preset 7 has to turn into 0, so this kernel reports its refusal by writing the field,
    // even with the rest of the record empty.
    r.processed = 7;
    USoundLoops::FastResampleMonoFloatDouble(&r);
    EXPECT_EQ(r.processed, 0);
}

}  // namespace

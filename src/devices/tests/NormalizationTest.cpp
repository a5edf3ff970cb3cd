#include "devices/NVTSBucketNormalizationService.h"
#include "devices/NVTSMicrophoneStepTables.h"

#include <gtest/gtest.h>

#include <cmath>

using N = NVTSBucketNormalizationService;

TEST(BucketNormalization, CirroRawToPosition)
{
    const struct {
        double raw, position;
    } cases[] = {
        {-40000, 0}, {-32768, 0}, {-13824, 1.0 / 13}, {-8704, 2.0 / 13}, {-3328, 6.0 / 13},
        {-384, 12.0 / 13}, {0, 1}, {5, 1}, {-11264, 1.5 / 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_NEAR(N::GetNormalizedValueForCirro(c.raw), c.position, 1e-12);
    }
}

TEST(BucketNormalization, CirroPositionToRaw)
{
    const struct {
        double position, raw;
    } cases[] = {
        {-0.5, -32768}, {0, -32768}, {1, 0}, {1.5, 0}, {1.0 / 13, -13824}, {0.5, -3008},
        {6.0 / 13 + 0.00005, -3328},  // within 0.0001 above a breakpoint: the breakpoint
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_NEAR(N::GetDenormalizedValueForCirro(c.position), c.raw, 1e-6);
    }
}

TEST(BucketNormalization, InterfaceTable)
{
    EXPECT_NEAR(N::GetNormalizedValueForCirroInterface(-15206), 0.02, 1e-12);
    EXPECT_NEAR(N::GetNormalizedValueForCirroInterface(-768), 0.96, 1e-12);
    EXPECT_EQ(N::GetNormalizedValueForCirroInterface(0), 1.0);
    EXPECT_EQ(std::trunc(N::GetDenormalizedValueForCirroInterface(0.5)), -7834);
    EXPECT_EQ(N::GetDenormalizedValueForCirroInterface(-1), -32768);
    EXPECT_EQ(N::GetDenormalizedValueForCirroInterface(2), 0);
}

TEST(BucketNormalization, ShortTablesAndSampleLists)
{
    EXPECT_EQ(N::GetNormalizedValueFromSamples(5, {1}), 0);
    EXPECT_EQ(N::GetDenormalizedValueFromSamples(0.5, {}), 0);
    EXPECT_TRUE(N::CheckSampleList({-2.5, -1.2, 3}));
    EXPECT_FALSE(N::CheckSampleList({1.2, 1.9}));  // both truncate to 1
    EXPECT_FALSE(N::CheckSampleList({1}));
    EXPECT_FALSE(N::CheckSampleList({3, 2}));
}

TEST(StepTables, SizesEndsAndOrder)
{
    const struct {
        const std::vector<std::pair<double, double>>* table;
        size_t size;
        double first, last;
    } cases[] = {
        {&gainSteps75, 76, 0, 75}, {&outputVolumeStepsXLR, 61, -60, 0}, {&gainSteps40, 41, 0, 40},
        {&outputVolumeSteps, 61, -60, 0}, {&gainSteps30, 31, 0, 30},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.table->size(), c.size);
        EXPECT_EQ(c.table->front(), std::make_pair(0.0, c.first));
        EXPECT_EQ(c.table->back(), std::make_pair(1.0, c.last));
        for (size_t k = 1; k < c.size; ++k)
            EXPECT_LT((*c.table)[k - 1].first, (*c.table)[k].first);
    }
    // Decimal positions as written, not products of floating-point steps.
    EXPECT_EQ(outputVolumeSteps[3].first, 0.0501);
    EXPECT_EQ(gainSteps75[1].first, 0.01333);
    EXPECT_EQ(gainSteps30[13].first, 0.436);
    ASSERT_EQ(outputVolumeRawSteps.size(), 61u);
    EXPECT_EQ(outputVolumeRawSteps[2], std::make_pair(0.0334, -12546));
    EXPECT_EQ(outputVolumeRawSteps.back(), std::make_pair(1.0, 0));
    for (size_t k = 1; k < outputVolumeRawSteps.size(); ++k)
        EXPECT_LT(outputVolumeRawSteps[k - 1].second, outputVolumeRawSteps[k].second);
}

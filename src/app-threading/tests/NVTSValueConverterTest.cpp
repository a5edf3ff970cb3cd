/*
 * Pins the rounding and clamping of NVTSValueConverter with fixed inputs, at the limits, just
 * beside the rounding steps and for NaN. The functions are pure, so the tests share no state and
 * can run in any order.
 */
#include "app-threading/NVTSValueConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FromEngineCase {
    double value;
    bool bipolar;
    int expected;
};

TEST(NVTSValueConverter, ConvertsEngineValuesHalfAwayFromZeroAndClamps)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.005 becomes 0.5 and rounds up to 1, while 0.0049999999999999994 becomes
    // 0.49999999999999994 and must stay 0; adding a plain 0.5 to it would round the sum up to 1.
    // 0.995 reaches 100 by rounding (99.5), 1.2 by the clamp. The 1e300 and NaN rows do not fit an
    // int and must be settled before the cast.
    const FromEngineCase cases[] = {
        {0.005, false, 1},          {0.0049, false, 0},        {-0.005, true, -1},
        {0.994, false, 99},         {0.995, false, 100},       {1.2, false, 100},
        {-0.3, false, 0},           {-1.5, true, -100},        {0.5, false, 50},
        {-0.5, true, -50},          {0.0049999999999999994, false, 0},
        {1e300, false, 100},        {-1e300, true, -100},      {nan, false, 0},
        {nan, true, 0},             {0.0, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NVTSValueConverter::convertFromEngineValue(c.value, c.bipolar), c.expected)
            << c.value << (c.bipolar ? " bipolar" : "");
}

TEST(NVTSValueConverter, ConvertsSliderValuesWithoutRounding)
{
    EXPECT_DOUBLE_EQ(NVTSValueConverter::convertToEngineValue(50, false), 0.5);
    EXPECT_DOUBLE_EQ(NVTSValueConverter::convertToEngineValue(150, false), 1.0);
    // -20 / 100 gives -0.2, which the unipolar lower limit raises to 0; the bipolar case below
    // keeps it.
    EXPECT_DOUBLE_EQ(NVTSValueConverter::convertToEngineValue(-20, false), 0.0);
    EXPECT_DOUBLE_EQ(NVTSValueConverter::convertToEngineValue(-20, true), -0.2);
    EXPECT_DOUBLE_EQ(NVTSValueConverter::convertToEngineValue(-150, true), -1.0);
    EXPECT_DOUBLE_EQ(NVTSValueConverter::convertToEngineValue(33, false), 0.33);
}

TEST(NVTSValueConverter, RestrictsBothKinds)
{
    EXPECT_EQ(NVTSValueConverter::restrictUIValue(101, false), 100);
    EXPECT_EQ(NVTSValueConverter::restrictUIValue(-1, false), 0);
    EXPECT_EQ(NVTSValueConverter::restrictUIValue(-101, true), -100);
    EXPECT_EQ(NVTSValueConverter::restrictUIValue(-7, true), -7);
    EXPECT_DOUBLE_EQ(NVTSValueConverter::restrictEngineValue(-0.5, false), 0.0);
    EXPECT_DOUBLE_EQ(NVTSValueConverter::restrictEngineValue(-0.5, true), -0.5);
    EXPECT_DOUBLE_EQ(NVTSValueConverter::restrictEngineValue(-2.0, true), -1.0);
    EXPECT_DOUBLE_EQ(NVTSValueConverter::restrictEngineValue(2.0, true), 1.0);
    // NaN compares unequal even to itself, so an equality check could not confirm that it came
    // through.
    EXPECT_TRUE(std::isnan(NVTSValueConverter::restrictEngineValue(std::nan(""), false)));
    EXPECT_TRUE(std::isnan(NVTSValueConverter::restrictEngineValue(std::nan(""), true)));
}

TEST(NVTSValueConverter, ComparesEngineValuesAsTheSliderShowsThem)
{
    EXPECT_TRUE(NVTSValueConverter::engineValuesEqualInConvertedUIValue(0.501, 0.504));
    // 50.4 rounds to 50 but 50.5 rounds to 51, so a difference of 0.001 is enough to tell these
    // two apart.
    EXPECT_FALSE(NVTSValueConverter::engineValuesEqualInConvertedUIValue(0.504, 0.505));
    // The comparison is unipolar: both negative values clamp to 0 and count as equal.
    EXPECT_TRUE(NVTSValueConverter::engineValuesEqualInConvertedUIValue(-0.2, -0.7));
    EXPECT_TRUE(NVTSValueConverter::engineValuesEqualInConvertedUIValue(1.3, 1.0));
}

}  // namespace

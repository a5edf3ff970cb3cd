/*
 * Tests the integer and floating-point geometry types: parsing a size from text, the
 * point-in-rectangle rule, the printed forms and the trip through JSON. The expected texts fix the
 * number of significant digits, and the JSON cases fix what missing or oddly typed members turn
 * into.
 */
#include "device-support/geometry/NVCGeometryTypes.h"

#include "portable-core/json/TJSON.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(NVCSizeInteger, InitWithString)
{
    // Two runs of digits are needed, with something other than a blank between them. Signs are
    // dropped, so -640x-480 gives 640 by 480, and a number too large for int32_t fails the whole
    // parse.
    const struct {
        const char* text;
        bool ok;
        int32_t width, height;
    } cases[] = {
        {"1920 x 1080", true, 1920, 1080}, {"1920x1080", true, 1920, 1080}, {"(1920, 1080)", true, 1920, 1080},
        {"w1920h1080", true, 1920, 1080},  {"-640x-480", true, 640, 480},   {"", false, 0, 0},
        {"12", false, 0, 0},               {"abc", false, 0, 0},            {"640 ", false, 0, 0},
        {"1x2", true, 1, 2},               {"1 2", false, 0, 0},  // blanks go first: "12"
        {"99999999999x1", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts from 7 and 9 to show that a failed parse leaves the size unchanged.
        NVCSizeInteger size{7, 9};
        EXPECT_EQ(size.InitWithString(c.text), c.ok);
        EXPECT_EQ(size.width, c.ok ? c.width : 7);
        EXPECT_EQ(size.height, c.ok ? c.height : 9);
    }
    EXPECT_EQ((NVCSizeInteger{1920, 1080}.toString()), "1920x1080");
}

TEST(NVCRectInteger, BothEdgesInside)
{
    const NVCRectInteger r{0, 0, 10, 5};
    EXPECT_TRUE(r.IsPointInRect({0, 0}));
    EXPECT_TRUE(r.IsPointInRect({10, 5}));
    EXPECT_FALSE(r.IsPointInRect({11, 5}));
    EXPECT_FALSE(r.IsPointInRect({10, 6}));
    EXPECT_FALSE(r.IsPointInRect({-1, 0}));
    // At the end of the range the far edge does not wrap around.
    EXPECT_TRUE((NVCRectInteger{INT32_MAX - 1, 0, 10, 1}.IsPointInRect({INT32_MAX, 0})));
}

TEST(NVCGeometry, Texts)
{
    EXPECT_EQ((NVCPoint{1920, 1080}.toString()), "(1.9e+03, 1.1e+03)");
    EXPECT_EQ((NVCPoint{3.14159, 0.5}.toString()), "(3.1, 0.5)");
    // The width picks the precision for both numbers of a size. Below 100 they get two significant
    // digits, so a width of 99.5 turns a height of 1080 into 1.1e+03; from 100 on, and for NaN,
    // they get six.
    EXPECT_EQ((NVCSize{45.67, 20}.toString()), "(46x20)");
    EXPECT_EQ((NVCSize{1920, 1080}.toString()), "(1920x1080)");
    EXPECT_EQ((NVCSize{99.5, 1080}.toString()), "(1e+02x1.1e+03)");
    EXPECT_EQ((NVCSize{100, 33.3333333}.toString()), "(100x33.3333)");
    EXPECT_EQ((NVCSize{std::nan(""), 1.23456789}.toString()), "(nanx1.23457)");
    EXPECT_EQ((NVCRect{{1, 2}, {3, 4}}.toString()), "{(1, 2), (3x4)}");
}

TEST(NVCGeometry, Json)
{
    const NVCRect rect{{12.5, -3}, {1920, 1080}};
    const NVCRect back = CNvcRectHelper::NvcRect_FromJson(CNvcRectHelper::NvcRect_ToJson(rect));
    EXPECT_EQ(back.origin.x, 12.5);
    EXPECT_EQ(back.origin.y, -3);
    EXPECT_EQ(back.size.width, 1920);
    EXPECT_EQ(back.size.height, 1080);

    const NVCSize size = CNvcRectHelper::NvcSize_FromJson(TJSON(R"({"width": 640})"));
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 0);
    // Values are converted leniently: a string counts by its leading number and true counts as 1.
    const NVCPoint p = CNvcRectHelper::NvcPoint_FromJson(TJSON(R"({"x": "12px", "y": true})"));
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 1);
    const NVCRect empty = CNvcRectHelper::NvcRect_FromJson(TJSON("{}"));
    EXPECT_EQ(empty.size.width, 0);
}

}  // namespace

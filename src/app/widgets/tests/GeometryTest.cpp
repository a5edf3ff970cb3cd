// The shell's geometry and painting helpers.
#include "app/controller/NVTSGeometryHelper.h"
#include "app/controller/NVTSPaintingTools.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Distances count from edge pixel to edge pixel, and a 10-pixel rectangle at 0 ends at pixel 9.
// One starting at 20 is therefore 20 - 9 = 11 away, and one covering -30 to -21 gives -21 - 0 =
// -21. An axis on which the two share a pixel gives 0.
TEST(Geometry, MinimalDistanceAndOverlap)
{
    const QRect a(0, 0, 10, 10);
    struct Case {
        QRect b;
        QPoint distance;
    };
    const Case cases[] = {
        {QRect(20, 0, 10, 10), QPoint(11, 0)},
        {QRect(-30, 0, 10, 10), QPoint(-21, 0)},
        {QRect(9, 0, 10, 10), QPoint(0, 0)},    // shares column 9
        {QRect(10, 0, 10, 10), QPoint(1, 0)},   // adjacent: one step right
        {QRect(0, 25, 10, 10), QPoint(0, 16)},
        {QRect(0, -15, 10, 10), QPoint(0, -6)},
        {QRect(20, 20, 5, 5), QPoint(11, 11)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NVTSGeometryHelper::GetHVMinimalDistance(a, c.b), c.distance) << c.b.x() << "," << c.b.y();
    // The sign points from the first rectangle to the second, so with the first at 20 the result
    // is 9 - 20 = -11.
    EXPECT_EQ(NVTSGeometryHelper::GetHVMinimalDistance(QRect(20, 0, 10, 10), a), QPoint(-11, 0));

    // One shared column is not yet an overlap: starting at 9 shares only column 9, starting at 8
    // shares columns 8 and 9. Rows follow the same rule below.
    EXPECT_FALSE(NVTSGeometryHelper::OverlapHorizontally(a, QRect(9, 0, 10, 10)));
    EXPECT_TRUE(NVTSGeometryHelper::OverlapHorizontally(a, QRect(8, 0, 10, 10)));
    EXPECT_FALSE(NVTSGeometryHelper::OverlapVertically(a, QRect(0, 9, 10, 10)));
    EXPECT_TRUE(NVTSGeometryHelper::OverlapVertically(a, QRect(0, 5, 10, 10)));
}

TEST(Geometry, RoundedSquareBadge)
{
    // Pixmaps need an application object, unlike the plain rectangles of the test above.
    AppWidgetsTest::start();
    const QPixmap empty = NVTSPaintingTools::RoundedRectWithTextForAppIcons("", Qt::white, QColor(60, 60, 60));
    ASSERT_EQ(empty.size(), QSize(100, 100));
    const QImage image = empty.toImage();
    // (1, 1) lies outside the arc as well: it is about 15 pixels from the arc's centre at (12,
    // 12), more than the radius of 12.
    for (const QPoint corner : {QPoint(0, 0), QPoint(99, 0), QPoint(0, 99), QPoint(99, 99), QPoint(1, 1)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(image.pixelColor(50, 50), QColor(60, 60, 60));
    EXPECT_EQ(image.pixelColor(12, 0).alpha(), 255);  // the straight edge starts after the 12-pixel radius

    const QImage badge = NVTSPaintingTools::RoundedRectWithTextForAppIcons("+2", Qt::white, QColor(60, 60, 60)).toImage();
    // The ground's lightness is 60, so only pixels of the white text pass the threshold of 200.
    // They must lie in rows 25 to 75.
    int white = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (badge.pixelColor(x, y).lightness() > 200) {
                ++white;
                EXPECT_GE(y, 25);
                EXPECT_LT(y, 25 + 51);
            }
    // Without this count, a badge with no text at all would pass the loop.
    EXPECT_GT(white, 50);
    AppWidgetsTest::saveScreenshot(badge, QStringLiteral("17a-badge"), 1.0);
}

}  // namespace

// The rounded polygon's outline walk: corner points, radius substitution and limits, and the
// closed platform path.
#include "style/RoundedPolygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::unique_ptr<NQURoundedPolygon> square(double side, double vertexRadius, double radius)
{
    auto polygon = NQURoundedPolygon::createNative();
    polygon->radius = radius;
    for (const QPointF& p : {QPointF(0, 0), QPointF(side, 0), QPointF(side, side), QPointF(0, side)})
        polygon->vertices.push_back({p, vertexRadius});
    return polygon;
}

// The path's elements as (type, x, y).
struct Element {
    QPainterPath::ElementType type;
    QPointF point;
};
std::vector<Element> elements(const QPainterPath& path)
{
    std::vector<Element> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out.push_back({path.elementAt(i).type, QPointF(path.elementAt(i))});
    return out;
}

TEST(RoundedPolygon, SquareWithPolygonRadiusStartsAfterTheCornerAndCurvesAtEachVertex)
{
    const auto polygon = square(100, -1, 10);
    const QPainterPath path = polygon->qtPath();
    const auto e = elements(path);
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0].type, QPainterPath::MoveToElement);
    EXPECT_EQ(e[0].point, QPointF(10, 0));
    EXPECT_EQ(e[1].type, QPainterPath::LineToElement);
    EXPECT_EQ(e[1].point, QPointF(90, 0));
    // Each corner is one quadratic curve (Qt stores it as a cubic: a curve element and two
    // data elements) whose control lies on the square's corner.
    int curves = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (e[i].type == QPainterPath::CurveToElement)
            ++curves;
    }
    EXPECT_EQ(curves, 4);
    EXPECT_EQ(path.currentPosition(), QPointF(10, 0));
    // A quadratic through corner (100, 0) from (90, 0) to (100, 10): cubic controls at
    // two thirds towards the corner.
    EXPECT_EQ(e[2].type, QPainterPath::CurveToElement);
    EXPECT_NEAR(e[2].point.x(), 90 + 2.0 / 3 * 10, 1e-9);
    EXPECT_NEAR(e[2].point.y(), 0, 1e-9);
    EXPECT_EQ(e[4].point, QPointF(100, 10));
    EXPECT_TRUE(path.contains(QPointF(50, 50)));
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));  // the corner is cut off
}

TEST(RoundedPolygon, RadiusRules)
{
    // A zero vertex radius among rounded ones stays sharp.
    auto polygon = square(100, 10, -1);
    polygon->vertices[2].radius = 0;
    QPainterPath path = polygon->qtPath();
    EXPECT_TRUE(path.contains(QPointF(99.5, 99.5)));
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));

    // A radius beyond half an edge stops at the edge's midpoint.
    polygon = square(100, 80, -1);
    EXPECT_EQ(elements(polygon->qtPath())[0].point, QPointF(50, 0));

    // createNative without a polygon radius: vertices with -1 are sharp.
    polygon = square(100, -1, -1);
    EXPECT_EQ(elements(polygon->qtPath())[0].point, QPointF(0, 0));
    EXPECT_TRUE(polygon->qtPath().contains(QPointF(0.5, 0.5)));

    // A NaN radius counts as sharp.
    polygon = square(100, std::numeric_limits<double>::quiet_NaN(), -1);
    EXPECT_EQ(elements(polygon->qtPath())[0].point, QPointF(0, 0));
}

TEST(RoundedPolygon, FewerThanThreeVerticesGiveEmptyPaths)
{
    auto polygon = NQURoundedPolygon::createNative();
    EXPECT_EQ(polygon->radius, -1.0);
    polygon->radius = 5;
    polygon->vertices = {{QPointF(0, 0), -1}, {QPointF(10, 0), -1}};
    EXPECT_TRUE(polygon->qtPath().isEmpty());
    void* native = polygon->nativeRepresentation();
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(static_cast<QPainterPath*>(native)->isEmpty());
    polygon->disposeRepresentation(native);
}

TEST(RoundedPolygon, NativePathIsTheSameOutlineClosed)
{
    const auto polygon = square(100, -1, 10);
    const QPainterPath qt = polygon->qtPath();
    void* native = polygon->nativeRepresentation();
    const QPainterPath& closed = *static_cast<QPainterPath*>(native);
    EXPECT_EQ(closed.boundingRect(), qt.boundingRect());
    QPainterPath expected = qt;
    expected.closeSubpath();
    EXPECT_EQ(closed, expected);
    polygon->disposeRepresentation(native);
}

}  // namespace

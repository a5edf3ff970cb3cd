// SVG images: natural size, rendering at a scale and at a size, recolouring, paths and
// failures. Each rendering is compared with rsvg-convert's PNG of the same size (an outside
// renderer) by the mean difference per channel; both go to the screenshots folder.
#include "style/svg/SvgImageUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

QString fixture(const char* name)
{
    return QString::fromLocal8Bit(qgetenv("TESSARO_SOURCE_DIR")) + QStringLiteral("/src/style/tests/svg/") +
           QString::fromLatin1(name);
}

QString screenshotDir()
{
    QString dir = QString::fromLocal8Bit(qgetenv("TESSARO_SCREENSHOT_DIR"));
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/tessaro-screenshots");
    QDir().mkpath(dir);
    return dir;
}

// rsvg-convert's rendering of svg at width x height, premultiplied for comparing.
QImage rsvg(const QString& svg, int width, int height, const QString& shot)
{
    const QString out = screenshotDir() + QStringLiteral("/svg-") + shot + QStringLiteral("-rsvg.png");
    QProcess process;
    process.start(QStringLiteral("rsvg-convert"),
                  {QStringLiteral("-w"), QString::number(width), QStringLiteral("-h"), QString::number(height),
                   QStringLiteral("-o"), out, svg});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QImage();
    return QImage(out).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// Mean absolute difference per channel (0..255) of two images of one size.
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1e9;
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (x.width() * x.height() * 4.0);
}

// Saves ours beside rsvg's rendering of expectedSvg and compares them.
void expectLikeRsvg(const QImage& ours, const QString& expectedSvg, const QString& shot, double limit = 1.5)
{
    ASSERT_FALSE(ours.isNull());
    ours.save(screenshotDir() + QStringLiteral("/svg-") + shot + QStringLiteral("-ours.png"));
    const QImage reference = rsvg(expectedSvg, ours.width(), ours.height(), shot);
    ASSERT_FALSE(reference.isNull()) << "rsvg-convert failed for " << shot.toStdString();
    const double difference = meanDifference(ours, reference);
    std::printf("%s: mean difference %.3f per channel\n", qPrintable(shot), difference);
    EXPECT_LT(difference, limit) << shot.toStdString();
}

class SvgImageUtils : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "style-svg-tests";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance())
            new QGuiApplication(argc, argv);
    }
};

TEST_F(SvgImageUtils, NaturalSize)
{
    EXPECT_EQ(NQUSvgImageUtils::defaultSizeFile(fixture("icon.svg")), QSize(24, 16));
    EXPECT_EQ(NQUSvgImageUtils::defaultSizeFile(fixture("gradient.svg")), QSize(32, 32));
    struct Case {
        const char* svg;
        QSize size;
    };
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30.7 12.2"/>)", QSize(30, 12)},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="1in" height="36pt"/>)", QSize(72, 36)},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="100%" viewBox="0 0 8 6"/>)", QSize(8, 6)},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" viewBox="0 0 8 4"/>)", QSize(16, 8)},
        {R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", QSize(-1, -1)},
        {R"(<html/>)", QSize(-1, -1)},
        {R"(<svg width="3" height=)", QSize(-1, -1)},
        {"", QSize(-1, -1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NQUSvgImageUtils::defaultSizeData(QByteArray(c.svg)), c.size) << c.svg;
}

TEST_F(SvgImageUtils, RenderAtScale)
{
    const QImage image = NQUSvgImageUtils::renderFile(fixture("icon.svg"), 1.5, 72);
    ASSERT_EQ(image.size(), QSize(36, 24));
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    expectLikeRsvg(image, fixture("icon.svg"), QStringLiteral("scale-1.5"));
    // 24 x 0.01 rounds to 0: no image.
    EXPECT_TRUE(NQUSvgImageUtils::renderFile(fixture("icon.svg"), 0.01, 72).isNull());
    EXPECT_TRUE(NQUSvgImageUtils::renderFile(fixture("icon.svg"), -1, 72).isNull());
    EXPECT_TRUE(NQUSvgImageUtils::renderFile(fixture("icon.svg"), 1e9, 72).isNull());
    // Halves round away from zero: 24 x 1.0625 = 25.5 -> 26, 16 x 1.0625 = 17.
    EXPECT_EQ(NQUSvgImageUtils::renderFile(fixture("icon.svg"), 1.0625, 72).size(), QSize(26, 17));
}

TEST_F(SvgImageUtils, RenderAtSizeKeepsTheTopLeftCorner)
{
    const QImage image = NQUSvgImageUtils::renderFile(fixture("icon.svg"), QSize(48, 48), 72);
    ASSERT_EQ(image.size(), QSize(48, 48));
    // Scaled by 2 into the top 32 rows; the rest stays transparent.
    bool drawnBelow = false;
    for (int y = 32; y < 48; ++y) {
        for (int x = 0; x < 48; ++x)
            drawnBelow |= qAlpha(image.pixel(x, y)) != 0;
    }
    EXPECT_FALSE(drawnBelow);
    expectLikeRsvg(image.copy(0, 0, 48, 32), fixture("icon.svg"), QStringLiteral("size-48x48"));
    // A side below 1: the natural size.
    EXPECT_EQ(NQUSvgImageUtils::renderFile(fixture("icon.svg"), QSize(0, 48), 72).size(), QSize(24, 16));
}

TEST_F(SvgImageUtils, Recolour)
{
    // The empty key: every plain or absent fill, ids included; the stroke colour is invalid,
    // so strokes stay.
    NQUSvgImageUtils::ColorMap all{{QLatin1String(""), {QColor(0, 192, 0, 128), QColor()}}};
    QImage image = NQUSvgImageUtils::renderFile(fixture("icon.svg"), 2.0, all, 72);
    expectLikeRsvg(image, fixture("icon-all-green.svg"), QStringLiteral("recolour-all"));
    // The comparison does tell recoloured from plain.
    EXPECT_GT(meanDifference(image, NQUSvgImageUtils::renderFile(fixture("icon.svg"), 2.0, 72)), 5.0);
    EXPECT_EQ(NQUSvgImageUtils::renderFile(fixture("icon.svg"), 2.0, QColor(0, 192, 0, 128), QColor(), 72), image);

    // One id alone: that shape only, its stroke too.
    NQUSvgImageUtils::ColorMap dot{{QLatin1String("dot"), {QColor("#f0d000"), QColor("#8000ff")}}};
    image = NQUSvgImageUtils::renderFile(fixture("icon.svg"), 2.0, dot, 72);
    expectLikeRsvg(image, fixture("icon-dot-only.svg"), QStringLiteral("recolour-id"));

    // A gradient (inherited from a group's style) is kept; the plain shape is recoloured.
    image = NQUSvgImageUtils::renderFile(fixture("gradient.svg"), QSize(32, 32), QColor("#ffa000"), QColor(), 72);
    expectLikeRsvg(image, fixture("gradient-expected.svg"), QStringLiteral("recolour-gradient"));

    // An empty map changes nothing.
    EXPECT_EQ(NQUSvgImageUtils::renderFile(fixture("icon.svg"), 1.0, NQUSvgImageUtils::ColorMap{}, 72),
              NQUSvgImageUtils::renderFile(fixture("icon.svg"), 1.0, 72));
}

TEST_F(SvgImageUtils, PathsAreClosedOutlinesOfTheDrawnShapes)
{
    const QList<QPainterPath> polyline = NQUSvgImageUtils::pathsFile(fixture("polyline.svg"), 72);
    ASSERT_EQ(polyline.size(), 1);
    const QPainterPath& path = polyline[0];
    EXPECT_EQ(path.elementAt(0).type, QPainterPath::MoveToElement);
    EXPECT_EQ(QPointF(path.elementAt(path.elementCount() - 1)), QPointF(2, 2));  // closed
    EXPECT_TRUE(path.contains(QPointF(14, 6)));  // the triangle it closes

    // Every command, arcs, transforms and basic shapes: filled in black, the outlines match
    // rsvg's rendering of the same file. The shape inside <defs> is left out.
    const QList<QPainterPath> shapes = NQUSvgImageUtils::pathsFile(fixture("shapes.svg"), 72);
    EXPECT_EQ(shapes.size(), 6);
    QImage image(128, 96, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(2, 2);
        for (const QPainterPath& p : shapes)
            painter.fillPath(p, Qt::black);
    }
    expectLikeRsvg(image, fixture("shapes.svg"), QStringLiteral("paths"), 0.5);

    // Pixel coordinates at the resolution: the viewBox scale applies.
    const QList<QPainterPath> scaled = NQUSvgImageUtils::pathsData(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in" viewBox="0 0 20 10">)"
        R"(<rect x="5" y="0" width="10" height="10"/></svg>)",
        72);
    ASSERT_EQ(scaled.size(), 1);
    EXPECT_EQ(scaled[0].boundingRect(), QRectF(36, 0, 72, 72));
}

// Sizes and coordinates beyond what an int or the arc arithmetic holds: a side beyond an int is
// no size (it was converted to int, undefined), and an arc whose arithmetic overflows is a
// straight line (its segment count was an int made from NaN).
TEST_F(SvgImageUtils, NumbersBeyondTheirRangeAreRefused)
{
    const struct {
        const char* width;
        QSize size;
    } sizes[] = {
        {"3000000000", QSize(-1, -1)},
        {"1e400", QSize(-1, -1)},
        {"2147483648", QSize(-1, -1)},
        {"2147483647.9", QSize(2147483647, 10)},
    };
    for (const auto& c : sizes) {
        const QByteArray svg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" height="10" width=")") +
                               c.width + R"("/>)";
        EXPECT_EQ(NQUSvgImageUtils::defaultSizeData(svg), c.size) << c.width;
        EXPECT_TRUE(NQUSvgImageUtils::renderData(svg, QSize(), 72).isNull()) << c.width;
        EXPECT_TRUE(NQUSvgImageUtils::renderData(svg, 1.0, 72).isNull()) << c.width;
    }

    // Radii whose squares overflow and underflow: the centre is NaN, the arc a line to its end.
    const QList<QPainterPath> overflow = NQUSvgImageUtils::pathsData(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">)"
        R"(<path d="M 0 0 A 1e308 1e-308 0 0 1 10 10 L 0 10"/></svg>)",
        72);
    ASSERT_EQ(overflow.size(), 1);
    EXPECT_EQ(overflow[0].boundingRect(), QRectF(0, 0, 10, 10));
    // Ends at the double's limit: nothing drawable, nothing undefined.
    const QList<QPainterPath> far = NQUSvgImageUtils::pathsData(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20">)"
        R"(<path d="M 1e308 1e308 A 5 5 0 1 1 -1e308 -1e308 a 1e308 1e308 90 0 0 1e308 -1e308 L 1 1"/></svg>)",
        72);
    for (const QPainterPath& path : far) {
        for (int i = 0; i < path.elementCount(); ++i) {
            EXPECT_TRUE(std::isfinite(path.elementAt(i).x));
            EXPECT_TRUE(std::isfinite(path.elementAt(i).y));
        }
    }
}

// Random and truncated path data and sizes from a fixed seed: every call returns, with finite
// points only (the sanitizer build checks that nothing on the way is undefined).
TEST_F(SvgImageUtils, RandomAndTruncatedPathDataIsReadSafely)
{
    const char* numbers[] = {"0", "1", "-1", "2.5", ".5", "1e308", "-1e308", "1e-308", "-1e-320", "3e9",
                             "1e400", "-0", "1.5.5", "7e", "-"};
    const char commands[] = "MmLlHhVvCcSsQqTtAaZz";
    std::mt19937 random(424242);
    const QByteArray head = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40"><path d=")";
    auto check = [&](const QByteArray& d) {
        for (const QPainterPath& path : NQUSvgImageUtils::pathsData(head + d + R"("/></svg>)", 72)) {
            for (int i = 0; i < path.elementCount(); ++i)
                ASSERT_TRUE(std::isfinite(path.elementAt(i).x) && std::isfinite(path.elementAt(i).y)) << d.constData();
        }
    };
    const QByteArray valid = "M10 10 a5 7 30 1 0 8 8 A 3 3 0 0 1 2 2 c1 2 3 4 5 6 s1 1 2 2 q1 1 2 2 t3 3 h4 v-4 z";
    for (qsizetype length = 0; length <= valid.size(); ++length)
        check(valid.left(length));
    for (int round = 0; round < 2000; ++round) {
        QByteArray d;
        for (int items = 1 + random() % 24; items > 0; --items) {
            const unsigned pick = random() % 10;
            if (pick < 2)
                d += commands[random() % (sizeof(commands) - 1)];
            else if (pick < 3)
                d += (random() % 2) ? '1' : '0';  // a flag
            else
                d += numbers[random() % std::size(numbers)];
            d += (random() % 3 == 0) ? "," : " ";
        }
        check(d);
    }
    for (const char* width : numbers) {
        for (const char* height : numbers) {
            const QByteArray svg = QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width=")") + width +
                                   R"(" height=")" + height + R"(" viewBox="0 0 )" + height + " " + width + R"("/>)";
            const QSize size = NQUSvgImageUtils::defaultSizeData(svg);
            EXPECT_TRUE(size == QSize(-1, -1) || (size.width() >= 0 && size.height() >= 0)) << svg.constData();
            NQUSvgImageUtils::renderData(svg, QSize(), 72);
        }
    }
}

TEST_F(SvgImageUtils, FailuresGiveEmptyResults)
{
    const QString missing = fixture("missing.svg");
    EXPECT_TRUE(NQUSvgImageUtils::renderFile(missing, 1.0, 72).isNull());
    EXPECT_TRUE(NQUSvgImageUtils::renderFile(missing, QSize(16, 16), 72).isNull());
    EXPECT_TRUE(NQUSvgImageUtils::pathsFile(missing, 72).isEmpty());
    EXPECT_EQ(NQUSvgImageUtils::defaultSizeFile(missing), QSize(-1, -1));
    EXPECT_TRUE(NQUSvgImageUtils::renderData("<svg", 1.0, 72).isNull());
    EXPECT_TRUE(NQUSvgImageUtils::pathsData("not xml", 72).isEmpty());
    // Zero-sized drawings and malformed path data.
    EXPECT_TRUE(NQUSvgImageUtils::renderData(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="5"/>)",
                                             1.0, 72)
                    .isNull());
    const QList<QPainterPath> partial = NQUSvgImageUtils::pathsData(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9"><path d="M1 1 L5 1 L5 x 5"/>)"
        R"(<path d="5 5 L 1 1"/><rect width="-3" height="4"/></svg>)",
        72);
    ASSERT_EQ(partial.size(), 1);  // the readable start of the first path
    EXPECT_EQ(partial[0].boundingRect(), QRectF(1, 1, 4, 0));
}

}  // namespace

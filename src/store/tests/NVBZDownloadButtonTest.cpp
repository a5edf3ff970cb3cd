// The download button: the progress ring's geometry and arc, the clamping of the value, the
// re-polish on a switch between no ring and a ring (and only then), and screenshots.
#include "store/NVBZDownloadButton.h"
#include "store/NVBZDownloadPopup.h"
#include "store/tests/DownloadWidgetsTestSupport.h"
#include "style/StyleCore.h"

#include <QEvent>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>

using namespace DownloadTest;

namespace {

// Renders the button alone over white.
QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Empty flags leave out the two defaults, DrawWindowBackground and DrawChildren, so whatever
    // the button does not paint itself stays white.
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Allows 8 steps per channel for rounding and blending; the alpha channel is not compared.
bool near(QRgb a, const QColor& b)
{
    return std::abs(qRed(a) - b.red()) <= 8 && std::abs(qGreen(a) - b.green()) <= 8 && std::abs(qBlue(a) - b.blue()) <= 8;
}

std::string hex(QRgb pixel)
{
    return QColor(pixel).name().toStdString();
}

QColor groove()
{
    return engine()->variableColor(QStringLiteral("NVBZ_DOWNLOAD_BUTTON_GROOVE_COLOR"));
}

QColor accent()
{
    return engine()->variableColor(QStringLiteral("NVBZ_DOWNLOAD_BUTTON_ACCENT_COLOR"));
}

// The pixel on the ring of a 100 x 100 button (pen 10, inset 7: centre 50, 50, radius 43) at
// the angle in degrees clockwise from twelve o'clock.
QRgb ringPixel(const QImage& image, double degrees)
{
    // std::sin and std::cos take radians. Angles run clockwise from the top, so sine gives x and
    // cosine is subtracted from y, which grows downwards: 0 degrees is pixel (50, 7), 180 degrees
    // is (50, 93).
    const double a = degrees * M_PI / 180.0;
    return image.pixel(int(std::floor(50 + 43 * std::sin(a))), int(std::floor(50 - 43 * std::cos(a))));
}

// Counts the StyleChange events of the object it is installed on, which serves as the measure of a
// repolish.
class StyleChangeCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++count;
        // Returning false lets the event go on to the button, so counting does not alter its
        // behaviour.
        return false;
    }
};

}  // namespace

TEST(DownloadButton, StartsWithoutRingAndWithBothSheetVariablesFalse)
{
    engine();
    NVBZDownloadButton button;
    EXPECT_EQ(button.progress(), -1);
    EXPECT_FALSE(button.warning());
    // PROGRESS is a flag for the sheet that says whether a ring is shown, not the percentage
    // itself.
    EXPECT_EQ(button.property("nqss-var-PROGRESS"), QVariant(false));
    EXPECT_EQ(button.property("nqss-var-WARNING"), QVariant(false));
}

TEST(DownloadButton, RingArcFollowsTheProgressClockwiseFromTwelve)
{
    engine();
    // An invalid colour reads as 0 in its channels, and two equal colours would let the arc checks
    // pass wherever the arc ended. These three conditions make the pixel comparisons below
    // meaningful.
    ASSERT_TRUE(groove().isValid());
    ASSERT_TRUE(accent().isValid());
    ASSERT_NE(groove(), accent());
    NVBZDownloadButton button;
    button.resize(100, 100);
    button.ensurePolished();

    // 37 %: 0.37 x 360 = 133.2, drawn as 133 degrees; the round caps reach about 7 degrees on.
    button.setProgress(37);
    QImage image = render(button);
    // Stops at 126, short of the arc's end at 133 degrees, to stay on pure accent colour.
    for (double d = 2; d <= 126; d += 4)
        EXPECT_TRUE(near(ringPixel(image, d), accent())) << "37 % at " << d << ": " << hex(ringPixel(image, d));
    // A round cap adds half the pen, 5 / 43 rad or about 6.7 degrees, at both ends. The arc
    // therefore shows up to about 140 and again from about 353, and the groove is sampled between
    // those.
    for (double d = 148; d <= 350; d += 6)
        EXPECT_TRUE(near(ringPixel(image, d), groove())) << "37 % at " << d << ": " << hex(ringPixel(image, d));
    saveScreenshot(image, "21e-button-ring-37-large");

    // 100 % and above: the whole circle over the groove.
    for (int value : {100, 150}) {
        button.setProgress(value);
        // 150 is stored as 100, so the getter never reports more than a full ring here.
        EXPECT_EQ(button.progress(), 100);
        image = render(button);
        for (double d = 0; d < 360; d += 5)
            EXPECT_TRUE(near(ringPixel(image, d), accent())) << value << " at " << d << ": " << hex(ringPixel(image, d));
    }

    // Any negative value removes the ring.
    button.setProgress(-7);
    // Negative input is normalised: -7 reads back as -1, the same value as on a new button.
    EXPECT_EQ(button.progress(), -1);
    image = render(button);
    // An exact comparison with white works because render() leaves unpainted pixels as they were
    // filled.
    for (double d = 0; d < 360; d += 5)
        EXPECT_EQ(ringPixel(image, d), qRgb(255, 255, 255)) << "no ring at " << d << ": " << hex(ringPixel(image, d));
}

TEST(DownloadButton, RingOfANarrowButtonSitsInTheCentredSquare)
{
    // 20 x 30: s = 20, pen 2, inset 3, ring rectangle (3, 8) 14 x 14: a circle of radius 7
    // around (10, 15), its stroke from 6 to 8 away from the centre.
    engine();
    NVBZDownloadButton button;
    button.resize(20, 30);
    button.ensurePolished();
    button.setProgress(50);  // the right half accent, the left half groove
    const QImage image = render(button);
    // Antialiasing blends the stroke's edges: a ring pixel is near its colour, an outside one light.
    const auto ring = [](QRgb pixel, const QColor& colour) {
        // Sums the differences of the three channels and allows 48 in all, looser than near(),
        // because a stroke only 2 wide is affected more by blended edges.
        return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green()) +
                   std::abs(qBlue(pixel) - colour.blue()) <= 48;
    };
    const auto light = [](QRgb pixel) { return qRed(pixel) >= 0xd0 && qGreen(pixel) >= 0xd0 && qBlue(pixel) >= 0xd0; };
    // The left stroke runs from x = 10 - 8 = 2 to 10 - 6 = 4 and so covers the pixel columns 2 and
    // 3.
    for (const QPoint p : {QPoint(2, 15), QPoint(3, 15)})
        EXPECT_TRUE(ring(image.pixel(p), groove())) << p.x() << "," << p.y() << ": " << hex(image.pixel(p));
    // The right stroke runs from x = 16 to 18, the columns 16 and 17.
    for (const QPoint p : {QPoint(16, 15), QPoint(17, 15)})
        EXPECT_TRUE(ring(image.pixel(p), accent())) << p.x() << "," << p.y() << ": " << hex(image.pixel(p));
    // At the top and bottom the two colours meet, so these points only have to be covered, in
    // whichever colour: the strokes are y 7 to 9 and 21 to 23.
    for (const QPoint p : {QPoint(10, 8), QPoint(10, 21), QPoint(10, 22)})
        EXPECT_FALSE(light(image.pixel(p))) << p.x() << "," << p.y() << ": " << hex(image.pixel(p));
    // The first six points lie one pixel inside or outside the stroke and fix its width and place.
    // The last two are the edge rows of the widget, beyond the centred square, which takes up rows
    // 5 to 24.
    for (const QPoint p : {QPoint(1, 15), QPoint(4, 15), QPoint(15, 15), QPoint(18, 15), QPoint(10, 6), QPoint(10, 24),
                           QPoint(10, 0), QPoint(10, 29)})
        EXPECT_TRUE(light(image.pixel(p))) << p.x() << "," << p.y() << ": " << hex(image.pixel(p));
}

TEST(DownloadButton, RepolishesOnlyWhenTheRingComesOrGoes)
{
    engine();
    NVBZDownloadButton button;
    button.ensurePolished();
    StyleChangeCounter counter;
    button.installEventFilter(&counter);
    // A single repolish may send more than one StyleChange, so its count is measured here and used
    // as the unit below.
    NQUStyleCore::instance()->repolish(&button, false);
    const int oneRepolish = counter.count;
    // With a count of 0 the steps with and without a repolish could not be told apart.
    ASSERT_GT(oneRepolish, 0);

    // The steps build on each other, starting from no ring: 0 already shows one, 50 and 120 only
    // change its value, -1 takes it away, -5 finds none, and 37 brings it back.
    const struct {
        int value;
        bool repolished;
    } steps[] = {{0, true}, {50, false}, {50, false}, {120, false}, {-1, true}, {-5, false}, {37, true}};
    for (const auto& step : steps) {
        counter.count = 0;
        button.setProgress(step.value);
        EXPECT_EQ(counter.count, step.repolished ? oneRepolish : 0) << step.value;
        // The flag follows the sign of the value alone, so 0 gives true.
        EXPECT_EQ(button.property("nqss-var-PROGRESS"), QVariant(step.value >= 0)) << step.value;
    }

    counter.count = 0;
    button.setWarning(true);
    EXPECT_EQ(counter.count, oneRepolish);
    EXPECT_EQ(button.property("nqss-var-WARNING"), QVariant(true));
    counter.count = 0;
    // Setting the warning it already has must not cost another repolish.
    button.setWarning(true);
    EXPECT_EQ(counter.count, 0);
}

TEST(DownloadButton, Screenshots)
{
    engine();
    const struct {
        int progress;
        bool warning;
        const char* name;
    } looks[] = {{-1, false, "idle"}, {0, false, "0"}, {37, false, "37"}, {100, false, "100"},
                 {-1, true, "warning"}, {60, true, "warning-60"}};
    const int scale = 4;
    // One cell is 24 x 4 = 96 pixels wide, so the six looks make a strip of 576 x 96.
    QImage strip(24 * scale * int(std::size(looks)), 24 * scale, QImage::Format_ARGB32);
    strip.fill(QColor("#2d2d2d"));
    QPainter painter(&strip);
    int x = 0;
    for (const auto& look : looks) {
        NVBZDownloadButton button;
        button.resize(24, 24);
        button.ensurePolished();
        button.setProgress(look.progress);
        button.setWarning(look.warning);
        QImage cell(24 * scale, 24 * scale, QImage::Format_ARGB32);
        // With a ratio of 4 the 96 pixel image counts as 24 units wide, so the button draws itself
        // in fine detail instead of being enlarged afterwards.
        cell.setDevicePixelRatio(scale);
        cell.fill(QColor("#2d2d2d"));
        button.render(&cell, QPoint(), QRegion(), QWidget::RenderFlags());
        saveScreenshot(cell, QStringLiteral("21e-button-%1").arg(look.name));
        // Back to 1 before the copy; at ratio 4 drawImage would place the cell at 24 x 24 in the
        // strip.
        cell.setDevicePixelRatio(1);
        painter.drawImage(x, 0, cell);
        x += 24 * scale;
    }
    // The painter has to let go of the strip before the image is saved.
    painter.end();
    saveScreenshot(strip, "21e-button-states");
}

TEST(DownloadPopup, IsAFramelessPopupOnThePopupBackground)
{
    engine();
    QWidget parent;
    NVBZDownloadPopup popup(&parent);
    // The mask drops flags that Qt may add on its own and keeps the two that matter.
    EXPECT_EQ(popup.windowFlags() & (Qt::Popup | Qt::FramelessWindowHint), Qt::Popup | Qt::FramelessWindowHint);
    // Owned by the popup, which deletes it. It stands for any content and shows that the
    // background colour reaches child widgets as well.
    QWidget* inside = new QWidget(&popup);
    popup.ensurePolished();
    inside->ensurePolished();
    EXPECT_EQ(popup.palette().color(QPalette::Window), QColor("#202020"));
    EXPECT_EQ(inside->palette().color(QPalette::Window), QColor("#202020"));
}

// Popup placement on the offscreen screen (800 pixels wide, at the origin), the balloon's outline,
// and the two ways a popup closes itself.
#include "style/RoundedPolygon.h"
#include "style/WindowHelper.h"
#include "style/tests/WidgetsTestEnvironment.h"
#include "style/widgets/BalloonPopup.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

using Anchor = NQUPopup::_anchor;

const NQUBalloonPopup::_geometry kPopover{14, 0, 3, 16, 12};

// A top-level window that is itself the anchor, at a global rectangle.
struct AnchorWindow {
    explicit AnchorWindow(const QRect& global)
    {
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(global);
        window.show();
    }
    QWidget window;
};

std::unique_ptr<NQUBalloonPopup> balloon(const NQUBalloonPopup::_geometry& geometry = kPopover,
                                         Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint)
{
    auto popup = std::make_unique<NQUBalloonPopup>(nullptr, flags);
    popup->setBalloonGeometry(geometry);
    auto* contents = new QWidget;
    contents->setFixedSize(80, 40);
    popup->setContentsWidget(contents);
    return popup;
}

QRect screenRect()
{
    return QApplication::primaryScreen()->geometry();
}

TEST(Popup, BalloonBelowAWidget)
{
    WidgetsTest::engine();
    ASSERT_EQ(screenRect().topLeft(), QPoint(0, 0));
    ASSERT_EQ(screenRect().width(), 800);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 300, 200);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(10, 10, 100, 20);
    window.show();

    auto popup = balloon();
    popup->setOffset(5, 0);
    popup->present(anchor);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->effectiveAnchorPlacement(), NQUPopup::Below);
    EXPECT_EQ(popup->layout()->contentsMargins(), QMargins(16, 30, 16, 16));
    EXPECT_EQ(popup->size(), QSize(80 + 32, 40 + 46));
    const QRect a(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    EXPECT_EQ(popup->y(), a.bottom() + 5);
    const int cx = (a.left() + a.right()) / 2;
    EXPECT_EQ(popup->x(), cx - popup->width() / 2);
    // Body from row 14 down; the arrow's tip on the popup's top edge, at the anchor's centre,
    // its base as wide as the anchor (arrowBase 0).
    const auto outline = popup->contentsPath(false);
    ASSERT_EQ(outline->vertices.size(), 7u);
    EXPECT_EQ(outline->vertices[0].point, QPointF(0, 14));
    EXPECT_EQ(outline->vertices[2].point, QPointF(cx - popup->x(), 0));
    EXPECT_EQ(outline->vertices[2].radius, 3.0);
    EXPECT_EQ(outline->vertices[1].point, QPointF(cx - popup->x() - 50, 14));
    EXPECT_EQ(outline->vertices[3].point, QPointF(cx - popup->x() + 50, 14));
    EXPECT_EQ(outline->radius, 12.0);
    popup->close();
}

TEST(Popup, ArrowBaseFromTheAnchor)
{
    WidgetsTest::engine();
    struct Case {
        const char* name;
        double arrowBase;
        bool pointAnchor;
        double halfBase;
    };
    const Case cases[] = {
        {"set base", 6, false, 3},
        {"40-pixel anchor", 0, false, 20},
        {"point anchor", 0, true, 7},  // arrowLength 14
    };
    for (const Case& c : cases) {
        auto geometry = kPopover;
        geometry.arrowBase = c.arrowBase;
        auto popup = balloon(geometry);
        if (c.pointAnchor)
            popup->present(QPoint(300, 200));
        else
            popup->present(QRect(280, 180, 40, 20));
        const auto outline = popup->contentsPath(false);
        ASSERT_EQ(outline->vertices.size(), 7u) << c.name;
        const QPointF tip = outline->vertices[2].point;
        EXPECT_EQ(outline->vertices[1].point.x(), tip.x() - c.halfBase) << c.name;
        EXPECT_EQ(outline->vertices[3].point.x(), tip.x() + c.halfBase) << c.name;
        // The grown outline is one pixel wider everywhere.
        const auto grown = popup->contentsPath(true);
        EXPECT_EQ(grown->vertices[3].point.x(), tip.x() + c.halfBase + 1) << c.name;
        EXPECT_EQ(grown->vertices[2].point, tip - QPointF(0, 1)) << c.name;
        popup->close();
    }
}

TEST(Popup, PlacementTable)
{
    WidgetsTest::engine();
    struct Case {
        const char* name;
        QRect anchor;
        QList<Anchor> placements;
        bool change, slide, gravity;
        Anchor expected;
        // The expected top-left; a negative coordinate is not checked.
        QPoint at;
    };
    // A balloon of 80 x 40 contents: 112 x 86 below or above, 126 x 72 beside the anchor.
    // Anchor 70 rows above the screen's bottom (centre row B - 61): nothing below fits.
    const int B = screenRect().bottom() + 1;
    const QRect low(300, B - 70, 100, 20);
    // Sticks out past the screen's right edge; centre column 789.
    const QRect right(740, 100, 100, 20);
    const Case cases[] = {
        {"single Below, no change: kept though it does not fit", low, {NQUPopup::Below}, false, false, true,
         NQUPopup::Below, QPoint(349 - 56, B - 51)},
        {"change: falls back to RightOf, centred on the anchor point", low, {NQUPopup::Below}, true, false, true,
         NQUPopup::RightOf, QPoint(399, B - 61 - 36)},
        // t = left margin 30 + half the anchor's height 10: the anchor point lies 40 below the top.
        {"change, slide and gravity: pushed down", low, {NQUPopup::Below}, true, true, true, NQUPopup::RightOf,
         QPoint(399, B - 61 - 40)},
        {"change and slide without gravity: stays centred", low, {NQUPopup::Below}, true, true, false,
         NQUPopup::RightOf, QPoint(399, B - 61 - 36)},
        {"two entries are tried with the flag off", low, {NQUPopup::Below, NQUPopup::Above}, false, false, true,
         NQUPopup::Above, QPoint(349 - 56, B - 70 - 86)},
        {"only the facing edge counts", right, {NQUPopup::Below}, true, false, true, NQUPopup::Below,
         QPoint(789 - 56, 119)},
        {"sliding brings it back on screen", right, {NQUPopup::Below}, true, true, true, NQUPopup::Below,
         QPoint(799 - 111, 119)},
        {"empty list counts as Below", low, {}, true, false, true, NQUPopup::RightOf, QPoint(399, B - 61 - 36)},
        {"values out of range are dropped", low, {Anchor(7), NQUPopup::Above, Anchor(-1)}, false, false, true,
         NQUPopup::Above, QPoint(349 - 56, B - 70 - 86)},
    };
    for (const Case& c : cases) {
        AnchorWindow anchor(c.anchor);
        auto popup = balloon();
        popup->setAnchorPlacements(c.placements);
        popup->setAllowChangePlacement(c.change);
        popup->setAllowSlidePlacement(c.slide);
        popup->setAllowGravity(c.gravity);
        popup->present(&anchor.window);
        EXPECT_EQ(popup->effectiveAnchorPlacement(), c.expected) << c.name;
        EXPECT_EQ(popup->pos(), c.at) << c.name;
        // The stored list never changes by the fallbacks, and is never empty.
        EXPECT_FALSE(popup->anchorPlacements().isEmpty()) << c.name;
        EXPECT_LE(popup->anchorPlacements().size(), 2) << c.name;
        popup->close();
    }
}

TEST(Popup, ArrowFollowsTheAnchorAfterGravity)
{
    WidgetsTest::engine();
    const int B = screenRect().bottom() + 1;
    AnchorWindow anchor(QRect(300, B - 70, 100, 20));
    auto popup = balloon();
    popup->setAllowChangePlacement(true);
    popup->setAllowSlidePlacement(true);
    popup->present(&anchor.window);
    ASSERT_EQ(popup->effectiveAnchorPlacement(), NQUPopup::RightOf);
    // Vertices: corners TL, TR, BR, BL, then the arrow on the left edge; its tip at the anchor.
    const auto outline = popup->contentsPath(false);
    ASSERT_EQ(outline->vertices.size(), 7u);
    EXPECT_EQ(outline->vertices[5].point, QPointF(0, B - 61 - popup->y()));
    EXPECT_EQ(outline->vertices[0].point, QPointF(14, 0));
    popup->close();
}

TEST(Popup, PointAfterAWidgetKeepsTheWidget)
{
    WidgetsTest::engine();
    AnchorWindow anchor(QRect(200, 200, 100, 20));
    auto popup = balloon();
    popup->present(&anchor.window);
    const QRect widgetRect = popup->anchorRect();
    EXPECT_EQ(widgetRect, QRect(200, 200, 100, 20));
    popup->present(QPoint(10, 10));
    EXPECT_EQ(popup->anchorRect(), widgetRect);

    // A zero-height rectangle is a point at its centre; a point then replaces it.
    auto other = balloon();
    other->present(QRect(100, 100, 40, 0));
    EXPECT_FALSE(other->anchorRect().isValid());
    EXPECT_EQ(other->anchorRect().topLeft(), QPoint(119, 99));
    other->present(QPoint(10, 10));
    EXPECT_EQ(other->anchorRect().topLeft(), QPoint(10, 10));
    popup->close();
    other->close();
}

class CountingBalloon : public NQUBalloonPopup {
public:
    using NQUBalloonPopup::NQUBalloonPopup;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        NQUBalloonPopup::mousePressEvent(event);
    }
};

void press(QWidget* widget, const QPoint& at)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(Popup, PressOutsideTheOutlineClosesAndIsNotDelivered)
{
    WidgetsTest::engine();
    CountingBalloon popup(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popup.setBalloonGeometry(kPopover);
    auto* contents = new QWidget;
    contents->setFixedSize(80, 40);
    popup.setContentsWidget(contents);
    popup.present(QRect(300, 100, 100, 20));
    ASSERT_TRUE(popup.isVisible());
    // Inside the body but beside the contents: delivered, stays open.
    press(&popup, QPoint(4, 20));
    EXPECT_EQ(popup.presses, 1);
    EXPECT_TRUE(popup.isVisible());
    // The transparent corner beside the arrow, above the body.
    press(&popup, QPoint(2, 2));
    EXPECT_EQ(popup.presses, 1);
    EXPECT_FALSE(popup.isVisible());
}

TEST(Popup, WithoutACompositorTheWindowIsOpaqueAndMaskedToTheOutline)
{
    WidgetsTest::engine();
    ASSERT_FALSE(NQUWindowHelper::screenHasCompositor(QApplication::primaryScreen()));  // offscreen has none
    auto popup = balloon(kPopover, Qt::Popup | Qt::FramelessWindowHint);
    EXPECT_FALSE(popup->isTranslucent());
    EXPECT_FALSE(popup->testAttribute(Qt::WA_TranslucentBackground));
    popup->present(QRect(300, 100, 100, 20));
    ASSERT_TRUE(popup->isVisible());
    ASSERT_EQ(popup->effectiveAnchorPlacement(), NQUPopup::Below);
    const QRegion mask = popup->mask();
    const QPainterPath outline = popup->contentsPath(false)->qtPath();
    // Every pixel of the outline is in the mask; the corners beside the arrow and the rounded
    // body's corners are not.
    for (int y = 0; y < popup->height(); ++y)
        for (int x = 0; x < popup->width(); ++x)
            if (outline.contains(QPointF(x + 0.5, y + 0.5)))
                ASSERT_TRUE(mask.contains(QPoint(x, y))) << x << "," << y;
    EXPECT_FALSE(mask.contains(QPoint(2, 2)));
    EXPECT_FALSE(mask.contains(QPoint(0, 14)));
    EXPECT_FALSE(mask.contains(QPoint(popup->width() - 1, popup->height() - 1)));
    EXPECT_TRUE(mask.contains(QPoint(popup->width() / 2, 2)));  // the arrow's tip

    // Moved above its anchor, the arrow and the mask turn with it.
    popup->setAnchorPlacements({NQUPopup::Above});
    popup->present(QRect(300, 300, 100, 20));
    ASSERT_EQ(popup->effectiveAnchorPlacement(), NQUPopup::Above);
    EXPECT_TRUE(popup->mask().contains(QPoint(popup->width() / 2, popup->height() - 3)));
    EXPECT_FALSE(popup->mask().contains(QPoint(2, popup->height() - 3)));
    EXPECT_TRUE(popup->mask().contains(QPoint(2, 20)));

    // What the screen shows without a compositor: the desktop around the popup's outline.
    const QPixmap window = popup->grab();
    QImage shot(window.size(), QImage::Format_ARGB32);
    shot.fill(QColor(0x3a, 0x6e, 0xa5));
    QPainter painter(&shot);
    painter.setClipRegion(popup->mask());
    painter.drawPixmap(0, 0, window);
    painter.end();
    EXPECT_EQ(shot.pixelColor(2, popup->height() - 3), QColor(0x3a, 0x6e, 0xa5));
    EXPECT_EQ(shot.pixelColor(popup->width() / 2, 20), popup->palette().color(QPalette::Window));
    EXPECT_TRUE(WidgetsTest::saveScreenshot(shot, QStringLiteral("15g-popup-without-compositor"), 1.0));
}

TEST(Popup, AnchorWindowMoveClosesOnce)
{
    WidgetsTest::engine();
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(10, 10, 100, 20);
    window.show();
    auto popup = balloon();
    popup->present(anchor);
    ASSERT_TRUE(popup->isVisible());
    QMoveEvent first(QPoint(110, 100), QPoint(100, 100));
    QApplication::sendEvent(&window, &first);
    EXPECT_FALSE(popup->isVisible());
    // Presented again at a rectangle: no window is watched any more.
    popup->present(QRect(100, 100, 10, 10));
    ASSERT_TRUE(popup->isVisible());
    QMoveEvent second(QPoint(120, 100), QPoint(110, 100));
    QApplication::sendEvent(&window, &second);
    EXPECT_TRUE(popup->isVisible());
    // Deactivation closes too.
    popup->present(anchor);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&window, &deactivate);
    EXPECT_FALSE(popup->isVisible());
}

}  // namespace

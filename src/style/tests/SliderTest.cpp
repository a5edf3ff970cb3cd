// The slider: the jump to a click (QStyle's own mapping as the oracle), the value balloon
// (text, position, following a drag, closing), its properties, and wheel turns reaching
// the parent.
#include "style/tests/WidgetsTestEnvironment.h"
#include "style/widgets/Slider.h"

#include "style/RoundedPolygon.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

namespace {

// Sends mouse, tooltip, leave and wheel events to the slider and compares its value and its
// balloon with positions worked out from the style. TestSlider fixes the geometry with a sheet of
// its own, so that pixel positions convert to known values, and ProbeSlider reports where the
// style puts the handle. A press moves the value, and once feedback is on it also brings up the
// balloon, which follows the drag until the release. The balloon exists only while it is
// presented, so tests fetch it again after each closing.
class ProbeSlider : public NQUSlider {
public:
    using NQUSlider::NQUSlider;
    QRect handle() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    }
};

// 200 pixels wide with a 20-pixel handle, from 0 to 100.
struct TestSlider {
    TestSlider()
    {
        // The window starts 300 pixels down the screen, which leaves space over the slider for a
        // balloon that is expected to be placed above it.
        window.setGeometry(100, 300, 300, 100);
        slider = new ProbeSlider(Qt::Horizontal, &window);
        // With this property set, the sheet given next stays in force instead of the engine's. The
        // tests confirm it by asserting a 20-pixel handle before they calculate with it.
        slider->setProperty("nqss-ignore", true);
        slider->setStyleSheet("QSlider::groove:horizontal { height: 4px; background: gray; }"
                              "QSlider::handle:horizontal { width: 20px; margin: -8px 0; background: white; }");
        slider->setRange(0, 100);
        // A 200-pixel slider with a 20-pixel handle leaves 180 pixels of travel for the 100 steps,
        // or 1.8 pixels a step.
        slider->setGeometry(50, 40, 200, 20);
        window.show();
    }
    QRect handle() const { return slider->handle(); }
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons)
    {
        // Qt reports no causing button for a move, only the buttons held. A press and a release
        // both name the left one.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(slider->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(slider, &event);
    }
    // The arrow's tip in global coordinates.
    QPoint tip() const
    {
        // Call this only while a balloon is presented, because toolTipBalloon() returns null at
        // other times and the pointer is used unchecked.
        NQUBalloonPopup* balloon = slider->toolTipBalloon();
        const auto outline = balloon->contentsPath(false);
        // The outline is in the balloon's own coordinates with fractions, so the point is rounded
        // and then mapped to the screen.
        return balloon->mapToGlobal(outline->vertices[4].point.toPoint());
    }
    bool started = (WidgetsTest::engine(), true);
    QWidget window;
    ProbeSlider* slider;
};

TEST(Slider, ClickOnTheGrooveJumps)
{
    TestSlider t;
    ASSERT_EQ(t.handle().width(), 20);
    QSignalSpy moved(t.slider, &QSlider::sliderMoved);
    t.mouse(QEvent::MouseButtonPress, QPoint(110, 10), Qt::LeftButton);
    // The jump centres the handle on the pointer, so half its width is taken off: 110 - 10 = 100
    // of 180 pixels, and 100 * 100 / 180 = 55.6 rounds to 56.
    const int expected = QStyle::sliderValueFromPosition(0, 100, 110 - 10, 200 - 20, false);
    EXPECT_EQ(expected, 56);
    EXPECT_EQ(t.slider->value(), expected);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.first().first().toInt(), expected);
    // The handle is now under the pointer: the press started a drag.
    EXPECT_TRUE(t.slider->isSliderDown());
    t.mouse(QEvent::MouseButtonRelease, QPoint(110, 10), Qt::NoButton);

    // A click on the handle does not jump.
    moved.clear();
    // Six pixels off centre is still inside the 20-pixel handle. A jump would shift the value by
    // about three steps, so an unchanged value proves that none happened.
    const QPoint onHandle = t.handle().center() + QPoint(6, 0);
    t.mouse(QEvent::MouseButtonPress, onHandle, Qt::LeftButton);
    EXPECT_EQ(t.slider->value(), expected);
    EXPECT_EQ(moved.count(), 0);
    t.mouse(QEvent::MouseButtonRelease, onHandle, Qt::NoButton);
}

TEST(Slider, VerticalClickCountsFromTheBottom)
{
    WidgetsTest::engine();
    QWidget window;
    auto* slider = new ProbeSlider(Qt::Vertical, &window);
    slider->setProperty("nqss-ignore", true);
    slider->setStyleSheet("QSlider::groove:vertical { width: 4px; background: gray; }"
                          "QSlider::handle:vertical { height: 20px; margin: 0 -8px; background: white; }");
    slider->setRange(0, 100);
    slider->setGeometry(10, 10, 20, 200);
    window.show();
    ASSERT_EQ(slider->handle().height(), 20);
    for (bool inverted : {false, true}) {
        slider->setInvertedAppearance(inverted);
        // Puts the handle at the lower end in both directions, covering the last 20 of 200 pixels,
        // so the press at 110 lands on the groove.
        slider->setValue(inverted ? 100 : 0);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 110), QPointF(slider->mapToGlobal(QPoint(10, 110))),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &press);
        // Not inverted, the top is the maximum: position 100 over 180 upside down.
        EXPECT_EQ(slider->value(), QStyle::sliderValueFromPosition(0, 100, 100, 180, !inverted)) << inverted;
        // The press lies 100 pixels along the 180 of travel. Counted from the top that is 56, and
        // counted from the bottom 100 - 56 = 44.
        EXPECT_EQ(slider->value(), inverted ? 56 : 44);
        // Ends the drag that the press began, so the second pass starts with the slider released.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 110), QPointF(slider->mapToGlobal(QPoint(10, 110))),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &release);
    }
}

// Takes the balloon through its life: none while feedback is off, shown by a press, moved by a
// drag, kept on leaving with the button down, closed by the release, then shown again by hovering.
TEST(Slider, BalloonFollowsADragAndClosesOnLeaving)
{
    TestSlider t;
    // Feedback is off: a press shows nothing.
    t.mouse(QEvent::MouseButtonPress, QPoint(30, 10), Qt::LeftButton);
    EXPECT_EQ(t.slider->toolTipBalloon(), nullptr);
    t.mouse(QEvent::MouseButtonRelease, QPoint(30, 10), Qt::NoButton);
    // Any balloon property switches it on.
    t.slider->setProperty("tooltipFormat", "%1 %");
    t.slider->setProperty("tooltipOffset", "8px");
    EXPECT_TRUE(t.slider->isFeedbackEnabled());

    t.mouse(QEvent::MouseButtonPress, QPoint(110, 10), Qt::LeftButton);
    NQUBalloonPopup* balloon = t.slider->toolTipBalloon();
    ASSERT_NE(balloon, nullptr);
    ASSERT_TRUE(balloon->isVisible());
    EXPECT_EQ(balloon->effectiveAnchorPlacement(), NQUPopup::Above);
    auto* label = balloon->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "56 %");
    // The label is sized for the maximum's text, "100 %".
    EXPECT_EQ(label->width(), label->fontMetrics().boundingRect("100 %").width());
    // The tip points at the middle of the handle's top edge, 8 pixels above it.
    const QRect handle(t.slider->mapToGlobal(t.handle().topLeft()), t.handle().size());
    // With edges at 250 and 269 the integer middle is 259. The 8 is the tooltipOffset set above.
    EXPECT_EQ(t.tip(), QPoint((handle.left() + handle.right()) / 2, handle.top() - 8));

    // Dragging moves the value, the text and the balloon.
    t.mouse(QEvent::MouseMove, QPoint(160, 10), Qt::LeftButton);
    // Fifty pixels are about 28 steps, but only the growth is checked here. The lines below take
    // the real value and handle position from the slider.
    EXPECT_GT(t.slider->value(), 56);
    EXPECT_EQ(t.slider->toolTipBalloon(), balloon);
    EXPECT_EQ(label->text(), QString("%1 %").arg(t.slider->value()));
    const QRect moved(t.slider->mapToGlobal(t.handle().topLeft()), t.handle().size());
    EXPECT_EQ(t.tip(), QPoint((moved.left() + moved.right()) / 2, moved.top() - 8));

    // Leaving while dragging keeps it; the release closes it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(t.slider, &leave);
    EXPECT_TRUE(balloon->isVisible());
    t.mouse(QEvent::MouseButtonRelease, QPoint(160, 10), Qt::NoButton);
    // balloon and label are not used after the release, since the slider no longer has a balloon.
    // The hover part asks for a new one.
    EXPECT_EQ(t.slider->toolTipBalloon(), nullptr);

    // Hovering shows it; leaving without a button closes it.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), t.slider->mapToGlobal(QPoint(5, 5)));
    // Sending the help event directly stands in for resting the pointer on the slider, without
    // waiting for Qt's tooltip delay.
    QApplication::sendEvent(t.slider, &hover);
    ASSERT_NE(t.slider->toolTipBalloon(), nullptr);
    EXPECT_TRUE(t.slider->toolTipBalloon()->isVisible());
    QApplication::sendEvent(t.slider, &leave);
    EXPECT_EQ(t.slider->toolTipBalloon(), nullptr);
}

TEST(Slider, BalloonTextAndSize)
{
    TestSlider t;
    EXPECT_EQ(t.slider->prepareToolTip(7, false), "7");
    // The last argument tells the callback why it is asked: true wants a text to measure the
    // balloon with, here the wide "-200.0 dB", and false wants the text to show.
    t.slider->setEnableFeedback(true, [](const NQUSlider*, int value, bool sizing) {
        return sizing ? QStringLiteral("-200.0 dB") : QStringLiteral("%1 dB").arg(value);
    });
    EXPECT_EQ(t.slider->prepareToolTip(7, false), "7 dB");
    EXPECT_EQ(t.slider->prepareToolTip(7, true), "-200.0 dB");
    t.slider->setTooltipFormat("%1 %");
    // Setting a format displaces the callback installed before. Even the sizing request now gives
    // the formatted value.
    EXPECT_EQ(t.slider->prepareToolTip(7, true), "7 %");

    struct Case {
        QVariant width;
        int stored;
    };
    // Zero, negative and unreadable widths are all stored as -1, while "60px" and the plain number
    // 60 give the same result.
    for (const Case& c : {Case{"0px", -1}, Case{"-5px", -1}, Case{"abc", -1}, Case{"60px", 60}, Case{60, 60}}) {
        t.slider->setTooltipWidth(c.width);
        EXPECT_EQ(t.slider->tooltipWidth().toInt(), c.stored) << c.width.toString().toStdString();
    }
    // A width of 60: the label is 60 wide and one line high.
    t.slider->presentToolTip();
    auto* label = t.slider->toolTipBalloon()->findChild<QLabel*>();
    EXPECT_EQ(label->size(), QSize(60, label->fontMetrics().lineSpacing()));
    // The sheet's font and colours reached label and balloon.
    EXPECT_EQ(label->font().pixelSize(), 11);
    const QImage shot = t.slider->toolTipBalloon()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 3)), QColor("#3c3c3c"));
    // Closes the balloon before the properties change, so the later presentation starts with the
    // new colours.
    t.slider->dismissToolTip();

    struct Geometry {
        const char* property;
        QVariant value;
        double stored;
    };
    // A bad value falls back to a fixed number instead of keeping the last good one: the arrow
    // length is set to 8, and "-1px" then makes it 4. Fractions are cut, so "5.7px" gives 5, and 0
    // is accepted for the tip radius.
    const Geometry geometry[] = {
        {"tooltipArrowLength", "8px", 8}, {"tooltipArrowLength", "-1px", 4}, {"tooltipArrowBase", "x", 6},
        {"tooltipArrowTipRadius", 0, 0}, {"tooltipSideMargin", "5.7px", 5}, {"tooltipCornerRadius", "-2px", 1},
        {"tooltipSlide", "3px", 3}, {"tooltipOffset", "-3px", 0},
    };
    for (const Geometry& g : geometry) {
        t.slider->setProperty(g.property, g.value);
        EXPECT_EQ(t.slider->property(g.property).toDouble(), g.stored) << g.property;
    }
    t.slider->setProperty("tooltipBackground", "#102030");
    EXPECT_EQ(t.slider->property("tooltipBackground").value<QColor>(), QColor("#102030"));
    t.slider->setProperty("tooltipBackground", "nocolour");
    // An unreadable colour replaces the earlier #102030 with an invalid one instead of leaving it
    // in place.
    EXPECT_FALSE(t.slider->property("tooltipBackground").value<QColor>().isValid());

    // The slider's own colours override the sheet's variables for its balloon alone.
    t.slider->setTooltipBackground("#102030");
    t.slider->setTooltipColor("#ff8000");
    t.slider->presentToolTip();
    NQUBalloonPopup* coloured = t.slider->toolTipBalloon();
    ASSERT_NE(coloured, nullptr);
    EXPECT_EQ(coloured->findChild<QLabel*>()->palette().color(QPalette::WindowText), QColor("#ff8000"));
    const QImage own = coloured->grab().toImage();
    EXPECT_EQ(QColor(own.pixel(own.width() / 2, 3)), QColor("#102030"));
    t.slider->dismissToolTip();
}

TEST(Slider, WheelTurnIsLeftToTheParent)
{
    WidgetsTest::engine();
    QScrollArea area;
    area.resize(300, 200);
    auto* page = new QWidget;
    // The page is 1000 pixels high in an area of 200, so the scroll bar has room to move when the
    // wheel turns down.
    page->setFixedSize(280, 1000);
    auto* slider = new NQUSlider(Qt::Horizontal, page);
    slider->setGeometry(10, 10, 200, 20);
    slider->setValue(50);
    // The scroll area takes ownership of the page, and the slider goes with it as the page's
    // child.
    area.setWidget(page);
    area.show();
    QWheelEvent wheel(QPointF(50, 10), QPointF(slider->mapToGlobal(QPoint(50, 10))), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    // Not taken and left ignored: Qt hands such an event to the parents, here the scroll area.
    EXPECT_EQ(slider->value(), 50);
    EXPECT_FALSE(wheel.isAccepted());
    // The same event is handed to the viewport directly, which shows that the turn the slider left
    // alone does scroll the area.
    QApplication::sendEvent(area.viewport(), &wheel);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

}  // namespace

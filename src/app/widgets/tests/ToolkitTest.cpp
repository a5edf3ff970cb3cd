// The shared toolkit: icon-and-text button (state names, spacings, icon cache, size hints),
// menu-button data, popover view, slider balloon texts and the change-detecting setters.
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSMenuButton.h"
#include "app/widgets/NVTSPopoverView.h"
#include "app/widgets/NVTSSlider.h"
#include "app/widgets/NVTSWidget.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "style/widgets/Slider.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Gtest builds a fresh fixture for each test, so start() runs again before every test body and
// must tolerate repeated calls in one process. Widgets are built in the bodies, after it has run,
// because Qt needs an application object before the first QWidget.
class Toolkit : public ::testing::Test {
protected:
    void SetUp() override { AppWidgetsTest::start(); }
};

// The icon for tests that need one that really loads; IconCacheAndSizeHints asserts that it
// renders to a non-null pixmap.
const QString kIcon = QStringLiteral(":/images/settings-gear.svg");

TEST_F(Toolkit, StateNamesAndColours)
{
    NVTSIconAndTextButton button(QStringLiteral("Output"));
    EXPECT_TRUE(button.hoverEffects());
    EXPECT_EQ(button.property("nqss-override").toString(), "NVTSIconAndTextButton");
    EXPECT_EQ(button.stateNameForCurrentMode(), "normal_color");
    EXPECT_EQ(button.currentImageAndTextMode(), 0);
    EXPECT_EQ(button.colorForCurrentMode(), QColor("#e6e6e6"));

    // Forcing the state keeps the test independent of where the real mouse cursor is.
    button.setForceHoverState(true);
    EXPECT_EQ(button.stateNameForCurrentMode(), "hover_color");
    EXPECT_EQ(button.currentImageAndTextMode(), 4);
    EXPECT_EQ(button.colorForCurrentMode(), QColor(Qt::white));
    EXPECT_EQ(button.backgroundColorForCurrentMode(), QColor("#4f4f4f"));

    // Hover is still forced at this point, so the result also shows that pressed outranks hover.
    button.setForceClickState(true);
    EXPECT_EQ(button.stateNameForCurrentMode(), "pressed_color");
    EXPECT_EQ(button.currentImageAndTextMode(), 1);
    button.setLightMode(true);
    EXPECT_EQ(button.colorForCurrentMode(), QColor(17, 17, 17));  // hover effects exist
    // Light mode and the forced press both stay on, so red has to win over the dark light-mode
    // colour just checked.
    button.setIsMutedMicrophone(true);
    EXPECT_EQ(button.colorForCurrentMode(), QColor(Qt::red));

    // The forced default holds until the mouse next enters or leaves.
    button.forceDefaultBackgroundColor();
    EXPECT_EQ(button.stateNameForCurrentMode(), "normal_color");
    // sendEvent delivers synchronously, so the state can be read on the next line. The forced
    // click outlived the forced default, which is why the name returns to pressed_color and not to
    // normal_color.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(button.stateNameForCurrentMode(), "pressed_color");

    // Both force flags are still set here: disabled outranks pressed and hover. Together with the
    // checks above, the mode numbers are 0 normal, 1 pressed, 3 disabled and 4 hover.
    button.setEnabled(false);
    EXPECT_EQ(button.stateNameForCurrentMode(), "disabled_color");
    EXPECT_EQ(button.currentImageAndTextMode(), 3);
    // Muted and light mode are cleared first so that the last check reads the plain disabled
    // background.
    button.setIsMutedMicrophone(false);
    button.setLightMode(false);
    EXPECT_EQ(button.backgroundColorForCurrentMode(), QColor("#595959"));
}

TEST_F(Toolkit, SpacingTable)
{
    // The first five members are the button's set-up, the last three the expected answers. The
    // rows below are filled by position, so a reordered member would silently change what the
    // neighbouring bools mean.
    struct Case {
        bool fixed;
        bool background;
        bool icon;
        NVTSIconAndTextButton::IconAlignment iconAlignment;
        Qt::AlignmentFlag text;
        bool left, middle, right;
    };
    // Without a background, a fixed-width button drops the spacing on the side where the text has
    // free room. With the icon right and the text right, the text stands against the icon: middle
    // and right are needed, left is not. Centred text keeps only the spacing on the icon's side,
    // while the row with a background keeps all three.
    const Case cases[] = {
        // Not fixed: every spacing applies (middle only with an icon).
        {false, false, true, NVTSIconAndTextButton::IconRight, Qt::AlignLeft, true, true, true},
        {false, false, false, NVTSIconAndTextButton::IconRight, Qt::AlignLeft, true, false, true},
        // Fixed, no background, icon right, text left: left 6, no middle.
        {true, false, true, NVTSIconAndTextButton::IconRight, Qt::AlignLeft, true, false, true},
        {true, false, true, NVTSIconAndTextButton::IconRight, Qt::AlignRight, false, true, true},
        {true, false, true, NVTSIconAndTextButton::IconRight, Qt::AlignHCenter, false, false, true},
        {true, true, true, NVTSIconAndTextButton::IconRight, Qt::AlignHCenter, true, true, true},
        {true, false, true, NVTSIconAndTextButton::IconLeft, Qt::AlignLeft, true, true, false},
        {true, false, true, NVTSIconAndTextButton::IconLeft, Qt::AlignRight, true, false, true},
        {true, false, true, NVTSIconAndTextButton::IconLeft, Qt::AlignHCenter, true, false, false},
    };
    // Each row gets its own button, so no fixed width, icon or alignment carries over from the row
    // before.
    for (const Case& c : cases) {
        NVTSIconAndTextButton button(QStringLiteral("Text"));
        if (c.fixed)
            button.setFixedWidth(120);
        button.showBackground(c.background);
        // Without this call the button has no icon path, which is what the second row relies on to
        // lose its middle spacing.
        if (c.icon)
            button.setSVGIconPath(kIcon);
        button.setIconAlignment(c.iconAlignment);
        button.setTextAlignment(c.text);
        EXPECT_EQ(button.hasFixedWidth(), c.fixed);
        // The streamed numbers are the text and icon alignments, which help to find the failing
        // row. EXPECT rather than ASSERT lets the remaining rows run after a failure.
        EXPECT_EQ(button.needLeftSpacing(), c.left) << int(c.text) << " " << int(c.iconAlignment);
        EXPECT_EQ(button.needMiddleSpacing(), c.middle) << int(c.text) << " " << int(c.iconAlignment);
        EXPECT_EQ(button.needRightSpacing(), c.right) << int(c.text) << " " << int(c.iconAlignment);
    }
}

TEST_F(Toolkit, IconCacheAndSizeHints)
{
    NVTSIconAndTextButton button(QStringLiteral("Output"));
    // The object name is the first part of the cache key, so it must be set before the image is
    // asked for.
    button.setObjectName(QStringLiteral("out"));
    EXPECT_TRUE(button.imageForCurrentMode().isNull());  // no icon path
    button.setSVGIconPath(kIcon);
    const QPixmap pixmap = button.imageForCurrentMode();
    // The cache checks below mean nothing for a null pixmap, so the test stops here.
    ASSERT_FALSE(pixmap.isNull());
    // At a device pixel ratio of 1 the key is "out-:/images/settings-gear.svg-normal_color-1".
    // Both arguments go in with one arg call, so a percent sign in the path could not be taken for
    // a placeholder.
    const QString key = QStringLiteral("out-%1-normal_color-%2").arg(kIcon, QString::number(button.devicePixelRatioF(), 'g', 6));
    QPixmap cached;
    EXPECT_TRUE(QPixmapCache::find(key, &cached));
    // Equal cache keys mean that both objects share the same pixmap data, not merely that they
    // look alike.
    EXPECT_EQ(cached.cacheKey(), pixmap.cacheKey());
    button.setIsMutedMicrophone(true);
    // Called only to fill the cache; the returned pixmap is not needed.
    button.imageForCurrentMode();
    // The muted variant has its own entry, with "-mutedMic" inserted before the ratio:
    // "...-normal_color-mutedMic-1". The split is at the last hyphen because the icon path
    // contains one too.
    EXPECT_TRUE(QPixmapCache::find(key.left(key.lastIndexOf('-')) + "-mutedMic-" + key.mid(key.lastIndexOf('-') + 1), &cached));

    // A missing file: no pixmap, nothing cached.
    button.setSVGIconPath(QStringLiteral(":/images/missing.svg"));
    EXPECT_TRUE(button.imageForCurrentMode().isNull());

    // Size hint: icon + text + three spacings + 1; a very long text is capped at 200.
    NVTSIconAndTextButton hinted(QStringLiteral("Output"));
    const QFontMetrics metrics(hinted.font());
    // The icon's width counts although this button has no icon path. With a 16 pixel icon and a 40
    // pixel text the sum is 16 + 40 + 12 + 1 = 69.
    const int expected = hinted.iconSize().width() + metrics.horizontalAdvance("Output") + 2 * 6 + 1;
    // The qualified call bypasses the override and gives the base class's hint, which serves as a
    // lower bound.
    EXPECT_EQ(hinted.sizeHint().width(), std::max(hinted.QPushButton::sizeHint().width(), expected));
    EXPECT_GE(hinted.sizeHint().height(), std::max(metrics.height(), hinted.iconSize().height()) + 8);
    // Only the minimum size hint is capped; the preferred width still grows with the text. A
    // layout may therefore squeeze the button to 200 but is asked for more.
    NVTSIconAndTextButton longText(QString(300, QLatin1Char('W')));
    EXPECT_GT(longText.sizeHint().width(), 200);
    EXPECT_EQ(longText.minimumSizeHint().width(), 200);
}

TEST_F(Toolkit, NoDotWithoutIcon)
{
    NVTSIconAndTextButton button;
    // The flag alone must paint nothing: the dot depends on an icon being there.
    button.setFirmwareUpdateAvailable(true);
    button.resize(60, 30);
    const QImage shot = button.grab().toImage();
    // The comparisons mask out the alpha byte, so only red, green and blue have to match.
    const QRgb dot = QColor(95, 167, 242).rgb();
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ASSERT_NE(shot.pixel(x, y) & 0xffffff, dot & 0xffffff);

    // The same button with the flag still set, so the icon is the only difference. Finding the dot
    // now also proves that the scan above could have found it and did not pass merely because the
    // colour never occurs.
    button.setSVGIconPath(kIcon);
    const QImage withIcon = button.grab().toImage();
    bool found = false;
    for (int y = 0; y < withIcon.height() && !found; ++y)
        for (int x = 0; x < withIcon.width() && !found; ++x)
            found = (withIcon.pixel(x, y) & 0xffffff) == (dot & 0xffffff);
    EXPECT_TRUE(found);
}

TEST_F(Toolkit, MenuButtonData)
{
    NVTSMenuButton button;
    // The override name is not the class name here, unlike for the icon-and-text button.
    EXPECT_EQ(button.property("nqss-override").toString(), "NQUMenuButton");
    button.addItem("One", 10);
    button.addItem("Two");
    button.addItem("Three", QStringLiteral("x"));
    EXPECT_EQ(button.itemData(0), QVariant(10));
    // An item added without data holds an invalid QVariant, which is distinct from a valid one
    // holding 0 or an empty string.
    EXPECT_FALSE(button.itemData(1).isValid());
    EXPECT_EQ(button.findData(QStringLiteral("x")), 2);
    // A value that no item carries gives -1, not index 0.
    EXPECT_EQ(button.findData(42), -1);
    button.setSelectedIndex(2);
    EXPECT_EQ(button.currentData(), QVariant(QStringLiteral("x")));
}

TEST_F(Toolkit, SliderTexts)
{
    NQUSlider slider;
    slider.setRange(0, 100);
    NVTSSlider::setupSliderAsDecibelsSlider(&slider);
    EXPECT_EQ(slider.property("tooltipOffset").toInt(), 8);
    EXPECT_EQ(NVTSSlider::decibelsText(&slider, 100, true), "-200 dB");
    // The percentage runs against the slider: 100 - 30 = 70.
    EXPECT_EQ(NVTSSlider::decibelsText(&slider, 30, false), "70 %");
    // A stored decibel value replaces the percentage at the same slider position until it is
    // cleared.
    NVTSSlider::setSliderDecibels(&slider, -12);
    EXPECT_EQ(NVTSSlider::decibelsText(&slider, 30, false), "-12 dB");
    NVTSSlider::clearSliderDecibels(&slider);
    EXPECT_EQ(NVTSSlider::decibelsText(&slider, 30, false), "70 %");

    // The two shares add up to 100: position 30 gives the PC 30 and the microphone the other 70.
    // With the last argument true both read 100, whatever the split.
    EXPECT_EQ(NVTSSlider::directMonitorText(&slider, 30, false), "Mic: 70 % / PC: 30 %");
    EXPECT_EQ(NVTSSlider::directMonitorText(&slider, 30, true), "Mic: 100 % / PC: 100 %");

    // The values sit on both sides of each boundary: 25 is the last omnidirectional one, 26 to 74
    // are cardioid, and 75 is the first bidirectional one.
    const std::pair<int, const char*> polar[] = {{0, "Omnidirectional"}, {25, "Omnidirectional"}, {26, "Cardioid"},
                                                 {74, "Cardioid"}, {75, "Bidirectional"}, {100, "Bidirectional"}};
    for (const auto& [value, text] : polar)
        EXPECT_EQ(NVTSSlider::polarizationText(&slider, value, false), text) << value;

    // A second slider, so that nothing the decibels set-up left on the first can satisfy these
    // checks.
    NQUSlider percent;
    NVTSSlider::setupSliderAsPercentSlider(&percent);
    EXPECT_EQ(percent.property("tooltipFormat").toString(), "%1 %");
    EXPECT_EQ(percent.property("tooltipOffset").toInt(), 8);
}

TEST_F(Toolkit, ChangeDetectingSetters)
{
    // Each setter returns true only when the stored value changed, which lets a caller skip
    // needless work. The expectations depend on order, since every call starts from what the
    // previous one left.
    QObject object;
    // Colours: compared by name; invalid clears.
    EXPECT_FALSE(NVTSWidget::setColorForPropertyKey(&object, QColor(), "c"));
    EXPECT_TRUE(NVTSWidget::setColorForPropertyKey(&object, QColor(Qt::red), "c"));
    // QColor::name() leaves out alpha by default, so this nearly transparent red is "#ff0000" like
    // the stored one and counts as no change.
    EXPECT_FALSE(NVTSWidget::setColorForPropertyKey(&object, QColor(255, 0, 0, 10), "c"));
    EXPECT_TRUE(NVTSWidget::setColorForPropertyKey(&object, QColor(), "c"));
    // Clearing removes the dynamic property altogether, so a later read gives an invalid QVariant.
    EXPECT_FALSE(object.property("c").isValid());
    // Strings: empty on a missing property sets nothing.
    EXPECT_FALSE(NVTSWidget::setStringForPropertyKey(&object, QString(), "s"));
    EXPECT_FALSE(object.property("s").isValid());
    EXPECT_TRUE(NVTSWidget::setStringForPropertyKey(&object, "a", "s"));
    EXPECT_FALSE(NVTSWidget::setStringForPropertyKey(&object, "a", "s"));
    EXPECT_TRUE(NVTSWidget::setStringForPropertyKey(&object, QString(), "s"));
    EXPECT_FALSE(object.property("s").isValid());
    // Booleans and integers.
    EXPECT_TRUE(NVTSWidget::setBooleanForPropertyKey(&object, false, "b"));
    // The first false was a change because a missing property differs from one holding false; the
    // repeat is not.
    EXPECT_FALSE(NVTSWidget::setBooleanForPropertyKey(&object, false, "b"));
    EXPECT_TRUE(NVTSWidget::setIntegerForPropertyKey(&object, 3, "i"));
    EXPECT_FALSE(NVTSWidget::setIntegerForPropertyKey(&object, 3, "i"));
    EXPECT_TRUE(NVTSWidget::setIntegerForPropertyKey(&object, 4, "i"));
    // A null object is tolerated and reported as no change.
    EXPECT_FALSE(NVTSWidget::setStringForPropertyKey(nullptr, "a", "s"));
}

TEST_F(Toolkit, WidgetHelpers)
{
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    // The exempt label sits one level down, next to a sibling, so the helper has to descend into
    // the group and not just switch off direct children.
    auto* group = new QWidget(&parent);
    auto* kept = new QLabel(group);
    auto* sibling = new QLabel(group);
    auto* other = new QLabel(&parent);
    layout->addWidget(group);
    layout->addWidget(other);
    NVTSWidget::disableAllChildrenExcept(&parent, {kept});
    EXPECT_TRUE(kept->isEnabled());
    // The group must stay enabled, because a disabled QWidget disables everything inside it, the
    // exempt label included.
    EXPECT_TRUE(group->isEnabled());
    // isEnabledTo looks only at the states below the given ancestor, so the result does not depend
    // on the parent's own state.
    EXPECT_FALSE(sibling->isEnabledTo(&parent));
    EXPECT_FALSE(other->isEnabled());

    EXPECT_EQ(NVTSWidget::getRelativePosition(nullptr, other), QPoint());
    QRect box;
    const QString elided = NVTSWidget::elidedText(QString(100, 'x'), parent.font(), 40, &box);
    // A hundred letters cannot fit in 40 pixels, so the text must end in the ellipsis character,
    // U+2026. The box check below allows 4 pixels over the requested width.
    EXPECT_TRUE(elided.endsWith(QChar(0x2026)));
    EXPECT_LE(box.width(), 44);

    // No event loop runs before the checks, so the widgets have to be gone when the call returns.
    // Treat group, kept, sibling and other as dangling from here on.
    NVTSWidget::deleteAllContentsFromLayout(layout);
    EXPECT_EQ(layout->count(), 0);
    EXPECT_TRUE(parent.findChildren<QLabel*>().isEmpty());

    QLabel label;
    NVTSWidget::setPixmapOnLabel(&label, QStringLiteral("copy"), QSize(16, 16), Qt::red);
    // The pixmap is measured in device pixels: 32 x 32 at a ratio of 2.
    EXPECT_EQ(label.pixmap().size(), QSize(16, 16) * label.devicePixelRatioF());
    NVTSWidget::setPixmapOnLabelPreservingColor(&label, QStringLiteral("record-multi"), QSize(20, 20));
    // This helper also resizes the label itself, in logical pixels; no layout does it here.
    EXPECT_EQ(label.size(), QSize(20, 20));
    EXPECT_FALSE(label.pixmap().isNull());
}

TEST_F(Toolkit, PopoverStaysOnDeactivateAndClosesOnOutsideClick)
{
    QWidget window;
    window.resize(300, 200);
    auto* anchor = new QLabel(QStringLiteral("anchor"), &window);
    anchor->setGeometry(100, 20, 80, 20);
    window.show();
    // The popover is placed against a widget on screen, so going on without an exposed window
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Created without a parent and deleted at the end. It must outlive its own closing, because
    // its visibility is read after that.
    auto* popover = new NVTSPopoverView;
    EXPECT_EQ(popover->balloonGeometry().arrowLength, 14.0);
    EXPECT_EQ(popover->balloonGeometry().sideMargin, 16);
    EXPECT_TRUE(popover->windowFlags().testFlag(Qt::Popup));
    popover->setContentsWidget(new QLabel(QStringLiteral("Contents")));
    QSignalSpy closed(popover, &NVTSPopoverView::closed);
    popover->present(anchor);
    ASSERT_TRUE(popover->isVisible());

    // One event object serves both sends: sendEvent does not take ownership, so it may live on the
    // stack.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&window, &deactivate);
    QApplication::sendEvent(popover, &deactivate);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(closed.count(), 0);

    // A press inside is reported, not handled.
    int pressed = 0;
    // Using the popover as context ends the connection when it is deleted, before the captured
    // counter goes out of scope.
    QObject::connect(popover, &NVTSPopoverView::mousePressed, popover, [&](QMouseEvent*) { ++pressed; });
    const QPoint inside = popover->rect().center();
    QMouseEvent in(QEvent::MouseButtonPress, inside, popover->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(popover, &in);
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(popover->isVisible());

    // A press outside the balloon closes it and emits closed.
    QMouseEvent out(QEvent::MouseButtonPress, QPointF(-5, -5), popover->mapToGlobal(QPointF(-5, -5)), Qt::LeftButton,
                    Qt::LeftButton, {});
    // An open popup receives presses outside itself too, with local coordinates beyond its
    // rectangle; (-5, -5) imitates such a press.
    QApplication::sendEvent(popover, &out);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(closed.count(), 1);
    delete popover;
}

}  // namespace

// The simple widgets: every sheet of the widget set on its own class through the engine and
// Qt's parser, the spin box's focus and wheel handling, the lines, and the vertical image
// button's layout and optical alignment.
#include "style/StyleCore.h"
#include "style/tests/WidgetsTestEnvironment.h"
#include "style/widgets/BalloonPopup.h"
#include "style/widgets/CheckBox.h"
#include "style/widgets/HLine.h"
#include "style/widgets/Menu.h"
#include "style/widgets/MenuButton.h"
#include "style/widgets/ProgressBar.h"
#include "style/widgets/PushButton.h"
#include "style/widgets/RadioButton.h"
#include "style/widgets/ScrollBar.h"
#include "style/widgets/Slider.h"
#include "style/widgets/SpinBox.h"
#include "style/widgets/Switch.h"
#include "style/widgets/VImageButtonEx.h"
#include "style/widgets/VLine.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionSpinBox>
#include <QTextStream>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the widgets against the one engine that WidgetsTest::engine() returns, then reads back what
// a user or Qt would see: the sheet text, pixels of a grab, focus, values and layout rectangles.
// The sheet tests build widgets from tables, so a failing row is named by its class or variable.
// The spin box tests share SpinDialog, which holds a focused box beside a default button, and send
// it events directly instead of going through a window system. Each test obtains the engine before
// it creates its first widget. The message logs are shared by the whole process and have to be
// emptied before each measurement.
TEST(WidgetSheets, EveryClassAppliesAndPassesQtsParser)
{
    WidgetsTest::engine();
    QWidget window;
    const std::pair<const char*, std::function<QWidget*()>> widgets[] = {
        {"NQUCheckBox", [&] { return new NQUCheckBox("Check", &window); }},
        {"NQURadioButton", [&] { return new NQURadioButton("Radio", &window); }},
        {"NQUSwitch", [&] { return new NQUSwitch("Switch", &window); }},
        {"NQUPushButton", [&] { return new NQUPushButton("Push", &window); }},
        {"NQUProgressBar", [&] { return new NQUProgressBar(&window); }},
        {"NQUScrollBar", [&] { return new NQUScrollBar(Qt::Vertical, &window, NQUStyle::scrollBarsAlways); }},
        {"NQUSpinBox", [&] { return new NQUSpinBox(&window); }},
        {"NQUHLine", [&] { return new NQUHLine(&window); }},
        {"NQUVLine", [&] { return new NQUVLine(&window); }},
        {"NQUSlider", [&] { return new NQUSlider(Qt::Vertical, &window); }},
        {"NQUMenu", [&] { return new NQUMenu(&window); }},
        {"NQUMenuButton", [&] { return new NQUMenuButton(&window); }},
        {"NQUMenuButton borderless", [&] { return new NQUMenuButton(NQUMenuButton::Borderless, &window); }},
        {"NQUSlider-tooltip", [&] {
             auto* balloon = new NQUBalloonPopup(&window, Qt::ToolTip | Qt::FramelessWindowHint);
             // Selects the sheet by this name instead of by the widget's class, so the slider's
             // balloon rules are tested on a plain balloon popup.
             balloon->setProperty("nqss-override", QStringLiteral("NQUSlider-tooltip"));
             return balloon;
         }},
    };
    for (const auto& [name, make] : widgets) {
        // Both logs outlast a pass of the loop. Without clearing them, a message from one widget
        // would be blamed on the next.
        WidgetsTest::diagnostics().clear();
        WidgetsTest::qtWarnings().clear();
        QWidget* widget = make();
        widget->resize(120, 40);
        // The widget is never shown, so the polish event that showing would bring is forced here.
        // The grab that follows renders it with the resulting sheet.
        widget->ensurePolished();
        widget->grab();
        // Text may still sit in the stream's buffer, so it is flushed before diagnostics() is
        // read. Otherwise an error could go unnoticed.
        WidgetsTest::diagnosticStream()->flush();
        EXPECT_TRUE(widget->property(".nqss-effective").toBool()) << name;
        EXPECT_TRUE(WidgetsTest::diagnostics().isEmpty()) << name << ": " << WidgetsTest::diagnostics().toStdString();
        // Qt reports a sheet it can't parse only as a logged warning, not through a return value,
        // so the collected messages are searched for that phrase.
        for (const QString& warning : WidgetsTest::qtWarnings())
            EXPECT_FALSE(warning.contains("Could not parse stylesheet")) << name << ": " << warning.toStdString();
        // The progress bar keeps the native look on this system: its sheet is empty.
        EXPECT_EQ(widget->styleSheet().trimmed().isEmpty(), QByteArray(name) == "NQUProgressBar") << name;
    }
}

// A widget-level variable changed after styling reaches the sheet only through the
// engine's repolishIfNeeded, which each of these widgets follows.
TEST(WidgetSheets, RepolishIfNeededReevaluatesTheSheets)
{
    NQUStyleCore* engine = WidgetsTest::engine();
    QWidget window;
    const std::pair<QWidget*, const char*> widgets[] = {
        {new NQUCheckBox("Check", &window), "OS_COLOR_CHECKBOX_FILL"},
        {new NQURadioButton("Radio", &window), "OS_COLOR_RADIO_FILL"},
        {new NQUSwitch("Switch", &window), "OS_COLOR_SWITCH_FILL"},
        {new NQUSlider(Qt::Horizontal, &window), "OS_COLOR_SLIDER_GROOVE"},
        {new NQUMenu(&window), "OS_COLOR_MENU_ITEM_BG"},
    };
    for (const auto& [widget, variable] : widgets) {
        widget->ensurePolished();
        // Builds names such as nqss-var-OS_COLOR_CHECKBOX_FILL, the prefix under which the engine
        // looks for a widget's own variables.
        widget->setProperty(QByteArray("nqss-var-") + variable, QStringLiteral("#123456"));
        // Shows that setting the property alone leaves the sheet as it was. Without this check,
        // the final one could not credit the signal with the change.
        EXPECT_FALSE(widget->styleSheet().contains("#123456")) << variable;
    }
    emit engine->repolishIfNeeded();
    for (const auto& [widget, variable] : widgets)
        EXPECT_TRUE(widget->styleSheet().contains("#123456")) << variable << ": " << widget->styleSheet().toStdString();
}

// Polishing has to give each line its thickness of 1 and its colour. Both are sized 40 long, so
// the sampled pixel at 20 lies well away from the ends.
TEST(Lines, TakeTheSheetsColourAndThickness)
{
    WidgetsTest::engine();
    NQUHLine horizontal;
    NQUVLine vertical;
    EXPECT_EQ(horizontal.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(horizontal.sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(vertical.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    horizontal.resize(40, 1);
    vertical.resize(1, 40);
    horizontal.ensurePolished();
    vertical.ensurePolished();
    EXPECT_EQ(horizontal.minimumHeight(), 1);
    EXPECT_EQ(vertical.minimumWidth(), 1);
    EXPECT_EQ(QColor(horizontal.grab().toImage().pixel(20, 0)), QColor("#3c3c3c"));
    EXPECT_EQ(QColor(vertical.grab().toImage().pixel(0, 20)), QColor("#3c3c3c"));
}

// Makes the protected initStyleOption usable, so that tests can ask the widget's own style where
// an arrow lies instead of hard-coding pixels.
class ProbeSpinBox : public NQUSpinBox {
public:
    using NQUSpinBox::NQUSpinBox;
    QRect step(QStyle::SubControl part) const
    {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, part, this);
    }
};

// A dialog with a spin box at 5 in the range 0 to 10, which leaves room for a step either way, and
// an OK button beside it.
struct SpinDialog {
    SpinDialog()
    {
        dialog.resize(200, 100);
        spin = new ProbeSpinBox(&dialog);
        spin->setGeometry(10, 10, 100, 30);
        spin->setRange(0, 10);
        spin->setValue(5);
        accept = new QPushButton("OK", &dialog);
        accept->setGeometry(120, 10, 60, 30);
        // As the default button, OK is what a dialog clicks for a Return key that no child takes.
        // The Return test depends on that.
        accept->setDefault(true);
        dialog.show();
        // A widget has keyboard focus only inside the active window, so the order is show,
        // activate, then setFocus.
        QApplication::setActiveWindow(&dialog);
        spin->setFocus();
    }
    // button is the one that caused the event and buttons are those still held, so a release
    // passes the button first and Qt::NoButton second.
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), QPointF(spin->mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(spin, &event);
    }
    // Members are initialised in the order of declaration. Standing before dialog, this comma
    // expression starts the engine before any widget exists; the value true itself is not used.
    bool started = (WidgetsTest::engine(), true);
    QDialog dialog;
    ProbeSpinBox* spin;
    QPushButton* accept;
};

// Follows focus through three presses on the up arrow: a left press that steps from 5 to 6, a
// right press, and a left press at the maximum. Focus is set again before the second and third,
// because the one before has dropped it.
TEST(SpinBox, ArrowsStepWithoutEditingAndRightClicksDropTheFocus)
{
    SpinDialog d;
    ASSERT_TRUE(d.spin->hasFocus());
    const QPoint up = d.spin->step(QStyle::SC_SpinBoxUp).center();
    d.mouse(QEvent::MouseButtonPress, up, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(d.spin->value(), 6);
    EXPECT_TRUE(d.spin->findChild<QLineEdit*>()->isReadOnly());  // no text cursor while pressed
    d.mouse(QEvent::MouseButtonRelease, up, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(d.spin->findChild<QLineEdit*>()->isReadOnly());
    EXPECT_FALSE(d.spin->hasFocus());

    d.spin->setFocus();
    d.mouse(QEvent::MouseButtonPress, up, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(d.spin->hasFocus());
    d.mouse(QEvent::MouseButtonRelease, up, Qt::RightButton, Qt::NoButton);

    // A left press on a disabled arrow drops the focus too.
    d.spin->setValue(10);
    d.spin->setFocus();
    d.mouse(QEvent::MouseButtonPress, up, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(d.spin->value(), 10);
    EXPECT_FALSE(d.spin->hasFocus());
    d.mouse(QEvent::MouseButtonRelease, up, Qt::LeftButton, Qt::NoButton);
}

TEST(SpinBox, ReturnEndsEditingWithoutTheDefaultButton)
{
    SpinDialog d;
    QSignalSpy clicked(d.accept, &QPushButton::clicked);
    QSignalSpy finished(d.spin, &QAbstractSpinBox::editingFinished);
    // The text goes straight into the embedded editor. 3 differs from the starting value 5, so the
    // last check shows that the entered text became the value.
    d.spin->findChild<QLineEdit*>()->setText("3");
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(d.spin, &key);
    EXPECT_FALSE(d.spin->hasFocus());
    EXPECT_EQ(clicked.count(), 0);
    // At least one, not exactly one: Qt emits editingFinished for Return and also when the box
    // loses focus, and both happen here.
    EXPECT_GE(finished.count(), 1);
    EXPECT_EQ(d.spin->value(), 3);
}

TEST(SpinBox, WheelIsLeftToTheParent)
{
    SpinDialog d;
    // The fixture gives the box focus, so it is taken away first to test the unfocused case.
    d.spin->clearFocus();
    QWheelEvent wheel(QPointF(20, 10), QPointF(d.spin->mapToGlobal(QPoint(20, 10))), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(d.spin, &wheel);
    EXPECT_EQ(d.spin->value(), 5);
    // An event starts out accepted, so false means that the box explicitly ignored it. Qt offers
    // an ignored wheel event to the parent.
    EXPECT_FALSE(wheel.isAccepted());
    // Focused, too: wheel steps are off unless the box is told to take them.
    d.spin->setFocus();
    QApplication::sendEvent(d.spin, &wheel);
    EXPECT_EQ(d.spin->value(), 5);
}

TEST(VImageButton, ImageAboveTextAndOpticalAlignment)
{
    WidgetsTest::engine();
    NQUVImageButtonEx button("Wg");
    EXPECT_EQ(button.spacing(), 1);
    button.setSpacing(-1);
    EXPECT_EQ(button.spacing(), 1);
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::white);
    button.setImage(square, NQUStyle::normal);
    button.resize(80, 60);
    const QFontMetrics metrics = button.fontMetrics();

    struct Case {
        QString optical;
        int shift;
    };
    // The shifts come from the font's descent, so the table holds for any font; a descent of 5
    // gives 0, 2 and 5. Names are case-sensitive, and an unknown one counts as alignFull.
    const Case cases[] = {
        {"alignNone", 0}, {"alignHalf", metrics.descent() / 2}, {"alignFull", metrics.descent()},
        {"unknown", metrics.descent()}, {"AlignNone", metrics.descent()},
    };
    for (const Case& c : cases) {
        button.setProperty("optical", c.optical);
        QRect image, text;
        const QRect box = button.calculateLayoutBbox(&image, &text);
        // QRect::bottom() is the last row inside the rectangle. An image at top 10 with 16 rows
        // ends at 25, and the text has to start at 26.
        EXPECT_EQ(text.top(), image.bottom() + 1) << c.optical.toStdString();
        EXPECT_EQ(box, image.united(text)) << c.optical.toStdString();
        // Both centred on the same column axis (within the integer halves).
        EXPECT_LE(std::abs((image.left() + image.right()) - (text.left() + text.right())), 1);
        // The block's centre, moved down by the optical shift.
        EXPECT_EQ((box.top() + box.bottom()) / 2, 29 + c.shift) << c.optical.toStdString();
        // The button's 80 columns run from 0 to 79, which gives 39 as the integer centre. Its 60
        // rows give 29 before the shift in the same way.
        EXPECT_EQ((box.left() + box.right()) / 2, 39) << c.optical.toStdString();
    }
    // The property can be set but reads back empty, even after the loop has written several names
    // to it.
    EXPECT_TRUE(button.property("optical").toString().isEmpty());
}

}  // namespace

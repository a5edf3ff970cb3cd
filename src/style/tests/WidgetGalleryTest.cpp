// The gallery of the widget set on one window, with its pop-ups (a balloon, the slider's
// value balloon, an open menu) painted in at their places: build/screenshots/15f-gallery.png,
// and 15f-gallery@2x.png when the test runs again with QT_SCALE_FACTOR=2.
#include "style/StyleCore.h"
#include "style/tests/WidgetsTestEnvironment.h"
#include "style/widgets/BalloonPopup.h"
#include "style/widgets/CheckBox.h"
#include "style/widgets/HLine.h"
#include "style/widgets/ImageButtonEx.h"
#include "style/widgets/LabelEx.h"
#include "style/widgets/LevelMeter.h"
#include "style/widgets/LevelMeterPortable.h"
#include "style/widgets/LevelMeterTicker.h"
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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QString kIcon = QStringLiteral(":/qtui/images/chevron-up.svg");

// Lines widgets up from the left in a new box owned by parent; the stretch at the end takes the
// spare width. The widgets arrive without a parent and are handed to the box here, so they are
// deleted along with the window.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget* widget : widgets) {
        widget->setParent(box);
        layout->addWidget(widget);
    }
    layout->addStretch(1);
    return box;
}

// One SVG serves all four states and only its colour differs, which is what tells the states apart
// in the picture. The button has no parent until row() takes it.
NQUImageButtonEx* imageButton(const QString& text)
{
    auto* button = new NQUImageButtonEx(text);
    button->setImage(kIcon, QColor("#e6e6e6"), NQUStyle::normal);
    button->setImage(kIcon, QColor("#969696"), NQUStyle::pressed);
    button->setImage(kIcon, QColor("#5a5a5a"), NQUStyle::disabled);
    button->setImage(kIcon, QColor("#ffffff"), NQUStyle::hover);
    return button;
}

// Builds the window row by row, shows it, drives the meters with a hand-set clock, opens the
// pop-ups and composes the picture from separate grabs. The engine and the meter ticker outlive
// the test, so its last lines put their settings back.
TEST(WidgetGallery, WritesTheScreenshot)
{
    NQUStyleCore* engine = WidgetsTest::engine();
    // The program's hover effect, for the hover state of the image buttons.
    engine->init({}, {}, WidgetsTest::diagnosticStream(), NQUStyle::featAll | NQUStyle::overEnableMacOSHover);
    engine->rebuildGlobalVariables();
    qint64 now = 5'000'000;
    // The lambda reads now by reference, so adding to now later moves the meters' time on without
    // any waiting.
    NQULevelMeterTicker::instance()->setClock([&now] { return now; });

    QWidget window;
    window.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&window);
    grid->setSpacing(12);
    grid->setContentsMargins(16, 16, 16, 16);
    int line = 0;
    // Puts the caption in column 0 and the widget in column 1 of the current row, then steps line,
    // so calls appear in the grid in the order they are made.
    auto add = [&](const char* caption, QWidget* widget) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), &window), line, 0);
        grid->addWidget(widget, line, 1);
        ++line;
    };

    auto* anchor = new NQUPushButton("Anchor");
    add("NQUBalloonPopup", row(&window, {anchor}));
    // Reserves an empty row as room for the balloon. The old value of line is used before it
    // steps: the anchor is in row 0, the gap is row 1 and the meters land in row 2.
    grid->setRowMinimumHeight(line++, 70);

    // Holds plain pointers for setting levels later; the meters belong to meterColumn.
    QList<NQULevelMeter*> meters;
    auto* meterColumn = new QWidget(&window);
    auto* meterLayout = new QVBoxLayout(meterColumn);
    meterLayout->setSpacing(6);
    for (int i = 0; i < 5; ++i) {
        auto* meter = new NQULevelMeter(meterColumn);
        meter->setPalette(QPalette(Qt::black));
        meter->setPeak(QStringLiteral("3px"));
        meter->setFixedWidth(260);
        meterLayout->addWidget(meter);
        meters << meter;
    }
    add("NQULevelMeter", meterColumn);

    auto* normal = imageButton("Normal");
    auto* pressed = imageButton("Pressed");
    auto* disabled = imageButton("Disabled");
    auto* hover = imageButton("Hover");
    auto* checked = imageButton("Checked");
    // The states are forced by hand, since no mouse takes part: setDown draws the button as
    // pressed, and WA_UnderMouse makes it count as hovered.
    pressed->setDown(true);
    disabled->setEnabled(false);
    hover->setAttribute(Qt::WA_UnderMouse);
    checked->setCheckable(true);
    checked->setImage(kIcon, engine->variableColor("OS_COLOR_CONTROL_ACCENT"), NQUStyle::normal, true);
    checked->setChecked(true);
    add("NQUImageButtonEx", row(&window, {normal, pressed, disabled, hover, checked}));
    auto* vertical = new NQUVImageButtonEx("Vertical");
    vertical->setImage(kIcon, QColor("#e6e6e6"), NQUStyle::normal);
    add("NQUVImageButtonEx", row(&window, {vertical}));

    // This gap comes before its row, so it lies above the slider, while the other two lie below
    // the rows they serve.
    grid->setRowMinimumHeight(line++, 30);
    auto* slider = new NQUSlider(Qt::Horizontal);
    slider->setFixedWidth(260);
    slider->setRange(0, 100);
    slider->setValue(40);
    slider->setTooltipFormat("%1 %");
    slider->setTooltipOffset("8px");
    add("NQUSlider", row(&window, {slider}));

    auto* menuButton = new NQUMenuButton;
    menuButton->addItems(QStringList{"Monitor mix", "Stream mix"});
    menuButton->addSeparator();
    menuButton->addItem("Microphone effects");
    // Indices count from 0, so 1 selects "Stream mix".
    menuButton->setSelectedIndex(1);
    menuButton->setFixedWidth(180);
    auto* borderless = new NQUMenuButton(NQUMenuButton::Borderless);
    borderless->addItem("Borderless");
    add("NQUMenuButton", row(&window, {menuButton, borderless}));
    // Room for the open menu, which is painted over this row and whatever lies below it.
    grid->setRowMinimumHeight(line++, 70);

    auto* check = new NQUCheckBox("Check");
    check->setChecked(true);
    auto* radio = new NQURadioButton("Radio");
    radio->setChecked(true);
    auto* toggle = new NQUSwitch("Switch");
    toggle->setChecked(true);
    add("check, radio, switch", row(&window, {check, radio, toggle}));
    auto* dflt = new NQUPushButton("Default");
    dflt->setDefault(true);
    add("NQUPushButton", row(&window, {new NQUPushButton("Cancel"), dflt}));
    auto* spin = new NQUSpinBox;
    spin->setValue(12);
    auto* progress = new NQUProgressBar;
    progress->setValue(60);
    add("spin box, progress bar", row(&window, {spin, progress}));
    auto* scroll = new NQUScrollBar(Qt::Horizontal, nullptr, NQUStyle::scrollBarsAlways);
    scroll->setFixedWidth(200);
    add("NQUScrollBar", row(&window, {scroll}));
    auto* vline = new NQUVLine;
    vline->setFixedHeight(24);
    auto* hline = new NQUHLine;
    hline->setFixedWidth(200);
    add("NQUHLine, NQUVLine", row(&window, {hline, vline}));

    auto* left = new NQULabelEx("Image left");
    left->setImage(kIcon, QColor("#e6e6e6"), NQUStyle::normal);
    auto* right = new NQULabelEx("Image right");
    right->setImage(kIcon, QColor("#007aff"), NQUStyle::normal);
    right->setCustomLayout(NQUStyle::imageRight);
    add("NQULabelEx", row(&window, {left, right}));

    window.move(40, 40);
    // Only the width has a floor: a hint of 500 x 900 becomes 640 x 900, and one 700 wide stays as
    // it is.
    window.resize(window.sizeHint().expandedTo(QSize(640, 0)));
    window.show();
    // Lets the show and layout events run first, because the pop-ups are placed from the final
    // positions of their widgets.
    QApplication::processEvents();

    // Levels, and one peak marker mid-fall.
    const double levels[] = {0.15, 0.45, 0.7, 0.9, 1.0};
    // Indexes levels by meter, so the array needs an entry for each of the five meters made above.
    for (int i = 0; i < meters.size(); ++i)
        meters[i]->setLevel(levels[i]);
    // The last meter drops from 1.0 to 0.2, and its peak marker stays behind. After the clock
    // moves on by 300'000 and one tick, the marker must still be above 0.2 and on its way down.
    meters[4]->setLevel(0.2);
    now += 300'000;
    NQULevelMeterTicker::instance()->tick();
    auto* falling = static_cast<NQULevelMeterPortable*>(meters[4]->implementation());
    EXPECT_GT(falling->peakLevel(), 0.2);
    EXPECT_TRUE(falling->isFalling());

    // Lives on the stack without a parent; being declared after window, it is destroyed before it.
    NQUBalloonPopup balloon(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    balloon.setProperty("nqss-override", QStringLiteral("NQUSlider-tooltip"));
    balloon.setBalloonGeometry({10, 16, 2, 10, 8});
    balloon.setContentsWidget(new QLabel("A balloon popup"));
    balloon.setOffset(4, 0);
    balloon.present(anchor);
    slider->presentToolTip();
    // popup() returns at once, where exec() would block the test until the menu closed. It takes
    // global coordinates, here the button's bottom left corner.
    menuButton->itemsMenu()->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
    QApplication::processEvents();

    // grab() renders the window and its child widgets only. The pop-ups are top-level windows of
    // their own, so they are missing here and get painted in below.
    QImage shot = window.grab().toImage();
    {
        // The inner scope ends the painter before shot is measured and saved.
        QPainter painter(&shot);
        for (QWidget* popup : {static_cast<QWidget*>(&balloon), static_cast<QWidget*>(slider->toolTipBalloon())}) {
            ASSERT_NE(popup, nullptr);
            ASSERT_TRUE(popup->isVisible());
            // The difference of the two global origins is the pop-up's place inside the window: a
            // pop-up at (140, 90) over a window at (40, 40) is drawn at (100, 50).
            painter.drawImage(popup->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)), popup->grab().toImage());
        }
        // The menu below its button (a small high-density screen pushes the real one up).
        ASSERT_TRUE(menuButton->itemsMenu()->isVisible());
        painter.drawImage(menuButton->mapTo(&window, QPoint(0, menuButton->height())),
                          menuButton->itemsMenu()->grab().toImage());
    }
    const double ratio = window.devicePixelRatioF();
    // The image is measured in device pixels and the window in logical ones: 640 wide at a ratio
    // of 2 gives 1280.
    EXPECT_EQ(shot.width(), qRound(window.width() * ratio));
    EXPECT_TRUE(WidgetsTest::saveScreenshot(shot, QStringLiteral("15f-gallery"), ratio));

    menuButton->itemsMenu()->hide();
    // The clock set above refers to now, which ends with this test, so it is taken out here.
    NQULevelMeterTicker::instance()->setClock({});
    // Back to featAll without the hover override, followed by a rebuild just as after the first
    // init, so that later users of the engine do not inherit the gallery's setting.
    engine->init({}, {}, WidgetsTest::diagnosticStream(), NQUStyle::featAll);
    engine->rebuildGlobalVariables();
}

}  // namespace

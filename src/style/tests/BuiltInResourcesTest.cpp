// The built-in sheets and images: their names and sizes, pngcheck on every bitmap, the
// definitions they make, every class sheet through the engine and Qt's own parser, the push
// button's colours, and the gallery of styled widgets (once per device pixel ratio: the test
// runs again with QT_SCALE_FACTOR=2).
#include "style/BuiltInResources.h"
#include "style/StyleCore.h"
#include "style/appearance/AppearanceObserver.h"
#include "style/core/QssCorePvt.h"
#include "style/tests/FixedDarkAppearance.h"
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
#include "style/widgets/TabWidget.h"
#include "style/widgets/VLine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Filled by collectWarnings() and emptied before each sample, so that a message can be tied to one
// sheet.
QStringList gQtWarnings;

// Replaces Qt's own handler for the rest of the process: debug and info messages are dropped, the
// remaining levels are kept as text.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        gQtWarnings << text;
}

// Receives what the engine writes to the stream it is given in engine(). Tests read an empty
// string as "nothing reported".
QString gLog;

// The program's engine with only the built-in set mounted, started once per process.
NQUStyleCore* engine()
{
    // The lambda runs on the first call alone, and later calls return the same pointer. Its locals
    // are static because the application, the stream and the observer are handed on by reference
    // or pointer and must outlive the call.
    static NQUStyleCore* started = [] {
        static int argc = 1;
        static char name[] = "style-resources-tests";
        static char* argv[] = {name, nullptr};
        // Has to come before the QApplication, which picks its platform plugin when it is
        // constructed; offscreen lets the tests run without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QApplication app(argc, argv);
        // Installed after the application exists, so messages from its construction are not
        // gathered.
        qInstallMessageHandler(collectWarnings);
        static QTextStream stream(&gLog);
        static NQUAppearanceObserver observer(std::make_unique<FixedDarkAppearance>());
        NQUStyleCore* program = NQUStyleCore::instance();
        // Set before init() and start(), so both find the fixed dark appearance in place and the
        // expected colours do not depend on the desktop.
        program->core()->appearance = &observer;
        program->init({QStringLiteral(":/qtui/qss")}, {QStringLiteral(":/qtui/images")}, &stream, NQUStyle::featAll);
        program->start();
        return program;
    }();
    return started;
}

const QStringList kSheets{
    "global.qss.def",
    "NQUPushButton.def.qss.i", "NQUPushButton.qss",
    "NQULabel.def.qss.i", "NQULabel.qss",
    "NQUSlider.def.qss.i", "NQUSlider.qss", "NQUSlider-base.qss.i", "NQUSlider-tooltip.qss",
    "NQUScrollBar.def.qss.i", "NQUScrollBar.qss", "NQUScrollBar-base.qss.i",
    "NQUProgressBar.def.qss.i", "NQUProgressBar.qss",
    "NQUMenu.def.qss.i", "NQUMenu.qss",
    "NQUMenuButton.def.qss.i", "NQUMenuButton.qss",
    "NQUCheckBox.def.qss.i", "NQUCheckBox.qss",
    "NQURadioButton.def.qss.i", "NQURadioButton.qss",
    "NQUSwitch.def.qss.i", "NQUSwitch.qss",
    "NQUSpinBox.def.qss.i", "NQUSpinBox.qss",
    "NQUTabWidget.def.qss.i", "NQUTabWidget.qss",
    "NQULine.def.qss.i", "NQUHLine.qss", "NQUVLine.qss",
};

// Vector images with their view box, bitmaps with their one-times size.
const QList<std::pair<QString, int>> kVectors{
    {"checkbox-on", 18}, {"checkbox-on-white", 18}, {"checkbox-tri", 18}, {"checkbox-tri-white", 18},
    {"radiobutton-on", 18}, {"radiobutton-on-white", 18}, {"switch-indicator", 20}, {"switch-indicator-grey", 20},
    {"chevron-up", 16}, {"chevron-up-disabled", 16}, {"chevron-down", 16}, {"chevron-down-disabled", 16},
};
const QList<std::pair<QString, int>> kBitmaps{
    {"menu_arrow_active", 11}, {"menu_arrow_selected", 11}, {"menu_checkmark_active", 11},
    {"menu_checkmark_selected", 11}, {"menubutton_indicator_active", 11}, {"menubutton_indicator_disabled", 11},
    {"menubutton_indicator_mousedown", 11}, {"menubutton_indicator_mouseover", 11},
    {"slider_circle_white", 13}, {"slider_circle_gray", 13}, {"pager_active", 13}, {"pager_checked", 13},
    {"pager_checked_mousedown", 13}, {"pager_checked_mouseover", 13}, {"pager_mousedown", 13}, {"pager_mouseover", 13},
};

// Takes the list by value, so the constant lists can be passed and keep their written order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

TEST(BuiltInResources, HoldTheNamedFiles)
{
    engine();
    // Comparing whole sorted lists catches an extra file as well as a missing one, so a new sheet
    // must be added to kSheets.
    EXPECT_EQ(QDir(":/qtui/qss").entryList(QDir::Files, QDir::Name), sorted(kSheets));
    QStringList images;
    for (const auto& [name, size] : kVectors)
        images << name + ".svg";
    for (const auto& [name, size] : kBitmaps)
        images << name + ".png" << name + "@2x.png";
    // 12 vector images plus 16 bitmaps in two sizes: 12 + 32 = 44.
    EXPECT_EQ(images.size(), 44);
    EXPECT_EQ(QDir(":/qtui/images").entryList(QDir::Files, QDir::Name), sorted(images));
    // Registering again changes nothing; unregistering takes the set away until it is registered anew.
    EXPECT_EQ(qInitResources_qtui_qss(), 1);
    // Still 31: the second registration has not listed the sheets twice.
    EXPECT_EQ(QDir(":/qtui/qss").entryList(QDir::Files).size(), 31);
    EXPECT_EQ(qCleanupResources_qtui_images(), 1);
    EXPECT_FALSE(QDir(":/qtui/images").exists());
    // The resources belong to the whole process, so the images must be back before the tests that
    // follow.
    EXPECT_EQ(qInitResources_qtui_images(), 1);
    EXPECT_EQ(QDir(":/qtui/images").entryList(QDir::Files).size(), 44);
}

TEST(BuiltInResources, BitmapsPassPngcheckAndHaveTheirSizes)
{
    engine();
    QTemporaryDir out;
    for (const auto& [name, size] : kBitmaps) {
        for (int scale : {1, 2}) {
            const QString file = name + (scale == 2 ? "@2x.png" : ".png");
            // pngcheck is a separate program and cannot open ":/" paths, so each bitmap is copied
            // out first. The temporary directory is removed when the test ends.
            const QString copy = out.filePath(file);
            ASSERT_TRUE(QFile::copy(":/qtui/images/" + file, copy)) << file.toStdString();
            QProcess check;
            check.start("pngcheck", {"-q", copy});
            // Also fails when pngcheck is not installed, since a process that never started cannot
            // finish.
            ASSERT_TRUE(check.waitForFinished());
            EXPECT_EQ(check.exitCode(), 0) << file.toStdString() << check.readAllStandardOutput().toStdString();
            const QImage image(copy);
            // A 13 pixel bitmap must measure 13 x 13, and its @2x file 26 x 26.
            EXPECT_EQ(image.size(), QSize(size, size) * scale) << file.toStdString();
            EXPECT_TRUE(image.hasAlphaChannel());
        }
    }
    for (const auto& [name, size] : kVectors) {
        QSvgRenderer svg(":/qtui/images/" + name + ".svg");
        EXPECT_TRUE(svg.isValid()) << name.toStdString();
        EXPECT_EQ(svg.defaultSize(), QSize(size, size)) << name.toStdString();
    }
}

TEST(BuiltInSheets, DefineTheNamedVariables)
{
    engine();
    // engine() has read the built-in sheets by now, so text here would be a complaint about one of
    // them.
    EXPECT_TRUE(gLog.isEmpty()) << gLog.toStdString();
    QStringList names{"OS_COLOR_GENERAL_BG", "OS_COLOR_GENERAL_BG_DISABLED", "OS_COLOR_GENERAL_TEXT",
                      "OS_COLOR_GENERAL_TEXT_DISABLED", "OS_COLOR_GENERAL_TEXT_BRIGHT", "OS_COLOR_CONTROL",
                      "OS_COLOR_CONTROL_PRESSED", "OS_COLOR_CONTROL_ACCENT", "OS_COLOR_CONTROL_ACCENT_PRESSED",
                      "OS_METRIC_BUTTON_HEIGHT", "OS_METRIC_BUTTON_PADDING", "OS_FONT_BUTTON_SIZE",
                      "OS_COLOR_SCROLLBAR_HANDLE", "OS_METRIC_SCROLLBAR_THICKNESS", "OS_METRIC_SCROLLBAR_RADIUS",
                      "OS_COLOR_PROGRESS_BG", "OS_COLOR_PROGRESS_CHUNK", "OS_METRIC_PROGRESS_THICKNESS",
                      "OS_METRIC_PROGRESS_RADIUS", "OS_SHAPE_SLIDER_HANDLE_EXT", "OS_METRIC_SLIDER_THICKNESS",
                      "OS_METRIC_SLIDER_GROOVE_MARGIN_H", "OS_METRIC_SLIDER_GROOVE_MARGIN_V",
                      "OS_COLOR_SLIDER_TOOLTIP", "OS_COLOR_SLIDER_TOOLTIP_BG", "OS_FONT_SLIDER_TOOLTIP",
                      "OS_SHAPE_MENU_ITEM_SUB", "OS_SHAPE_MENU_ITEM_CHECK_SELECTED", "OS_FONT_MENU_ITEM_SIZE",
                      "OS_SHAPE_MENU_BUTTON_INDICATOR_EXT", "OS_METRIC_MENU_BUTTON_BORDER_RADIUS",
                      "OS_METRIC_CHECKBOX_MARGIN", "OS_METRIC_CHECKBOX_KNOB_RADIUS", "OS_SHAPE_SWITCH",
                      "OS_SHAPE_SWITCH_GREY", "OS_SHAPE_SPINBOX_DOWN_DISABLED", "OS_FONT_TAB_SIZE",
                      "NQU_HLINE_THICKNESS", "NQU_HLINE_COLOR", "NQU_VLINE_THICKNESS", "NQU_VLINE_COLOR"};
    // Three parts, two kinds and four states make 24 names. "BG", "_DFLT" and "_PRESSED" give
    // OS_COLOR_BUTTON_BG_DFLT_PRESSED; empty pieces give the plain OS_COLOR_BUTTON_BG.
    for (const char* part : {"BG", "BORDER", "TEXT"})
        for (const char* dflt : {"", "_DFLT"})
            for (const char* state : {"", "_PRESSED", "_DISABLED", "_BRIGHT"})
                names << QStringLiteral("OS_COLOR_BUTTON_%1%2%3").arg(part, dflt, state);
    // Each kind has two parts in seven states and one spacing, 15 names, so 30 in all.
    for (const char* kind : {"CHECKBOX", "RADIO"}) {
        for (const char* part : {"MARK", "FILL"})
            for (const char* state : {"", "_PRESSED", "_DISABLED", "_INACTIVE", "_ON", "_ON_PRESSED", "_ON_DISABLED"})
                names << QStringLiteral("OS_COLOR_%1_%2%3").arg(kind, part, state);
        names << QStringLiteral("OS_METRIC_%1_SPACING").arg(kind);
    }
    for (const char* state : {"", "_DISABLED", "_PRESSED", "_ON", "_ON_DISABLED", "_ON_PRESSED"})
        names << QStringLiteral("OS_COLOR_SWITCH_FILL%1").arg(state);
    // Two directions in four states: 8 names, from OS_SHAPE_SLIDER_HANDLE_H to
    // OS_SHAPE_SLIDER_HANDLE_V_DISABLED.
    for (const char* dir : {"H", "V"})
        for (const char* state : {"", "_HOVER", "_PRESSED", "_DISABLED"})
            names << QStringLiteral("OS_SHAPE_SLIDER_HANDLE_%1%2").arg(dir, state);
    for (const QString& name : names)
        EXPECT_TRUE(engine()->hasGlobalVariable(name)) << name.toStdString();
    // These two must stay undefined in the built-in set: the label test further down counts on
    // labels keeping the application's font size.
    EXPECT_FALSE(engine()->hasGlobalVariable("OS_FONT_LABEL_SIZE"));
    EXPECT_FALSE(engine()->hasGlobalVariable("OS_FONT_APPLICATION"));

    // The values the palette and the application's views read.
    const std::pair<const char*, const char*> colours[] = {
        {"OS_COLOR_GENERAL_BG", "#2d2d2d"}, {"OS_COLOR_GENERAL_BG_DISABLED", "#2d2d2d"},
        {"OS_COLOR_GENERAL_TEXT", "#e6e6e6"}, {"OS_COLOR_GENERAL_TEXT_DISABLED", "#969696"},
        {"OS_COLOR_GENERAL_TEXT_BRIGHT", "#ffffff"}, {"OS_COLOR_BUTTON_BG", "#303030"},
        {"OS_COLOR_BUTTON_BG_DISABLED", "#303030"}, {"OS_COLOR_BUTTON_TEXT", "#e6e6e6"},
        {"OS_COLOR_BUTTON_TEXT_DISABLED", "#969696"}};
    for (const auto& [name, colour] : colours)
        EXPECT_EQ(engine()->variableColor(name), QColor(colour)) << name;
    // Compared with the engine's answer and not with a literal, because this variable has to
    // follow the system accent.
    EXPECT_EQ(engine()->variableColor("OS_COLOR_CONTROL_ACCENT"), engine()->osColor(NQUStyle::colorControlAccent, NQUStyle::colorEffectNone, NQUStyle::themeSystem));
    // The application palette must carry the same value as OS_COLOR_GENERAL_BG above.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#2d2d2d"));
}

// One widget per class sheet; the label and the slider's value label are Qt labels that
// take their sheets through "nqss-override", as the program's do.
struct Sample {
    // Names the sheet in failure messages and as the gallery's caption.
    const char* sheet;
    // Builds a fresh widget under the given parent, which then owns it; a test can call it as
    // often as it needs.
    std::function<QWidget*(QWidget*)> make;
};

QWidget* overridden(QWidget* widget, const char* sheet)
{
    // Set right after construction, before the widget is polished or shown, so the name is there
    // when its sheet is chosen. Returning the widget lets a sample be written as one expression.
    widget->setProperty("nqss-override", QString::fromLatin1(sheet));
    return widget;
}

// Holds factories and not widgets, so each test builds its own set. A new class sheet needs an
// entry here to be covered by both the parser test and the gallery.
const QList<Sample>& samples()
{
    static const QList<Sample> list{
        {"NQUPushButton", [](QWidget* p) { return new NQUPushButton("Cancel", p); }},
        {"NQULabel", [](QWidget* p) { return overridden(new QLabel("Label", p), "NQULabel"); }},
        {"NQUSlider", [](QWidget* p) {
             auto* s = new NQUSlider(Qt::Horizontal, p);
             s->setValue(40);
             return s;
         }},
        {"NQUSlider-tooltip", [](QWidget* p) { return overridden(new QLabel("-12 dB", p), "NQUSlider-tooltip"); }},
        {"NQUScrollBar", [](QWidget* p) { return new NQUScrollBar(Qt::Horizontal, p, NQUStyle::scrollBarsAlways); }},
        {"NQUProgressBar", [](QWidget* p) {
             auto* b = new NQUProgressBar(p);
             b->setValue(60);
             return b;
         }},
        {"NQUMenu", [](QWidget* p) {
             auto* m = new NQUMenu(p);
             // A menu is a popup window by default; as a plain child widget it can be laid out and
             // drawn inside the test window.
             m->setWindowFlags(Qt::Widget);
             m->addAction("Item");
             // The checked item, the separator and the submenu bring the check mark, the line and
             // the arrow into the picture.
             QAction* checked = m->addAction("Checked");
             checked->setCheckable(true);
             checked->setChecked(true);
             m->addSeparator();
             m->addMenu("Submenu")->addAction("Inner");
             return m;
         }},
        {"NQUMenuButton", [](QWidget* p) {
             auto* b = new NQUMenuButton(p);
             b->addItem("Choice");
             return b;
         }},
        {"NQUCheckBox", [](QWidget* p) {
             auto* c = new NQUCheckBox("Check", p);
             c->setChecked(true);
             return c;
         }},
        {"NQURadioButton", [](QWidget* p) {
             auto* r = new NQURadioButton("Radio", p);
             r->setChecked(true);
             return r;
         }},
        {"NQUSwitch", [](QWidget* p) {
             auto* c = new NQUSwitch("Switch", p);
             c->setChecked(true);
             return c;
         }},
        {"NQUSpinBox", [](QWidget* p) { return new NQUSpinBox(p); }},
        {"NQUTabWidget", [](QWidget* p) {
             auto* t = new NQUTabWidget(p);
             t->addTab(new QWidget, "Mixer");
             t->addTab(new QWidget, "Devices");
             return t;
         }},
        {"NQUHLine", [](QWidget* p) { return new NQUHLine(p); }},
        {"NQUVLine", [](QWidget* p) { return new NQUVLine(p); }},
    };
    return list;
}

TEST(BuiltInSheets, EveryClassSheetAppliesAndPassesQtsParser)
{
    engine();
    // Owns the samples and is never shown; grab() can render a child of a hidden window.
    QWidget window;
    for (const Sample& sample : samples()) {
        // Both logs are emptied before the widget is made, so messages from its construction count
        // against its own sheet.
        gLog.clear();
        gQtWarnings.clear();
        QWidget* widget = sample.make(&window);
        widget->resize(160, 60);
        // Polishing normally waits for the first show, so it is forced here before the results are
        // read.
        widget->ensurePolished();
        // Drawing makes Qt use the sheet, so complaints that come up while painting are gathered
        // too.
        widget->grab();
        EXPECT_TRUE(widget->property(".nqss-effective").toBool()) << sample.sheet;
        EXPECT_TRUE(gLog.isEmpty()) << sample.sheet << ": " << gLog.toStdString();
        // Other Qt warnings are let through; the test is about sheets that Qt's parser rejects.
        for (const QString& warning : gQtWarnings)
            EXPECT_FALSE(warning.contains("Could not parse stylesheet")) << sample.sheet << ": " << warning.toStdString()
                                                                         << "\n" << widget->styleSheet().toStdString();
        // Only the progress bar's sheet is empty here: it styles the bar on Windows alone.
        EXPECT_EQ(widget->styleSheet().trimmed().isEmpty(), QByteArray(sample.sheet) == "NQUProgressBar")
            << sample.sheet << ": " << widget->styleSheet().toStdString();
    }
}

TEST(BuiltInSheets, PushButtonColoursAndLabelFont)
{
    engine();
    QWidget window;
    window.resize(260, 60);
    auto* plain = new NQUPushButton("MMMM", &window);
    auto* accept = new NQUPushButton("OK", &window);
    plain->setGeometry(0, 0, 120, 40);
    accept->setGeometry(130, 0, 120, 40);
    // Makes this the default button, whose background is the accent colour where the plain one
    // stays grey.
    accept->setDefault(true);
    window.show();
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(6, 6)), QColor("#303030"));
    // The image is indexed in its own pixels: at a ratio of 1, x = 136 lies 6 pixels inside this
    // button, which starts at 130, the same spot as in the plain one.
    EXPECT_EQ(QColor(shot.pixel(136, 6)), engine()->osColor(NQUStyle::colorControlAccent, NQUStyle::colorEffectNone, NQUStyle::themeSystem));
    int text = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            text += QColor(shot.pixel(x, y)) == QColor("#e6e6e6");
    EXPECT_GT(text, 0);

    // Without OS_FONT_LABEL_SIZE the label keeps the base font's size.
    QLabel label("Label");
    label.setProperty("nqss-override", QStringLiteral("NQULabel"));
    // The label is never shown, so polishing has to be asked for before its font is read.
    label.ensurePolished();
    EXPECT_EQ(label.font().pointSizeF(), QApplication::font().pointSizeF());
}

// The gallery: every class sheet on one window, written per device pixel ratio.
TEST(Gallery, WritesTheScreenshot)
{
    engine();
    QWidget window;
    window.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&window);
    grid->setSpacing(12);
    int row = 0;
    QSlider* slider = nullptr;
    for (const Sample& sample : samples()) {
        QWidget* widget = sample.make(&window);
        // Picks out the slider sample for the density check below. The scroll bar is no match, as
        // it does not derive from QSlider.
        if (auto* s = qobject_cast<QSlider*>(widget))
            slider = s;
        auto* caption = new QLabel(QString::fromLatin1(sample.sheet), &window);
        grid->addWidget(caption, row, 0);
        grid->addWidget(widget, row, 1);
        ++row;
    }
    // The samples hold no default button, so one is added as a last row.
    auto* dflt = new NQUPushButton("Default", &window);
    dflt->setDefault(true);
    grid->addWidget(new QLabel("NQUPushButton (default)", &window), row, 0);
    grid->addWidget(dflt, row, 1);
    // The height comes from the layout, so this has to follow the last row.
    window.resize(420, window.sizeHint().height());
    window.show();
    const QImage shot = window.grab().toImage();
    const qreal ratio = window.devicePixelRatioF();
    // The image is measured in device pixels: a window 420 wide gives 840 at a ratio of 2.
    EXPECT_EQ(shot.width(), qRound(window.width() * ratio));
    // Stops the test here if no sample was a slider, since the next check dereferences the
    // pointer.
    ASSERT_NE(slider, nullptr);
    // The density picks the bitmaps: "@2x" (written "\@2x" in a sheet) on a high-density screen.
    EXPECT_EQ(slider->styleSheet().contains("slider_circle_white\\@2x.png"), ratio != 1.0) << slider->styleSheet().toStdString();
    const QByteArray shots = qgetenv("TESSARO_SCREENSHOT_DIR");
    // Without the variable nothing is written, and the test is limited to its checks.
    if (!shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        // Each density has its own file name, so the run at a ratio of 2 does not overwrite the
        // picture taken at 1.
        const QString name = ratio == 1.0 ? "style-gallery.png" : "style-gallery@2x.png";
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(shots) + "/" + name));
    }
}

}  // namespace

// The public style engine: init and start, the polish hooks with their per-widget switches,
// the application palette and font, lookups, image failures, and the logger device.
#include "style/LoggerDevice.h"
#include "style/StyleCore.h"
#include "style/WindowHelperLinux.h"
#include "style/appearance/AppearanceObserver.h"
#include "style/appearance/AppearanceObserverImp.h"
#include "style/core/QssCorePvt.h"
#include "style/widgets/CheckBox.h"
#include "style/widgets/PushButton.h"
#include "style/widgets/ScrollBar.h"
#include "style/widgets/TabWidget.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "style-engine-tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

class FixedImp : public NQUAppearanceObserverImp {
public:
    NQUStyle::OSTheme theme = NQUStyle::themeLight;
    NQUStyle::OSTheme osInterfaceTheme(NQUStyle::OSThemeScope) const override { return theme; }
    NQUStyle::OSShowScrollBars scrollBars = NQUStyle::scrollBarsAlways;
    NQUStyle::OSShowScrollBars osShowScrollBars() override { return scrollBars; }
    void colorsChanged() { Q_EMIT systemColorsChanged(); }
    void scrollBarsChanged() { Q_EMIT systemScrollBarsChanged(); }
};

const char* const kGlobals =
    "## @OS_COLOR_GENERAL_BG = qtColor('#2d2d2d')\n"
    "## @OS_COLOR_GENERAL_BG_DISABLED = qtColor('#2d2d2e')\n"
    "## @OS_COLOR_GENERAL_TEXT = qtColor('#e6e6e6')\n"
    "## @OS_COLOR_GENERAL_TEXT_DISABLED = qtColor('#969696')\n"
    "## @OS_COLOR_GENERAL_TEXT_BRIGHT = qtColor('#ffffff')\n"
    "## @OS_COLOR_BUTTON_BG = qtColor('#303030')\n"
    "## @OS_COLOR_BUTTON_BG_DISABLED = qtColor('#313131')\n"
    "## @OS_COLOR_BUTTON_TEXT = qtColor('#e6e6e7')\n"
    "## @OS_COLOR_BUTTON_TEXT_DISABLED = qtColor('#969697')\n"
    "## @OS_FONT_APPLICATION = 'bold 17px \"Sans\"'\n"
    "## if @OS_THEME_DARK\n## @accent = qtColor('#0a84ff')\n## else\n## @accent = qtColor('#007aff')\n## endif\n";

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setFont(QFont());
        auto imp = std::make_unique<FixedImp>();
        m_imp = imp.get();
        m_observer = std::make_unique<NQUAppearanceObserver>(std::move(imp));
        engine = std::make_unique<NQUStyleCore>();
        engine->core()->appearance = m_observer.get();
        m_stream.setString(&log);
        write("a", "global.qss.def", kGlobals);
        write("a", "QPushButton.qss", "QPushButton { color: red; }\n");
        write("b", "QPushButton.qss", "QPushButton { color: @accent; }\n");
        write("a", "QLabel.qss", "QLabel { color: @OS_COLOR_GENERAL_TEXT; }\n");
    }
    void TearDown() override
    {
        // The application style calls the engine: take it away before the engine goes.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        engine.reset();
    }

    QString dir(const QString& name, bool create = true)
    {
        const QString path = m_root.path() + QLatin1Char('/') + name;
        if (create)
            QDir().mkpath(path);
        return path;
    }
    void write(const QString& folder, const QString& file, const QString& text)
    {
        QFile out(dir(folder) + QLatin1Char('/') + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    void startWith(NQUStyle::QtUIFeatures features)
    {
        engine->init({dir("a"), dir("b")}, {dir("images")}, &m_stream, features);
        engine->start();
    }

    QTemporaryDir m_root;
    QString log;
    QTextStream m_stream;
    FixedImp* m_imp = nullptr;
    std::unique_ptr<NQUAppearanceObserver> m_observer;
    std::unique_ptr<NQUStyleCore> engine;
};

TEST_F(EngineTest, InitWarnsAboutMissingFoldersAndKeepsTheOthers)
{
    const QString missing = dir("missing", false);
    engine->init({dir("a"), missing, dir("b")}, {missing + QStringLiteral("-img")}, &m_stream, NQUStyle::featAll);
    EXPECT_EQ(log, QStringLiteral("WARNING: ignore the missing QSS search path '%1'\n"
                                  "WARNING: ignore the missing image search path '%1-img'\n")
                       .arg(missing));
    const QStringList expected{dir("a") + QLatin1Char('/'), dir("b") + QLatin1Char('/')};
    EXPECT_EQ(engine->core()->qssPaths, expected);
    EXPECT_TRUE(engine->core()->imagePaths.isEmpty());
    // A second init appends; a null stream writes nothing and fails nothing.
    engine->init({missing}, {dir("images")}, nullptr, NQUStyle::featAll);
    EXPECT_EQ(engine->core()->imagePaths, QStringList{dir("images") + QLatin1Char('/')});
    EXPECT_EQ(engine->core()->diagnostics, nullptr);
}

TEST_F(EngineTest, StartStylesWidgetsAndTheLaterFolderWins)
{
    startWith(NQUStyle::featAll);
    QPushButton button(QStringLiteral("OK"));
    button.ensurePolished();
    EXPECT_TRUE(button.property(".nqss-effective").toBool());
    EXPECT_TRUE(button.styleSheet().contains(QLatin1String("#007aff"))) << button.styleSheet().toStdString();
    EXPECT_FALSE(button.property(".nqss-reentrant-polish").toBool());

    // The native base style, lower-cased lookup, and its palette marked as fully set.
    QStyle* native = engine->baseStyle(QStringLiteral("NATIVE"));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(engine->basePalette(QStringLiteral("Native")).resolveMask(), ~QPalette::ResolveMask(0));
    EXPECT_EQ(engine->baseStyle(QStringLiteral("no-such-style")), nullptr);
    EXPECT_EQ(engine->basePalette(QStringLiteral("no-such-style")).resolveMask(), QPalette::ResolveMask(0));
    EXPECT_EQ(engine->scaleFactor(), 1.0);

    // Unpolish clears the sheet; clearing it makes Qt polish the widget again, which builds
    // the sheet from the current variables. The re-entry marks read false afterwards.
    button.setProperty("nqss-var-accent", QColor("#112233"));
    QApplication::style()->unpolish(&button);
    EXPECT_TRUE(button.property(".nqss-effective").toBool());
    EXPECT_TRUE(button.styleSheet().contains(QLatin1String("#112233"))) << button.styleSheet().toStdString();
    EXPECT_FALSE(button.property(".nqss-reentrant-unpolish").toBool());
    EXPECT_FALSE(button.property(".nqss-reentrant-polish").toBool());
}

TEST_F(EngineTest, ThemeChangeRebuildsGlobalsAndRepolishes)
{
    startWith(NQUStyle::featAll);
    QPushButton button(QStringLiteral("OK"));
    button.ensurePolished();
    int repolishes = 0;
    QObject::connect(engine.get(), &NQUStyleCore::repolishIfNeeded, &button, [&] {
        ++repolishes;
        engine->repolish(&button, false);
    });
    m_imp->theme = NQUStyle::themeDark;
    m_imp->colorsChanged();
    EXPECT_EQ(repolishes, 1);
    EXPECT_EQ(engine->variableIntegral(QStringLiteral("OS_THEME_DARK")), 1);
    EXPECT_TRUE(button.styleSheet().contains(QLatin1String("#0a84ff"))) << button.styleSheet().toStdString();

    // After the application unhook the observer no longer reaches the engine.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    m_imp->colorsChanged();
    EXPECT_EQ(repolishes, 1);
}

TEST_F(EngineTest, PaletteAndFontFromTheGlobals)
{
    startWith(NQUStyle::featAll);
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Window), QColor("#2d2d2d"));
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Base), QColor("#2d2d2d"));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Window), QColor("#2d2d2e"));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Text), QColor("#e6e6e6"));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::WindowText), QColor("#969696"));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::BrightText), QColor("#ffffff"));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Button), QColor("#303030"));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Button), QColor("#313131"));
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::ButtonText), QColor("#e6e6e7"));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText), QColor("#969697"));
    EXPECT_EQ(QApplication::font().pixelSize(), 17);
    EXPECT_TRUE(QApplication::font().bold());
}

TEST_F(EngineTest, FeaturesWithoutWindowAndFontLeaveThemAlone)
{
    const QFont before = QApplication::font();
    startWith(NQUStyle::QtUIFeatures(0x0D));
    EXPECT_EQ(QApplication::font(), before);
    QDialog dialog;
    dialog.ensurePolished();
    EXPECT_FALSE(dialog.property(".nqss-win-effective").toBool());
    EXPECT_TRUE(dialog.findChildren<NQUWindowHelperImp*>().isEmpty());
}

TEST_F(EngineTest, WindowHelperOnTitledWindowsOnly)
{
    startWith(NQUStyle::featAll);
    QDialog dialog;
    dialog.ensurePolished();
    EXPECT_TRUE(dialog.property(".nqss-win-effective").toBool());
    ASSERT_EQ(dialog.findChildren<NQUWindowHelperLinux*>().size(), 1);
    auto* helper = dialog.findChild<NQUWindowHelperLinux*>();
    EXPECT_EQ(helper->updates(), 1);
    engine->refreshWindow(&dialog);
    EXPECT_EQ(helper->updates(), 2);
    engine->repolish(&dialog, false);  // uninstalls and installs a fresh helper
    EXPECT_EQ(dialog.findChildren<NQUWindowHelperImp*>().size(), 1);

    QWidget frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    frameless.ensurePolished();
    EXPECT_FALSE(frameless.property(".nqss-win-effective").toBool());

    QWidget ignored(nullptr, Qt::Window);
    ignored.setProperty("nqss-win-ignore", true);
    ignored.ensurePolished();
    EXPECT_TRUE(ignored.findChildren<NQUWindowHelperImp*>().isEmpty());
}

TEST_F(EngineTest, IgnoredWidgetKeepsItsOwnSheet)
{
    startWith(NQUStyle::featAll);
    QLabel label;
    label.setProperty("nqss-ignore", true);
    label.setStyleSheet(QStringLiteral("QLabel { color: green; }"));
    label.ensurePolished();
    engine->repolish(&label, true);
    EXPECT_EQ(label.styleSheet(), QStringLiteral("QLabel { color: green; }"));
    EXPECT_FALSE(label.property(".nqss-effective").toBool());
}

TEST_F(EngineTest, Lookups)
{
    startWith(NQUStyle::featAll);
    QLabel label;
    bool ok = false;
    EXPECT_EQ(engine->variableFont(&label, QStringLiteral("nowhere"), &ok), label.font());
    EXPECT_TRUE(ok);
    EXPECT_EQ(engine->variableFont(QStringLiteral("nowhere"), &ok), QFont());
    EXPECT_FALSE(ok);
    label.setProperty("nqss-var-OS_COLOR_BUTTON_BG", QColor("#123456"));
    EXPECT_EQ(engine->variableColor(&label, QStringLiteral("OS_COLOR_BUTTON_BG"), &ok), QColor("#123456"));
    EXPECT_EQ(engine->variableColor(QStringLiteral("OS_COLOR_BUTTON_BG"), &ok), QColor("#303030"));
    EXPECT_TRUE(engine->hasGlobalVariable(QStringLiteral("OS_FONT_APPLICATION"))) << log.toStdString();
    EXPECT_TRUE(NQUStyleCore::isOutlineImage(QStringLiteral("SVG"))) << log.toStdString();
    EXPECT_FALSE(NQUStyleCore::isOutlineImage(QStringLiteral("png")));
}

TEST_F(EngineTest, ImageFailuresGiveTheEmptyResultAndOneLine)
{
    startWith(NQUStyle::featAll);
    log.clear();
    const auto none = engine->resolveImageURI(nullptr, QStringLiteral("absent"), QString(), NQUStyleCore::imgAuto);
    EXPECT_TRUE(none.uri.isNull());
    EXPECT_EQ(none.size, QSize(-1, -1));
    EXPECT_EQ(none.kind, 0);
    EXPECT_TRUE(engine->imageURI(nullptr, QStringLiteral("x"), QString(), NQUStyleCore::imgExact).isNull());
    EXPECT_EQ(log, QStringLiteral("unable to resolve resource URI of 'absent'\n"
                                  "no file ext given for exact mode of 'x'\n"));
    engine->logDiagnose(QStringLiteral("über"));
    EXPECT_TRUE(log.endsWith(QStringLiteral("über\n")));
}

TEST_F(EngineTest, LinuxWindowHelperRecordsWhatItRead)
{
    // The helper resolves title images through the program's engine.
    QImage logo(40, 10, QImage::Format_ARGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(dir("titles") + QStringLiteral("/logo.png")));
    NQUStyleCore::instance()->init({}, {dir("titles")}, nullptr, NQUStyle::featAll);

    QWidget plain(nullptr, Qt::Window);
    plain.setProperty("nqss-win-title-nozoom", QStringLiteral("true"));  // wrong type: ignored
    ASSERT_TRUE(NQUWindowHelper::install(&plain));
    auto* helper = plain.findChild<NQUWindowHelperLinux*>();
    ASSERT_NE(helper, nullptr);
    EXPECT_FALSE(helper->zoomEnabled().has_value());
    EXPECT_FALSE(helper->fullScreenAuxiliary().has_value());
    EXPECT_TRUE(helper->titleImage().isNull());
    EXPECT_FALSE(helper->titleHidden());

    QWidget window(nullptr, Qt::Window);
    window.setProperty("nqss-win-title-nozoom", true);
    window.setProperty("nqss-win-title-nofullscreen", true);
    window.setProperty("nqss-win-title-image", QStringLiteral("logo"));
    window.setProperty("nqss-win-title-height", NQUWindowHelperLinux::kStandardTitleHeight + 20);
    NQUWindowHelper::install(&window);
    helper = window.findChild<NQUWindowHelperLinux*>();
    EXPECT_EQ(helper->zoomEnabled(), std::optional<bool>(false));
    EXPECT_EQ(helper->fullScreenAuxiliary(), std::optional<bool>(true));
    EXPECT_EQ(helper->titleImage().size(), QSize(40, 10));
    EXPECT_EQ(helper->titleImageSize(), QSize(40, 10));
    EXPECT_TRUE(helper->titleHidden());
    EXPECT_EQ(helper->titleHeight(), NQUWindowHelperLinux::kStandardTitleHeight + 20);
    // The extra title space is added once and never resized.
    window.setProperty("nqss-win-title-height", NQUWindowHelperLinux::kStandardTitleHeight + 40);
    NQUWindowHelper::update(&window);
    EXPECT_EQ(helper->updates(), 2);
    EXPECT_EQ(helper->titleHeight(), NQUWindowHelperLinux::kStandardTitleHeight + 20);

    // A height not above the standard one leaves the title bar as it is.
    QWidget low(nullptr, Qt::Window);
    low.setProperty("nqss-win-title-image", QStringLiteral("logo"));
    low.setProperty("nqss-win-title-height", 10);
    NQUWindowHelper::install(&low);
    EXPECT_EQ(low.findChild<NQUWindowHelperLinux*>()->titleHeight(), NQUWindowHelperLinux::kStandardTitleHeight);

    NQUWindowHelper::uninstall(&window);
    EXPECT_TRUE(window.findChildren<NQUWindowHelperImp*>().isEmpty());
}

TEST_F(EngineTest, WindowMaskIsThePathsRegion)
{
    QWidget window(nullptr, Qt::Window);
    window.resize(100, 100);
    QPainterPath triangle;
    triangle.moveTo(0, 0);
    triangle.lineTo(100, 0);
    triangle.lineTo(0, 100);
    triangle.closeSubpath();
    NQUWindowHelper::setMask(&window, &triangle);
    const QRegion mask = window.mask();
    EXPECT_TRUE(mask.contains(QPoint(10, 10)));
    EXPECT_FALSE(mask.contains(QPoint(90, 90)));
    EXPECT_TRUE(mask.boundingRect().width() >= 99 && mask.boundingRect().width() <= 100);
    NQUWindowHelper::setMask(&window, nullptr);
    EXPECT_TRUE(window.mask().isEmpty());
}

// The widgets talk to the program's engine; it is started once with an observer that lives
// as long as it does.
TEST_F(EngineTest, WidgetsPublishTheirVariables)
{
    static FixedImp* imp = new FixedImp;
    static NQUAppearanceObserver* observer = new NQUAppearanceObserver(std::unique_ptr<FixedImp>(imp));
    write("w", "global.qss.def", kGlobals);
    write("w", "NQUPushButton.qss",
          "## if @isDefault\n## @bg = @accent\n## else\n## @bg = @OS_COLOR_BUTTON_BG\n## endif\n"
          "QPushButton { background-color: @bg; color: @OS_COLOR_GENERAL_TEXT; border: none; }\n");
    write("w", "NQUScrollBar.qss",
          "## if @shouldUseNative\n## style native\n## else\n## style fusion\n"
          "QScrollBar { background: #303030; }\n## endif\n");
    NQUStyleCore* program = NQUStyleCore::instance();
    program->core()->appearance = observer;
    program->init({dir("w")}, {}, &m_stream, NQUStyle::featAll);
    program->start();

    QWidget window;
    window.resize(200, 100);
    auto* plain = new NQUPushButton(QStringLiteral("Cancel"), &window);
    auto* accept = new NQUPushButton(QStringLiteral("OK"), &window);
    plain->setGeometry(0, 0, 80, 30);
    accept->setGeometry(100, 0, 80, 30);
    accept->setDefault(true);
    window.show();
    EXPECT_EQ(plain->property("nqss-var-isDefault"), QVariant(false));
    EXPECT_EQ(accept->property("nqss-var-isDefault"), QVariant(true));
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(3, 3)), QColor("#303030"));
    EXPECT_EQ(QColor(shot.pixel(103, 3)), QColor("#007aff"));

    // A theme change reaches every styled widget once.
    int repolishes = 0;
    QObject::connect(program, &NQUStyleCore::repolishIfNeeded, &window, [&] { ++repolishes; });
    imp->theme = NQUStyle::themeDark;
    imp->colorsChanged();
    EXPECT_EQ(repolishes, 1);
    EXPECT_EQ(QColor(window.grab().toImage().pixel(103, 3)), QColor("#0a84ff"));
    imp->theme = NQUStyle::themeLight;

    // The scroll bar follows the system setting unless its mode is fixed.
    imp->scrollBars = NQUStyle::scrollBarsAutomatic;
    NQUScrollBar follows(Qt::Vertical, &window);
    NQUScrollBar always(Qt::Vertical, &window, NQUStyle::scrollBarsAlways);
    follows.ensurePolished();
    always.ensurePolished();
    EXPECT_EQ(follows.property("nqss-var-shouldUseNative"), QVariant(true));
    EXPECT_EQ(follows.style(), program->baseStyle(QStringLiteral("native")));
    EXPECT_TRUE(follows.styleSheet().isEmpty());
    EXPECT_EQ(always.property("nqss-var-shouldUseNative"), QVariant(false));
    EXPECT_FALSE(always.styleSheet().isEmpty());
    imp->scrollBars = NQUStyle::scrollBarsAlways;
    imp->scrollBarsChanged();
    EXPECT_EQ(follows.property("nqss-var-shouldUseNative"), QVariant(false));
    EXPECT_FALSE(follows.styleSheet().isEmpty());
    EXPECT_EQ(follows.contextMenuPolicy(), Qt::NoContextMenu);

    // The tab widget's sheet is found by its own class name.
    write("w2", "NQUTabWidget.qss", "QTabWidget { background: #2d2d2d; }\n");
    program->init({dir("w2")}, {}, &m_stream, NQUStyle::featAll);
    NQUTabWidget tabs(&window);
    tabs.ensurePolished();
    EXPECT_TRUE(tabs.styleSheet().contains(QLatin1String("#2d2d2d"))) << log.toStdString();
}

TEST(LoggerDeviceTest, HandsOverLines)
{
    QList<QByteArray> lines;
    NQULoggerDevice device;
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    EXPECT_TRUE(device.isSequential());
    device.setSink([&](const QByteArray& line) { lines.append(line); });
    EXPECT_EQ(device.write("one\r\n\ntw"), 8);
    EXPECT_EQ(lines, (QList<QByteArray>{"one\r", ""}));
    device.write("o");
    EXPECT_EQ(lines.size(), 2);
    device.close();
    EXPECT_EQ(lines, (QList<QByteArray>{"one\r", "", "two"}));
    EXPECT_FALSE(device.isOpen());
    char buffer[4];
    EXPECT_EQ(device.read(buffer, 4), -1);
}

TEST(LoggerDeviceTest, WithoutASinkLinesAreDropped)
{
    NQULoggerDevice device;
    device.open(QIODevice::WriteOnly);
    EXPECT_EQ(device.write("dropped\nrest"), 12);
    QList<QByteArray> lines;
    device.setSink([&](const QByteArray& line) { lines.append(line); });
    device.flushSpool(true);
    EXPECT_EQ(lines, QList<QByteArray>{"rest"});
}

}  // namespace

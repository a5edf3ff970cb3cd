// The engine's private core over temporary search directories: includes, images, global
// definition files, lookups, sheet application and the built-in functions.
#include "style/appearance/AppearanceObserver.h"
#include "style/appearance/AppearanceObserverImp.h"
#include "style/core/QssCorePvt.h"
#include "style/core/QssFn.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QRegularExpression>
#include <QLabel>
#include <QLCDNumber>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

using namespace NQUQss;
using Core = NQUStyleCore::QssCorePvt;

// Feeds small sheets, definition files and pictures from a temporary directory to the core and
// checks its results, its log and the widgets it styles. The fixture connects a Core to a stream
// that writes into log and to an appearance observer whose theme the test controls. A test first
// writes its files and sets the search paths, then collects or resolves, and only then applies
// sheets to widgets, because the core keeps what it has read. Function tests skip the files and
// pass token lists straight to functionResolver. Errors come back as invalid values, exceptions or
// log text, depending on the level called.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }
QT_END_NAMESPACE

namespace {

// A global, because Qt's message handler is a plain function pointer and can't carry a fixture
// with it.
QStringList gQtWarnings;

void collect(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gQtWarnings << message;
}

// Creates the application on the first call and returns the same one afterwards, since a process
// can have only one. Both environment variables have to be set before that, as Qt reads them while
// it starts.
QApplication& application()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so all three
    // are static.
    static int argc = 1;
    static char name[] = "style-core-tests";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");  // widgets at device pixel ratio 2 for the image choice
    static QApplication app(argc, argv);
    return app;
}

// Answers the observer's questions with fixed values, so results don't depend on the desktop
// settings. theme is public so that a test can switch to dark between two rebuilds.
class LightImp : public NQUAppearanceObserverImp {
public:
    NQUStyle::OSTheme theme = NQUStyle::themeLight;
    NQUStyle::OSTheme osInterfaceTheme(NQUStyle::OSThemeScope) const override { return theme; }
    NQUStyle::OSShowScrollBars osShowScrollBars() override { return NQUStyle::scrollBarsAlways; }
};

// GoogleTest builds a new fixture for each test, so every test starts with an empty core, log and
// directory. Only the application and gQtWarnings outlive it, and the latter is cleared in SetUp.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        auto imp = std::make_unique<LightImp>();
        // The raw pointer is taken before the move, because the observer owns the object
        // afterwards. It is valid for as long as m_observer lives.
        m_imp = imp.get();
        m_observer = std::make_unique<NQUAppearanceObserver>(std::move(imp));
        core.appearance = m_observer.get();
        core.diagnostics = &m_stream;
        // From here on, whatever the core reports ends up in log, which tests search and clear
        // between steps.
        m_stream.setString(&log);
        gQtWarnings.clear();
        qInstallMessageHandler(collect);
    }
    void TearDown() override
    {
        // Puts Qt's default handler back, so messages between tests are not collected.
        qInstallMessageHandler(nullptr);
    }

    // Creates the folder if needed and returns its path with a closing slash. The callers below
    // simply append a file name to it, and the tests use the result as a search path.
    QString dir(const QString& name)
    {
        const QString path = m_root.path() + QLatin1Char('/') + name + QLatin1Char('/');
        QDir().mkpath(path);
        return path;
    }
    // ASSERT_TRUE works only in a function returning void, and a failure leaves just this helper,
    // not the test. The file is closed when out goes out of scope, so the core finds the full
    // text.
    void write(const QString& folder, const QString& file, const QString& text)
    {
        QFile out(dir(folder) + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.toUtf8());
    }
    void image(const QString& folder, const QString& file, int w, int h)
    {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(dir(folder) + file));
    }
    // The declared size of 24 by 16 is what the size checks further down expect.
    void svg(const QString& folder, const QString& file)
    {
        write(folder, file, QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='24' height='16'>"
                                           "<rect width='24' height='16'/></svg>"));
    }

    QTemporaryDir m_root;
    Core core;
    QString log;
    QTextStream m_stream;
    LightImp* m_imp = nullptr;
    std::unique_ptr<NQUAppearanceObserver> m_observer;
};

// Takes the arguments by value because functionResolver may rewrite the list it is given. Tests
// that want to see the rewritten list call the resolver directly.
Value call(Core& core, const QString& name, Core::Arguments args, QWidget* widget = nullptr)
{
    return core.functionResolver(name, args, widget);
}

// Reduces a result to one comparable text: the error message of an invalid value, or "<ok>" for
// anything else.
QString failure(const Value& v)
{
    return v.first == invalid ? v.second.toString() : QStringLiteral("<ok>");
}

// These three build the tokens a sheet would produce: a bare name, a quoted text and a whole
// number. The kind matters, as hasInclude accepts a quoted name and refuses a bare one.
Value ident(const char* s) { return {id, QString::fromLatin1(s)}; }
Value str(const char* s) { return {lit, QString::fromLatin1(s)}; }
Value number(qlonglong n) { return {num, n}; }

// ---- state and registry

TEST_F(CoreTest, NewCoreStateRegistryAndBaseStyles)
{
    Core fresh;
    EXPECT_EQ(fresh.features, quint32(NQUStyle::featAll));
    EXPECT_EQ(fresh.scaleFactor, 1.0);
    EXPECT_EQ(fresh.functions.keys(), (QStringList{"hasInclude", "images", "osColor", "paletteColor", "qtColor",
                                                   "qtFont", "size", "url"}));
    Core::Arguments args{{QString(), ident("x")}};
    // Function names are case-sensitive. An unknown one gives none with false, which differs both
    // from an invalid value and from the none with true of a function that rewrote its arguments.
    EXPECT_EQ(fresh.functionResolver("URL", args, nullptr), Value(none, false));

    EXPECT_EQ(fresh.baseStyle("native").first, nullptr);
    EXPECT_FALSE(fresh.baseStyles.contains("native"));
    EXPECT_EQ(fresh.baseStyle("no-such-style").first, nullptr);
    // Neither "native" nor an unknown key leaves an entry behind; only a style that was really
    // created is kept.
    EXPECT_TRUE(fresh.baseStyles.isEmpty());
    QStyle* fusion = fresh.baseStyle("fusion").first;
    ASSERT_NE(fusion, nullptr);
    // The second request returns the same object, so pointers to a base style can be compared, as
    // the sheet test does.
    EXPECT_EQ(fresh.baseStyle("fusion").first, fusion);
    EXPECT_NE(fresh.baseStyle("Fusion").first, fusion);  // keys are case-sensitive
}

// ---- includes

TEST_F(CoreTest, IncludesLaterFolderWinsDepthAndUnsafeNames)
{
    core.qssPaths = {dir("a"), dir("b")};
    write("a", "common.qss.i", "## @c = 1\n");
    // The different spelling is deliberate: a request for "common" matches file names without
    // regard to case.
    write("b", "Common.QSS.I", "## @c = 2\n");
    auto [nodes, found] = core.includeResolver("common", 0);
    ASSERT_TRUE(found);
    VariableMap pool;
    // The resolver only returns parsed nodes. Running them into an empty pool shows which of the
    // two files was taken.
    preflight(nodes, pool, {}, {}, {}, false);
    EXPECT_EQ(pool.value("c").second.toLongLong(), 2);
    // read once: removing the files does not matter any more
    QDir(dir("b")).remove("Common.QSS.I");
    EXPECT_TRUE(core.includeResolver("common", 7).second);
    EXPECT_FALSE(core.includeResolver("missing", 0).second);

    // chain: i0 includes i1 ... i16; depth 16 is refused
    for (int i = 0; i <= 16; ++i)
        write("a", QStringLiteral("i%1.qss.i").arg(i), QStringLiteral("## include \"i%1\"\n## @v%2 = %2\n").arg(i + 1).arg(i));
    // This last file exists, so the chain can break only at the depth limit and not on a missing
    // include.
    write("a", "i17.qss.i", "## @end = 1\n");
    auto [chain, ok] = core.includeResolver("i0", 0);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(failed(chain, true));
    EXPECT_TRUE(diagnose(core.sheets, chain).contains("include nesting depth exceeded")) << diagnose(core.sheets, chain).toStdString();
    // i0 is read at depth 0 and i15 at depth 15, so both are stored. i16 would need depth 16 and
    // is refused before it is stored.
    EXPECT_TRUE(core.sheets.contains("i15.qss.i"));
    EXPECT_FALSE(core.sheets.contains("i16.qss.i"));

    write("a", "x.qss.i", "## @x = 1\n");
    // Taken as patterns, "x*", "?" and "[x]" would all match the file just written. Names with
    // wildcard characters or path separators are refused instead.
    for (const char* bad : {"../a/x", "a/x", "a\\x", "x*", "?", "[x]"})
        EXPECT_FALSE(core.includeResolver(bad, 0).second) << bad;
    // The function answers 0 for a refused name as well as for a missing one. Only a wrong kind of
    // argument is an error.
    EXPECT_EQ(call(core, "hasInclude", {{QString(), str("x*")}}), Value(num, 0));
    EXPECT_EQ(call(core, "hasInclude", {{QString(), str("X")}}), Value(num, 1));
    EXPECT_EQ(call(core, "hasInclude", {{QString(), str("common")}}), Value(num, 1));  // loaded, file gone
    EXPECT_EQ(call(core, "hasInclude", {{QString(), str("nope")}}), Value(num, 0));
    EXPECT_EQ(failure(call(core, "hasInclude", {{QString(), ident("x")}})), "wrong type of argument");
}

// ---- images

TEST_F(CoreTest, ImageResolutionTable)
{
    core.imagePaths = {dir("i1"), dir("i2")};
    svg("i1", "vec.svg");
    image("i1", "pic.png", 16, 16);
    image("i1", "pic@2x.png", 32, 32);
    image("i2", "one.png", 10, 10);
    image("i2", "odd@2x.png", 33, 21);
    const QString d1 = dir("i1"), d2 = dir("i2");

    auto r = core.resolveImageURI(nullptr, "vec", QString(), 8);
    EXPECT_EQ(r.path, d1 + "vec.svg");
    // The kind tells which sort of file was found: 8 for the SVG, 9 for the plain picture and 10
    // for the @2x one.
    EXPECT_EQ(r.kind, 8);
    r = core.resolveImageURI(nullptr, "pic", QString(), 8);
    EXPECT_EQ(r.path, d1 + "pic.png");
    EXPECT_EQ(r.kind, 9);
    r = core.resolveImageURI(nullptr, "pic", QString(), 10);
    EXPECT_EQ(r.path, d1 + "pic@2x.png");
    EXPECT_EQ(r.kind, 10);
    r = core.resolveImageURI(nullptr, "odd", "png", 26 | 0x40 | 0x20);
    // Here the at sign comes back with a backslash before it, unlike in the lookup above, so this
    // text is not the plain file name.
    EXPECT_EQ(r.path, d2 + "odd\\@2x.png");
    EXPECT_EQ(r.kind, 10);
    // The size of an @2x picture is halved and rounded up: 33 by 21 pixels become 17 by 11.
    EXPECT_EQ(r.size, QSize(17, 11));
    r = core.resolveImageURI(nullptr, "one", "png", 17 | 0x40);
    EXPECT_EQ(r.kind, 9);
    EXPECT_EQ(r.size, QSize(10, 10));
    r = core.resolveImageURI(nullptr, "vec", "svg", 17 | 0x40);
    EXPECT_EQ(r.kind, 8);
    EXPECT_EQ(r.size, QSize(24, 16));

    // resolveImageURI reports failure by throwing. This turns the message into a value to compare,
    // and "<resolved>" shows that nothing was thrown.
    const auto failing = [&](const QString& name, const QString& ext, int mode) {
        try {
            core.resolveImageURI(nullptr, name, ext, mode);
        } catch (const std::runtime_error& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("<resolved>");
    };
    EXPECT_EQ(failing("pic", QString(), 17), "no file ext given for exact mode");
    EXPECT_EQ(failing("pic", "png", 0), "wrong image mode");
    EXPECT_EQ(failing("pic", "png", 11), "wrong image mode");
    EXPECT_EQ(failing("none", QString(), 8), "unable to resolve resource URI");
    EXPECT_EQ(failing("p*", QString(), 8), "unable to resolve resource URI");
    EXPECT_EQ(failing("pi?", "png", 17), "unable to resolve resource URI");
    // As a pattern, "[p]ic" would match pic.png, which exists. Failing here shows that the name is
    // taken literally.
    EXPECT_EQ(failing("[p]ic", QString(), 8), "unable to resolve resource URI");

    // cached: a second lookup lists no folder, even with the files gone
    QDir(d1).remove("pic.png");
    EXPECT_EQ(core.resolveImageURI(nullptr, "pic", QString(), 8).path, d1 + "pic.png");
    // Remembers the number of entries, so that the last check can show that absolute paths added
    // none.
    const qsizetype cached = core.imageCache.size();

    // absolute paths: unchanged, no cache, kind 0x88 for SVG and 0x89 otherwise
    r = core.resolveImageURI(nullptr, d1 + "vec.svg", QString(), 8 | 0x40);
    EXPECT_EQ(r.path, d1 + "vec.svg");
    // The kind is the usual 8 or 9 with 0x80 added, which marks a path that was given as absolute.
    EXPECT_EQ(r.kind, 0x88);
    EXPECT_EQ(r.size, QSize(24, 16));
    r = core.resolveImageURI(nullptr, d2 + "one.png", QString(), 8 | 0x40);
    EXPECT_EQ(r.kind, 0x89);
    EXPECT_EQ(r.size, QSize(10, 10));
    EXPECT_EQ(core.imageCache.size(), cached);
}

// Passes a real widget, so its pixel ratio takes part in the choice. One name has an @2x file and
// the other does not, and the second has to fall back to the plain picture with kind 9. If the
// screen does not scale, the test is skipped.
TEST_F(CoreTest, DoubleResolutionChosenOnlyWhenItsFileExists)
{
    core.imagePaths = {dir("i")};
    image("i", "both.png", 8, 8);
    image("i", "both@2x.png", 16, 16);
    image("i", "single.png", 8, 8);
    QLabel label;
    label.show();
    if (label.devicePixelRatioF() == 1.0)
        GTEST_SKIP() << "the offscreen screen does not scale";
    EXPECT_EQ(core.resolveImageURI(&label, "both", QString(), 8).kind, 10);
    const auto single = core.resolveImageURI(&label, "single", QString(), 8);
    EXPECT_EQ(single.kind, 9);
    EXPECT_EQ(single.path, dir("i") + "single.png");
}

// ---- global variables

TEST_F(CoreTest, GlobalDefinitionFiles)
{
    core.qssPaths = {dir("g1"), dir("g2"), dir("g3")};
    // g1 also tries to set QT_VERSION to 1; the check below expects the built-in number to win.
    write("g1", "global.qss.def", "## @shared = 1\n## @broken = 1\n## @onlyFirst = 'first'\n## @QT_VERSION = 1\n"
                                  "## if @QT_COLD_START\n## @cold = 1\n## else\n## @cold = 0\n## endif\n");
    write("g2", "Global.QSS.def", "## @broken = 2\nQLabel { color: red; }\n");
    write("g3", "global.qss.def", "## @shared = 3\n## dump globals\n");
    // Has bit 0x100 set, which the 0x1F used further down lacks. QT_EFFECT_HOVER is 1 with it and
    // 0 without it.
    core.features = 0x11F;
    // The argument is what definition files see as QT_COLD_START, so true takes the first branch
    // in g1 and false the second.
    core.rebuildGlobalVariables(true);
    // A missing name also reads as 0, so only a non-zero result proves that the variable exists.
    const auto value = [&](const char* name) { return core.globals.value(name).second.toLongLong(); };
    EXPECT_EQ(value("shared"), 3);
    EXPECT_EQ(value("broken"), 1);  // g2 failed: its definition stayed writable and g1 could not reach it
    // Packs the three parts into one number that sorts by version: major 1, minor 2 and patch 3
    // would give 1002003.
    EXPECT_EQ(value("QT_VERSION"), QT_VERSION_MAJOR * 1000000 + QT_VERSION_MINOR * 1000 + QT_VERSION_PATCH);
    EXPECT_EQ(value("QT_EFFECT_HOVER"), 1);
    EXPECT_EQ(value("QT_OS_MAC"), 1);
    EXPECT_EQ(value("cold"), 1);
    EXPECT_EQ(core.globals.value("onlyFirst").second.toString(), "first");
    // The dump request is only an instruction to the engine and must not stay behind as a
    // variable.
    EXPECT_FALSE(core.globals.contains(".dump"));
    EXPECT_TRUE(log.contains("global definition file must have no rules")) << log.toStdString();
    // the dump: sorted, no dotted names, with kinds
    const QStringList lines = log.split('\n').filter(QRegularExpression("^[A-Za-z_]+ = <"));
    ASSERT_GE(lines.size(), 7);
    QStringList sorted = lines;
    // Case-sensitive order puts capitals first, so QT_OS_MAC comes before cold.
    sorted.sort(Qt::CaseSensitive);
    EXPECT_EQ(lines, sorted);
    EXPECT_TRUE(log.contains("\nQT_OS_MAC = <5[r/o] : 1>\n")) << log.toStdString();

    // Second round with the same files: other features, the dark theme and no cold start. The log
    // is emptied so that it holds only this round.
    log.clear();
    core.features = 0x1F;
    m_imp->theme = NQUStyle::themeDark;
    core.rebuildGlobalVariables(false);
    EXPECT_EQ(value("cold"), 0);
    EXPECT_EQ(value("QT_EFFECT_HOVER"), 0);
    // The theme is asked for again at each rebuild, so the change made through m_imp shows up
    // here.
    EXPECT_EQ(value("OS_THEME_DARK"), 1);
    // Finished globals carry the read-only flag, which is what makes a sheet fail when it tries to
    // redefine one.
    EXPECT_TRUE(core.globals.value("shared").first & kEntityReadOnly);
}

// ---- lookups

TEST_F(CoreTest, TypedLookups)
{
    // Fills the pool directly, without definition files. Each entry pairs a kind with its value,
    // and a length is itself a list of number and unit.
    core.globals = {
        {"len", {len, QVariantList{qlonglong(12), QStringLiteral("px")}}},
        {"half", {num, 2.5}},
        {"half2", {num, 3.5}},
        {"grey", {lit, QStringLiteral("rgb(17, 17, 17)")}},
        {"lenText", {lit, QStringLiteral("12px")}},
        {"bg", {hexcolor, QStringLiteral("2d2d2d")}},
        {"name", {lit, QStringLiteral("global")}},
        {"font", {lit, QStringLiteral("bold 14px \"Sans\"")}},
    };
    bool ok = false;
    EXPECT_EQ(core.variableIntegral(nullptr, "len", &ok), 12);
    EXPECT_TRUE(ok);
    EXPECT_EQ(core.variableReal(nullptr, "len", &ok), 12.0);
    core.variableString(nullptr, "len", &ok);
    // A length has no text form, so the lookup fails although the variable exists. Callers have to
    // look at ok, not at the returned string.
    EXPECT_FALSE(ok);
    // Halves go to the even neighbour: 2.5 becomes 2 here and 3.5 becomes 4 in the next line.
    EXPECT_EQ(core.variableIntegral(nullptr, "half", &ok), 2);
    EXPECT_EQ(core.variableIntegral(nullptr, "half2", &ok), 4);
    EXPECT_EQ(core.variableReal(nullptr, "half", &ok), 2.5);
    EXPECT_EQ(core.variableColor(nullptr, "grey", &ok), QColor("#111111"));
    EXPECT_TRUE(ok);
    // A quoted "12px" is read as a length when a number is wanted.
    EXPECT_EQ(core.variableIntegral(nullptr, "lenText", &ok), 12);
    EXPECT_EQ(core.variableFont(nullptr, "font", &ok).pixelSize(), 14);
    EXPECT_TRUE(ok);
    core.variableIntegral(nullptr, "missing", &ok);
    EXPECT_FALSE(ok);

    QLabel widget;
    // Properties with the nqss-var- prefix come before the globals of the same name, but only when
    // this widget is passed to the lookup.
    widget.setProperty("nqss-var-bg", QColor("#123456"));
    widget.setProperty("nqss-var-name", QStringLiteral("mine"));
    widget.setProperty("nqss-var-flag", true);
    widget.setProperty("nqss-var-grey", QStringLiteral("white"));  // no hex, no rgb(): falls back
    EXPECT_EQ(core.variableColor(&widget, "bg", &ok), QColor("#123456"));
    EXPECT_EQ(core.variableColor(nullptr, "bg", &ok), QColor("#2d2d2d"));
    EXPECT_EQ(core.variableString(&widget, "name", &ok), "mine");
    EXPECT_EQ(core.variableIntegral(&widget, "flag", &ok), 1);
    EXPECT_EQ(core.variableReal(&widget, "flag", &ok), 1.0);
    EXPECT_EQ(core.variableColor(&widget, "grey", &ok), QColor("#111111"));
    // The flag exists only as a property of the widget, so the global pool must not know it.
    EXPECT_FALSE(core.hasGlobalVariable("flag"));
    Value v;
    ASSERT_TRUE(core.variableResolver("bg", v, &widget));
    // A colour property arrives as hex digits without the hash sign and is marked read-only, in
    // the same form as a frozen global.
    EXPECT_EQ(v, Value(_entity(hexcolor | kEntityReadOnly), QStringLiteral("123456")));
}

// ---- sheets

TEST_F(CoreTest, CollectionLaterFolderWinsUnlessItFailsToParse)
{
    core.qssPaths = {dir("s1"), dir("s2")};
    write("s1", "QLabel.qss", "QLabel { color: red; }\n");
    write("s2", "QLabel.qss", "QLabel { color: blue; }\n");
    write("s1", "QPushButton.qss", "QPushButton { color: red; }\n");
    // An if without a condition does not parse. The sheet from s1 therefore stays in use, although
    // s2 comes later.
    write("s2", "QPushButton.qss", "## if\nQPushButton { color: blue; }\n");
    core.collectStyleSheets();
    EXPECT_TRUE(core.sheets.value("QLabel.qss").first.contains("blue"));
    EXPECT_TRUE(core.sheets.value("QPushButton.qss").first.contains("red"));
    EXPECT_FALSE(log.isEmpty());
}

// Writes one sheet per widget class, collects them once and applies them to widgets one after
// another. Each sheet stands for one case: merging, a base that fails, a missing base, style and
// palette directives, or a bad definition. Log checks cover everything since the last clear(), so
// the order of the blocks matters.
TEST_F(CoreTest, ApplyMergeChainsStylesAndWarnings)
{
    core.qssPaths = {dir("s")};
    write("s", "QAbstractButton.qss", "## style fusion\nQAbstractButton { margin: 1px; }\n/* @QT_FILENAME */\n"
                                      "## @file = @QT_FILENAME\n## dump locals\n");
    write("s", "QPushButton.qss", "## merge QAbstractButton\n## style windows\n## palette fusion\n"
                                  "QPushButton { color: @fg; }\n");
    write("s", "QLabel.qss", "## @only = 1\n## style fusion\n");
    write("s", "QFrame.qss", "## error 'broken'\nQFrame { a: b; }\n");
    write("s", "QLCDNumber.qss", "## merge QFrame\nQLCDNumber { width: 2px; }\n");
    write("s", "QProgressBar.qss", "## merge QFrame\nQProgressBar { width: 2px; }\n");
    write("s", "QCheckBox.qss", "## merge QLabel\n## style nothing\nQCheckBox { color: red; }\n");
    write("s", "QSlider.qss", "QSlider { width: @QT_APPEARANCE_INVERTED; }\n");
    write("s", "QRadioButton.qss", "## merge QRadioButton\nQRadioButton { color: red; }\n");
    write("s", "QLineEdit.qss", "## @x = @QT_APPEARANCE_INVERTED\nQLineEdit { color: red; }\n");
    write("s", "Foo.qss", "QWidget { border: 1px; }\n## @name = @QT_CLASSNAME\n## print @name\n");
    write("s", "QToolButton.qss", "## @bg = 1\nQToolButton { color: red; }\n");
    core.collectStyleSheets();
    // Replaces the pool with just two variables. fg feeds the push button's colour, and the
    // read-only bg is there for the tool button's failing redefinition.
    core.globals = {{"fg", {hexcolor, QStringLiteral("abcdef")}}, {"bg", {_entity(num | kEntityReadOnly), 1}}};

    QPushButton button;
    ASSERT_TRUE(core.applyQss(&button));
    const QString sheet = button.styleSheet();
    // The rules of the merged sheet have to come first, because Qt lets the later of two equally
    // specific rules win. The class's own sheet can then override its base.
    EXPECT_LT(sheet.indexOf("margin"), sheet.indexOf("#abcdef")) << sheet.toStdString();
    EXPECT_FALSE(log.contains("unable to override")) << log.toStdString();
    // While a merged sheet runs, QT_FILENAME names that sheet and not the one that asked for the
    // merge.
    EXPECT_TRUE(log.contains("@file = <7 : \"QAbstractButton.qss\">") || log.contains("QAbstractButton.qss"))
        << log.toStdString();

    QLabel label;
    label.setStyleSheet("QLabel { color: green; }");
    EXPECT_TRUE(core.applyQss(&label));
    // A sheet without rules still counts as applied. It clears the old text, and only its style
    // directive has an effect.
    EXPECT_TRUE(label.styleSheet().isEmpty());
    // The pointers can be compared because an empty sheet leaves the widget with the plain style,
    // with no sheet style wrapped around it.
    EXPECT_EQ(label.style(), core.baseStyle("fusion").first);

    QLCDNumber lcd;  // its base sheet fails: nothing set
    lcd.setStyleSheet("QLCDNumber { color: green; }");
    EXPECT_FALSE(core.applyQss(&lcd));
    // A failed apply leaves the widget's earlier sheet as it was, rather than clearing it or
    // setting half of the new one.
    EXPECT_EQ(lcd.styleSheet(), "QLCDNumber { color: green; }");
    EXPECT_TRUE(log.contains("broken"));
    QProgressBar bar;  // QFrame is no base class: warned, own rules applied
    EXPECT_TRUE(core.applyQss(&bar));
    EXPECT_TRUE(log.contains("WARNING: no merge QSS 'QFrame.qss' for 'QProgressBar' found")) << log.toStdString();
    EXPECT_TRUE(bar.styleSheet().contains("2px"));

    log.clear();
    QWidget plain;
    EXPECT_FALSE(core.applyQss(&plain));  // no sheet, no message
    EXPECT_TRUE(log.isEmpty());

    QRadioButton radio;
    EXPECT_TRUE(core.applyQss(&radio));
    EXPECT_TRUE(log.contains("WARNING: attempt to merge QSS to itself from 'QRadioButton.qss' for 'QRadioButton'"))
        << log.toStdString();
    EXPECT_TRUE(radio.styleSheet().contains("red"));

    QSlider slider;
    // The sheet reads this setting through QT_APPEARANCE_INVERTED, so the generated width has to
    // contain 1.
    slider.setInvertedAppearance(true);
    ASSERT_TRUE(core.applyQss(&slider));
    EXPECT_TRUE(slider.styleSheet().contains("1")) << slider.styleSheet().toStdString();
    QLineEdit edit;  // no local QT_APPEARANCE_INVERTED: the global pool is asked and has none
    EXPECT_FALSE(core.applyQss(&edit));

    log.clear();
    QLabel overridden;
    overridden.setProperty("nqss-override", QStringLiteral("Foo"));
    EXPECT_TRUE(core.applyQss(&overridden));
    EXPECT_TRUE(overridden.styleSheet().contains("border"));
    // Foo.qss prints QT_CLASSNAME. An override changes which sheet is used, but the class name is
    // still the widget's own.
    EXPECT_TRUE(log.contains("QLabel")) << log.toStdString();

    log.clear();
    QCheckBox check;  // a missing base sheet: false, nothing set
    check.setProperty("nqss-override", QStringLiteral("Orphan"));
    check.setStyleSheet("QCheckBox { color: green; }");
    // This asks for a merge with QWidget, for which no sheet was written, so applying it has to
    // fail.
    write("s", "Orphan.qss", "## merge QWidget\nQCheckBox { color: red; }\n");

    QLabel unknownStyle;  // an unknown style key warns; the rules are still set
    unknownStyle.setProperty("nqss-override", QStringLiteral("Unknown"));
    write("s", "Unknown.qss", "## style nothing\n## palette nothing\nQLabel { color: red; }\n");
    // Two sheets were written after the first collection, so the stored ones are dropped and the
    // folder is read again before anything is applied.
    core.sheets.clear();
    core.collectStyleSheets();
    EXPECT_FALSE(core.applyQss(&check));
    EXPECT_EQ(check.styleSheet(), "QCheckBox { color: green; }");
    EXPECT_TRUE(core.applyQss(&unknownStyle));
    EXPECT_TRUE(unknownStyle.styleSheet().contains("red"));
    EXPECT_TRUE(log.contains("*** [Unknown.qss] WARNING: unable to override base style with 'nothing' built-in style key"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("WARNING: unable to override palette with one from base style with 'nothing' built-in style key"));

    QPushButton paletteButton;  // .palette from the widget's own sheet: fusion's standard palette
    ASSERT_TRUE(core.applyQss(&paletteButton));
    // The palette directive takes the colours of the named style, while the rules and the style
    // directive come from elsewhere in the same sheet.
    EXPECT_EQ(paletteButton.palette().color(QPalette::Window), core.baseStyle("fusion").second.color(QPalette::Window));

    QToolButton tool;  // redefining a frozen global
    EXPECT_FALSE(core.applyQss(&tool));
    EXPECT_TRUE(log.contains("PREFLIGHT: attempt to redefine read-only variable")) << log.toStdString();
}

// Checks that the property dump lists only properties that can serve as variables: the empty list
// has the right prefix but no usable type, and "other" has no prefix. The dump of the sheet shows
// the text after the variables are filled in.
TEST_F(CoreTest, ApplyDumpsPropertiesAndGeneratedSheet)
{
    core.qssPaths = {dir("d")};
    write("d", "QLabel.qss", "## dump properties, qss\nQLabel { color: @tint; }\n");
    core.collectStyleSheets();
    QLabel label;
    label.setProperty("nqss-var-tint", QColor("#102030"));
    label.setProperty("nqss-var-list", QVariantList{});  // not a variable type: not listed
    label.setProperty("other", 1);
    ASSERT_TRUE(core.applyQss(&label)) << log.toStdString();
    EXPECT_TRUE(log.contains("tint = <3[r/o] : '#102030'>")) << log.toStdString();
    EXPECT_FALSE(log.contains("list"));
    EXPECT_FALSE(log.contains("other"));
    EXPECT_TRUE(log.contains("color:#102030") || log.contains("color: #102030")) << log.toStdString();
}

// ---- Fn and the functions

TEST_F(CoreTest, FnConsumers)
{
    // Runs a piece of code and returns the message of the exception it throws, or "<ok>" if there
    // is none.
    const auto thrown = [](auto body) {
        try {
            body();
        } catch (const std::runtime_error& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("<ok>");
    };
    Fn::Named named{{"format", ident("RGB")}};
    EXPECT_EQ(Fn::consumeColorFormatArgument(named), Fn::rgb);
    // A consumer removes the argument it has read. What is left in the map at the end can then be
    // reported as unknown, as url does with "size".
    EXPECT_TRUE(named.isEmpty());
    Fn::Positional pos;
    EXPECT_EQ(thrown([&] { Fn::separateArguments({{"a", number(1)}, {QString(), number(2)}}, pos, named); }),
              "named arguments should be at tail");
    // The failed call may have left an entry behind, so the map is emptied and the duplicate has
    // to come from this list alone.
    named.clear();
    EXPECT_EQ(thrown([&] { Fn::separateArguments({{"a", number(1)}, {"a", number(2)}}, pos, named); }),
              "duplicate named argument");

    // An empty error text means that the call has to succeed and return expected.
    struct Case { Value value; int expected; const char* error; };
    for (const Case& c : {Case{number(1), 3, ""}, Case{number(0), 2, ""}, Case{ident("dark"), 3, ""},
                          Case{number(2), 0, "unexpected type/value of 'theme' argument"}}) {
        Fn::Named m{{"theme", c.value}};
        if (*c.error)
            EXPECT_EQ(thrown([&] { Fn::consumeThemeArgument(m); }), c.error);
        else
            EXPECT_EQ(Fn::consumeThemeArgument(m), c.expected);
    }
    Fn::Named none;
    // A missing theme gives 0, which keeps it apart from an explicit 0, which gives 2.
    EXPECT_EQ(Fn::consumeThemeArgument(none), 0);
    // Numbers pass through unchanged and names are matched without regard to case, so "Bold" gives
    // 700. Zero is refused.
    for (const Case& c : {Case{number(550), 550, ""}, Case{ident("Bold"), 700, ""},
                          Case{number(0), 0, "unexpected type/value of 'weight' argument"}}) {
        Fn::Named m{{"weight", c.value}};
        if (*c.error)
            EXPECT_EQ(thrown([&] { Fn::consumeFontWeightArgument(m); }), c.error);
        else
            EXPECT_EQ(Fn::consumeFontWeightArgument(m), c.expected);
    }
    const auto sizeOf = [&](const Value& v) {
        Fn::Named m{{"size", v}};
        return Fn::consumeFontSizeArgument(m);
    };
    // The second part of the result is the unit: 0 for px and 1 for pt. A real length, a quoted
    // text and a raw blob are all accepted.
    EXPECT_EQ(sizeOf({len, QVariantList{qlonglong(12), QStringLiteral("px")}}), std::make_pair(12.0, 0));
    EXPECT_EQ(sizeOf(str("12 px")), std::make_pair(12.0, 0));
    EXPECT_EQ(sizeOf({blob, QStringLiteral("12pt")}), std::make_pair(12.0, 1));
    EXPECT_EQ(thrown([&] { sizeOf(number(12)); }), "length type expected for argument 'size'");
    EXPECT_EQ(thrown([&] { sizeOf({len, QVariantList{qlonglong(2), QStringLiteral("em")}}); }),
              "length type expected pt/px units for argument 'size'");
    EXPECT_EQ(Fn::consumeFontFormatArgument(ident("all")), 15);
    EXPECT_EQ(Fn::consumeFontFormatArgument({blob, QStringLiteral("shorthand")}), 15);
    EXPECT_EQ(Fn::consumeFontFormatArgument(ident("family")), 8);
    // Format names are case-sensitive, unlike the effect name "Hover" in the next line.
    EXPECT_EQ(thrown([&] { Fn::consumeFontFormatArgument(ident("Size")); }), "unexpected argument token");
    EXPECT_EQ(Fn::consumeColorEffectArgument(ident("Hover")), 4);

    QFont px;
    px.setPixelSize(12);
    // Pixel sizes become whole numbers and are rounded up: 12 * 1.1 = 13.2 gives 14. Point sizes
    // keep one decimal.
    EXPECT_EQ(Fn::mapFontSize(px, 1.1, 1.0, 0), "14px");
    QFont pt;
    pt.setPointSizeF(13);
    EXPECT_EQ(Fn::mapFontSize(pt, 1.5, 1.0, 1), "19.5pt");
    // A factor of -1 keeps the font's own 13 points and ignores the 2.0. A factor of 0 hands over
    // to the 2.0, so the next line gets 26.
    EXPECT_EQ(Fn::mapFontSize(pt, -1, 2.0, 1), "13.0pt");
    EXPECT_EQ(Fn::mapFontSize(pt, 0, 2.0, 1), "26.0pt");
    // The rgb format has no place for transparency, so the alpha of 10 is dropped.
    EXPECT_EQ(Fn::buildResultColor(QColor(255, 0, 0, 10), Fn::rgb), Value(blob, QStringLiteral("rgb(255,0,0)")));
}

// The table goes through the error messages of the built-in functions; the part after it checks
// the values and the rewritten argument lists of calls that succeed.
TEST_F(CoreTest, BuiltInFunctionTable)
{
    core.imagePaths = {dir("img")};
    svg("img", "check.svg");
    image("img", "check.png", 16, 12);
    image("img", "a.png", 4, 4);
    image("img", "b.png", 4, 4);
    const QString d = dir("img");
    struct Case { const char* name; Core::Arguments args; QString expected; };
    // Every row runs without a widget, which is why asking for "Widget" or "widget" fails.
    // Messages are compared in full. Where two arguments are bad, the row also fixes the order of
    // the checks: "nonsense" with darker 99 complains about the colour.
    const QList<Case> cases = {
        {"url", {{"", ident("check")}, {"ext", ident("svg")}}, "<ok>"},
        {"url", {{"", ident("a")}, {"", ident("b")}}, "wrong number of arguments"},
        {"url", {{"", ident("a")}, {"size", number(3)}}, "unknown named argument(s): size"},
        {"url", {{"", number(1)}}, "wrong type of argument"},
        {"images", {{"", ident("a")}, {"", ident("b")}, {"normal", ident("red")}}, "no named arguments after url"},
        {"images", {{"normal", ident("red")}, {"", ident("a")}}, "unexpected named leading argument"},
        {"images", {{"", ident("a")}, {"Normal", ident("red")}}, "unexpected named argument"},
        {"images", {{"ext", str("")}, {"", ident("a")}}, "empty ext argument"},
        {"images", {{"ext", str("png")}, {"ext", str("png")}}, "duplicate ext argument"},
        {"images", {}, "no image(s) given"},
        {"images", {{"", ident("a")}, {"normal", ident("nonsense")}}, "no valid color found"},
        {"size", {{"", ident("check")}}, "dim argument required"},
        {"qtColor", {{"", ident("red")}, {"darker", number(99)}}, "wrong brightness shift value"},
        {"qtColor", {{"", ident("nonsense")}, {"darker", number(99)}}, "no valid color found"},
        {"qtColor", {{"", ident("red")}, {"darker", number(150)}, {"lighter", number(150)}},
         "darker and lighter at a time? are you nuts?"},
        {"qtColor", {{"", ident("red")}, {"darker", number(120)}, {"darker", number(130)}}, "duplicate named argument"},
        {"osColor", {{"", ident("colorcontrol")}}, "unknown color"},
        {"osColor", {{"", ident("colorControl")}, {"", ident("Pressed")}}, "<ok>"},
        {"osColor", {{"", ident("colorControl")}, {"theme", number(2)}}, "unexpected type/value of 'theme' argument"},
        {"paletteColor", {{"", ident("window")}}, "unknown color role"},
        {"paletteColor", {{"", ident("Window")}, {"", ident("disabled")}}, "unknown color grop"},
        {"paletteColor", {{"", ident("Window")}, {"of", ident("Widget")}}, "no widget here"},
        {"paletteColor", {{"", ident("Window")}, {"of", ident("nothing")}}, "no base style with 'nothing' built-in style key"},
        {"qtFont", {{"", ident("widget")}}, "no widget here"},
        {"qtFont", {{"", ident("other")}}, "unexpected font definition"},
        {"qtFont", {{"", ident("base")}, {"format", str("style weight")}}, "unexpected argument combination"},
        {"qtFont", {{"", ident("base")}, {"format", ident("Size")}}, "unexpected argument token"},
        {"qtFont", {{"", ident("base")}, {"weight", number(0)}}, "unexpected type/value of 'weight' argument"},
        {"qtFont", {{"", number(1)}}, "wrong type of font argument"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failure(call(core, c.name, c.args)), c.expected) << c.name << " " << c.expected.toStdString();

    Core::Arguments args{{"", ident("check")}, {"ext", ident("png")}};
    EXPECT_EQ(core.functionResolver("url", args, nullptr), Value(none, true));
    // url does not return a text. It replaces its arguments with one quoted path and reports none
    // with true, and the ext argument is used up.
    EXPECT_EQ(args, (Core::Arguments{{"", {lit, d + "check.png"}}}));

    args = {{"ext", ident("png")}, {"mode", ident("off")}, {"", ident("a")}, {"hover", ident("solid")},
            {"normal", ident("red")}, {"", ident("b")}, {"pressed", str("rgb(0, 0, 255)")}, {"pressed", str("#00ff00")}};
    EXPECT_EQ(core.functionResolver("images", args, nullptr), Value(none, true));
    // Shows what images does to its list: ext and mode vanish, names become paths, and colours
    // become hex digits. For a.png, normal moves ahead of hover; "solid" is passed on as it
    // stands, and the second pressed colour replaces the first.
    EXPECT_EQ(args, (Core::Arguments{{"", {lit, d + "a.png"}}, {"normal", {hexcolor, QStringLiteral("ff0000")}},
                                     {"hover", ident("solid")}, {"", {lit, d + "b.png"}},
                                     {"pressed", {hexcolor, QStringLiteral("00ff00")}}}));

    // The number is the picture's pixel height, 12, and units only changes the suffix. Without
    // units the result is in px, as the next call shows.
    EXPECT_EQ(call(core, "size", {{"", ident("check")}, {"ext", ident("png")}, {"dim", ident("height")}, {"units", ident("pt")}}),
              Value(blob, QStringLiteral("12pt")));
    EXPECT_EQ(call(core, "size", {{"", ident("check")}, {"ext", ident("svg")}, {"dim", ident("width")}}),
              Value(blob, QStringLiteral("24px")));
    EXPECT_EQ(call(core, "qtColor", {{"", ident("white")}, {"format", ident("RGB")}}),
              Value(blob, QStringLiteral("rgb(255,255,255)")));
    // 100 leaves the brightness as it is, so giving both darker and lighter is no conflict here,
    // unlike with 150 in the table.
    EXPECT_EQ(call(core, "qtColor", {{"", ident("red")}, {"darker", number(100)}, {"lighter", number(100)}}),
              Value(hexcolor, QStringLiteral("ff0000")));
    EXPECT_EQ(call(core, "qtColor", {{"", str("rgb(17, 17, 17)")}}), Value(hexcolor, QStringLiteral("111111")));

    QLabel label;
    QPalette palette = label.palette();
    // Only the disabled group is changed, so the expected colour can come only from a lookup that
    // respects the group argument.
    palette.setColor(QPalette::Disabled, QPalette::Window, QColor("#010203"));
    label.setPalette(palette);
    EXPECT_EQ(call(core, "paletteColor", {{"", ident("Window")}, {"", ident("Disabled")}, {"of", ident("Widget")}}, &label),
              Value(hexcolor, QStringLiteral("010203")));

    QFont font("Sans");
    font.setPointSizeF(10);
    label.setFont(font);
    const Value px = call(core, "qtFont", {{"", ident("widget")}, {"size", {len, QVariantList{qlonglong(20), QStringLiteral("px")}}}}, &label);
    // The enumerator has to be qualified, because the local QFont named font hides it.
    ASSERT_EQ(px.first, NQUQss::font);
    // The label's font was set in points. A size given in px switches the result to a pixel size.
    EXPECT_EQ(px.second.value<QFont>().pixelSize(), 20);
    const Value base = call(core, "qtFont", {{"", ident("base")}, {"size", {len, QVariantList{qlonglong(20), QStringLiteral("px")}}}});
    EXPECT_EQ(base.second.value<QFont>().pixelSize(), 20);
    const Value sizeName = call(core, "qtFont", {{"", str("13pt \"Sans\"")}, {"format", str("size name")}});
    // Only the beginning is compared, since the family name that follows can depend on the fonts
    // installed.
    EXPECT_TRUE(sizeName.second.toString().startsWith("13.0pt \"")) << sizeName.second.toString().toStdString();
}

// Runs the whole path once: definitions that call functions, rules that use them, the generated
// sheet, and Qt's own parser.
TEST_F(CoreTest, AppliedSheetWithFunctionsPassesQtsParser)
{
    core.qssPaths = {dir("q")};
    core.imagePaths = {dir("img")};
    image("img", "arrow.png", 8, 8);
    write("q", "QPushButton.qss",
          "## @c = qtColor(red, darker: 150)\n"
          "## @w = size(arrow, ext: png, dim: width)\n"
          "## @f = 'bold 12px \"Sans\"'\n"
          "QPushButton { color: @c; background: qtColor(#969696, format: rgb); image: url(arrow);"
          " min-width: @w; font: qtFont(@f, format: all);"
          " border-color: osColor(colorControl, pressed); }\n");
    core.collectStyleSheets();
    QPushButton button("styled");
    ASSERT_TRUE(core.applyQss(&button)) << log.toStdString();
    button.resize(120, 40);
    button.show();
    // Rendering makes Qt work through the sheet, so a parse warning would be in gQtWarnings before
    // the loop below reads it.
    button.grab();
    for (const QString& w : gQtWarnings)
        EXPECT_FALSE(w.contains("Could not parse stylesheet")) << w.toStdString();
    // The bare name in url(arrow) has to arrive at Qt as a quoted path.
    EXPECT_TRUE(button.styleSheet().contains("url(\"")) << button.styleSheet().toStdString();
    const QByteArray shots = qgetenv("TESSARO_SCREENSHOT_DIR");
    // The picture is written only when the variable names a folder, and the folder is created if
    // needed. It is meant for looking at, and the test's result does not depend on it.
    if (!shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        button.grab().save(QString::fromLocal8Bit(shots) + "/style-core-button.png");
    }
}

}  // namespace

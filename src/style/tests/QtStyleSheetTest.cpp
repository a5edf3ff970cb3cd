// Qt's own style-sheet parser as the consumer of the preflight: sheets with variables,
// conditions, includes and calls are preflighted and dumped, and every dump is applied to a
// window with QWidget::setStyleSheet. A Qt message handler fails the test on any "Could not
// parse stylesheet" warning. Screenshots go to $TESSARO_SCREENSHOT_DIR.
#include "style/qss/Qss.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

using namespace NQUQss;

namespace {

// Proves that preflighted sheets are text Qt accepts. Source text goes through parse, which
// fetches included sheets from includeSheet, then preflight, which consults the two resolvers for
// variables and calls, then dump, whose output is set on a Window and drawn. Qt reports a bad
// sheet only through a logged warning, so the fixture routes messages into this list and
// parseWarning searches it. The list is shared by all tests here and must be emptied before each
// new sheet, or an old warning would count against the next one.
QStringList gMessages;

// Qt takes a plain function pointer with no user data, which is why the messages go to a global.
// While this handler is installed they are stored and not printed.
void collectMessages(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gMessages << message;
}

// Built on the first call and reused afterwards, since Qt allows one application per process.
// QApplication refers to argc and argv for its whole life, so they are static too.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "style-qss-qt-tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// buttons includes colors itself, which exercises nested includes and a repeated one. It also uses
// @border and @radius without setting them, so the including sheet must define both first.
const QMap<QString, QString> kIncludes = {
    {QStringLiteral("colors"), QStringLiteral("## @accent = '#d04020'\n## @pad = 4\n")},
    {QStringLiteral("buttons"),
     QStringLiteral("## include \"colors\"\n"
                    "QPushButton { border: @border; border-radius: @radius; min-height: twice(@size); }\n"
                    "QPushButton:hover { background-color: rgb(@r, 40, 40); }\n")},
};

// Returns the parsed nodes with a flag that is false for an unknown name. Passing itself to parse
// is what resolves nested includes: buttons leads to colors, which includes nothing, so the
// recursion ends.
std::pair<NodeList, bool> includeSheet(const QString& name)
{
    const auto found = kIncludes.constFind(name);
    if (found == kIncludes.cend())
        return {{}, false};
    // The temporary byte array behind constData() lives until the end of this full expression, so
    // the name is valid throughout the parse call.
    return {NQUQss::parse(*found, includeSheet, name.toUtf8().constData()), true};
}

// A value is a kind with a payload: a hex colour holds its digits without the #, a length holds a
// number and a unit. Unknown names return false and leave value untouched; dark and variant are
// among them, so only the variable pool or the sheet can define those.
bool resolveVariable(const QString& name, Value& value)
{
    if (name == QLatin1String("base"))
        value = {hexcolor, QStringLiteral("336699")};
    else if (name == QLatin1String("size"))
        value = {len, QVariantList{qlonglong(12), QStringLiteral("px")}};
    else if (name == QLatin1String("r"))
        value = {num, 200};
    else
        return false;
    return true;
}

// Answers qtColor and twice, refuses bad, keeps every other call (Qt's own functions).
Value resolveFunction(const QString& name, QList<std::pair<QString, Value>>& arguments)
{
    // The arguments are ignored, so the result is the same whatever base colour or darker amount
    // the sheet passes.
    if (name == QLatin1String("qtColor"))
        return {hexcolor, QStringLiteral("2a4d70")};
    if (name == QLatin1String("twice") && !arguments.isEmpty()) {
        // Each argument is a name with a Value, so second.second is the payload. For @size that is
        // the list 12, px, and the result is 24, px.
        const QVariantList length = arguments.first().second.second.toList();
        return {len, QVariantList{length.value(0).toLongLong() * 2, length.value(1).toString()}};
    }
    if (name == QLatin1String("bad"))
        return {invalid, QStringLiteral("refused")};
    // The kind none leaves the call in the sheet, which is how palette, rgb and qlineargradient
    // reach Qt.
    return {none, false};
}

// With @pad at 4 from colors, @radius becomes 8px and @border becomes 2px solid #d04020. The order
// matters: colors must come before these assignments, and they before buttons. Testing @dark? and
// @variant? first lets the sheet work with an empty pool, where it falls back to the light text
// colour and the normal variant.
const char kClassSheet[] =
    "## include \"colors\"\n"
    "## @radius = '' . (@pad * 2) . 'px'\n"
    "## @border = '' . (@pad / 2) . 'px solid ' . @accent\n"
    "## if @dark? & @dark\n"
    "## @fg = '#f0f0f0'\n"
    "## else\n"
    "## @fg = '#202020'\n"
    "## endif\n"
    "## if ~@variant?\n"
    "## @variant = \"normal\"\n"
    "## endif\n"
    "## case @variant\n"
    "## when \"small\"\n"
    "## @font = '11px'\n"
    "## otherwise\n"
    "## @font = '13px'\n"
    "## endcase\n"
    "## include \"buttons\"\n"
    "QWidget#root { background: qtColor(@base, darker: 110); }\n"
    "QLabel { color: @fg; font-size: @font; padding: @size; }\n"
    "QCheckBox::indicator { width: @size; height: @size; }\n"
    "QLineEdit { selection-background-color: palette(highlight); border: 1px solid @base; }\n"
    "QSlider::groove:horizontal { height: @pad; background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0,"
    " stop: 0 @accent, stop: 1 #00ff00); }\n"
    "QComboBox { image: url(\"none.png\"); font: bold; }\n";

// Holds one widget for each type the class sheet styles, so its rules have something to apply to.
class Window {
public:
    Window()
    {
        // Must match the #root selector in the class sheet, or that rule would style nothing.
        root.setObjectName(QStringLiteral("root"));
        auto* layout = new QVBoxLayout(&root);
        layout->addWidget(new QLabel(QStringLiteral("Label"), &root));
        layout->addWidget(new QPushButton(QStringLiteral("Button"), &root));
        layout->addWidget(new QCheckBox(QStringLiteral("Check"), &root));
        layout->addWidget(new QLineEdit(QStringLiteral("Edit"), &root));
        layout->addWidget(new QSlider(Qt::Horizontal, &root));
        auto* combo = new QComboBox(&root);
        combo->addItem(QStringLiteral("Item"));
        layout->addWidget(combo);
        root.resize(240, 260);
    }

    // Applies the sheet and draws the window, which makes Qt parse the sheet for each child.
    void apply(const QString& sheet, const QString& screenshot)
    {
        root.setStyleSheet(sheet);
        // grab() renders the widget without showing a window, so the check needs no visible screen
        // output.
        const QPixmap picture = root.grab();
        const QString folder = qEnvironmentVariable("TESSARO_SCREENSHOT_DIR");
        // Without the variable, or if the folder cannot be made, no picture is written and the
        // parse check still holds.
        if (!folder.isEmpty() && QDir().mkpath(folder))
            picture.save(folder + QLatin1Char('/') + screenshot + QStringLiteral(".png"));
    }

    // The widgets and layout are children of root and are deleted with it.
    QWidget root;
};

class QssQtConsumer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come first, because widgets cannot be built without an application.
        application();
        gMessages.clear();
        previous = qInstallMessageHandler(collectMessages);
    }
    // Runs even when an ASSERT ends the test early, so the earlier handler always comes back.
    void TearDown() override { qInstallMessageHandler(previous); }

    static bool parseWarning()
    {
        for (const QString& message : gMessages) {
            if (message.contains(QLatin1String("Could not parse stylesheet")))
                return true;
        }
        return false;
    }

    QtMessageHandler previous = nullptr;
};

TEST_F(QssQtConsumer, BrokenPlainSheetIsNoticed)
{
    // The handler does see Qt's warning: the check below is not vacuous.
    Window window;
    window.apply(QStringLiteral("QLabel { color: red; "), QStringLiteral("qss-broken"));
    EXPECT_TRUE(parseWarning());
}

TEST_F(QssQtConsumer, PreflightedSheetsParseInQt)
{
    // Parsed once and preflighted for both variants, so the second pass also shows that the first
    // left the parsed nodes usable.
    const NodeList parsed = NQUQss::parse(QString::fromUtf8(kClassSheet), includeSheet, "window.qss");
    ASSERT_FALSE(failed(parsed, true)) << diagnose(QString::fromUtf8(kClassSheet), parsed).toStdString();

    // The empty pool gives text colour #202020 and an 11px-free default of 13px; the other sets
    // dark to 1 and variant to small, giving #f0f0f0 and 11px.
    const struct {
        const char* name;
        VariableMap variables;
    } variants[] = {
        {"qss-light", {}},
        {"qss-dark-small", {{QStringLiteral("dark"), {num, 1}}, {QStringLiteral("variant"), {lit, QStringLiteral("small")}}}},
    };
    for (const auto& variant : variants) {
        VariableMap variables = variant.variables;  // a fresh pool per sheet, as the engine keeps
        const NodeList rules = preflight(parsed, variables, resolveVariable, resolveFunction, {}, false);
        ASSERT_FALSE(failed(rules, false)) << diagnose(QString::fromUtf8(kClassSheet), rules).toStdString();
        const QString sheet = dump(rules, false);
        ASSERT_FALSE(sheet.isEmpty());
        // A leftover @ would mean a variable was not replaced.
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << sheet.toStdString();
        // The 2 is @pad / 2. The dump writes no space after the colon, but spaces inside the value
        // stay.
        EXPECT_TRUE(sheet.contains(QLatin1String("border:2px solid #d04020;"))) << sheet.toStdString();
        EXPECT_TRUE(sheet.contains(QLatin1String("rgb(200,40,40)"))) << sheet.toStdString();

        // A new window for each variant keeps the previous sheet from affecting this one.
        Window window;
        window.apply(sheet, QString::fromUtf8(variant.name));
        EXPECT_FALSE(parseWarning()) << variant.name << "\n" << sheet.toStdString() << "\n"
                                     << gMessages.join(QLatin1Char('\n')).toStdString();
        gMessages.clear();
    }
}

TEST_F(QssQtConsumer, RefusedCallIsAFailureNotASheet)
{
    const QString text = QStringLiteral("QLabel { color: bad(1); }\n");
    VariableMap variables;
    const NodeList rules =
        preflight(NQUQss::parse(text, includeSheet, "bad.qss"), variables, resolveVariable, resolveFunction, {}, false);
    ASSERT_TRUE(failed(rules, false));
    // A failed rule list dumps as nothing at all, not as a partial sheet.
    EXPECT_EQ(dump(rules, false), QString());
    // The text from the invalid value is quoted in the message. Columns count from 1: sixteen
    // characters precede bad, so the position is 17 and the caret follows sixteen spaces.
    EXPECT_EQ(diagnose(text, rules).toStdString(),
              "\nQLabel { color: bad(1); }\n                ^\n"
              "*** [bad.qss:1:17] PREFLIGHT: function resolver misused (\"refused\")\n\n");
}

}  // namespace

// Sameness, hashing and dumps of the grammar tree's nodes.
#include "style/qss/Grammar.h"

#include <QFontInfo>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace NQUQss;

namespace {

// Builds small grammar nodes by hand and checks two contracts: that same() and hash() go by
// content and not by source position, and that dump() gives exact text or throws. The short
// builders wrap each raw node in a Node handle with a made-up position, and most tests loop over a
// table of cases, tracing the case's name so that a failure can be found. Nodes that stand for
// values and rules must dump alike with macros on or off, while statements dump only with macros
// on. The last tests cover location text and the font words, which need a running QGuiApplication.
_location at(qint64 line, qint64 column)
{
    // The second field comes from the column alone, so at(1, 4) and at(2, 4) both store 3 there.
    // The tests compare line and column and do not look at it.
    return _location{QStringLiteral("t.qss"), column - 1, line, column};
}

Node id(const QString& text, qint64 column = 1)
{
    return Node(new _grammar_id(at(1, column), text));
}
Node integral(qint64 value, qint64 column = 1)
{
    // The C++ type of the value picks the constructor, and with it an integral or a real number
    // node. The two builders need different names: an int literal converts equally well to qint64
    // and double, so one overloaded name would make integral(5) ambiguous.
    return Node(new _grammar_num(at(1, column), value));
}
Node real(double value, qint64 column = 1)
{
    return Node(new _grammar_num(at(1, column), value));
}
Node ch(char c, qint64 column = 1)
{
    return Node(new _grammar_ch(at(1, column), QLatin1Char(c)));
}
Node length(qint64 value, const char* unit, qint64 column = 1)
{
    return Node(new _grammar_len(at(1, column), value, QString::fromLatin1(unit)));
}
Node color(const char* digits)
{
    // The digits come without the leading #, which dump() adds. In the same way var() takes a name
    // without @ and lit() a text without its outer quotes.
    return Node(new _grammar_hexcolor(at(1, 1), QString::fromLatin1(digits)));
}
Node var(const char* name)
{
    return Node(new _grammar_var(at(1, 1), QString::fromLatin1(name)));
}
Node lit(const char* text)
{
    return Node(new _grammar_lit(at(1, 1), QString::fromLatin1(text)));
}
Node call(const char* name, const QList<Argument>& arguments)
{
    // The function's name is itself an identifier node. An argument pairs a name with a value, and
    // an empty name marks it as positional.
    return Node(new _grammar_function(at(1, 1), id(QString::fromLatin1(name)), arguments));
}
Node property(const char* name, const NodeList& values)
{
    return Node(new _grammar_property(at(1, 1), id(QString::fromLatin1(name)), values));
}

// One pair of nodes and whether they must count as the same, whichever of the two is asked.
struct SameCase {
    const char* what;
    Node a;
    Node b;
    bool same;
};

TEST(QssGrammar, SamenessAndHashAgree)
{
    // NaN compares unequal even to itself, so two NaN nodes are never the same although their
    // content looks alike.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto select = [](const char* whenValue) {
        auto* node = new _grammar_select(at(1, 4), {var("m")});
        // The key is the WHEN value and the number is the index of its branch, here the first and
        // only one. The two select nodes in the table differ in this key alone and must still be
        // the same.
        node->cases.insert(id(QString::fromLatin1(whenValue)), 0);
        node->branches.append(NodeList{property("a", {id("b")})});
        return Node(node);
    };
    // Position does not count, but the kind of node does: identifier x and literal x differ, and
    // so do integral 5 and real 5.0. Two error nodes are the same even when both message and
    // position differ.
    const QList<SameCase> cases = {
        {"integral 5 and real 5.0", integral(5), real(5.0), false},
        {"5 and 5 from two places", integral(5, 1), integral(5, 9), true},
        {"0.0 and -0.0", real(0.0), real(-0.0), true},
        {"NaN never", real(nan), real(nan), false},
        {"5px and 5%", length(5, "px"), length(5, "%"), false},
        {"5px and 5px", length(5, "px", 1), length(5, "px", 7), true},
        {"length and number", length(5, "px"), integral(5), false},
        {"identifier and literal", id("x"), lit("x"), false},
        {"identifier case", id("x"), id("X"), false},
        {"variable and identifier", var("x"), id("x"), false},
        {"character and operator", ch('='), Node(new _grammar_op(at(1, 1), QLatin1Char('='))), false},
        {"named and positional argument", call("f", {{"x", integral(1)}}), call("f", {{"", integral(1)}}), false},
        {"equal calls", call("f", {{"x", integral(1)}, {"", id("a")}}),
         call("f", {{"x", integral(1)}, {"", id("a")}}), true},
        {"calls of different length", call("f", {{"", integral(1)}}), call("f", {}), false},
        {"tuples", Node(new _grammar_tuple(at(1, 1), {id("a"), id("b")})),
         Node(new _grammar_tuple(at(1, 3), {id("a"), id("b")})), true},
        {"tuple and compiled", Node(new _grammar_tuple(at(1, 1), {id("a")})),
         Node(new _grammar_compiled(at(1, 1), {id("a")})), false},
        {"select differing only in when values", select("one"), select("two"), true},
        {"print and dump", Node(new _grammar_print(at(1, 1), {{id("a")}})),
         Node(new _grammar_dump(at(1, 1), {{id("a")}})), false},
        {"errors", Node(new _grammar_error(at(1, 1), "x")), Node(new _grammar_error(at(2, 1), "y")), true},
        {"style and palette", Node(new _grammar_style(at(1, 1), "a")), Node(new _grammar_pal(at(1, 1), "a")), false},
    };
    for (const SameCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a->same(*c.b), c.same);
        // Asked in both directions, because a comparison that checks the kind on one side only
        // could give different answers.
        EXPECT_EQ(c.b->same(*c.a), c.same);
        // Only equal nodes owe each other equal hashes; different ones may collide, so nothing is
        // expected of them. For 0.0 and -0.0 this means that the hash cannot simply use the raw
        // bits, which differ in the sign.
        if (c.same) {
            EXPECT_EQ(c.a->hash(), c.b->hash());
        }
    }
}

TEST(QssGrammar, NodeSetsKeyByContent)
{
    QSet<Node> set;
    set.insert(integral(5, 1));
    set.insert(integral(5, 20));
    set.insert(real(5.0));
    set.insert(length(5, "px", 3));
    set.insert(length(5, "px", 30));
    // Five inserts leave three keys: integral 5, real 5.0 and 5px. The repeats from columns 20 and
    // 30 fall onto nodes already in the set.
    EXPECT_EQ(set.size(), 3);
    // No node was inserted with column 99, so this lookup succeeds only if the position stays out
    // of both the hash and the comparison.
    EXPECT_TRUE(set.contains(integral(5, 99)));

    QHash<Node, int> cases;
    cases.insert(lit("a"), 1);
    EXPECT_EQ(cases.value(lit("a"), -1), 1);
    // The default -1 tells a miss from a stored value. The identifier a must not find the entry of
    // the literal a.
    EXPECT_EQ(cases.value(id("a"), -1), -1);
}

// A node and the exact text, newlines included, that dump() must return for it.
struct DumpCase {
    const char* what;
    Node node;
    QString text;
};

TEST(QssGrammar, DumpsValuesAndRules)
{
    // Reals keep six significant digits, so 3.14159265 becomes 3.14159 and 1234567.0 becomes
    // 1.23457e+06, and 2.0 loses its fraction. Neighbouring values in a property get a space
    // between them, but none goes around a character such as a comma. Call arguments are joined by
    // a bare comma, a named one is written as name, colon, space and value, and the parts of a
    // tuple are separated by spaces.
    const QList<DumpCase> cases = {
        {"integral", integral(-42), "-42"},
        {"real", real(1.5), "1.5"},
        {"real with default precision", real(3.14159265), "3.14159"},
        {"large real", real(1234567.0), "1.23457e+06"},
        {"small real", real(0.00001), "1e-05"},
        {"real without fraction", real(2.0), "2"},
        {"length", length(12, "px"), "12px"},
        {"real length", Node(new _grammar_len(at(1, 1), 1.5, "em")), "1.5em"},
        {"variable", var("text"), "@text"},
        {"colour", color("a0a0a0"), "#a0a0a0"},
        {"literal, nothing escaped", lit("a\\\"b"), "\"a\\\"b\""},
        {"blob", Node(new _grammar_blob(at(1, 1), "raw text")), "raw text"},
        {"digraph code", Node(new _grammar_op(at(1, 1), sDigraphsMap.value("=="))), QString(QChar(6))},
        {"call without arguments", call("f", {}), "f()"},
        {"call with named and tuple arguments",
         call("tint", {{"", var("base")}, {"darker", integral(120)},
                       {"", Node(new _grammar_tuple(at(1, 1), {integral(0), color("fff")}))}}),
         "tint(@base,darker: 120,0 #fff)"},
        {"property without values", property("a", {}), "  a:;"},
        {"spaced values", property("border", {length(1, "px"), id("solid"), color("a0a0a0")}),
         "  border:1px solid #a0a0a0;"},
        {"comma is not spaced", property("a", {id("b"), ch(','), id("c")}), "  a:b,c;"},
        {"call in values", property("a", {id("solid"), call("f", {{"", integral(1)}}), length(2, "px")}),
         "  a:solid f(1) 2px;"},
        {"rule without properties", Node(new _grammar_rule(at(1, 1), {id("QWidget")})), "QWidget {}\n"},
        {"rule",
         Node(new _grammar_rule(at(1, 1), {id("QComboBox"), ch(':'), id("hover")},
                                {property("border", {length(1, "px"), id("solid"), color("a0a0a0")}),
                                 property("color", {var("text")})})),
         "QComboBox:hover {\n  border:1px solid #a0a0a0;\n  color:@text;\n}\n"},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.node->dump(false), c.text);
        // The macros flag must make no difference here, since no node in this table is or contains
        // a macro statement.
        EXPECT_EQ(c.node->dump(true), c.text);
    }
}

TEST(QssGrammar, DumpsStatementsOnlyWithMacros)
{
    // QChar(6) is the single code under which sDigraphsMap keeps the two-character operator ==. It
    // is dumped as that code and not spelled out again.
    auto* ifNode = new _grammar_if(at(1, 4), {var("a"), Node(new _grammar_op(at(1, 7), QChar(6))), integral(1)});
    ifNode->branches.append(NodeList{Node(new _grammar_rule(at(2, 1), {id("a")}, {property("b", {id("c")})}))});
    // The constructor took the IF condition, and this adds the one for ELIF. Branches pair with
    // conditions by index, so the third branch, which has no condition, is dumped as ELSE. The
    // empty second branch puts nothing between ELIF and ELSE.
    ifNode->conditions.append(NodeList{var("b")});
    ifNode->branches.append(NodeList{});
    ifNode->branches.append(NodeList{Node(new _grammar_style(at(5, 4), "Fusion"))});

    auto* select = new _grammar_select(at(1, 4), {var("m")});
    select->cases.insert(id("one"), 0);
    select->branches.append(NodeList{Node(new _grammar_def(at(2, 4), var("x"), {integral(1)}))});
    // The OTHERWISE nodes have a list of their own and need no entry in cases or branches.
    select->otherwise.append(Node(new _grammar_merge(at(3, 4), "")));

    // Line ends are part of the expected text. Definitions, includes and whole IF and SELECT
    // blocks end in a newline, while STYLE, PRINT, DUMP, ERROR and PALETTE do not, so in the IF
    // case ENDIF follows Fusion on the same line. PRINT separates its groups with a comma and a
    // space, but writes the tokens inside one group without a gap, as in @a+1.
    const QList<DumpCase> cases = {
        {"definition", Node(new _grammar_def(at(1, 4), var("gap"), {integral(4), Node(new _grammar_op(at(1, 1), '+')), integral(1)})),
         "//## @gap = 4 + 1\n"},
        {"include", Node(new _grammar_dummy_inc(at(1, 4), lit("colors"))), "//## INCLUDE \"colors\"\n"},
        {"if", Node(ifNode),
         QStringLiteral("//## IF @a ") + QChar(6) +
             " 1\na {\n  b:c;\n}\n//## ELIF @b\n//## ELSE\n//## STYLE Fusion//## ENDIF\n"},
        {"select", Node(select),
         "//## SELECT  @m\n//## WHEN one\n//## @x = 1\n//## OTHERWISE\n//## MERGE //## ENDSELECT\n"},
        {"print", Node(new _grammar_print(at(1, 4), {{id("a")}, {id("b")}})), "//## PRINT a, b"},
        {"print group of several tokens", Node(new _grammar_print(at(1, 4), {{var("a"), Node(new _grammar_op(at(1, 1), '+')), integral(1)}})),
         "//## PRINT @a+1"},
        {"dump", Node(new _grammar_dump(at(1, 4), {{var("a")}})), "//## DUMP @a"},
        {"error", Node(new _grammar_assert(at(1, 4), {{lit("bad")}})), "//## ERROR \"bad\""},
        {"palette", Node(new _grammar_pal(at(1, 4), "dark")), "//## PALETTE dark"},
        {"raw macro line", Node(new _grammar_macro(at(1, 3), " if @x")), "<MACRO>:  if @x\n"},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.node->dump(true), c.text);
        try {
            c.node->dump(false);
            // ADD_FAILURE records the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << "dump without macros accepted";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "DUMP: internal logical error");
            EXPECT_EQ(e.location.line, c.node->location.line);
            EXPECT_EQ(e.location.column, c.node->location.column);
        }
    }
}

TEST(QssGrammar, PlaceholdersAndErrorsNeverDump)
{
    const NodeList nodes = {
        Node(new _grammar_dummy_elif(at(3, 4), {var("a")})),
        Node(new _grammar_dummy_else(at(3, 4))),
        Node(new _grammar_dummy_endif(at(3, 4))),
        Node(new _grammar_dummy_when(at(3, 4), {id("a")})),
        Node(new _grammar_dummy_otherwise(at(3, 4))),
        Node(new _grammar_dummy_endselect(at(3, 4))),
        Node(new _grammar_error(at(3, 4), "PARSER: x")),
    };
    for (const Node& node : nodes) {
        for (bool macros : {false, true}) {
            try {
                node->dump(macros);
                ADD_FAILURE() << "kind " << node->id << " dumped";
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "DUMP: internal logical error");
                EXPECT_EQ(e.location.line, 3);
                EXPECT_EQ(e.location.column, 4);
            }
        }
    }
    // A child's failure passes through its parent.
    auto* ifNode = new _grammar_if(at(1, 4), {var("a")});
    // The first node is the ELIF placeholder. An IF node does dump with macros on, so the
    // exception expected below has to come from this child.
    ifNode->branches.append(NodeList{nodes.first()});
    EXPECT_THROW(Node(ifNode)->dump(true), Exception);
}

TEST(QssGrammar, ErrorNodeCarriesItsMessage)
{
    const _grammar_error error(at(2, 5), QString::fromUtf8("PARSER: caf\u00e9"));
    // The message is kept as UTF-8 bytes, in which the accented letter takes two: c3 a9.
    EXPECT_EQ(error.exception.message, QByteArray("PARSER: caf\xc3\xa9"));
    EXPECT_EQ(error.exception.location.line, 2);
    EXPECT_EQ(error.exception.location.column, 5);
    // The cast gives the null the type const char*, which settles the constructor. A null message
    // must read back as an empty string, because what() has to return a usable pointer and
    // EXPECT_STREQ tells null from empty.
    EXPECT_STREQ(Exception(at(1, 1), static_cast<const char*>(nullptr)).what(), "");
}

TEST(QssGrammar, LocationText)
{
    EXPECT_EQ(locationText(_location{"a.qss", 10, 3, 7}), "a.qss:3:7");
    // Zero means that a number is not known. Without a line the column is dropped too, since it
    // says nothing alone; without a column the line still stands. An empty file name also takes
    // its colon away.
    EXPECT_EQ(locationText(_location{"a.qss", 0, 0, 7}), "a.qss");
    EXPECT_EQ(locationText(_location{"a.qss", 0, 3, 0}), "a.qss:3");
    EXPECT_EQ(locationText(_location{"", 0, 3, 7}), "3:7");
    EXPECT_EQ(locationText(_location{}), "");
}

TEST(QssGrammar, FontStyleAndWeightWords)
{
    struct WeightCase {
        int weight;
        const char* word;
        bool ok;
    };
    // Only whole hundreds from 100 to 900 are accepted, with words for 400 and 700 and digits for
    // the rest. Other weights, such as 450, give normal and report false.
    const WeightCase weights[] = {{100, "100", true}, {200, "200", true},   {300, "300", true},
                                  {400, "normal", true}, {500, "500", true}, {600, "600", true},
                                  {700, "bold", true}, {800, "800", true},   {900, "900", true},
                                  {450, "normal", false}, {0, "normal", false}};
    for (const WeightCase& c : weights) {
        // Starts as the opposite of the expected result, so a call that leaves the flag unwritten
        // fails the check.
        bool ok = !c.ok;
        EXPECT_EQ(_grammar_font::fontWeight(c.weight, &ok), c.word) << c.weight;
        EXPECT_EQ(ok, c.ok) << c.weight;
    }
    bool ok = false;
    EXPECT_EQ(_grammar_font::fontStyle(QFont::StyleItalic, &ok), "italic");
    EXPECT_TRUE(ok);
    // The flag is optional. This call leaves ok at true from the check above, so the false
    // expected at the end must really have been written.
    EXPECT_EQ(_grammar_font::fontStyle(QFont::StyleOblique, nullptr), "oblique");
    // 3 is no enumerator but lies in the enumeration's range (0 to 3, as it has no fixed
    // underlying type); a value outside that range would be undefined behaviour.
    EXPECT_EQ(_grammar_font::fontStyle(QFont::Style(3), &ok), "normal");
    EXPECT_FALSE(ok);
}

TEST(QssGrammar, FontShorthand)
{
    // QGuiApplication keeps references to argc and argv, so both must live as long as the
    // application does; hence static.
    static int argc = 1;
    static char name[] = "qss-grammar-tests";
    static char* argv[] = {name, nullptr};
    // Must come before the application is created, which is when the platform plugin is chosen. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    Q_UNUSED(app);

    QFont regular(QStringLiteral("DejaVu Sans"));
    regular.setPointSizeF(13.0);
    // QFontInfo describes the font that was really found. Expectations are built from it and not
    // from the request, so the test also holds where DejaVu Sans is not installed.
    const QFontInfo regularInfo(regular);
    const QString family = regularInfo.family();
    bool ok = false;
    // With 1 as the second argument the size is in points with one decimal, such as 13.0pt. Style
    // and weight are both normal here and yield a single word.
    EXPECT_EQ(_grammar_font::fontShorthand(regularInfo, 1, 1.0, &ok),
              QStringLiteral("normal %1pt \"%2\"").arg(QString::number(regularInfo.pointSizeF(), 'f', 1), family));
    EXPECT_TRUE(ok);
    EXPECT_EQ(_grammar_font(at(1, 1), regular).dump(false), _grammar_font::fontShorthand(regularInfo, 1, 1.0, nullptr));

    QFont styled(regular);
    styled.setItalic(true);
    styled.setWeight(QFont::Bold);
    const QFontInfo styledInfo(styled);
    // The system may have no bold italic face to offer, so the prefix is checked only if the font
    // that was found has both.
    if (styledInfo.style() == QFont::StyleItalic && styledInfo.weight() == 700) {
        EXPECT_TRUE(_grammar_font::fontShorthand(styledInfo, 1, 1.0, nullptr).startsWith("italic bold "));
    }

    QFont pixels(regular);
    pixels.setPixelSize(11);
    const QFontInfo pixelInfo(pixels);
    // With 0 as the second argument the size is in whole pixels, multiplied by the factor and
    // rounded up: 11 * 1.5 = 16.5 gives 17px.
    EXPECT_EQ(_grammar_font::fontShorthand(pixelInfo, 0, 1.5, nullptr),
              QStringLiteral("normal %1px \"%2\"")
                  .arg(QString::number(qint64(std::ceil(pixelInfo.pixelSize() * 1.5))), pixelInfo.family()));

    // Fonts key node sets by QFont equality.
    EXPECT_TRUE(_grammar_font(at(1, 1), regular).same(_grammar_font(at(2, 2), regular)));
    EXPECT_EQ(_grammar_font(at(1, 1), regular).hash(), _grammar_font(at(2, 2), regular).hash());
    EXPECT_FALSE(_grammar_font(at(1, 1), regular).same(_grammar_font(at(1, 1), styled)));
}

}  // namespace

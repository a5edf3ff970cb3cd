// The preflight: statements against the variable map, rules with variables and calls
// substituted, the value conversions, the module's texts, and hostile token sequences.
#include "style/qss/Parser.h"
#include "style/qss/Qss.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QRandomGenerator>

using namespace NQUQss;

namespace {

// The comparisons work on std::string because gtest prints it as readable text when a check fails.
std::string str(const QString& text)
{
    return text.toStdString();
}

// Gives "message @line:column", for example "EXPRESSION: divide by zero @1:14". The file name and
// offset are left out, so tests that care about them look at the location itself. The list must
// not be empty and its first node must be an error node, because the cast below is unchecked;
// callers establish that with failed() or by the case they build.
std::string errorText(const NodeList& result)
{
    const Exception& error = static_cast<const _grammar_error*>(result.first().data())->exception;
    return QStringLiteral("%1 @%2:%3")
        .arg(QString::fromUtf8(error.message))
        .arg(error.location.line)
        .arg(error.location.column)
        .toStdString();
}

// The test's variable resolver: a read-only colour, a length and a value without node form.
bool resolveVariable(const QString& name, Value& value)
{
    // The read-only mark is a bit or-ed into the kind, so a resolver can protect a variable that
    // is not in the map. The colour's text carries no "#"; the writing code adds it, giving
    // #2d2d2d. "noform" pairs the number kind with a text, a combination that cannot become a
    // node.
    if (name == QLatin1String("shade"))
        value = {_entity(hexcolor | kEntityReadOnly), QStringLiteral("2d2d2d")};
    else if (name == QLatin1String("size"))
        value = {len, QVariantList{qlonglong(12), QStringLiteral("px")}};
    else if (name == QLatin1String("noform"))
        value = {num, QStringLiteral("not a number")};
    else
        return false;
    return true;
}

// The test's function resolver: answers some calls, keeps others and refuses "bad".
Value resolveFunction(const QString& name, QList<std::pair<QString, Value>>& arguments)
{
    // The arguments are ignored, so any result showing #102030 proves only that the call was
    // answered.
    if (name == QLatin1String("qtColor"))
        return {hexcolor, QStringLiteral("102030")};
    if (name == QLatin1String("twice") && !arguments.isEmpty()) {
        // A length is a list of number and unit. value() gives a default for an absent entry, so
        // an argument that is no length ends as 0 with an empty unit instead of an out-of-range
        // access. Called with no arguments, "twice" falls through to the unknown-call answer at
        // the end.
        const QVariantList length = arguments.first().second.second.toList();
        return {len, QVariantList{length.value(0).toLongLong() * 2, length.value(1).toString()}};
    }
    // Makes the arguments visible as they reached the resolver, each as "[name]kind:text":
    // describe(1 + 2, n: 10px) gives "[]5:3,[n]99:10px". Lengths are put together from number and
    // unit because their list has no text form of its own.
    if (name == QLatin1String("describe")) {
        QStringList described;
        for (const auto& [argumentName, value] : arguments) {
            const QVariantList length = value.second.toList();
            const QString text = value.first == len ? length.value(0).toString() + length.value(1).toString()
                                                    : value.second.toString();
            described << QStringLiteral("[%1]%2:%3").arg(argumentName).arg(quint32(value.first)).arg(text);
        }
        return {blob, described.join(QLatin1Char(','))};
    }
    // The pair (none, true) keeps the call in the sheet with the argument list as the resolver
    // left it: keep(1, a: @RO) comes out as keep(1,a: 5,added: 1).
    if (name == QLatin1String("keep")) {
        arguments.append({QStringLiteral("added"), {num, 1}});
        return {none, true};
    }
    // An invalid kind is a refusal and stops the preflight. It differs from "noform" below, whose
    // kind is valid but whose value has no node, and the two end in different messages.
    if (name == QLatin1String("bad"))
        return {invalid, QStringLiteral("bad")};
    if (name == QLatin1String("noform"))
        return {num, QStringLiteral("x")};
    // An unknown call is no error in a property value: it stays as written with its variables
    // substituted, as rgb(@RO, 2, 3) becomes rgb(5,2,3). Printed directly by a statement, the same
    // answer is a failure.
    return {none, false};
}

// Everything one preflight can change, folded by summary() into a single string. One comparison
// therefore checks the rules or error, the definitions that remain and the feedback together, and
// an unexpected side effect fails a case as surely as a wrong result.
struct Run {
    VariableMap variables;
    QStringList feedback;
    NodeList result;

    // "<sheet or error>|<variables, plain>|<feedback texts>", line breaks of feedback as "\n".
    std::string summary() const
    {
        // The map is walked in key order, on which the expected texts rely: names starting with
        // "." come first, then capitals, then lower case, as in ".dump = 258; RO = 5".
        QStringList lines;
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            lines << dump(it.key(), it.value(), false);
        QStringList texts;
        // Each text is copied because replace() edits in place and this method is const. With line
        // breaks escaped, a break inside one feedback text cannot be confused with the separator
        // between two texts.
        for (QString text : feedback)
            texts << text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        // An empty result is not a failure here: a sheet of definitions alone leaves no rules, and
        // its summary begins with "|". The error branch must be chosen by failed(), since
        // errorText() needs an error node.
        const std::string first = failed(result, false) ? "error: " + errorText(result) : str(dump(result, false));
        return first + "|" + str(lines.join(QStringLiteral("; "))) + "|" + str(texts.join(QStringLiteral(" ¶ ")));
    }
};

// Parses and preflights one sheet with the two resolvers above. Each run starts from its own map
// holding only the read-only RO, which is why "RO = 5" appears in every expected summary.
Run run(const QString& sheet, bool keepReadonly = false, bool withFeedback = true)
{
    Run r;
    r.variables.insert(QStringLiteral("RO"), {_entity(num | kEntityReadOnly), qlonglong(5)});
    const NodeList parsed = NQUQss::parse(sheet, {}, "p.qss");
    // A sheet that does not parse returns its parse error as the result, so a mistake in a test
    // sheet shows up in the summary instead of reaching the walk.
    if (failed(parsed, false)) {
        r.result = parsed;
        return r;
    }
    // Left empty, the handler stands for having none. Otherwise it appends to r through a
    // reference, which holds because both live until the preflight call below has returned.
    FeedbackHandler feedback;
    if (withFeedback)
        feedback = [&r](const QString& text) { r.feedback << text; };
    // Definitions are written straight into r.variables as the walk meets them. When a later
    // statement fails, the earlier ones are still there, and the summaries of failing sheets check
    // exactly that.
    r.result = preflight(parsed, r.variables, resolveVariable, resolveFunction, feedback, keepReadonly);
    return r;
}

// keepReadonly decides what an assignment to a read-only variable does: with true it is skipped
// and the walk goes on, with false it is an error at the variable. The right-hand side is
// evaluated even when the assignment is skipped, so "@RO = 1 / 0" fails either way.
struct StatementCase {
    const char* sheet;
    bool keepReadonly;
    const char* expected;
};

TEST(QssPreflight, Statements)
{
    // Columns count from 1: in "## @RO = 1 / 0" the error at 1:14 is the divisor. The ".dump"
    // numbers add up over the sheet: "print qss" alone gives 256, and "dump qss, locals" gives
    // 258, so locals adds 2. In the sheet ending at 450, Globals and properties add the remaining
    // 192. Reading a resolver's variable does not put it in the map, while assigning to one that
    // is not read-only does.
    const StatementCase cases[] = {
        // definitions take effect in order
        {"## @A = 1\n## @B = @A + 1\n", false, "|A = 1; B = 2; RO = 5|"},
        {"## @B = @A + 1\n## @A = 1\n", false, "error: PREFLIGHT: variable resolver failed @1:9|RO = 5|"},
        {"## @x = @size\n", false, "|RO = 5; x = 12px|"},
        // read-only variables, in the map or reported by the resolver
        {"## @X = 1\n## @RO = 7\n", false, "error: PREFLIGHT: attempt to redefine read-only variable @2:4|RO = 5; X = 1|"},
        {"## @RO = 7\n## @X = 1\n", true, "|RO = 5; X = 1|"},
        {"## @RO = 1 / 0\n", true, "error: EXPRESSION: divide by zero @1:14|RO = 5|"},
        {"## @shade = 1\n", false, "error: PREFLIGHT: attempt to redefine read-only variable @1:4|RO = 5|"},
        {"## @shade = 1\n", true, "|RO = 5|"},
        {"## @size = 1\n", false, "|RO = 5; size = 1|"},
        // if: undefined reads 0, a text that is no number reads 1; other branches never run
        {"## if @flag\n## @r = 1\n## else\n## @r = 2\n## endif\n", false, "|RO = 5; r = 2|"},
        {"## @flag = 'no'\n## if @flag\n## @r = 1\n## else\n## @r = 2\n## endif\n", false,
         "|RO = 5; flag = 'no'; r = 1|"},
        {"## if 0\n## @r = 1\n## elif 2 > 1\n## @r = 2\n## else\n## @r = 3\n## endif\n", false, "|RO = 5; r = 2|"},
        {"## if 1\n## @r = 1\n## else\n## error 'never'\n## endif\n", false, "|RO = 5; r = 1|"},
        {"## if 0\n## @r = 1\n## endif\n", false, "|RO = 5|"},
        {"## if 1\n## @r = @nothing\n## endif\n", false, "error: PREFLIGHT: variable resolver failed @2:9|RO = 5|"},
        // case matches by node kind and value
        {"## @v = \"vst\"\n## case @v\n## when vst\n## @r = 1\n## when \"vst\"\n## @r = 2\n## otherwise\n"
         "## @r = 3\n## endcase\n",
         false, "|RO = 5; r = 2; v = \"vst\"|"},
        {"## @v = 'vst'\n## case @v\n## when vst\n## @r = 1\n## when \"vst\"\n## @r = 2\n## otherwise\n"
         "## @r = 3\n## endcase\n",
         false, "|RO = 5; r = 3; v = 'vst'|"},
        {"## case 2 + 3\n## when 4\n## @r = 4\n## when 5, 6\n## @r = 5\n## endcase\n", false, "|RO = 5; r = 5|"},
        {"## case 9\n## when 1\n## @r = 1\n## endcase\n", false, "|RO = 5|"},
        {"## case @nothing\n## when 1\n## @r = 1\n## endcase\n", false,
         "error: PREFLIGHT: variable resolver failed @1:9|RO = 5|"},
        // print and dump: feedback texts and the ".dump" request bits
        {"## @a = 1\n## @b = 2\n## print @a, @b\n", false, "|RO = 5; a = 1; b = 2|1 2"},
        {"## @a = 1\n## dump @a\n", false, "|RO = 5; a = 1|@a = <5 : 1>"},
        {"## print 'x' . 'y', 1 + 1, @size, qtColor(1)\n", false, "|RO = 5|xy 2 12px #102030"},
        {"## dump 1 + 1, 'txt', @shade, qtColor(1)\n", false,
         "|RO = 5|<5 : 2>\\n<99 : 'txt'>\\n@shade = <3 : '#2d2d2d'>\\nqtColor(1) = <3 : '#102030'>"},
        {"## dump qss, locals\n", false, "|.dump = 258; RO = 5|\\n"},
        {"## print qss\n", false, "|.dump = 256; RO = 5|"},
        {"## dump QSS\n## print Globals, properties\n## dump locals\n", false, "|.dump = 450; RO = 5| "},
        {"## dump other\n", false, "error: PREFLIGHT: no data/action associated to identifier @1:9|RO = 5|"},
        {"## print @nothing\n", false, "error: PREFLIGHT: variable resolver failed @1:10|RO = 5|"},
        {"## print f(1)\n", false, "error: PREFLIGHT: internal error, misuse of function resolvers @0:0|RO = 5|"},
        // style, palette, merge
        {"## style fusion\n## palette dark\n## merge light\n", false,
         "|.merge = 'light'; .palette = 'dark'; .style = 'fusion'; RO = 5|"},
        {"## style fusion\n## style windows\n", false,
         "error: PREFLIGHT: internal failure; attempt to override style twice @2:4|.style = 'fusion'; RO = 5|"},
        {"## palette a\n## palette b\n", false,
         "error: PREFLIGHT: internal failure; attempt to override palette twice @2:4|.palette = 'a'; RO = 5|"},
        {"## merge a\n## merge\n", false,
         "error: PREFLIGHT: internal failure; attempt to merge twice @2:4|.merge = 'a'; RO = 5|"},
        // error: the walk stops there; earlier definitions stay
        {"## @x = 1\n## error 'stop'\n## @y = 2\n", false, "error: stop @2:4|RO = 5; x = 1|"},
        {"## error \"stop here\"\n", false, "error: stop here @1:4|RO = 5|"},
    };
    // The sheet is appended to each failure because every case shares this line; EXPECT lets the
    // remaining cases run after one has failed.
    for (const StatementCase& c : cases)
        EXPECT_EQ(run(QString::fromUtf8(c.sheet), c.keepReadonly).summary(), c.expected) << c.sheet;
}

// With a handler, "print qss" succeeds and sets .dump to 256. Here .dump must be absent from the
// variables, which shows that the statement had no effect before the check.
TEST(QssPreflight, PrintWithoutFeedbackHandlerFails)
{
    // The check comes first, even for a statement that writes nothing.
    EXPECT_EQ(run("## @a = 1\n## print qss\n", false, false).summary(),
              "error: PREFLIGHT: internal failure; attempt to output data with no feedback handler @2:4|RO = 5; a = 1|");
}

TEST(QssPreflight, RulesWithVariablesAndCalls)
{
    // The part before the first "|" is the rewritten sheet. Failing values are reported at their
    // own token: "QLabel { color: " is 16 characters, so bad(1) stands at column 17 and the
    // argument of f(@nothing) at 19. The same unusable variable gives two messages, one as a
    // direct property value and another as a call argument.
    const StatementCase cases[] = {
        {"## @w = 3\n## @u = '' . @w . 'px'\nQLabel { border: @u solid red; margin: @w; }\n", false,
         "QLabel {\n  border:3px solid red;\n  margin:3;\n}\n|RO = 5; u = '3px'; w = 3|"},
        {"QLabel { color: qtColor(@shade, darker: 125); background: rgb(@RO, 2, 3); width: twice(@size); }\n",
         false, "QLabel {\n  color:#102030;\n  background:rgb(5,2,3);\n  width:24px;\n}\n|RO = 5|"},
        // calls nested inside out; an unknown inner call reaches the outer resolver as text
        {"QLabel { x: describe(osColor(colorControl), darker: 125); }\n", false,
         "QLabel {\n  x:[]99:osColor(colorControl),[darker]5:125;\n}\n|RO = 5|"},
        {"QLabel { x: keep(1, a: @RO); }\n", false, "QLabel {\n  x:keep(1,a: 5,added: 1);\n}\n|RO = 5|"},
        // property values are not expressions: several tokens stay a sequence
        {"QLabel { x: describe(10 px); }\n", false, "QLabel {\n  x:[]99:10 px;\n}\n|RO = 5|"},
        {"## @sel = 'QPushButton'\n@sel:hover, QLabel { color: @shade; }\n", false,
         "QPushButton:hover,QLabel {\n  color:#2d2d2d;\n}\n|RO = 5; sel = 'QPushButton'|"},
        {"## if ~@dark?\nQLabel { color: red; }\n## else\nQLabel { color: blue; }\n## endif\nQFrame { a: b; }\n",
         false, "QLabel {\n  color:red;\n}\nQFrame {\n  a:b;\n}\n|RO = 5|"},
        // failures inside rules, at their tokens
        {"QLabel { color: bad(1); }\n", false, "error: PREFLIGHT: function resolver misused (\"bad\") @1:17|RO = 5|"},
        {"QLabel { color: noform(); }\n", false, "error: PREFLIGHT: unable to handle result of resolver @1:17|RO = 5|"},
        {"QLabel { color: @noform; }\n", false, "error: PREFLIGHT: unable to handle result of resolver @1:17|RO = 5|"},
        {"QLabel { color: @nothing; }\n", false, "error: PREFLIGHT: variable resolver failed @1:17|RO = 5|"},
        {"QLabel { color: f(@nothing); }\n", false, "error: PREFLIGHT: variable resolver failed @1:19|RO = 5|"},
        {"QLabel { color: f(@noform); }\n", false, "error: PREFLIGHT: variable resolver misused @1:19|RO = 5|"},
        {"@nothing { color: red; }\n", false, "error: PREFLIGHT: variable resolver failed @1:1|RO = 5|"},
    };
    for (const StatementCase& c : cases)
        EXPECT_EQ(run(QString::fromUtf8(c.sheet), c.keepReadonly).summary(), c.expected) << c.sheet;
}

TEST(QssPreflight, CallArguments)
{
    // In the expected texts 5 is the number kind and 99 the plain-text kind, so 1 + 2 arrives
    // computed as 5:3 while 10px arrives as text. An unknown inner call is handed to the outer one
    // as text with its own argument already worked out, f(1 + 2) as f(3).
    const StatementCase cases[] = {
        // several tokens are evaluated in a definition ...
        {"## @r = describe(1 + 2, n: 10px, 'a' . 'b')\n", false, "|RO = 5; r = '[]5:3,[n]99:10px,[]99:ab'|"},
        // ... and stay a tuple where they are no expression (terms substituted)
        {"## @r = describe(@size solid)\n", false, "|RO = 5; r = '[]99:12px solid'|"},
        {"## @r = describe(f(1 + 2))\n", false, "|RO = 5; r = '[]99:f(3)'|"},
        {"## @r = describe(@nothing x)\n", false, "error: PREFLIGHT: variable resolver failed @1:18|RO = 5|"},
        // under a condition the undefined variable reads 0, and "0 x" is taken as the length 0x
        {"## if describe(@nothing x) == '[]99:0x'\n## @r = 1\n## endif\n", false, "|RO = 5; r = 1|"},
        {"## @r = bad(1)\n", false, "error: PREFLIGHT: function resolver misused (\"bad\") @1:9|RO = 5|"},
    };
    for (const StatementCase& c : cases)
        EXPECT_EQ(run(QString::fromUtf8(c.sheet), c.keepReadonly).summary(), c.expected) << c.sheet;
}

TEST(QssPreflight, ParseErrorAndEmptyListComeBackUnwalked)
{
    VariableMap variables;
    // Counts the resolver's calls; zero after the broken sheet shows that the walk never began,
    // which the equal error texts alone would not prove.
    int asked = 0;
    const auto counting = [&asked](const QString&, Value&) {
        ++asked;
        return false;
    };
    // The rule's closing brace is left out on purpose, so that parse() yields an error node.
    const NodeList broken = NQUQss::parse(QStringLiteral("QLabel { color: red;\n"), {}, "b.qss");
    ASSERT_TRUE(failed(broken, false));
    const NodeList result = preflight(broken, variables, counting, resolveFunction, {}, false);
    EXPECT_EQ(errorText(result), errorText(broken));
    EXPECT_EQ(asked, 0);

    // An empty list is turned into an error without any location, so the diagnosis below has no
    // bracketed position in front of its message.
    const NodeList empty = preflight({}, variables, counting, resolveFunction, {}, false);
    EXPECT_EQ(errorText(empty), "PREFLIGHT: empty rules @0:0");
    EXPECT_EQ(str(diagnose(QStringView(), empty)), "*** PREFLIGHT: empty rules\n\n");

    // Without a function resolver a call cannot be evaluated.
    const NodeList call = NQUQss::parse(QStringLiteral("## @r = f(1)\n"), {}, "c.qss");
    // The empty variable resolver plays no part in this failure: a sheet that only assigns needs
    // none, as the first case of the next test shows with "@a = 1".
    EXPECT_EQ(errorText(preflight(call, variables, {}, {}, {}, false)),
              "PREFLIGHT: internal error, missing function resolvers @0:0");
}

TEST(QssPreflight, ResolverExceptionsBecomeErrorNodes)
{
    // The return type must be spelled out: with no return statement it would be deduced as void,
    // which does not fit a function resolver.
    const auto throwing = [](const QString& name, QList<std::pair<QString, Value>>&) -> Value {
        if (name == QLatin1String("boom"))
            throw std::runtime_error("boom");
        // An int is not derived from std::exception and has no what(), so the error has to carry a
        // fixed message in place of the exception's own.
        throw 42;
    };
    // In a rule the error is placed at the rule and not at the call: column 7 is the one right
    // after the six letters of QLabel, while boom() itself stands at column 17.
    const struct {
        const char* sheet;
        const char* expected;
    } cases[] = {
        {"## @a = 1\n## @r = boom()\n", "boom @0:0"},  // in the first node's file, line 0
        {"## @r = other()\n", "PREFLIGHT: unhandled exception @0:0"},
        {"QLabel { color: boom(); }\n", "boom @1:7"},  // at the rule
        {"QLabel { color: other(); }\n", "PREFLIGHT: internal error @1:7"},
    };
    for (const auto& c : cases) {
        VariableMap variables;
        const NodeList result =
            preflight(NQUQss::parse(QString::fromUtf8(c.sheet), {}, "x.qss"), variables, {}, throwing, {}, false);
        // ASSERT and not EXPECT, because the two lines below read the first node as an error node.
        ASSERT_TRUE(failed(result, false)) << c.sheet;
        EXPECT_EQ(errorText(result), c.expected) << c.sheet;
        // errorText() leaves the file name out, so it is checked here; it must be set even where
        // line and column are 0.
        EXPECT_EQ(static_cast<const _grammar_error*>(result.first().data())->exception.location.name, "x.qss");
    }
}

// ---- value pairs and nodes ----------------------------------------------------------------

struct Fixture {
    // Must stay declared before the parser, which is constructed with it, as members are
    // initialised in order of declaration. The parser works on this very map: a variable inserted
    // after construction is found by its lookups.
    VariableMap variables;
    Parser parser{_lexem::preflight_scope, variables, _location{QStringLiteral("v.qss"), 0, 0, 0}};
};

// "kind:written form" of a node, "null" for none.
std::string describeNode(const Node& node)
{
    if (!node)
        return "null";
    // The kind's number stands in front because the written form alone can be the same for two
    // kinds, such as the number 12 and a text "12".
    return std::to_string(node->id) + ":" + str(node->dump(false));
}

TEST(QssValues, NodeFromValue)
{
    Fixture f;
    // The fields are file, offset, line and column. Offset, line and column differ, so a node that
    // mixed them up would fail the checks below.
    const _location at{QStringLiteral("v.qss"), 4, 2, 3};
    // Kind and payload type must fit together; nothing is converted by force. The number kind
    // takes integers, reals and bool (as 1 or 0) but neither a char nor the text "12". A length
    // needs exactly two entries, a number and then a text. The read-only bit does not reach the
    // node: the flagged 12 gives a plain "5:12".
    const struct {
        Value value;
        const char* expected;
    } cases[] = {
        {{hexcolor, QStringLiteral("2d2d2d")}, "3:#2d2d2d"},
        {{hexcolor, QByteArray("abc")}, "3:#abc"},
        {{NQUQss::id, QStringLiteral("solid")}, "4:solid"},
        {{NQUQss::lit, QStringLiteral("a b")}, "7:\"a b\""},
        {{blob, QStringLiteral("1px solid")}, "99:1px solid"},
        {{_entity(num | kEntityReadOnly), 12}, "5:12"},
        {{num, qulonglong(7)}, "5:7"},
        {{num, short(-3)}, "5:-3"},
        {{num, 2.5}, "5:2.5"},
        {{num, 1.5f}, "5:1.5"},
        {{num, true}, "5:1"},
        {{num, false}, "5:0"},
        {{len, QVariantList{qlonglong(13), QStringLiteral("px")}}, "6:13px"},
        {{len, QVariantList{1.5, QStringLiteral("em")}}, "6:1.5em"},
        // no node form
        {{num, QStringLiteral("12")}, "null"},
        {{num, QVariant::fromValue(char('a'))}, "null"},
        {{len, QVariantList{1, QStringLiteral("px"), 3}}, "null"},
        {{len, QVariantList{QStringLiteral("1"), QStringLiteral("px")}}, "null"},
        {{len, QVariantList{1, 2}}, "null"},
        {{NQUQss::id, 5}, "null"},
        {{font, QStringLiteral("Arial")}, "null"},
        {{none, true}, "null"},
        {{invalid, QStringLiteral("x")}, "null"},
        {{_entity(42), QStringLiteral("x")}, "null"},
    };
    for (const auto& c : cases) {
        const Node node = f.parser.substitute_to_grammar(c.value, at);
        EXPECT_EQ(describeNode(node), c.expected) << c.expected;
        if (node) {
            EXPECT_EQ(node->location.offset, 4);
            EXPECT_EQ(node->location.column, 3);
        }
    }
    // The font is checked apart from the table, by its kind alone, without comparing its written
    // form.
    const Node fontNode = f.parser.substitute_to_grammar({font, QFont(QStringLiteral("Arial"), 12)}, at);
    ASSERT_TRUE(fontNode);
    EXPECT_EQ(fontNode->id, _grammar::FONT);
}

TEST(QssValues, ValueFromNode)
{
    Fixture f;
    const _location at;
    // The reverse direction, which loses structure: colours, numbers, lengths and quoted texts
    // keep their kind, while tuples, compiled values and calls flatten to text of kind 99, so the
    // nodes 1 and x become '1 x'. A variable or a single character has no value and makes the
    // conversion throw.
    const struct {
        Node node;
        const char* expected;  // verbose variable line, or the failure
    } cases[] = {
        {Node(new _grammar_hexcolor(at, "abc")), "<3 : '#abc'>"},
        {Node(new _grammar_num(at, qint64(-5))), "<5 : -5>"},
        {Node(new _grammar_num(at, 0.25)), "<5 : 0.25>"},
        {Node(new _grammar_len(at, qint64(13), "px")), "<6 : 13px>"},
        {Node(new _grammar_lit(at, "t")), "<7 : \"t\">"},
        {Node(new _grammar_blob(at, "b c")), "<99 : 'b c'>"},
        {Node(new _grammar_tuple(at, {Node(new _grammar_num(at, qint64(1))), Node(new NQUQss::_grammar_id(at, "x"))})),
         "<99 : '1 x'>"},
        {Node(new _grammar_compiled(at, {Node(new NQUQss::_grammar_id(at, "y"))})), "<99 : 'y'>"},
        {Node(new _grammar_function(at, Node(new NQUQss::_grammar_id(at, "f")),
                                    {{QString(), Node(new _grammar_num(at, qint64(2)))}})),
         "<99 : 'f(2)'>"},
        {Node(new _grammar_var(at, "x")), "PREFLIGHT: substitution failed"},
        {Node(new _grammar_ch(at, QLatin1Char('{'))), "PREFLIGHT: substitution failed"},
    };
    for (const auto& c : cases) {
        std::string got;
        // The failure's message goes into the same string as a good result, so one expected column
        // serves both. The empty name makes dump() leave out the "name = " part.
        try {
            got = str(dump(QString(), f.parser.grammar_to_substitute(c.node), true));
        } catch (const Exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.expected);
    }
    // Integers come back as qlonglong, reals as double.
    EXPECT_EQ(f.parser.grammar_to_substitute(Node(new _grammar_num(at, qint64(3)))).second.metaType().id(),
              QMetaType::LongLong);
    // A real number stays a double even when it is whole, as here; the table above compares
    // written text and not the stored type.
    EXPECT_EQ(f.parser.grammar_to_substitute(Node(new _grammar_num(at, 3.0))).second.metaType().id(),
              QMetaType::Double);
}

TEST(QssValues, VariableLookup)
{
    Fixture f;
    f.variables.insert(QStringLiteral("a"), {num, qlonglong(1)});
    int asked = 0;
    // The resolver's answers tell where a value came from: the map holds 1 for "a", the resolver
    // would say 2, and it gives 3 for other names. It fills in the value even for "missing" and
    // then returns false, so a lookup that overlooked the return value would show 3.
    f.parser.variableResolver = [&asked](const QString& name, Value& value) {
        ++asked;
        value = {num, name == QLatin1String("a") ? qlonglong(2) : qlonglong(3)};
        return name != QLatin1String("missing");
    };
    const _location at{QStringLiteral("v.qss"), 7, 1, 8};
    // Starts as true so that the first lookup has to clear it for the check below to pass.
    bool undefined = true;

    EXPECT_EQ(describeNode(f.parser.handle_variable(Node(new _grammar_var(at, "a")), Parser::no_scope, &undefined)),
              "5:1");  // the map wins; the resolver is not asked
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(undefined);

    const Node fromResolver = f.parser.handle_variable(Node(new _grammar_var(at, "b")), Parser::no_scope, nullptr);
    EXPECT_EQ(describeNode(fromResolver), "5:3");
    // The node takes the position of the variable it replaces, so a later error points at the
    // place of use.
    EXPECT_EQ(fromResolver->location.offset, 7);

    // Only the scope differs from the lookup below: in a condition an undefined variable reads as
    // 0 and sets the flag, while in an evaluation it throws.
    EXPECT_EQ(describeNode(f.parser.handle_variable(Node(new _grammar_var(at, "missing")), Parser::condition, &undefined)),
              "5:0");
    EXPECT_TRUE(undefined);
    try {
        f.parser.handle_variable(Node(new _grammar_var(at, "missing")), Parser::evaluate, nullptr);
        // Without this line a lookup that returned normally would let the test pass unnoticed.
        ADD_FAILURE() << "an undefined variable outside a condition must fail";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "PREFLIGHT: variable resolver failed");
        EXPECT_EQ(e.location.column, 8);
    }
}

TEST(QssValues, ConstantsFromText)
{
    // Blanks and comments in front are skipped, and only the first constant is read: "13px solid"
    // gives 13px and leaves the rest alone. The sign belongs to the number, so -5 is a single
    // value.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"\"abc\"", "<7 : \"abc\">"},
        {"#2d2d2d", "<3 : '#2d2d2d'>"},
        {"12", "<5 : 12>"},
        {"-5", "<5 : -5>"},
        {"1.5", "<5 : 1.5>"},
        {"13px solid", "<6 : 13px>"},
        {"abc", "<4 : abc>"},
        {"  /* c */ 50%", "<6 : 50%>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(dump(QString(), NQUQss::parse_const(QString::fromUtf8(c.text)), true)), c.expected) << c.text;
    EXPECT_EQ(NQUQss::parse_const(QStringLiteral("12")).second.metaType().id(), QMetaType::LongLong);

    // The module turns every failure into (invalid, invalid QVariant); the parser's own
    // member says why.
    for (const char* text : {"", "@x", "'x'", "{", "   ", "/* open"}) {
        // The free function never lets the exception out, so its callers must test for the invalid
        // kind. The member function used further down throws instead, which is how the three
        // messages can be compared.
        const Value value = NQUQss::parse_const(QString::fromUtf8(text));
        EXPECT_EQ(value.first, invalid) << text;
        EXPECT_FALSE(value.second.isValid()) << text;
    }
    const struct {
        const char* text;
        const char* message;
    } failures[] = {
        {"", "PARSER: no input"},
        {"@x", "PREFLIGHT: substitution failed"},
        {"'x'", "LEXER: unexpected token"},
    };
    for (const auto& c : failures) {
        VariableMap variables;
        Parser parser(_lexem::sheet_scope, variables, _location{});
        try {
            parser.parse_const(QString::fromUtf8(c.text));
            ADD_FAILURE() << c.text;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message) << c.text;
        }
    }
}

TEST(QssValues, ConstantSequences)
{
    const NodeList nodes = NQUQss::parse_consts_sequence(QStringLiteral("1px solid qtColor(#abc, darker: 2)"));
    ASSERT_FALSE(failed(nodes, false));
    // ASSERT protects the index below. The call counts as one node together with its arguments, so
    // the three are 1px, solid and qtColor(...).
    ASSERT_EQ(nodes.size(), 3);
    EXPECT_EQ(nodes[2]->id, _grammar::FUNCTION);
    EXPECT_EQ(str(dump(nodes, false)), "1pxsolidqtColor(#abc,darker: 2)");

    const NodeList open = NQUQss::parse_consts_sequence(QStringLiteral("f(1"));
    ASSERT_TRUE(failed(open, false));
    // read from an empty location: positions count from line 0, column 0
    EXPECT_EQ(errorText(open),
              "ANALYZER: function builder syntax error, unexpected EOL (or unbalanced parentheses) @0:0");
    // With an empty starting location the column counts from 0: in "a ' b" the stray quote is at
    // index 2, hence 0:2.
    EXPECT_EQ(errorText(NQUQss::parse_consts_sequence(QString())), "PARSER: no input @0:0");
    EXPECT_EQ(errorText(NQUQss::parse_consts_sequence(QStringLiteral("a ' b"))), "LEXER: unexpected token @0:2");
}

// ---- the module's texts -------------------------------------------------------------------

TEST(QssModule, DiagnoseTexts)
{
    const QString text = QStringLiteral("a{}\nb c d e f\n");
    // Offset 6 and column 3 name the same character: "a{}" and its line break take offsets 0 to 3,
    // so the second line starts at 4 and its "c" is at 6. The caret therefore follows two blanks.
    const NodeList error{Node(new _grammar_error(_location{QStringLiteral("x.qss"), 6, 2, 3}, "message"))};
    EXPECT_EQ(str(diagnose(text, error)), "\nb c d e f\n  ^\n*** [x.qss:2:3] message\n\n");

    // the last line has no "\n": no source line and no caret
    const NodeList last{Node(new _grammar_error(_location{QStringLiteral("x.qss"), 5, 2, 2}, "m"))};
    EXPECT_EQ(str(diagnose(QStringLiteral("a{}\nb c"), last)), "\n\n*** [x.qss:2:2] m\n\n");
    // Without a text the source line, the caret and the line break in front of them all drop out,
    // and the position stays. Each part of the position is likewise written only when it is set,
    // as the next two checks show.
    EXPECT_EQ(str(diagnose(QString(), error)), "*** [x.qss:2:3] message\n\n");
    const NodeList nowhere{Node(new _grammar_error(_location{}, "message"))};
    EXPECT_EQ(str(diagnose(text, nowhere)), "*** message\n\n");
    const NodeList lineOnly{Node(new _grammar_error(_location{QString(), 0, 1, 0}, "m"))};
    EXPECT_EQ(str(diagnose(QString(), lineOnly)), "*** [1] m\n\n");
    EXPECT_EQ(str(diagnose(text, {})), "*** empty rules\n\n");

    // a list that has not failed has nothing to diagnose, in every form
    const NodeList fine = NQUQss::parse(QStringLiteral("A { b: c; }"), {}, "x.qss");
    // The key must equal the file name in the error's location, since that is how the text is
    // looked up.
    SourceMap sources{{QStringLiteral("x.qss"), {text, {}}}};
    EXPECT_EQ(diagnose(text, fine), QString());
    EXPECT_EQ(diagnose(sources, fine), QString());
    EXPECT_EQ(diagnose(sources, text, fine), QString());

    // the text comes from the sources by the error's file, else from the fallback
    EXPECT_EQ(str(diagnose(sources, error)), "\nb c d e f\n  ^\n*** [x.qss:2:3] message\n\n");
    EXPECT_EQ(str(diagnose(SourceMap{}, error)), "*** [x.qss:2:3] message\n\n");
    EXPECT_EQ(str(diagnose(SourceMap{}, text, error)), "\nb c d e f\n  ^\n*** [x.qss:2:3] message\n\n");
    // The fallback differs from the stored text here, so the unchanged output shows that the
    // sources win when they know the file.
    EXPECT_EQ(str(diagnose(sources, QStringLiteral("zz\nzz\n"), error)),
              "\nb c d e f\n  ^\n*** [x.qss:2:3] message\n\n");
    EXPECT_EQ(str(diagnose(SourceMap{}, {})), "*** empty rules\n\n");

    // a real parse error, diagnosed from its sheet
    const QString sheet = QStringLiteral("QLabel {\n  color red;\n}\n");
    // Column 9 is the "r" of red: two blanks, the five letters of color and one more blank come
    // before it. The error is reported at the word found where the colon should have been.
    EXPECT_EQ(str(diagnose(sheet, NQUQss::parse(sheet, {}, "s.qss"))),
              "\n  color red;\n        ^\n*** [s.qss:2:9] PARSER: rule declaration syntax error\n\n");
}

TEST(QssModule, VariableLines)
{
    // The verbose form adds the kind's number and the read-only mark; the plain form has only name
    // and value. Quotes follow the kind: single for colours and plain text, double for quoted
    // text, none for names, numbers and lengths. A null text gives an empty line instead of "e =
    // ''", and an unknown kind gives a failure text with its number.
    const struct {
        const char* name;
        Value value;
        bool verbose;
        const char* expected;
    } cases[] = {
        {"@size", {num, 12}, true, "@size = <5 : 12>"},
        {"@size", {num, 12}, false, "@size = 12"},
        {"COLOR", {_entity(hexcolor | kEntityReadOnly), QStringLiteral("2d2d2d")}, true, "COLOR = <3[r/o] : '#2d2d2d'>"},
        {"COLOR", {_entity(hexcolor | kEntityReadOnly), QStringLiteral("2d2d2d")}, false, "COLOR = '#2d2d2d'"},
        {"", {blob, QStringLiteral("x")}, true, "<99 : 'x'>"},
        {"w", {len, QVariantList{1.5, QStringLiteral("em")}}, true, "w = <6 : 1.5em>"},
        {"t", {NQUQss::lit, QStringLiteral("a b")}, false, "t = \"a b\""},
        {"i", {NQUQss::id, QStringLiteral("solid")}, true, "i = <4 : solid>"},
        {"r", {num, 0.5}, false, "r = 0.5"},
        {"e", {blob, QString()}, true, ""},
        {"e", {NQUQss::lit, QString()}, false, ""},
        {"k", {_entity(1234), 1}, true, "*** DUMP TYPE 1234 VARIABLE: Internal failure"},
        {"k", {invalid, 1}, false, "*** DUMP TYPE 16777215 VARIABLE: Internal failure"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(dump(QString::fromUtf8(c.name), c.value, c.verbose)), c.expected) << c.expected;

    const QFont sample(QStringLiteral("Arial"), 12);
    // The expected text is built from QVariant's own conversion because a font's description is
    // Qt's to define and would not hold as a literal.
    EXPECT_EQ(dump(QStringLiteral("f"), {font, sample}, false),
              QStringLiteral("f = '") + QVariant(sample).toString() + QLatin1Char('\''));
    // If the conversion gave nothing, the comparison above would say nothing about the font.
    EXPECT_FALSE(QVariant(sample).toString().isEmpty());
}

TEST(QssModule, FailAndDumpOfLists)
{
    EXPECT_EQ(errorText(fail(QStringLiteral("g.qss.def"), "global definition file must have no rules")),
              "global definition file must have no rules @0:0");
    const NodeList rules = NQUQss::parse(QStringLiteral("\n  A { b: c; }"), {}, "r.qss");
    EXPECT_EQ(str(diagnose(QString(), fail(rules, "no rules here"))), "*** [r.qss:2:4] no rules here\n\n");
    EXPECT_EQ(str(diagnose(QString(), fail(NodeList{}, "m"))), "*** [<none>] m\n\n");

    EXPECT_EQ(str(dump(rules, false)), "A {\n  b:c;\n}\n");
    EXPECT_EQ(dump(NodeList{}, false), QString());
    // One error node is enough to suppress the whole text, even after a rule that could be
    // written.
    EXPECT_EQ(dump(NodeList{rules.first(), fail(rules, "x").first()}, false), QString());
    // a statement cannot be written as plain sheet text: no text instead of a throw
    const NodeList statements = NQUQss::parse(QStringLiteral("## @a = 1\nA { b: c; }"), {}, "r.qss");
    EXPECT_EQ(dump(statements, false), QString());
    // The verbose form can show a statement because it writes it behind "//", which keeps it apart
    // from the rules.
    EXPECT_EQ(str(dump(statements, true)), "//## @a = 1\nA {\n  b:c;\n}\n");
}

// ---- hostile input ------------------------------------------------------------------------

// Random sequences of sheet and macro tokens through parse and preflight, with resolvers that
// answer, keep and refuse: every outcome is a result or an error node, never a crash. Fixed
// seed and count, so the run is the same everywhere (also under the sanitizers).
TEST(QssPreflight, RandomTokenSequencesNeverCrash)
{
    // Lines are statements and rules around random tokens, and "if"/"case" blocks are mostly
    // balanced, so that most sheets parse and the preflight, not the parser, meets the random
    // sequences.
    static const char* const kHeads[] = {
        "## @a =", "## @b =", "## @RO =", "## @a =", "## print", "## dump", "## print", "## dump",
    };
    static const char* const kStatements[] = {
        "## style s", "## palette p", "## merge", "## merge m", "## error 'e'", "## elif 1", "## endif",
    };
    // The large number is the greatest signed 64-bit value, so arithmetic on it meets overflow.
    // Single parentheses and operators are in the pool next to whole calls, which yields both
    // broken and well-formed expressions.
    static const char* const kMacroTokens[] = {
        "@a", "@b", "@RO", "@size", "@shade", "@noform", "@undefined", "1", "0", "9223372036854775807", "2.5",
        "'blob'", "''", "\"lit\"", "'1px @a'", "'f(1)'", "+", "-", "*", "/", "%", ".", "=", "==", "<>", "~=", "=<",
        ">=", "<", ">", "&", "|", "~", "?", "!", "(", ")", ",", "qtColor(@a, darker: 1 + 2)", "describe(@b 1)",
        "keep(2, x: @size)", "bad()", "noform()", "f(@a)", "twice(@size)", "qss", "locals", "px",
    };
    static const char* const kValueTokens[] = {
        "@a", "@b", "@size", "@shade", "@noform", "@undefined", "1", "12px", "-1", "2.5em", "#abc", "\"lit\"",
        "red", "solid", "qtColor(@shade, darker: 125)", "twice(@size)", "describe(1 px, @a)", "keep(@b)", "bad(1)",
        "noform()", "f(g(@a), 2)", ",",
    };
    // The pool has to be taken by reference: passed by value the array would decay to a pointer
    // and std::size would not compile. bounded(n) gives 0 to n - 1, so the index stays inside the
    // pool.
    const auto pick = [](QRandomGenerator& random, const auto& pool) {
        return QString::fromUtf8(pool[random.bounded(int(std::size(pool)))]);
    };
    const auto tokens = [&pick](QRandomGenerator& random, const auto& pool, int most) {
        QString text;
        // bounded(most) ends at most - 1, so the count runs from 1 to most and a line is never
        // left without tokens.
        const int count = 1 + int(random.bounded(most));
        for (int i = 0; i < count; ++i)
            text += QLatin1Char(' ') + pick(random, pool);
        return text;
    };
    const auto line = [&](QRandomGenerator& random) {
        // One line in three is a rule. Of the rest one in eight is a fixed statement, so about 1
        // in 12 overall, and the remaining 7 in 12 are definitions, prints and dumps.
        if (random.bounded(3) == 0)
            return QStringLiteral("QLabel { color:") + tokens(random, kValueTokens, 3) + QStringLiteral("; }\n");
        if (random.bounded(8) == 0)
            return pick(random, kStatements) + QLatin1Char('\n');
        return pick(random, kHeads) + tokens(random, kMacroTokens, 5) + QLatin1Char('\n');
    };
    // All choices come from this one generator. An added draw or a pool of another size changes
    // the sheets that follow, and with them the two counts checked at the end.
    QRandomGenerator random(1508);
    int walked = 0;
    int rulesLeft = 0;
    for (int round = 0; round < 3000; ++round) {
        QString sheet;
        const int lines = 1 + int(random.bounded(6));
        for (int i = 0; i < lines; ++i) {
            // Two of the five values build a closed block and the other three a single line. Both
            // branches of a block get a random line, but the preflight runs just the one its
            // condition selects.
            switch (random.bounded(5)) {
            case 0:
                sheet += QStringLiteral("## if") + tokens(random, kMacroTokens, 4) + QLatin1Char('\n') + line(random) +
                         QStringLiteral("## else\n") + line(random) + QStringLiteral("## endif\n");
                break;
            case 1:
                sheet += QStringLiteral("## case") + tokens(random, kMacroTokens, 3) +
                         QStringLiteral("\n## when 1, 'blob', x\n") + line(random) + QStringLiteral("## otherwise\n") +
                         line(random) + QStringLiteral("## endcase\n");
                break;
            default:
                sheet += line(random);
                break;
            }
        }
        const NodeList parsed = NQUQss::parse(sheet, {}, "r.qss");
        if (failed(parsed, true))
            continue;
        ++walked;
        // A fresh map for each sheet, so that definitions from one round cannot change the next
        // and a failing sheet can be tried on its own.
        VariableMap variables{{QStringLiteral("RO"), {_entity(num | kEntityReadOnly), qlonglong(5)}}};
        // The handler drops the text but has to be there: without one each print or dump would
        // fail at once and its arguments would never be evaluated. The last argument switches the
        // treatment of read-only variables at random.
        const NodeList result = preflight(parsed, variables, resolveVariable, resolveFunction,
                                          [](const QString&) {}, random.bounded(2) == 0);
        if (failed(result, false)) {
            EXPECT_FALSE(diagnose(sheet, result).isEmpty());
        } else if (!result.isEmpty()) {
            ++rulesLeft;
            // Plain dump() gives an empty text when a statement or an error is among the nodes, so
            // a text here also shows that the preflight left neither behind.
            EXPECT_FALSE(dump(result, false).isEmpty()) << sheet.toStdString();
        }
    }
    // Enough sequences got past the parser, and some through the whole preflight.
    EXPECT_GT(walked, 1000);
    // These floors keep the test meaningful: if a change to the grammar made nearly all of the
    // 3000 sheets fail early, the loop would pass without testing much.
    EXPECT_GT(rulesLeft, 50);
}

}  // namespace

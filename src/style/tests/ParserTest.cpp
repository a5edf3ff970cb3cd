// The lexer and the statement parser: parse trees, every error with its position, includes
// and hostile input.
#include "style/qss/Parser.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <optional>

using namespace NQUQss;

namespace {

// The start of a text: the offset counts from 0, line and column from 1.
_location start(const char* name = "t.qss")
{
    return _location{QString::fromLatin1(name), 0, 1, 1};
}

// The variable map and the parser live only for this call, while the returned nodes are used
// afterwards, so the tree must not depend on either of them. Without an include callback, an
// include statement ends in an exception.
NodeList parseSheet(const QString& text, Parser::IncludeCallback include = {}, const char* name = "t.qss")
{
    VariableMap variables;
    Parser parser(_lexem::sheet_scope, variables, start(name), std::move(include));
    return parser.parse(text);
}

// The dumps are joined with nothing in between, so line ends come from the nodes themselves.
// Output statements such as print write none, which is why some expected trees below run several
// statements together on one line.
QString dumpAll(const NodeList& nodes, bool macros)
{
    QString text;
    for (const Node& node : nodes)
        text += node->dump(macros);
    return text;
}

// The tokens of a text, each as KIND(text); reals are marked with "r".
QString tokens(const QString& text, _lexem::_lexem_scope scope)
{
    // The scope given to the parser decides which token rules apply, so the same text can split
    // differently in a sheet and in a macro.
    VariableMap variables;
    Parser parser(scope, variables, start());
    qint64 pos = 0;
    QStringList out;
    for (const Node& node : parser.fetch_all_grammars(text, pos)) {
        QString kind;
        // The id tells the node's concrete class, which is what makes the casts to _grammar_num
        // valid. An id without a name here is written as its number, so an unexpected token shows
        // up in the mismatch instead of being hidden.
        switch (node->id) {
        case _grammar::CH: kind = "CH"; break;
        case _grammar::OP: kind = "OP"; break;
        case _grammar::VAR: kind = "VAR"; break;
        case _grammar::HEXCOLOR: kind = "COLOR"; break;
        case _grammar::ID: kind = "ID"; break;
        case _grammar::NUM: kind = static_cast<_grammar_num*>(node.data())->is_real ? "NUMr" : "NUM"; break;
        case _grammar::LEN: kind = static_cast<_grammar_num*>(node.data())->is_real ? "LENr" : "LEN"; break;
        case _grammar::LIT: kind = "LIT"; break;
        case _grammar::BLOB: kind = "BLOB"; break;
        case _grammar::MACRO: kind = "MACRO"; break;
        default: kind = QString::number(node->id); break;
        }
        // A macro token is shown by its raw text, which is what follows the ## up to the line end,
        // with the leading space and a trailing comment kept: "## if @a // b" gives " if @a // b".
        QString shown = node->id == _grammar::MACRO ? static_cast<_grammar_blob*>(node.data())->text : node->dump(false);
        // Operators of two characters are held as a single character with a code below 8. That
        // would be unprintable, so the code is written after a backslash: "~=" becomes \3 and "=="
        // becomes \6.
        if (node->id == _grammar::OP && shown.front().unicode() < 8)
            shown = QStringLiteral("\\%1").arg(shown.front().unicode());
        out << kind + "(" + shown + ")";
    }
    return out.join(' ');
}

struct TokenCase {
    const char* text;
    _lexem::_lexem_scope scope;
    const char* tokens;
};

TEST(QssLexer, TokensPerScope)
{
    const auto sheet = _lexem::sheet_scope;
    const auto macro = _lexem::macro_scope;
    // In a sheet a dash can belong to an identifier or a number, so a-5 and -5px are one token
    // each; in a macro it is an operator, so @a-5 gives three. Units are likewise joined to
    // numbers only in a sheet: 12px in a macro is a number and an identifier. A number with a
    // point is real even if nothing follows the point, so "5.px" reads as the real 5 and then px.
    // Eight hex digits after # are no colour, as an identifier character follows the sixth.
    const TokenCase cases[] = {
        {"margin: 0 -5px", sheet, "ID(margin) CH(:) NUM(0) LEN(-5px)"},
        {"a-5 a_b", sheet, "ID(a-5) ID(a_b)"},
        {"@a-5", macro, "VAR(@a) OP(-) NUM(5)"},
        {"1.5em .5em 50% 2.5% -1.5em", sheet, "LENr(1.5em) LENr(0.5em) LEN(50%) LENr(2.5%) LENr(-1.5em)"},
        {"5.px 2. .5 -3", sheet, "NUMr(5) ID(px) NUMr(2) NUMr(0.5) NUM(-3)"},
        {"12px 1.5", macro, "NUM(12) ID(px) NUMr(1.5)"},
        {"#abc #a1B2c3 #add", sheet, "COLOR(#abc) COLOR(#a1B2c3) COLOR(#add)"},
        // A colour only when no identifier character follows.
        {"#defaultLabel #11223344 #mybutton #abc-d", sheet,
         "CH(#) ID(defaultLabel) CH(#) NUM(11223344) CH(#) ID(mybutton) CH(#) ID(abc-d)"},
        {"\"a \\\" b\" 'x'", macro, "LIT(\"a \\\" b\") BLOB(x)"},
        {". , ! * { } ( ) [ ] ; : = > # ~", sheet,
         "CH(.) CH(,) CH(!) CH(*) CH({) CH(}) CH(() CH()) CH([) CH(]) CH(;) CH(:) CH(=) CH(>) CH(#) CH(~)"},
        {"~= =< >= == <> <= a_b", macro, "OP(\\3) OP(\\4) OP(\\5) OP(\\6) OP(\\7) OP(<) OP(=) ID(a_b)"},
        {"~*/+-.<=>&()?!%|,:", macro,
         "OP(~) OP(*) OP(/) OP(+) OP(-) OP(.) OP(<) OP(=) OP(>) OP(&) OP(() OP()) OP(?) OP(!) OP(%) OP(|) CH(,) CH(:)"},
        {"a /* x\n y */ b // c\n d", sheet, "ID(a) ID(b) ID(d)"},
        {"/**/a/* **/b", sheet, "ID(a) ID(b)"},
        {"x ## if @a // b\ny", sheet, "ID(x) MACRO( if @a // b) ID(y)"},
        {"/* ## no */ // ## no", sheet, ""},
        {"ab12 a2", macro, "ID(ab) NUM(12) ID(a) NUM(2)"},
    };
    for (const TokenCase& c : cases)
        EXPECT_EQ(tokens(QString::fromUtf8(c.text), c.scope), QString::fromUtf8(c.tokens)) << c.text;
}

TEST(QssLexer, QuotedTextEndsAtFirstUnescapedQuote)
{
    // The two backslashes after a form one escaped backslash, so the next quote closes the
    // literal. The last literal is empty and still counts as a token.
    EXPECT_EQ(tokens(R"("a\\" b "")", _lexem::macro_scope), R"(LIT("a\\") ID(b) LIT(""))")
        << "an escaped backslash does not escape the quote";
    // Without an unescaped closing quote the text ends at the last escaped one.
    EXPECT_EQ(tokens(R"("a\"b\")", _lexem::macro_scope), R"(LIT("a\"b\"))");
    // A long run of backslashes without any closing quote is refused quickly.
    const QString backslashes = QStringLiteral("\"") + QString(200000, QLatin1Char('\\'));
    VariableMap variables;
    Parser parser(_lexem::macro_scope, variables, start());
    qint64 pos = 0;
    // There is no second quote here, not even an escaped one to fall back on, so the lexer has to
    // throw.
    EXPECT_THROW(parser.fetch_next_grammar(backslashes, pos), Exception);
}

TEST(QssLexer, TokenLocations)
{
    VariableMap variables;
    Parser parser(_lexem::sheet_scope, variables, start());
    // The literal holds a line break and the macro stands inside the braces, so both ways of
    // moving to a new line are covered.
    const QString text = QStringLiteral("a {\n  b: \"x\ny\" c;\n## print 1\n}");
    qint64 pos = 0;
    const NodeList nodes = parser.fetch_all_grammars(text, pos);
    // The loop below indexes nine nodes, so a wrong count has to stop the test here.
    ASSERT_EQ(nodes.size(), 9);
    struct Where {
        qint64 offset, line, column;
    };
    const Where expected[] = {{0, 1, 1},  {2, 1, 3},  {6, 2, 3},  {7, 2, 4}, {9, 2, 6},
                              {15, 3, 4}, {16, 3, 5}, {20, 4, 3}, {29, 5, 1}};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i]->location.offset, expected[i].offset);
        EXPECT_EQ(nodes[i]->location.line, expected[i].line);
        EXPECT_EQ(nodes[i]->location.column, expected[i].column);
        EXPECT_EQ(nodes[i]->location.name, "t.qss");
    }
    EXPECT_EQ(nodes[7]->id, _grammar::MACRO);
    EXPECT_EQ(nodes[6]->id, _grammar::CH);  // ";"
}

// The tree is a QString and not a plain literal because some expected texts are joined at run time
// with the character that stands for "==".
struct SheetCase {
    const char* what;
    const char* sheet;
    QString tree;  // the parsed list dumped with macros
};

TEST(QssParser, SheetsAndTheirTrees)
{
    // The dump writes "==" as the single character with code 6 that the lexer stores, so the
    // expected text needs that same character.
    const QString eq = QString(QChar(6));
    // The dump is a normal form and not a copy: space around selector and property tokens goes, a
    // final semicolon is added, keywords come out in capitals, and case and endcase are written as
    // SELECT and ENDSELECT. Comments vanish, and a sheet of comments alone gives an empty list
    // without an error.
    const SheetCase cases[] = {
        {"definition", "## @gap = 4", "//## @gap = 4\n"},
        {"definition with a call", "## @a = tint(@b, darker: 120) + 1", "//## @a = tint(@b,darker: 120) + 1\n"},
        {"rule without final semicolon", "a { b: c }", "a {\n  b:c;\n}\n"},
        {"variables anywhere in a rule", "@sel { @p: @v; }", "@sel {\n  @p:@v;\n}\n"},
        {"values keep every token", "a { b: c { ( ) : d }", "a {\n  b:c{():d;\n}\n"},
        {"comments only", "/* x */\n// y\n", ""},
        {"id selector", "QLabel#add { }", "QLabel#add {}\n"},
        {"colour as first selector token", "#add { }", "#add {}\n"},
        {"id selector that is not hex", "#defaultLabel, QFrame > QLabel { }", "#defaultLabel,QFrame>QLabel {}\n"},
        {"pseudo states", "QSlider::handle:!pressed:hover { }", "QSlider::handle:!pressed:hover {}\n"},
        {"calls in values, not in selectors", "f(x) { a: g(1, 2) solid; }", "f(x) {\n  a:g(1,2) solid;\n}\n"},
        {"macro line after a rule", "a { b: c } ## print 1", "a {\n  b:c;\n}\n//## PRINT 1"},
        {"macro inside comments", "/* ## x */ a { } // ## y", "a {}\n"},
        {"if with elif and else",
         "## if @a == 1\na { b: c }\n## elif @a\n## else\nd { e: f }\n## endif",
         "//## IF @a " + eq + " 1\na {\n  b:c;\n}\n//## ELIF @a\n//## ELSE\nd {\n  e:f;\n}\n//## ENDIF\n"},
        {"keywords ignore case, text after them is ignored", "## IF @x\n## Else anything\n## ENDIF // done",
         "//## IF @x\n//## ELSE\n//## ENDIF\n"},
        {"nested if", "## if 1\n## if 2\n## @a = 1\n## endif\n## endif",
         "//## IF 1\n//## IF 2\n//## @a = 1\n//## ENDIF\n//## ENDIF\n"},
        {"case", "## case @m\n## when one\na { b: c }\n## otherwise\n## print \"x\", @y\n## endcase",
         "//## SELECT  @m\n//## WHEN one\na {\n  b:c;\n}\n//## OTHERWISE\n//## PRINT \"x\", @y//## ENDSELECT\n"},
        {"when after otherwise opens a branch", "## case 1\n## otherwise\n## when 'q'\n## @z = 2\n## endcase",
         "//## SELECT  1\n//## WHEN q\n//## @z = 2\n//## ENDSELECT\n"},
        {"empty otherwise is not written", "## case 1\n## otherwise\n## endcase", "//## SELECT  1\n//## ENDSELECT\n"},
        {"output statements", "## dump @a\n## error 'bad'\n## print f(1, x: 2), @b + 1",
         "//## DUMP @a//## ERROR bad//## PRINT f(1,x: 2), @b+1"},
        {"style, palette, merge", "## style Fusion\n## palette dark\n## merge\n## merge Tabs2",
         "//## STYLE Fusion//## PALETTE dark//## MERGE //## MERGE Tabs"},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An exception is turned into a failure with its position, so one bad case does not keep
        // the later ones from running.
        try {
            EXPECT_EQ(dumpAll(parseSheet(QString::fromUtf8(c.sheet)), true), c.tree);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.what() << " at " << e.location.line << ":" << e.location.column;
        }
    }
}

TEST(QssParser, TreeShapes)
{
    const NodeList definition = parseSheet("## @gap = 4");
    ASSERT_EQ(definition.size(), 1);
    ASSERT_EQ(definition[0]->id, _grammar::DEFINE);
    // The cast is valid only because the size and the id were asserted just before.
    const auto* def = static_cast<_grammar_def*>(definition[0].data());
    // same() compares content and ignores the location: the node built here has a default location
    // and still matches the one at column 4. The variable's name is stored without its @.
    EXPECT_TRUE(def->variable->same(_grammar_var({}, "gap")));
    ASSERT_EQ(def->expression.size(), 1);
    EXPECT_TRUE(def->expression[0]->same(_grammar_num({}, qint64(4))));
    EXPECT_EQ(def->location.column, 4);  // at the variable

    // "add" consists of three hex digits, so #add could be read as a colour or as an id. As the
    // first selector token it stays one colour token; after QLabel it is split into the character
    // # and an identifier, as a selector needs it.
    const NodeList colour = parseSheet("#add { } QLabel#add { }");
    ASSERT_EQ(colour.size(), 2);
    const auto* first = static_cast<_grammar_rule*>(colour[0].data());
    const auto* second = static_cast<_grammar_rule*>(colour[1].data());
    ASSERT_EQ(first->selectors.size(), 1);
    EXPECT_EQ(first->selectors[0]->id, _grammar::HEXCOLOR);
    ASSERT_EQ(second->selectors.size(), 3);
    EXPECT_EQ(second->selectors[1]->id, _grammar::CH);
    EXPECT_EQ(second->selectors[2]->id, _grammar::ID);
    // The split must give the identifier its own position: # is at column 16 and add at column 17.
    EXPECT_EQ(second->selectors[2]->location.column, second->selectors[1]->location.column + 1);

    // A rule is located just after its first token, a property at its name.
    const NodeList located = parseSheet("\n  QLabel { color: red }");
    ASSERT_EQ(located.size(), 1);
    const auto* rule = static_cast<_grammar_rule*>(located[0].data());
    EXPECT_EQ(rule->location.line, 2);
    // QLabel fills columns 3 to 8, and the location is the place behind it, column 9. The offset
    // is also 9, because the line break in front takes offset 0. The name color then starts at
    // column 12.
    EXPECT_EQ(rule->location.column, 9);
    EXPECT_EQ(rule->location.offset, 9);
    ASSERT_EQ(rule->properties.size(), 1);
    EXPECT_EQ(rule->properties[0]->location.column, 12);

    // Each value of a when becomes a key in cases that leads to the number of its branch: a, 2 and
    // "s" lead to 0, b leads to 1. That makes four keys for two branches.
    const NodeList cases = parseSheet("## case @m\n## when a, 2, \"s\"\n## @x = 1\n## when b\n## endcase");
    ASSERT_EQ(cases.size(), 1);
    const auto* select = static_cast<_grammar_select*>(cases[0].data());
    EXPECT_EQ(select->branches.size(), 2);
    EXPECT_EQ(select->cases.size(), 4);
    // The key is a newly made node, so the lookup works only if hash and equality go by content
    // and not by address or location. The default -1 marks a value that was not found, since 0 is
    // a real branch.
    EXPECT_EQ(select->cases.value(Node(new _grammar_num({}, qint64(2))), -1), 0);
    EXPECT_EQ(select->cases.value(Node(new _grammar_lit({}, "s")), -1), 0);
    EXPECT_EQ(select->cases.value(Node(new _grammar_id({}, "b")), -1), 1);
    EXPECT_EQ(select->branches[0].size(), 1);
    // A when without statements still gets its empty branch; otherwise the numbers stored in cases
    // would no longer fit the list.
    EXPECT_TRUE(select->branches[1].isEmpty());
}

TEST(QssParser, DumpOfAPlainSheetReproducesIt)
{
    // The sheet is already written in the form the dump produces, such as "0 -5px" with one space,
    // no space after the colon, and {} for an empty rule. Only then can the output equal the
    // input. Variables are kept as they are, since parsing does not replace them.
    const QString sheet = QStringLiteral(
        "QComboBox:hover {\n  border:1px solid #a0a0a0;\n  color:@text;\n}\n"
        "QPushButton#ok,QLabel>QFrame::handle:!pressed {\n  margin:0 -5px;\n  font:bold 13px \"Sans\";\n"
        "  background:qlineargradient(x1: 0,y1: 0,stop: 0 #fff,stop: 1 #000);\n"
        "  image:url(\"a b.png\");\n}\n"
        "QWidget[flat=\"true\"] {}\n"
        "* {\n  width:1.5em;\n  height:50%;\n}\n");
    const NodeList nodes = parseSheet(sheet);
    EXPECT_EQ(nodes.size(), 4);
    EXPECT_EQ(dumpAll(nodes, false), sheet);
}

// Line and column count from 1, as in the locations the parser reports.
struct ErrorCase {
    const char* sheet;
    const char* message;
    qint64 line;
    qint64 column;
};

TEST(QssParser, ErrorsAndTheirPositions)
{
    // The position tells what is at fault. Column 3 is the text right behind ##, column 4 the
    // keyword, and a later column the operand: the x of "## include x" is at 12. An unexpected end
    // of text is placed one past the last character, so "a b" gives column 4. A duplicate when
    // value is reported at its second use, also across two when lines. A statement left open is
    // reported at its own keyword, and of several open ones the innermost is named.
    const ErrorCase cases[] = {
        {"", "PARSER: no input", 1, 1},
        {"##", "PARSER: macro syntax error, unexpected EOL", 1, 3},
        {"a { }\n## // note", "PARSER: macro syntax error, unexpected EOL", 2, 3},
        {"## iff @x", "PARSER: unknown macro name, syntax error", 1, 4},
        {"## 12 = 3", "PARSER: rule declaration syntax error", 1, 4},
        {"## @a == 3", "PARSER: defenition macro syntax error", 1, 7},
        {"## @a", "PARSER: macro syntax error, unexpected EOL", 1, 4},
        {"## @a =", "PARSER: definition macro syntax error, no operand(s)", 1, 4},
        {"a {\n## x\n}", "PARSER: rule syntax error, unexpected MACRO", 2, 3},
        {"a { b: c\n## x\n}", "PARSER: rule syntax error, unexpected MACRO", 2, 3},
        {"a ## x\n{ }", "PARSER: rule syntax error, unexpected MACRO", 1, 5},
        {"a { b: ; }", "PARSER: rule declaration syntax error, empty property", 1, 5},
        {"a { b d; }", "PARSER: rule declaration syntax error", 1, 7},
        {"a { ; }", "PARSER: rule declaration syntax error", 1, 5},
        {"a { b: d;; }", "PARSER: rule declaration syntax error", 1, 10},
        {"a { -b: c }", "LEXER: unexpected token", 1, 5},
        {"a { b: c", "PARSER: rule declaration syntax error, unexpected EOF", 1, 9},
        {"a { b", "PARSER: rule declaration syntax error, unexpected EOF", 1, 6},
        {"a b", "PARSER: rule syntax error, unexpected EOF", 1, 4},
        {"a { }\n { b: c }\nd { }", "PARSER: rule syntax error, empty selector", 2, 2},
        {"/* a /* b */", "LEXER: nested comments forbidden", 1, 8},
        {"a { }\n  /* open", "LEXER: unterminated comment", 2, 3},
        {"/*/", "LEXER: unterminated comment", 1, 1},
        {"a { }\n## if 1 /* x\n*/", "LEXER: unterminated comment in macro (multiline comments in macro forbidden as well)", 2, 9},
        {"a { b: 'x' }", "LEXER: unexpected token", 1, 8},
        {"a { b: \"x }", "LEXER: unexpected token", 1, 8},
        {"a { b: \"x\ny\" }\n@", "LEXER: unexpected token", 3, 1},
        {"## if #", "LEXER: unexpected token", 1, 7},
        {"a { b: c + d }", "LEXER: unexpected token", 1, 10},
        {"## if", "PARSER: conditional macro syntax error, no operand(s)", 1, 4},
        {"## if 1\n## elif // x\n## endif", "PARSER: conditional macro syntax error, no operand(s)", 2, 4},
        {"## case", "PARSER: conditional macro syntax error, no operand(s)", 1, 4},
        {"## case @m\na { }", "PARSER: expected 'when' or 'otherwise' in macro condition statement", 2, 1},
        {"## case @m\n## endcase", "PARSER: expected 'when' or 'otherwise' in macro condition statement", 2, 3},
        {"## case @m\n## @a = 1", "PARSER: expected 'when' or 'otherwise' in macro condition statement", 2, 3},
        {"## case @m\n## when 1, 1\n## endcase", "PARSER: unexpected duplicate selector in 'when' macro condition statement", 2, 12},
        {"## case @m\n## when 1\n## when 2, 1\n## endcase", "PARSER: unexpected duplicate selector in 'when' macro condition statement", 3, 12},
        {"## case @m\n## when -1\n## endcase", "PARSER: conditional macro syntax error, const operand(s) allowed only", 2, 4},
        {"## case @m\n## when @a\n## endcase", "PARSER: conditional macro syntax error, const operand(s) allowed only", 2, 4},
        {"## case @m\n## when\n## endcase", "PARSER: conditional macro syntax error, no operand(s)", 2, 4},
        {"## case @m\n## when 1,,2\n## endcase", "PARSER: conditional macro syntax error, no operand(s)", 2, 4},
        {"## case @m\n## when 1,\n## endcase", "PARSER: conditional macro syntax error, no operand(s)", 2, 4},
        {"## case @m\n## otherwise\n## otherwise\n## endcase", "PARSER: unexpected duplicate 'otherwise' in macro condition statement", 3, 3},
        {"## case @m\n## otherwise\n## when 1\n## otherwise\n## endcase", "PARSER: unexpected duplicate 'otherwise' in macro condition statement", 4, 3},
        {"## endcase", "PARSER: unexpected 'endselect' macro condition statement", 1, 3},
        {"## if 1\n## endcase", "PARSER: unexpected 'endselect' macro condition statement", 2, 3},
        {"## elif @x", "PARSER: unexpected 'elif' macro condition statement", 1, 3},
        {"## if 1\n## else\n## elif 2", "PARSER: unexpected 'elif' macro condition statement", 3, 3},
        {"## if 1\n## else\n## else", "PARSER: unexpected 'else' macro condition statement", 3, 3},
        {"## endif", "PARSER: unexpected 'endif' macro condition statement", 1, 3},
        {"## case 1\n## when 1\n## endif", "PARSER: unexpected 'endif' macro condition statement", 3, 3},
        {"## when 1", "PARSER: unexpected 'when' macro condition statement", 1, 3},
        // Only the innermost open statement counts: an "if" inside a "case" hides it.
        {"## case 1\n## when 1\n## if 1\n## when 2", "PARSER: unexpected 'when' macro condition statement", 4, 3},
        // A macro line after a rule on the same line: located within that line.
        {"a { b: c; } ## if", "PARSER: conditional macro syntax error, no operand(s)", 1, 16},
        {"## otherwise", "PARSER: unexpected 'otherwise' macro condition statement", 1, 3},
        {"a { }\n## if @x\nb { }", "PARSER: macro condition statement unbalanced", 2, 4},
        {"## if 1\n## case 2\n## when 3", "PARSER: macro condition statement unbalanced", 2, 4},
        {"## include", "PARSER: macro syntax error, unexpected EOL", 1, 4},
        {"## include x", "PARSER: include macro syntax error", 1, 12},
        {"## include 'x'", "PARSER: include macro syntax error", 1, 12},
        {"## include \"\"", "PARSER: include macro syntax error, empty name", 1, 12},
        {"## include \"a\"", "PARSER: include macro disallowed, no resolver given", 1, 4},
        {"## print", "PARSER: output macro syntax error, no operand(s)", 1, 4},
        {"## dump a,", "PARSER: output macro syntax error, no operand(s)", 1, 4},
        {"## error 'a', 'b'", "PARSER: error macro syntax error, only one literal/blob operand allowed", 1, 4},
        {"## error x", "PARSER: error macro syntax error, only one literal/blob operand allowed", 1, 4},
        {"## error 'a' 'b'", "PARSER: error macro syntax error, only one literal/blob operand allowed", 1, 4},
        {"## style", "PARSER: macro syntax error, unexpected EOL", 1, 4},
        {"## style 'x'", "PARSER: style macro syntax error", 1, 10},
        {"## palette 3", "PARSER: palette macro syntax error", 1, 12},
        {"## merge 3", "PARSER: macro syntax error, unexpected token", 1, 10},
        {"## @a = f(", "ANALYZER: function builder syntax error, unexpected EOL (or unbalanced parentheses)", 1, 9},
        {"a { b: f(1,) }", "ANALYZER: function builder syntax error, missing argument", 1, 12},
        {"a { b: c } @", "LEXER: unexpected token", 1, 12},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.sheet);
        try {
            parseSheet(QString::fromUtf8(c.sheet));
            // Reached only if the sheet parsed without an exception, which is a failure for each
            // of these cases.
            ADD_FAILURE() << "parsed";
        } catch (const Exception& e) {
            // The messages are compared character by character, so a changed wording in the parser
            // has to be repeated in the table.
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.location.line, c.line);
            EXPECT_EQ(e.location.column, c.column);
            EXPECT_EQ(e.location.name, "t.qss");
        }
    }
}

TEST(QssParser, FailedTellsErrorLists)
{
    // The second argument tells whether an empty list counts as failed. An error node makes the
    // list fail even when it is false, and a list with ordinary nodes passes even when it is true.
    EXPECT_TRUE(failed({}, true));
    EXPECT_FALSE(failed({}, false));
    EXPECT_TRUE(failed({Node(new _grammar_error({}, "x"))}, false));
    EXPECT_FALSE(failed(parseSheet("a { }"), true));
}

// Resolves include names from a table, parsing each included text with a resolver one level
// deeper and refusing depth 16 and beyond, as the engine does.
class Includes {
public:
    QMap<QString, QString> files;
    // Counts each request, including those for unknown names and those refused for depth.
    int calls = 0;

    // The returned callback holds a pointer to this object, so the object must outlive each parse
    // that uses it. The second value of the pair tells whether the name was found. An error inside
    // a found text is still reported as found, with an error node as the content, so that the
    // parser can tell the two apart.
    Parser::IncludeCallback at(int depth)
    {
        return [this, depth](const QString& name) -> std::pair<NodeList, bool> {
            ++calls;
            const auto file = files.constFind(name);
            if (file == files.cend())
                return {NodeList(), false};
            // The outermost sheet uses depth 0, so texts are parsed for depths 0 to 15 and the
            // request at depth 16 gets the error node.
            if (depth >= 16)
                return {NodeList{Node(new _grammar_error(_location{name, 0, 0, 0}, "include nesting depth exceeded"))}, true};
            try {
                // The buffer of qPrintable lives until the end of this full expression, which is
                // enough because start() copies the name into a QString.
                return {parseSheet(*file, at(depth + 1), qPrintable(name)), true};
            } catch (const Exception& e) {
                // The exception does not pass through the parser that asked for the include. It
                // travels as an error node with its own location and message, and that parser
                // throws again with the line naming the place of the include added.
                return {NodeList{Node(new _grammar_error(e.location, QString::fromUtf8(e.message)))}, true};
            }
        };
    }
};

TEST(QssParser, IncludesAreSplicedThroughTheResolver)
{
    Includes includes;
    // The text called empty holds a comment on purpose: a text of zero length would be refused
    // with "no input".
    includes.files = {
        {"colors", "## @c = 1\n"},
        {"rules", "a { b: @c }\n## include \"colors\"\n"},
        {"empty", "// nothing here\n"},
    };
    // A second literal after the name is accepted and has no effect.
    const NodeList nodes = parseSheet(
        "## include \"colors\"\n## if 1\n## include \"rules\" \"ignored\"\n## endif\n## include \"empty\"\nz { }",
        includes.at(0));
    // The included nodes take the place of the include statement, also inside an open if, where
    // they land in its branch. The definition from colors appears twice because it is included
    // twice.
    EXPECT_EQ(dumpAll(nodes, true), "//## @c = 1\n//## IF 1\na {\n  b:@c;\n}\n//## @c = 1\n//## ENDIF\nz {}\n");
    // A spliced node keeps the name of the text it was written in, so later messages can point to
    // the right source.
    EXPECT_EQ(nodes[0]->location.name, "colors");
    // The four requests are colors, rules, colors again from within rules, and empty. A name that
    // was resolved before is asked for again.
    EXPECT_EQ(includes.calls, 4);
}

TEST(QssParser, IncludeFailuresCarryTheirChain)
{
    Includes includes;
    includes.files = {
        {"outer", "\n## include \"inner\"\n"},
        {"inner", "x {\n  y: ;\n}\n"},
        {"loop", "## include \"loop\"\n"},
    };
    try {
        parseSheet("a { }\n## include \"outer\"", includes.at(0), "main.qss");
        ADD_FAILURE() << "parsed";
    } catch (const Exception& e) {
        // Each level adds one line on the way out, so the innermost include comes first and the
        // main sheet last. Column 12 is the quoted name behind "## include ".
        EXPECT_STREQ(e.what(), "PARSER: rule declaration syntax error, empty property\n"
                               "... included from outer:2:12\n"
                               "... included from main.qss:2:12");
        // The location stays that of the original error, the property y in inner, and is not
        // replaced by the place of an include.
        EXPECT_EQ(e.location.name, "inner");
        EXPECT_EQ(e.location.line, 2);
        EXPECT_EQ(e.location.column, 3);
    }

    try {
        parseSheet("## include \"missing\"", includes.at(0));
        ADD_FAILURE() << "parsed";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "PARSER: include macro failed to resolve \"missing\"");
        // A name that cannot be resolved is reported at the name itself, in the sheet that asked
        // for it, and no chain is added.
        EXPECT_EQ(e.location.column, 12);
    }

    // A sheet that includes itself ends at the resolver's depth limit.
    try {
        parseSheet("## include \"loop\"", includes.at(0));
        ADD_FAILURE() << "parsed";
    } catch (const Exception& e) {
        const QString message = QString::fromUtf8(e.message);
        EXPECT_TRUE(message.startsWith("include nesting depth exceeded\n... included from loop:1:12")) << e.what();
        // The main sheet and the 16 nested parses of loop each hold one include that failed, which
        // gives 17 lines. The error comes from the resolver, whose text starts the message.
        EXPECT_EQ(message.count("... included from"), 17);
        EXPECT_EQ(e.location.name, "loop");
    }
}

TEST(QssParser, NestingIsBounded)
{
    // Puts each "## if 1" on a line of its own, so the line number of an opening statement equals
    // its depth.
    const auto nestedIfs = [](int depth) {
        QString sheet;
        for (int i = 0; i < depth; ++i)
            sheet += "## if 1\n";
        sheet += "a { b: c }\n";
        for (int i = 0; i < depth; ++i)
            sheet += "## endif\n";
        return sheet;
    };
    // The limit itself is still allowed. The whole nest is one node at the top level, with the
    // rule at its innermost point.
    EXPECT_EQ(parseSheet(nestedIfs(Parser::kMaxStatementNesting)).size(), 1);
    try {
        // Recursion without a bound could exhaust the stack at this depth, so the parser has to
        // stop at its limit.
        parseSheet(nestedIfs(100000));
        ADD_FAILURE() << "parsed";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "PARSER: macro condition statements nested too deeply");
        // The error is placed at the first statement beyond the limit, which thanks to one
        // statement per line is line limit + 1.
        EXPECT_EQ(e.location.line, Parser::kMaxStatementNesting + 1);
    }

    // For depth 2 this gives "a { b: f(f(1)) }".
    const auto nestedCalls = [](int depth) {
        return "a { b: " + QString("f(").repeated(depth) + "1" + QString(")").repeated(depth) + " }";
    };
    EXPECT_EQ(parseSheet(nestedCalls(Parser::kMaxCallNesting)).size(), 1);
    EXPECT_THROW(parseSheet(nestedCalls(20000)), Exception);
    // The same run of calls in a definition, which is read with the macro token rules. The
    // parentheses are left open, so it has to end in an exception either way, and without running
    // out of stack.
    EXPECT_THROW(parseSheet("## @a = " + QString("f(").repeated(20000) + "1"), Exception);
}

TEST(QssParser, LargeSheetParses)
{
    // Large enough that quadratic work in the reader would not finish within the test's limit.
    QString sheet;
    const int rules = 40000;
    for (int i = 0; i < rules; ++i) {
        // arg() replaces each %1 in the text, so the selector and the variable get the same
        // number. The rules therefore differ from each other.
        sheet += QStringLiteral("QWidget#w%1:hover, QLabel > QFrame {\n  margin: 0 -5px;\n"
                                "  color: tint(@c%1, darker: 120);\n  border: 1px solid #a0a0a0; /* c */\n}\n")
                     .arg(i);
        // With 40000 rules this adds 400 if statements, the last one before rule 39900.
        if (i % 100 == 0)
            sheet += QStringLiteral("## if @x%1 == 1 // note\n## @y = f(1, 2) + %1\n## endif\n").arg(i);
    }
    const NodeList nodes = parseSheet(sheet);
    // 40000 rules and 400 if statements make 40400 nodes. The definitions do not count, as they
    // lie inside the branches.
    EXPECT_EQ(nodes.size(), rules + rules / 100);
    EXPECT_EQ(nodes.last()->id, _grammar::RULE);
}

TEST(QssParser, ArbitraryTextNeverCrashes)
{
    // The pieces are small enough to combine into valid statements but also into openings without
    // an end, such as a comment, a quote, a call or an if. The keywords have a space in front so
    // that they can follow ## directly.
    const char* const pieces[] = {"a", "b1", "{", "}", ";", ":", "##", " if ", " elif ", " else", " endif", " case ",
                                  " when ", " otherwise", " endcase", " include \"i\"", " print ", "\n", "@x", "(",
                                  ")", ",", "/*", "*/", "//", "\"", "'", "#", "#abc", "1", "-", ".", "f(", "=", "==",
                                  "\\", " ", "5px", "!", "\xc3\xa9"};
    const int pieceCount = int(sizeof(pieces) / sizeof(pieces[0]));
    Includes includes;
    includes.files = {{"i", "## if 1\nq { r: s }\n## endif\n"}};
    // The fixed seed gives the same sheets on each run, so a failure can be repeated.
    QRandomGenerator random(24);
    int parsed = 0;
    for (int round = 0; round < 3000; ++round) {
        QString sheet;
        // The upper bound is exclusive: a sheet has 1 to 59 pieces.
        const int length = int(random.bounded(1, 60));
        for (int i = 0; i < length; ++i)
            sheet += QString::fromUtf8(pieces[random.bounded(pieceCount)]);
        // Declared outside the try so that the checks on the tree run outside it as well. An
        // exception from dump or hash is then a failure and is not mistaken for a refused sheet.
        std::optional<NodeList> nodes;
        try {
            nodes = parseSheet(sheet, includes.at(0));
        } catch (const Exception& e) {
            EXPECT_GT(qstrlen(e.what()), 0u);
            EXPECT_GE(e.location.line, 1);
            continue;
        }
        ++parsed;
        // What parses can be written out, compared and hashed.
        for (const Node& node : *nodes) {
            EXPECT_NO_THROW(node->dump(true)) << qPrintable(sheet);
            EXPECT_TRUE(node->same(*node));
            node->hash();
        }
    }
    // If each round had been refused, the checks on the parsed trees would never have run and the
    // test would pass without having looked at one.
    EXPECT_GT(parsed, 0);
}

}  // namespace

// Assembly of function calls from loose tokens.
#include "style/qss/Parser.h"

#include <gtest/gtest.h>

using namespace NQUQss;

namespace {

// A call as name(arg, name=arg), a tuple as [a b]; other nodes as their dump.
QString describe(const Node& node)
{
    // Calls and tuples recurse, so nesting shows at any depth: the call g inside f prints as
    // f(g(1, 2), 3). The brackets tell one argument made of several tokens from separate
    // arguments.
    if (node->id == _grammar::FUNCTION) {
        const auto* call = static_cast<const _grammar_function*>(node.data());
        QStringList arguments;
        // An empty first member marks a positional argument; otherwise it holds the name written
        // before the colon.
        for (const Argument& argument : call->arguments)
            arguments << (argument.first.isEmpty() ? QString() : argument.first + "=") + describe(argument.second);
        return call->name->dump(false) + "(" + arguments.join(", ") + ")";
    }
    if (node->id == _grammar::TUPLE) {
        QStringList items;
        for (const Node& item : static_cast<const _grammar_tuple*>(node.data())->items)
            items << describe(item);
        return "[" + items.join(' ') + "]";
    }
    return node->dump(false);
}

class FunctionBuilder : public ::testing::Test {
protected:
    // Lexes with a parser of its own, because the scope differs per case while the fixture's
    // parser only assembles. Starting at 1:1 makes the columns in the tests count from the start
    // of the text.
    NodeList lex(const QString& text, _lexem::_lexem_scope scope)
    {
        Parser lexer(scope, variables, _location{"t.qss", 0, 1, 1});
        qint64 pos = 0;
        return lexer.fetch_all_grammars(text, pos);
    }

    QString build(const QString& text, _lexem::_lexem_scope scope)
    {
        // The text must yield at least one token, since first() may not be called on an empty
        // list. Exceptions from build_functions pass through to the caller, which Errors depends
        // on.
        NodeList tokens = lex(text, scope);
        QStringList out;
        for (const Node& node : parser.build_functions(tokens.first(), tokens.begin(), tokens.end()))
            out << describe(node);
        return out.join(" | ");
    }

    // Has to stay above parser: members are constructed in the order of declaration, and parser
    // receives this map in its initializer.
    VariableMap variables;
    Parser parser{_lexem::preflight_scope, variables, _location{}};
};

// Only a name followed by "(" starts a call, with or without a space between; after a variable, or
// alone, the parenthesis stays a token. Inside a call, bare parentheses keep their commas, so
// f((a, b), c) has two arguments. Only the first colon after a name splits it off: f(a: b: d)
// gives a the value [b : d], and a lone colon is itself a value.
TEST_F(FunctionBuilder, AssemblesCalls)
{
    struct Case {
        const char* text;
        _lexem::_lexem_scope scope;
        const char* calls;
    };
    const auto macro = _lexem::macro_scope;
    const auto sheet = _lexem::sheet_scope;
    const Case cases[] = {
        {"tint(@base, darker: 120)", macro, "tint(@base, darker=120)"},
        {"f(a b, d)", sheet, "f([a b], d)"},
        {"f(g(1, 2), 3)", macro, "f(g(1, 2), 3)"},
        {"f(x: g(1))", macro, "f(x=g(1))"},
        {"solid f(1) 2px", sheet, "solid | f(1) | 2px"},
        {"f()", macro, "f()"},
        {"f ( a )", macro, "f(a)"},
        {"f(x: a b)", sheet, "f(x=[a b])"},
        {"f(a: b: d)", sheet, "f(a=[b : d])"},
        {"f(:)", sheet, "f(:)"},
        {"f((a, b), c)", macro, "f([( a , b )], c)"},
        {"@v(1)", macro, "@v | ( | 1 | )"},
        {"(1)", macro, "( | 1 | )"},
        {"g (1)", macro, "g(1)"},
        {") f(1) g(2)", macro, ") | f(1) | g(2)"},
        {"f(1, g(h(2), x: k()), 3)", macro, "f(1, g(h(2), x=k()), 3)"},
        {"@a + scale(2, mode: fit) * 3", macro, "@a | + | scale(2, mode=fit) | * | 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(build(QString::fromUtf8(c.text), c.scope), QString::fromUtf8(c.calls)) << c.text;
    }
}

TEST_F(FunctionBuilder, ArgumentValuesKeepTheirTokens)
{
    NodeList tokens = lex("f(x: a b)", _lexem::sheet_scope);
    const NodeList built = parser.build_functions(tokens.first(), tokens.begin(), tokens.end());
    // The ASSERT checks stop the test before an index or cast below would rely on a shape that is
    // not there.
    ASSERT_EQ(built.size(), 1);
    const auto* call = static_cast<const _grammar_function*>(built[0].data());
    EXPECT_EQ(call->location.column, 1);
    EXPECT_TRUE(call->name->same(_grammar_id({}, "f")));
    ASSERT_EQ(call->arguments.size(), 1);
    const Node& value = call->arguments[0].second;
    ASSERT_EQ(value->id, _grammar::TUPLE);
    // In "f(x: a b)" the x is at column 3 and the a at 6, so the tuple's position leaves out the
    // argument's name.
    EXPECT_EQ(value->location.column, 6);  // at its first value token
    EXPECT_EQ(value->dump(false), "a b");

    // A one-token tuple is taken as it is.
    _grammar_tuple single(_location{}, {tokens[2]});
    // Index 2 is the x, after f and "(". Comparing the data pointers shows that the token itself
    // is returned, neither copied nor left wrapped in the tuple.
    const Argument argument = parser.consume_argument_tuple(&single);
    EXPECT_TRUE(argument.first.isEmpty());
    EXPECT_EQ(argument.second.data(), tokens[2].data());
}

// Unclosed calls are reported at the name of a call, the outer one for "f(a(b". A missing argument
// is reported at the token found in its place, so "f(a,)" gives column 5, the closing parenthesis.
// A name without a value is reported at the name.
TEST_F(FunctionBuilder, Errors)
{
    struct Case {
        const char* text;
        const char* message;
        qint64 column;
    };
    const Case cases[] = {
        {"f(", "ANALYZER: function builder syntax error, unexpected EOL (or unbalanced parentheses)", 1},
        {"a f(a", "ANALYZER: function builder syntax error, unexpected EOL (or unbalanced parentheses)", 3},
        {"f(a(b", "ANALYZER: function builder syntax error, unbalanced parentheses", 1},
        {"f(,a)", "ANALYZER: function builder syntax error, missing argument", 3},
        {"f(a,)", "ANALYZER: function builder syntax error, missing argument", 5},
        {"f(a,,b)", "ANALYZER: function builder syntax error, missing argument", 5},
        {"f(x:)", "ANALYZER: function builder syntax error, missing named argument", 3},
        {"f(g(x:))", "ANALYZER: function builder syntax error, missing named argument", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            build(QString::fromUtf8(c.text), _lexem::sheet_scope);
            // Without this, a text that builds although it should fail would pass unnoticed.
            ADD_FAILURE() << "built";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.location.column, c.column);
        }
    }
}

TEST_F(FunctionBuilder, RuleFormAssemblesValuesOnly)
{
    VariableMap sheetVariables;
    Parser sheet(_lexem::sheet_scope, sheetVariables, _location{"t.qss", 0, 1, 1});
    qint64 pos = 0;
    const QString text = QStringLiteral("f(x) { a: g(1, 2) solid; b: c }");
    // fetch_next_grammar moves pos past the first token, and fetch_rule goes on from there with
    // that token handed in, so the two calls must keep this order.
    const Node first = sheet.fetch_next_grammar(text, pos);
    const Node raw = sheet.fetch_rule(text, pos, first);
    const Node built = parser.build_functions(raw);
    // A separate node has to come back; the check of the source rule at the end would mean little
    // if both were the same object.
    ASSERT_NE(built.data(), raw.data());
    const auto* rule = static_cast<const _grammar_rule*>(built.data());
    EXPECT_EQ(rule->location.column, raw->location.column);
    EXPECT_EQ(rule->selectors.size(), 4);  // f ( x ) stay tokens
    ASSERT_EQ(rule->properties.size(), 2);
    const auto* a = static_cast<const _grammar_property*>(rule->properties[0].data());
    // The seven tokens g ( 1 , 2 ) solid shrink to two values, the call and the word after it.
    ASSERT_EQ(a->values.size(), 2);
    EXPECT_EQ(describe(a->values[0]), "g(1, 2)");
    EXPECT_EQ(a->location.column, 8);
    // The source rule is left as it was.
    EXPECT_EQ(static_cast<const _grammar_property*>(static_cast<const _grammar_rule*>(raw.data())->properties[0].data())
                  ->values.size(),
              7);
}

}  // namespace

// Macro expressions: precedence, every operator, the operand conversions and every error
// with its position. Each expression is evaluated as a sheet "## @r = ..." (or as the
// condition of an "if") through the module functions, as the engine runs them.
#include "style/qss/Parser.h"
#include "style/qss/Qss.h"
#include "style/qss/ShuntingYard.h"

#include <gtest/gtest.h>

using namespace NQUQss;

namespace {

// "<kind : value>" of @r, or "message @line:column" of the failure.
QString outcome(const QString& sheet, VariableMap variables, bool keepReadonly = false)
{
    const NodeList parsed = NQUQss::parse(sheet, {}, "e.qss");
    // A sheet that does not parse returns with its own prefix, so a mistyped test expression
    // cannot be mistaken for the "message @line:column" of an evaluation failure.
    if (failed(parsed, false))
        return QStringLiteral("parse failed: ") + diagnose(sheet, parsed);
    // The map was taken by value because preflight writes @r into it; kVariables stays the same
    // from one case to the next. The function resolver answers each call with a value of kind
    // none, which is why "f(1) + 1" ends in the misuse error and not in a number.
    const NodeList result = preflight(
        parsed, variables, {}, [](const QString&, QList<std::pair<QString, Value>>&) { return Value{none, false}; },
        [](const QString&) {}, keepReadonly);
    // The unchecked cast below relies on this test: only a failed result is read as having an
    // error node in first place.
    if (failed(result, false)) {
        const Exception& error = static_cast<const _grammar_error*>(result.first().data())->exception;
        return QString::fromUtf8(error.message) +
               QStringLiteral(" @%1:%2").arg(error.location.line).arg(error.location.column);
    }
    // Keeps a sheet that ran without setting @r apart from one that set it; value() on a missing
    // key would hand back a default Value and dump it like a real result.
    if (!variables.contains(QStringLiteral("r")))
        return QStringLiteral("(r not defined)");
    // The dump puts the kind's number before the value, so a case checks the type too: "@w" stays
    // a length, "<6 : 13px>", while "@w + 1" loses its unit and becomes "<5 : 14>".
    return dump(QString(), variables.value(QStringLiteral("r")), true);
}

// The expression as a definition; its first character is at column 9.
std::string define(const QString& expression, const VariableMap& variables = {})
{
    // The prefix is 8 characters long, so in "7 % 0" the 7 is at column 9, the "%" at 11 and the 0
    // at 13. Changing the prefix shifts every expected column.
    return outcome(QStringLiteral("## @r = ") + expression + QLatin1Char('\n'), variables).toStdString();
}

// The expression as an "if" condition (column 7): "<5 : 1>" when it held.
std::string condition(const QString& expression, const VariableMap& variables = {})
{
    // Only the truth of the condition survives, as the branch that set @r: "@n - 4" computes 0 and
    // takes the else branch. A failing condition still comes back as its message, with columns
    // counted after a 6-character prefix.
    return outcome(QStringLiteral("## if ") + expression +
                       QStringLiteral("\n## @r = 1\n## else\n## @r = 0\n## endif\n"),
                   variables).toStdString();
}

struct ExpressionCase {
    const char* expression;
    const char* expected;
};

// "broken" claims to be a number but holds text that cannot be read as one, which is how cases
// reach the resolver's failure. "ro" carries the read-only flag on top of its kind and must still
// compute, 4 * 7 = 28. Do not add "nothing", "x", "a" or "b" here, since cases need them
// undefined, nor "r", which outcome looks for.
const VariableMap kVariables = {
    {QStringLiteral("v"), {blob, QStringLiteral("x")}},
    {QStringLiteral("n"), {num, qlonglong(4)}},
    {QStringLiteral("ro"), {_entity(num | kEntityReadOnly), qlonglong(7)}},
    {QStringLiteral("w"), {len, QVariantList{qlonglong(13), QStringLiteral("px")}}},
    {QStringLiteral("broken"), {num, QStringLiteral("not a number")}},
};

// Arithmetic works on integers: division truncates toward zero (-7 / 2 is -3, remainder -1) and
// 1.9 is cut to 1 before doubling, yet a lone 1.5 is kept whole. "=" converts operands of
// different kinds, so '12px' equals 12, while "==" does not. For ".", the left operand sets the
// kind of the result: a double-quoted left side gives kind 7, a single-quoted one 99, and a number
// there is a mismatch.
TEST(QssEvaluator, DefinitionValues)
{
    const ExpressionCase cases[] = {
        {"-3 - -2", "<5 : -1>"},
        {"1 + 2 * 3", "<5 : 7>"},
        {"(1 + 2) * 3", "<5 : 9>"},
        {"7 / 2", "<5 : 3>"},
        {"-7 / 2", "<5 : -3>"},
        {"-7 % 2", "<5 : -1>"},
        {"7 % -1", "<5 : 0>"},
        {"(-9223372036854775807 - 1) % -1", "<5 : 0>"},
        {"+5 - -(2)", "<5 : 7>"},
        {"~0 + ~5", "<5 : 1>"},
        {"2 < 3 & 3 =< 3 & 4 > 3 & 3 >= 4", "<5 : 0>"},
        {"0 | 2", "<5 : 1>"},
        {"1 = 1 == 1", "<5 : 1>"},  // "=" binds tighter than "=="
        {"1 ~= 2", "<5 : 1>"},
        {"1 <> 1", "<5 : 0>"},
        {"'12px' = 12", "<5 : 1>"},
        {"'12px' == 12", "<5 : 0>"},
        {"abc == \"abc\"", "<5 : 1>"},
        {"'a' = 'a'", "<5 : 1>"},
        {"'a' = \"a\"", "PREFLIGHT: unable to convert to integer @1:15"},
        {"'5' + 1", "<5 : 6>"},
        {"1.9 * 2", "<5 : 2>"},
        {"1.5", "<5 : 1.5>"},
        {"@w + 1", "<5 : 14>"},
        {"@w", "<6 : 13px>"},
        {"@n * @ro", "<5 : 28>"},
        {"'' . (2 * 3) . 'px'", "<99 : '6px'>"},
        {"'a' . 'b'", "<99 : 'ab'>"},
        {"\"a\" . 'b'", "<7 : \"ab\">"},
        {"'' . @v . 'b'", "<99 : 'xb'>"},
        {"'' . @w", "<99 : '13px'>"},
        {"@v . 'b'", "EXPRESSION: resulting type mismatch @1:12"},
        {"2 . 'b'", "EXPRESSION: resulting type mismatch @1:11"},
        {"('1px solid ' . @n . 'px')!", "<99 : '1px solid 4px'>"},
        {"'@n qtColor(#abc)'!", "<99 : '4 qtColor(#abc)'>"},
        {"@v?", "<5 : 1>"},
        {"@nothing?", "<5 : 0>"},
        {"~@nothing? & @v?", "<5 : 1>"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed expression names the
    // row that failed.
    for (const ExpressionCase& c : cases)
        EXPECT_EQ(define(QString::fromUtf8(c.expression), kVariables), std::string(c.expected)) << c.expression;
}

// Conditions are more lenient than definitions: an undefined @x reads 0 here, whereas the same "@x
// =< 0" in a definition fails in the variable resolver. Inline compilation with "!" goes the other
// way, allowed in a definition and refused here.
TEST(QssEvaluator, ConditionValues)
{
    const ExpressionCase cases[] = {
        {"~@a?", "<5 : 1>"},
        {"@a? & @b?", "<5 : 0>"},
        {"@v? & @n?", "<5 : 1>"},
        {"@x =< 0", "<5 : 1>"},  // undefined reads 0
        {"@x", "<5 : 0>"},
        {"'no'", "<5 : 1>"},   // a text that is no number reads 1
        {"''", "<5 : 1>"},
        {"'0'", "<5 : 0>"},
        {"abc", "<5 : 1>"},
        {"@v", "<5 : 1>"},
        {"@n - 4", "<5 : 0>"},
        {"'x'!", "EXPRESSION: inline compilation forbidden @1:10"},
    };
    for (const ExpressionCase& c : cases)
        EXPECT_EQ(condition(QString::fromUtf8(c.expression), kVariables), std::string(c.expected)) << c.expression;
}

// Every message at its position; columns count from the "## @r = " prefix (expression at 9).
TEST(QssEvaluator, ErrorsAndTheirPositions)
{
    // Operand errors point at the operand, not the operator: "7 % 0" reports column 13, where the
    // 0 is. A computed operand carries the position of the operator that produced it. Overflow is
    // reported at the operator itself, as in 9223372036854775807 + 1, whose "+" is at column 29.
    const ExpressionCase cases[] = {
        {"7 % 0", "EXPRESSION: modulo by zero @1:13"},
        {"7 / (1 - 1)", "EXPRESSION: divide by zero @1:16"},  // at the "-" that made the 0
        {"()", "EXPRESSION: empty parenthesises @1:10"},
        {"(1", "EXPRESSION: missmatch parenthesises @1:9"},
        {"1)", "EXPRESSION: missmatch parenthesises @1:10"},
        {"* 2", "EXPRESSION: missing binary operand @1:9"},
        {"(* 2)", "EXPRESSION: missing binary operand @1:10"},
        {"~ * 2", "EXPRESSION: missing binary operand @1:11"},
        {"1 ~", "EXPRESSION: unary after value @1:11"},
        {"(1) ~ 2", "EXPRESSION: unary after parentesis @1:13"},
        {"(~)", "EXPRESSION: missing unary operand @1:11"},
        {"? 1", "EXPRESSION: unary before value @1:9"},
        {"(?)", "EXPRESSION: unary before value @1:10"},
        {"1 + ?", "EXPRESSION: unary before value @1:13"},
        {"@v ? ?", "EXPRESSION: unary before value @1:14"},
        {"@v ? 1", "EXPRESSION: unary before value @1:14"},
        {"1 +", "EXPRESSION: missing binary operand @1:11"},
        {"1 2", "EXPRESSION: internal fault @1:9"},
        {"1 , 2", "EXPRESSION: unexpected token @1:11"},
        {"1 ?", "EXPRESSION: meaningless using of ? operator (only variable allowed) @1:9"},
        {"@broken?", "EXPRESSION: unable to handle result of resolver @1:9"},
        {"@broken + 1", "PREFLIGHT: unable to handle result of resolver @1:9"},
        {"@nothing + 1", "PREFLIGHT: variable resolver failed @1:9"},
        {"@x =< 0", "PREFLIGHT: variable resolver failed @1:9"},
        {"abc + 1", "PREFLIGHT: unable to convert to integer @1:9"},
        {"'abc' + 1", "PREFLIGHT: unable to convert to integer @1:9"},
        {"'' + 1", "PREFLIGHT: unable to convert to integer @1:9"},
        {"('x'!) + 1", "PREFLIGHT: unable to convert to integer @1:10"},
        {"f(1) + 1", "PREFLIGHT: internal error, misuse of function resolvers @0:0"},
        // Checked arithmetic: overflow fails at the operator instead of wrapping or trapping.
        {"(-9223372036854775807 - 1) / -1", "EXPRESSION: integer overflow @1:36"},
        {"9223372036854775807 + 1", "EXPRESSION: integer overflow @1:29"},
        {"-(-9223372036854775807 - 1)", "EXPRESSION: integer overflow @1:9"},
        {"-9223372036854775807 - 2", "EXPRESSION: integer overflow @1:30"},
        {"3037000500 * 3037000500", "EXPRESSION: integer overflow @1:20"},
    };
    for (const ExpressionCase& c : cases)
        EXPECT_EQ(define(QString::fromUtf8(c.expression), kVariables), std::string(c.expected)) << c.expression;
}

// The counterpart of the overflow cases: the checks must not refuse results that just fit into a
// signed 64-bit integer.
TEST(QssEvaluator, LargestValuesStillComputeExactly)
{
    EXPECT_EQ(define("9223372036854775806 + 1"), "<5 : 9223372036854775807>");
    // The smallest value is reached by subtraction, and dividing it by 1 must pass although
    // dividing it by -1 overflows.
    EXPECT_EQ(define("-9223372036854775807 - 1"), "<5 : -9223372036854775808>");
    EXPECT_EQ(define("(-9223372036854775807 - 1) / 1"), "<5 : -9223372036854775808>");
    // 3037000499 is the largest integer whose square fits. One more, 3037000500, squares to
    // 9223372037000250000, above the limit of 9223372036854775807, and is therefore among the
    // error cases.
    EXPECT_EQ(define("3037000499 * 3037000499"), "<5 : 9223372030926249001>");
}

}  // namespace

namespace {

// The evaluator's own failures, which no parsed sheet reaches.
TEST(QssEvaluator, EvaluatorObjectFailures)
{
    const _location at{QStringLiteral("y.qss"), 0, 3, 5};
    // Turns the exception into text in the form outcome uses. A call that does not throw gives "no
    // failure", which matches no expected string, so a missing exception fails the test.
    const auto message = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const Exception& e) {
            return QStringLiteral("%1 @%2:%3")
                .arg(QString::fromUtf8(e.message))
                .arg(e.location.line)
                .arg(e.location.column)
                .toStdString();
        }
        return "no failure";
    };
    // Columns 7, 9, 11 and 12 differ from each other and from the 5 of the evaluator's own
    // location, so each expected position identifies one source.
    const Node one(new _grammar_num(_location{QStringLiteral("y.qss"), 0, 3, 7}, qint64(1)));
    const Node plus(new _grammar_op(_location{QStringLiteral("y.qss"), 0, 3, 9}, QLatin1Char('+')));
    const Node two(new _grammar_num(_location{QStringLiteral("y.qss"), 0, 3, 11}, qint64(2)));
    const Node tilde(new _grammar_op(_location{QStringLiteral("y.qss"), 0, 3, 12}, QLatin1Char('~')));

    // The callback refuses each operator by returning false, so evaluate has to choose the
    // position to report by itself. With no tokens at all there is none to point at, and it falls
    // back to the location given here.
    const ShuntingYard refusing(at, [](QStack<Node>&, const Node&) { return false; });
    EXPECT_EQ(message([&] { refusing.evaluate({}); }), "EXPRESSION: nothing to evaluate @3:5");
    // while reading, at the token that forced the operator out; at the end, at the first token
    EXPECT_EQ(message([&] { refusing.evaluate({one, plus, two, plus, two}); }), "EXPRESSION: unable evaluate @3:9");
    EXPECT_EQ(message([&] { refusing.evaluate({one, plus, two}); }), "EXPRESSION: unable evaluate @3:7");
    // The first token is the operator itself this time, hence column 12 and not the operand's 7.
    EXPECT_EQ(message([&] { refusing.evaluate({tilde, one}); }), "EXPRESSION: unable evaluate @3:12");

    VariableMap variables;
    Parser parser(_lexem::preflight_scope, variables, at);
    QStack<Node> values;
    // The stack is still empty, so the unary operator finds nothing to work on.
    EXPECT_EQ(message([&] { parser.evaluate_expression(values, tilde, Parser::no_scope); }),
              "EXPRESSION: missing unary operand @3:12");
    values.push(one);
    values.push(two);
    const Node unknown(new _grammar_op(_location{QStringLiteral("y.qss"), 0, 4, 1}, QLatin1Char('^')));
    EXPECT_EQ(message([&] { parser.evaluate_expression(values, unknown, Parser::no_scope); }),
              "EXPRESSION: evaluator internal error @4:1");

    // A resolver's own exception inside an operator is reported at the operator.
    parser.functionResolver = [](const QString& name, QList<std::pair<QString, Value>>&) -> Value {
        // A standard exception keeps its text; the int thrown for other names has none, and a
        // general message takes its place.
        if (name == QLatin1String("boom"))
            throw std::runtime_error("boom");
        throw 42;
    };
    // Both calls sit at column 7, so the expected column 9 proves that the position comes from the
    // "+" and not from the operand whose resolver threw.
    const Node boom(new _grammar_function(one->location, Node(new NQUQss::_grammar_id(one->location, "boom"))));
    const Node other(new _grammar_function(one->location, Node(new NQUQss::_grammar_id(one->location, "other"))));
    // Emptied before each use, so that operands left by an earlier failed call cannot take part.
    values = {};
    values.push(boom);
    values.push(two);
    EXPECT_EQ(message([&] { parser.evaluate_expression(values, plus, Parser::no_scope); }), "boom @3:9");
    values = {};
    values.push(other);
    values.push(two);
    EXPECT_EQ(message([&] { parser.evaluate_expression(values, plus, Parser::no_scope); }),
              "EXPRESSION: evaluator internal unhandled error @3:9");
}

}  // namespace

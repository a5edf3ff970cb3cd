// What each operator of a macro expression does, and the three operand conversions.
#include "style/qss/Parser.h"

#include "style/qss/Qss.h"
#include "style/qss/ShuntingYard.h"

#include <cmath>
#include <limits>

namespace NQUQss {

namespace {

const char kOverflow[] = "EXPRESSION: integer overflow";
const char kMisuse[] = "PREFLIGHT: internal error, misuse of function resolvers";
const char kNotInteger[] = "PREFLIGHT: unable to convert to integer";

// A real toward zero; beyond the 64-bit range it saturates and NaN reads 0.
qint64 truncated(double real)
{
    if (std::isnan(real))
        return 0;
    // The bound is 2^63, one above the largest qint64, because that maximum has no exact double.
    // Converting a double outside the range to an integer is undefined behaviour, so both ends are
    // cut off before the cast.
    if (real >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (real <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(real));
}

qint64 numberOf(const _grammar_num& number)
{
    return number.is_real ? truncated(number.value.real) : number.value.integral;
}

// Number of operands the operator takes from the stack; 0 marks a code that is no operator, and
// evaluate_expression refuses it. A new operator needs an entry here as well as a case there.
int arity(quint16 code)
{
    switch (code) {
    case ShuntingYard::kUnaryPlus:
    case ShuntingYard::kUnaryMinus:
    case '~':
    case '?':
    case '!':
        return 1;
    case '*': case '/': case '%': case '+': case '-': case '.':
    // The small codes stand for two-character operators: 3 negates '=', 4 is less or equal, 5 is
    // greater or equal, 6 compares as text and 7 negates 6.
    case '=': case 3: case '<': case 4: case '>': case 5: case 6: case 7:
    case '&': case '|':
        return 2;
    default:
        return 0;
    }
}

Node integer(const _location& at, qint64 value)
{
    return Node(new _grammar_num(at, value));
}

Node truth(const _location& at, bool value)
{
    return integer(at, value ? 1 : 0);
}

}  // namespace

// Callback of the shunting yard: pops the operands of one operator and pushes exactly one result,
// or throws. Operands arrive unresolved, as variable or call nodes, and each operator picks the
// conversion it needs, which is how '?' can look at the variable itself instead of its value.
void Parser::evaluate_expression(QStack<Node>& values, const Node& operatorToken, _preflight_scope scope) const
{
    const _location& at = operatorToken->location;
    try {
        const quint16 code = static_cast<const _grammar_ch*>(operatorToken.data())->ch.unicode();
        const int operands = arity(code);
        if (operands == 0)
            throw Exception(at, "EXPRESSION: evaluator internal error");
        // Checked before any pop, since QStack::pop requires a stack that is not empty.
        if (values.size() < operands) {
            throw Exception(at, operands == 1 ? "EXPRESSION: missing unary operand"
                                              : "EXPRESSION: missing binary operand");
        }

        if (operands == 1) {
            const Node operand = values.pop();
            switch (code) {
            case ShuntingYard::kUnaryPlus:
                values.push(integer(at, operand_as_integer(operand, scope)));
                return;
            case ShuntingYard::kUnaryMinus: {
                const qint64 value = operand_as_integer(operand, scope);
                // The smallest qint64 has no positive counterpart, so negating it would overflow.
                if (value == std::numeric_limits<qint64>::min())
                    throw Exception(at, kOverflow);
                values.push(integer(at, -value));
                return;
            }
            case '~':
                values.push(truth(at, operand_as_integer(operand, scope) == 0));
                return;
            case '?': {
                if (operand->id != _grammar::VAR)
                    throw Exception(operand->location,
                                    "EXPRESSION: meaningless using of ? operator (only variable allowed)");
                bool undefined = true;
                // The answer comes through the undefined flag; the returned node is only tested
                // for null. A defined variable yields 1, whatever its value.
                if (!handle_variable(operand, scope | condition, &undefined))
                    throw Exception(operand->location, "EXPRESSION: unable to handle result of resolver");
                values.push(truth(at, !undefined));
                return;
            }
            default: {  // '!': inline compilation
                // Conditions of "if" and the selector of "select" are evaluated with the condition
                // bit, so '!' is refused there.
                if (scope & condition)
                    throw Exception(at, "EXPRESSION: inline compilation forbidden");
                auto* compiled = new _grammar_compiled(operand->location);
                // The node takes ownership at once, so the compiled object is freed if reading or
                // resolving the text throws.
                const Node result(compiled);
                const QString text = operand_as_string(operand, scope);
                VariableMap none;
                // The text is read by a separate parser with an empty variable map of its own.
                // Calls are then built and variables resolved by this parser, so the text sees the
                // variables and resolvers in force here.
                Parser reader(_lexem::sheet_scope, none, operand->location);
                qint64 pos = 0;
                NodeList nodes = reader.fetch_all_grammars(text, pos);
                for (const Node& node : build_functions(operand, nodes.begin(), nodes.end()))
                    compiled->items.append(operand_as_term(node, defer_functions));
                values.push(result);
                return;
            }
            }
        }

        // The right operand was pushed last and comes off first: for "7 - 2" the stack gives 2,
        // then 7, and the result is 5. Swapping these two lines would reverse '-', '/', '%' and
        // the ordering operators.
        const Node right = values.pop();
        const Node left = values.pop();
        switch (code) {
        case '=':
        case 3:
        case 6:
        case 7: {
            const Node r = operand_as_term(right, scope);
            const Node l = operand_as_term(left, scope);
            bool equal;
            // Operands of one kind are compared as nodes, with no conversion. Only mixed kinds are
            // converted: to integers for '=' and 3, to text for 6 and 7. So the literal "10" and
            // the number 10 go through the integer path under '=' and through the text path under
            // 6.
            if (l->id == r->id) {
                equal = l->same(*r);
            } else if (code == '=' || code == 3) {
                const qint64 rightValue = operand_as_integer(r, scope);
                equal = operand_as_integer(l, scope) == rightValue;
            } else {
                const QString rightText = operand_as_string(r, scope);
                equal = operand_as_string(l, scope) == rightText;
            }
            values.push(truth(at, (code == '=' || code == 6) ? equal : !equal));
            return;
        }
        case '.': {
            if (left->id != _grammar::LIT && left->id != _grammar::BLOB)
                throw Exception(at, "EXPRESSION: resulting type mismatch");
            const QString text = static_cast<const _grammar_blob*>(left.data())->text + operand_as_string(right, scope);
            // The left operand decides whether the joined text is a literal or a blob.
            values.push(left->id == _grammar::LIT ? Node(new _grammar_lit(at, text)) : Node(new _grammar_blob(at, text)));
            return;
        }
        default:
            break;
        }

        // Both sides are converted before the switch, so '&' and '|' do not short-circuit: an
        // operand that cannot become an integer throws even when the other side already settles
        // the result. Units and fractions are dropped too, so 10px + 2.9 gives the plain number
        // 12.
        const qint64 r = operand_as_integer(right, scope);
        const qint64 l = operand_as_integer(left, scope);
        qint64 result = 0;
        switch (code) {
        case '*':
            if (__builtin_mul_overflow(l, r, &result))
                throw Exception(at, kOverflow);
            break;
        case '+':
            if (__builtin_add_overflow(l, r, &result))
                throw Exception(at, kOverflow);
            break;
        case '-':
            if (__builtin_sub_overflow(l, r, &result))
                throw Exception(at, kOverflow);
            break;
        case '/':
            if (r == 0)
                throw Exception(right->location, "EXPRESSION: divide by zero");
            // The quotient would be 2^63, one more than qint64 can hold.
            if (r == -1 && l == std::numeric_limits<qint64>::min())
                throw Exception(at, kOverflow);
            result = l / r;
            break;
        case '%':
            if (r == 0)
                throw Exception(right->location, "EXPRESSION: modulo by zero");
            // Any integer leaves remainder 0 when divided by -1; answering directly avoids the
            // smallest qint64 % -1, which is undefined behaviour and can trap.
            result = r == -1 ? 0 : l % r;
            break;
        case '<': result = l < r; break;
        case 4: result = l <= r; break;
        case '>': result = l > r; break;
        case 5: result = l >= r; break;
        case '&': result = l != 0 && r != 0; break;
        case '|': result = l != 0 || r != 0; break;
        default:
            throw Exception(at, "EXPRESSION: evaluator internal error");
        }
        values.push(integer(at, result));
    } catch (const Exception&) {
        // Rethrown untouched to keep the more precise location, such as that of the divisor;
        // foreign exceptions below get the location of the operator.
        throw;
    } catch (const std::exception& e) {
        throw Exception(at, e.what());
    } catch (...) {
        throw Exception(at, "EXPRESSION: evaluator internal unhandled error");
    }
}

// Resolves one variable or call and passes every other node through. A call the resolver chose to
// keep is accepted only with defer_functions, so callers that need a finished value leave that bit
// out.
Node Parser::operand_as_term(Node operand, _preflight_scope scope) const
{
    if (operand->id == _grammar::VAR) {
        Node value = handle_variable(operand, scope, nullptr);
        if (!value)
            throw Exception(operand->location, kUnhandledResolverResult);
        return value;
    }
    if (operand->id == _grammar::FUNCTION) {
        Node value = handle_function(operand, scope);
        if (!value)
            throw Exception(operand->location, kUnhandledResolverResult);
        if (value->id == _grammar::FUNCTION && !(scope & defer_functions))
            throw Exception(location, kMisuse);
        return value;
    }
    return operand;
}

qint64 Parser::operand_as_integer(const Node& operand, _preflight_scope scope) const
{
    switch (operand->id) {
    case _grammar::VAR:
    case _grammar::FUNCTION:
        // Without defer_functions a kept call throws in operand_as_term; otherwise it would come
        // back here as the same kind of node and recurse without end.
        return operand_as_integer(operand_as_term(operand, without(scope, defer_functions)), scope);
    case _grammar::NUM:
    case _grammar::LEN:
        return numberOf(*static_cast<const _grammar_num*>(operand.data()));
    case _grammar::HEXCOLOR:
    case _grammar::ID:
        if (scope & condition)
            return 1;
        break;
    case _grammar::LIT:
    case _grammar::BLOB: {
        const Value value = NQUQss::parse_const(static_cast<const _grammar_blob*>(operand.data())->text);
        const Node read = substitute_to_grammar(value, operand->location);
        if (read && (read->id == _grammar::NUM || read->id == _grammar::LEN))
            return numberOf(*static_cast<const _grammar_num*>(read.data()));
        if (scope & condition)
            return 1;
        break;
    }
    default:
        break;
    }
    throw Exception(operand->location, kNotInteger);
}

// Names, literals and blobs give their bare text, numbers, lengths and colours their dump. Other
// kinds, such as tuples and compiled nodes, are refused.
QString Parser::operand_as_string(const Node& operand, _preflight_scope scope) const
{
    switch (operand->id) {
    case _grammar::VAR:
    case _grammar::FUNCTION:
        return operand_as_string(operand_as_term(operand, without(scope, defer_functions)), scope);
    case _grammar::NUM:
    case _grammar::LEN:
    case _grammar::HEXCOLOR:
        return operand->dump(false);
    case _grammar::ID:
    case _grammar::LIT:
    case _grammar::BLOB:
        return static_cast<const _grammar_blob*>(operand.data())->text;
    default:
        throw Exception(operand->location, "PREFLIGHT: unable to convert to string");
    }
}

}  // namespace NQUQss

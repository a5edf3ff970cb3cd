/*
 * Evaluates a list of infix tokens with two stacks, one for values and one for operators still
 * waiting for their right side. The table of rules decides when a waiting operator is due; the
 * computing itself is left to the evaluator callback, which gets the value stack and the operator,
 * has to replace the operands by the result, and returns false on failure. The rule of the
 * previous token decides whether a sign is unary and whether the next token may stand where it
 * does. Both stacks are local to evaluate, so one object can be used for several expressions.
 */
#include "style/qss/ShuntingYard.h"

namespace NQUQss {

namespace {

bool isPrefix(const ShuntingYard::_token_rule& rule)
{
    return rule.unary && !rule.has_left_operand;
}

bool isPostfix(const ShuntingYard::_token_rule& rule)
{
    return rule.unary && rule.has_left_operand;
}

bool isBinary(const ShuntingYard::_token_rule& rule)
{
    return rule.precedence > 0 && !rule.unary;
}

bool isOpening(const ShuntingYard::_token_rule& rule)
{
    return rule.precedence == -1;
}

bool isClosing(const ShuntingYard::_token_rule& rule)
{
    return rule.precedence == -2;
}

// VAR and FUNCTION nodes are stacked unresolved, so the evaluator has to deal with them.
bool isValueToken(const Node& token)
{
    switch (token->id) {
    case _grammar::VAR:
    case _grammar::HEXCOLOR:
    case _grammar::ID:
    case _grammar::NUM:
    case _grammar::LEN:
    case _grammar::LIT:
    case _grammar::BLOB:
    case _grammar::FUNCTION:
        return true;
    default:
        return false;
    }
}

struct PendingOperator {
    Node token;
    const ShuntingYard::_token_rule* rule;
};

}  // namespace

// The columns are precedence, has_left_operand, unary, unary_alternative and
// operand_expected_after. A higher precedence binds tighter; brackets are marked by negative ones.
// An entry named as unary_alternative must exist, since evaluate looks it up without checking.
const QMap<quint16, ShuntingYard::_token_rule> ShuntingYard::sTokenRules = {
    {'?', {9, 1, 1, 0, false}},
    {'!', {9, 1, 1, 0, false}},
    {kUnaryPlus, {8, 0, 1, 0, true}},
    {kUnaryMinus, {8, 0, 1, 0, true}},
    {'~', {8, 0, 1, 0, true}},
    {'*', {7, 1, 0, 0, true}},
    {'/', {7, 1, 0, 0, true}},
    {'%', {7, 1, 0, 0, true}},
    {'+', {6, 1, 0, kUnaryPlus, true}},
    {'-', {6, 1, 0, kUnaryMinus, true}},
    {'.', {5, 1, 0, 0, true}},
    {'=', {4, 1, 0, 0, true}},
    {3, {4, 1, 0, 0, true}},  // "~="
    {'<', {4, 1, 0, 0, true}},
    {4, {4, 1, 0, 0, true}},  // "=<"
    {'>', {4, 1, 0, 0, true}},
    {5, {4, 1, 0, 0, true}},  // ">="
    {6, {3, 1, 0, 0, true}},  // "=="
    {7, {3, 1, 0, 0, true}},  // "<>"
    {'&', {2, 1, 0, 0, true}},
    {'|', {1, 1, 0, 0, true}},
    {'(', {-1, 0, 0, 0, true}},
    {')', {-2, 0, 0, 0, false}},
};

// The two markers stand for the start of the list and for a value just read. evaluate compares
// their addresses, so a copy with equal fields would not be recognised.
const ShuntingYard::_token_rule ShuntingYard::sTokenRule_INIT = {0, 0, 0, 0, true};
const ShuntingYard::_token_rule ShuntingYard::sTokenRule_VALUE = {0, 0, 0, 0, false};

ShuntingYard::ShuntingYard(const _location& location, Evaluator evaluator)
    : location(location), evaluator(std::move(evaluator))
{
}

Node ShuntingYard::evaluate(const NodeList& tokens) const
{
    if (tokens.isEmpty())
        throw Exception(location, "EXPRESSION: nothing to evaluate");

    QStack<Node> values;
    QList<PendingOperator> operators;
    const _token_rule* previous = &sTokenRule_INIT;
    const _location& firstAt = tokens.first()->location;

    const auto apply = [&](const Node& token, const _location& failureAt) {
        if (!evaluator(values, token))
            throw Exception(failureAt, "EXPRESSION: unable evaluate");
    };

    for (const Node& original : tokens) {
        Node token = original;
        const auto found = token->id == _grammar::OP
                               ? sTokenRules.constFind(static_cast<const _grammar_ch*>(token.data())->ch.unicode())
                               : sTokenRules.cend();
        if (found != sTokenRules.cend()) {
            const _token_rule* rule = &found.value();
            // A sign is unary where an operand is due: in "a - -b" the first minus follows a value
            // and stays binary, the second follows an operator and becomes kUnaryMinus.
            if (rule->unary_alternative && previous->operand_expected_after) {
                token = Node(new _grammar_op(token->location, QChar(rule->unary_alternative)));
                rule = &sTokenRules.find(rule->unary_alternative).value();
            }

            const bool atStart = previous == &sTokenRule_INIT;
            const bool afterValue = previous == &sTokenRule_VALUE;
            const bool afterOpening = !atStart && !afterValue && isOpening(*previous);
            // A postfix operator needs a value or a closing bracket before it. It cannot follow
            // another postfix one either: "a?!" fails because "?" has precedence 9.
            if (isPostfix(*rule) && (atStart || afterOpening || previous->precedence > 0))
                throw Exception(token->location, "EXPRESSION: unary before value");
            if (isPrefix(*rule) && afterValue)
                throw Exception(token->location, "EXPRESSION: unary after value");
            if (isPrefix(*rule) && !atStart && !afterValue && isClosing(*previous))
                throw Exception(token->location, "EXPRESSION: unary after parentesis");
            if (isBinary(*rule) && (atStart || afterOpening || isPrefix(*previous)))
                throw Exception(token->location, "EXPRESSION: missing binary operand");
            if (isClosing(*rule) && isPrefix(*previous))
                throw Exception(token->location, "EXPRESSION: missing unary operand");
            if (isClosing(*rule) && afterOpening)
                throw Exception(token->location, "EXPRESSION: empty parenthesises");

            if (isOpening(*rule)) {
                operators.append({token, rule});
            } else if (isClosing(*rule)) {
                // Applies the operators of the group down to its opening bracket, which is
                // dropped. Running out of operators first means that no bracket was open.
                for (;;) {
                    if (operators.isEmpty())
                        throw Exception(token->location, "EXPRESSION: missmatch parenthesises");
                    const PendingOperator top = operators.takeLast();
                    if (isOpening(*top.rule))
                        break;
                    apply(top.token, token->location);
                }
            } else {
                // Stronger operators still waiting are applied first. On equal precedence this
                // happens only if the new operator has a left operand: "8 - 3 - 2" becomes (8 - 3)
                // - 2, while in "- ~a" the minus stays on the stack until "~" is done.
                while (!operators.isEmpty() && !isOpening(*operators.last().rule) &&
                       (operators.last().rule->precedence > rule->precedence ||
                        (operators.last().rule->precedence == rule->precedence && rule->has_left_operand))) {
                    apply(operators.takeLast().token, token->location);
                }
                operators.append({token, rule});
            }
            previous = rule;
            continue;
        }
        if (isValueToken(token)) {
            if (isPostfix(*previous))
                throw Exception(token->location, "EXPRESSION: unary before value");
            values.push(token);
            previous = &sTokenRule_VALUE;
            continue;
        }
        throw Exception(token->location, "EXPRESSION: unexpected token");
    }

    // What is left is applied from the top down, so for "2 + 3 * 4" the product comes before the
    // sum. There is no current token any more, hence failures are located at the first one.
    while (!operators.isEmpty()) {
        const PendingOperator top = operators.takeLast();
        if (isOpening(*top.rule))
            throw Exception(firstAt, "EXPRESSION: missmatch parenthesises");
        apply(top.token, firstAt);
    }
    // Values left over end up here: "a b" pushes two values with no operator to join them, so the
    // size is 2.
    if (values.size() != 1)
        throw Exception(firstAt, "EXPRESSION: internal fault");
    return values.top();
}

}  // namespace NQUQss

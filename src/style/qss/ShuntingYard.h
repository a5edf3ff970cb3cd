// The operator-precedence evaluator of macro expressions. A flat token list (values, calls and
// operator tokens) is reduced to one value: each operator is handed to the evaluator callback
// with the value stack as soon as it leaves the operator stack.
//
// Threads: the rule table is built once, thread-safely; an evaluator object is used by one
// thread (the preflight's).
#pragma once

#include "style/qss/Grammar.h"

#include <QStack>

#include <functional>

namespace NQUQss {

class ShuntingYard {
public:
    // Applies one operator token to the value stack; false when it could not.
    using Evaluator = std::function<bool(QStack<Node>& values, const Node& operatorToken)>;

    struct _token_rule {
        qint32 precedence;
        quint8 has_left_operand;
        quint8 unary;
        quint16 unary_alternative;  // operator code used where an operand is expected; 0 none
        bool operand_expected_after;
    };

    // Operator codes without a character of their own.
    static constexpr quint16 kUnaryPlus = 1;
    static constexpr quint16 kUnaryMinus = 2;

    // Operator code to rule; "+" and "-" name their unary forms as alternatives.
    static const QMap<quint16, _token_rule> sTokenRules;
    static const _token_rule sTokenRule_INIT;   // before the first token
    static const _token_rule sTokenRule_VALUE;  // after a value

    // location names failures that have no token of their own.
    ShuntingYard(const _location& location, Evaluator evaluator);

    // The one value tokens reduce to. Variables and calls are passed through unconverted
    // unless an operator uses them. Throws Exception ("EXPRESSION: ...").
    Node evaluate(const NodeList& tokens) const;

    _location location;
    Evaluator evaluator;
};

}  // namespace NQUQss

// Function calls of the preflight: arguments resolved inside out, then the function resolver
// answers a value, keeps the call or refuses it.
#include "style/qss/Parser.h"

#include "style/qss/ShuntingYard.h"

namespace NQUQss {

// Each argument goes through handle_function_argument, which comes back here when the argument is
// itself a call, so the resolver sees finished values. The kind of its answer decides the outcome:
// invalid throws with the text of the answer, none leaves a call node in place, and any other kind
// is turned into the node that replaces the call.
Node Parser::handle_function(const Node& call, _preflight_scope scope) const
{
    if (!functionResolver)
        throw Exception(location, "PREFLIGHT: internal error, missing function resolvers");
    const auto* function = static_cast<const _grammar_function*>(call.data());

    QList<Argument> resolved;
    QList<std::pair<QString, Value>> arguments;
    resolved.reserve(function->arguments.size());
    arguments.reserve(function->arguments.size());
    for (const Argument& argument : function->arguments) {
        Argument value = handle_function_argument(argument, scope);
        // A variable argument can come back null from handle_variable, so this test has to stay
        // ahead of the conversion below, which works on the node.
        if (!value.second)
            throw Exception(argument.second->location, "PREFLIGHT: variable resolver misused");
        arguments.append({value.first, grammar_to_substitute(value.second)});
        // The move comes last because the line above still reads both halves of the pair.
        resolved.append(std::move(value));
    }

    const QString name = static_cast<const _grammar_blob*>(function->name.data())->text;
    const Value result = functionResolver(name, arguments);
    switch (quint32(result.first) & kEntityKindMask) {
    case invalid:
        throw Exception(call->location,
                        QStringLiteral("PREFLIGHT: function resolver misused (\"%1\")").arg(result.second.toString()));
    case none: {
        // A false payload keeps the call with its resolved argument nodes; a true one rebuilds
        // every argument from the value list that was passed to the resolver.
        if (!result.second.toBool())
            return Node(new _grammar_function(call->location, function->name, resolved));
        QList<Argument> kept;
        kept.reserve(arguments.size());
        for (const auto& [argumentName, value] : arguments) {
            Node node = substitute_to_grammar(value, call->location);
            if (!node)
                throw Exception(call->location, "PREFLIGHT: function resolver misused");
            kept.append({argumentName, node});
        }
        return Node(new _grammar_function(call->location, function->name, kept));
    }
    default:
        return substitute_to_grammar(result, call->location);
    }
}

Argument Parser::handle_function_argument(const Argument& argument, _preflight_scope scope) const
{
    const Node& value = argument.second;
    switch (value->id) {
    case _grammar::FUNCTION:
        return {argument.first, handle_function(value, scope)};
    case _grammar::VAR:
        return {argument.first, handle_variable(value, scope, nullptr)};
    case _grammar::TUPLE: {
        const auto* tuple = static_cast<const _grammar_tuple*>(value.data());
        NodeList terms;
        terms.reserve(tuple->items.size());
        // Terms are resolved outside the try below, so a resolver error raised here still reaches
        // the caller. With defer_functions a call that the resolver kept may remain among the
        // terms.
        for (const Node& item : tuple->items)
            terms.append(operand_as_term(item, scope | defer_functions));

        // Only a scope with evaluate computes: there "1 + 2" becomes the number 3, while in a
        // rule, where preflight_rule passes defer_functions alone, it stays a tuple of three
        // terms.
        if (scope & evaluate) {
            try {
                const ShuntingYard yard(value->location, [this, scope](QStack<Node>& values, const Node& op) {
                    evaluate_expression(values, op, scope);
                    return true;
                });
                const Node result = yard.evaluate(terms);
                if (result->id != _grammar::VAR && result->id != _grammar::FUNCTION)
                    return {argument.first, result};
            } catch (...) {
                // Not an expression: the argument stays a sequence of terms.
            }
            // "10 px" (a macro line has no length tokens) becomes the length 10px again.
            NodeList merged;
            merged.reserve(terms.size());
            for (qsizetype i = 0; i < terms.size(); ++i) {
                const Node& term = terms[i];
                // In "10 px solid" the number at index 0 and the name at index 1 become one
                // length, the extra increment skips the name, and two terms remain: 10px and
                // solid.
                if (term->id == _grammar::NUM && i + 1 < terms.size() && terms[i + 1]->id == _grammar::ID) {
                    const auto* number = static_cast<const _grammar_num*>(term.data());
                    const QString& unit = static_cast<const _grammar_blob*>(terms[i + 1].data())->text;
                    merged.append(number->is_real ? Node(new _grammar_len(term->location, number->value.real, unit))
                                                  : Node(new _grammar_len(term->location, number->value.integral, unit)));
                    ++i;
                    continue;
                }
                merged.append(term);
            }
            terms = merged;
        }
        return {argument.first, Node(new _grammar_tuple(value->location, terms))};
    }
    default:
        return argument;
    }
}

}  // namespace NQUQss

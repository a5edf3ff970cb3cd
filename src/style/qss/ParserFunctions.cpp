// The function-call builder: turns "name ( args )" token runs into call nodes whose
// arguments are (name, value) pairs. It reads no field of the parser.
#include "style/qss/Parser.h"

namespace NQUQss {

namespace {

const char kUnexpectedEol[] = "ANALYZER: function builder syntax error, unexpected EOL (or unbalanced parentheses)";
const char kMissingArgument[] = "ANALYZER: function builder syntax error, missing argument";

}  // namespace

// Entry for a bare token run, used for the text compiled by '!'. The context node serves only to
// locate foreign exceptions; syntax errors carry the location of the token concerned.
NodeList Parser::build_functions(const Node& context, NodeList::iterator begin, NodeList::iterator end) const
{
    try {
        return buildCalls(context, begin, end, 0);
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(context->location, e.what());
    } catch (...) {
        throw Exception(context->location, "ANALYZER: function builder internal error");
    }
}

// Returns a new rule and leaves the given one unchanged: the selectors are taken over as they are,
// and only property values are searched for calls.
Node Parser::build_functions(const Node& rule) const
{
    try {
        const auto* source = static_cast<const _grammar_rule*>(rule.data());
        NodeList properties;
        properties.reserve(source->properties.size());
        for (const Node& node : source->properties) {
            const auto* property = static_cast<const _grammar_property*>(node.data());
            properties.append(Node(new _grammar_property(
                property->location, property->name,
                buildCalls(node, property->values.cbegin(), property->values.cend(), 0))));
        }
        return Node(new _grammar_rule(rule->location, source->selectors, properties));
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(rule->location, e.what());
    } catch (...) {
        throw Exception(rule->location, "ANALYZER: function builder internal error");
    }
}

Argument Parser::consume_argument_tuple(_grammar_tuple* tuple) const
{
    return consumeArgument(tuple, 0);
}

// Copies tokens to the result and folds each name directly followed by '(' into one call node.
// Arguments are first collected as flat tokens; consumeArgument then runs this method on them
// again, one level deeper, so in "f(g(1), 2)" f is built at depth 0 and g at depth 1.
NodeList Parser::buildCalls(const Node& context, NodeList::const_iterator begin, NodeList::const_iterator end,
                            int depth) const
{
    Q_UNUSED(context);
    NodeList result;
    auto q = begin;
    while (q != end) {
        const Node& token = *q;
        const auto next = q + 1;
        // A name at the end of the run or without '(' behind it is an ordinary token, and so is a
        // parenthesis that follows no name.
        if (token->id != _grammar::ID || next == end || !expected_char(*next, QLatin1Char('('))) {
            result.append(token);
            ++q;
            continue;
        }

        // Bounds the mutual recursion with consumeArgument, so deeply nested input ends in an
        // exception instead of exhausting the stack.
        if (depth >= kMaxCallNesting)
            throw Exception(token->location, "ANALYZER: function builder syntax error, calls nested too deeply");
        auto* call = new _grammar_function(token->location, token);
        // Owns the call while its arguments are filled through the raw pointer, so a throw in the
        // loop frees it.
        const Node callNode(call);
        auto p = next + 1;
        if (p == end)
            throw Exception(token->location, kUnexpectedEol);

        // The tokens of the argument being read; null between arguments.
        QSharedPointer<_grammar_tuple> tuple;
        // The tuple is created with the first token, which gives it its location; a null tuple
        // therefore means that no token has been read since the last comma.
        const auto add = [&tuple](const Node& node) {
            if (!tuple)
                tuple.reset(new _grammar_tuple(node->location));
            tuple->items.append(node);
        };
        int parentheses = 1;
        bool closed = false;
        for (; p != end; ++p) {
            const Node& item = *p;
            if (expected_char(item, QLatin1Char('('))) {
                // Inner parentheses stay in the argument, as the nested pass needs them to
                // recognise calls.
                add(item);
                ++parentheses;
            } else if (expected_char(item, QLatin1Char(')'))) {
                if (parentheses == 1) {
                    closed = true;
                    break;
                }
                add(item);
                // Commas split arguments only at level 1: "f((1,2),3)" has two arguments, the
                // first holding the five tokens ( 1 , 2 ).
                --parentheses;
            } else if (parentheses == 1 && expected_char(item, QLatin1Char(','))) {
                if (!tuple)
                    throw Exception(item->location, kMissingArgument);
                call->arguments.append(consumeArgument(tuple.data(), depth + 1));
                tuple.reset();
            } else {
                add(item);
            }
        }
        if (!closed) {
            throw Exception(token->location, parentheses > 1
                                                 ? "ANALYZER: function builder syntax error, unbalanced parentheses"
                                                 : kUnexpectedEol);
        }
        // Closing without a pending tuple is valid only when no argument came before, so "f()"
        // yields a call with no arguments.
        if (tuple)
            call->arguments.append(consumeArgument(tuple.data(), depth + 1));
        else if (!call->arguments.isEmpty())
            throw Exception((*p)->location, kMissingArgument);  // "f(a,)"
        result.append(callNode);
        q = p + 1;
    }
    return result;
}

// Splits an optional "name:" prefix off and builds the calls in what is left. A single resulting
// node is returned bare, several as a tuple: "w: g(1)" gives the name w with one call node, "10
// px" an empty name with a tuple of two.
Argument Parser::consumeArgument(const _grammar_tuple* tuple, int depth) const
{
    const NodeList& items = tuple->items;
    if (items.isEmpty())
        throw Exception(tuple->location, "ANALYZER: function builder internal error");
    // One token can be neither a call nor a named argument, so it needs no further pass.
    if (items.size() == 1)
        return {QString(), items.first()};

    QString name;
    auto begin = items.cbegin();
    if (items.size() >= 2 && items[0]->id == _grammar::ID && expected_char(items[1], QLatin1Char(':'))) {
        name = static_cast<const _grammar_blob*>(items[0].data())->text;
        begin += 2;
        if (begin == items.cend())
            throw Exception(items[0]->location, "ANALYZER: function builder syntax error, missing named argument");
    }
    NodeList values = buildCalls(items.first(), begin, items.cend(), depth);
    if (values.size() == 1)
        return {name, values.first()};
    // The range handed to buildCalls is not empty, and buildCalls then returns at least one node,
    // so first() is valid.
    const _location at = values.first()->location;
    return {name, Node(new _grammar_tuple(at, values))};
}

}  // namespace NQUQss

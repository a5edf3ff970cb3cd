// The handlers of the "##" statements. Each runs on the macro-scope parser of its line and
// reads only what its statement needs; the rest of the line is ignored.
#include "style/qss/Parser.h"

namespace NQUQss {

namespace {

// Turns a failure that is not ours into one, located at where.
template <typename Read>
Node guarded(const _location& where, const char* internalError, Read&& read)
{
    try {
        // An Exception passes through untouched and so keeps its own, closer location. Other
        // failures are located at where, which the handlers set to the statement's first node.
        return read();
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(where, e.what());
    } catch (...) {
        throw Exception(where, internalError);
    }
}

const char kConditionalInternal[] = "PARSER: conditional macro parser internal error";
const char kNoConditionOperands[] = "PARSER: conditional macro syntax error, no operand(s)";

}  // namespace

// The assembled rest of the line cut at every top-level ",", each group assembled again.
// An empty rest or an empty group fails with emptyMessage at the keyword.
QList<NodeList> Parser::fetchGroups(const Node& keyword, QStringView text, qint64& pos, const char* emptyMessage)
{
    NodeList rest = fetch_all_grammars(text, pos);
    // Assembly comes before the cut: a comma that has become part of a function node is not seen
    // by the loop below, so only commas still standing as nodes of their own separate groups.
    NodeList assembled = build_functions(keyword, rest.begin(), rest.end());
    if (assembled.isEmpty())
        throw Exception(keyword->location, emptyMessage);
    QList<NodeList> groups;
    NodeList group;
    // Ends the current group and starts the next. An empty group throws, so a leading comma, two
    // commas in a row and a trailing comma all fail. For "a, b" the comma closes the group a and
    // the call after the loop closes b.
    const auto close = [&] {
        if (group.isEmpty())
            throw Exception(keyword->location, emptyMessage);
        groups.append(build_functions(keyword, group.begin(), group.end()));
        group.clear();
    };
    for (const Node& node : assembled) {
        if (expected_char(node, QLatin1Char(',')))
            close();
        else
            group.append(node);
    }
    // The last group has no comma after it, so it is closed here; without this call "a" alone
    // would give no group. A returned list therefore holds at least one group, which fetch_dump
    // needs for groups.first().
    close();
    return groups;
}

// Stores first in the node as it is; the text after it must start with "=". Both fetches share
// pos, so the second reads on from behind the "=". The value nodes are assembled but not
// evaluated.
Node Parser::fetch_define(_grammar::_grammar_id, const Node& first, QStringView text, qint64& pos)
{
    return guarded(first->location, "PARSER: macro definition parser internal error", [&] {
        const Node assign = fetch_next_grammar(text, pos);
        if (!assign)
            throw Exception(first->location, "PARSER: macro syntax error, unexpected EOL");
        if (!(assign->id == _grammar::OP && expected_char(assign, QLatin1Char('='))))
            throw Exception(assign->location, "PARSER: defenition macro syntax error");
        NodeList rest = fetch_all_grammars(text, pos);
        if (rest.isEmpty())
            throw Exception(first->location, "PARSER: definition macro syntax error, no operand(s)");
        return Node(new _grammar_def(first->location, first, build_functions(first, rest.begin(), rest.end())));
    });
}

// Checks only that there is a condition. Its nodes are stored without being evaluated, so a
// condition that cannot be computed does not fail here. fetch_elif and fetch_case work the same
// way and differ in the node they build.
Node Parser::fetch_iff(_grammar::_grammar_id, const Node& first, QStringView text, qint64& pos)
{
    return guarded(first->location, kConditionalInternal, [&] {
        NodeList rest = fetch_all_grammars(text, pos);
        if (rest.isEmpty())
            throw Exception(first->location, kNoConditionOperands);
        return Node(new _grammar_if(first->location, build_functions(first, rest.begin(), rest.end())));
    });
}

Node Parser::fetch_elif(_grammar::_grammar_id, const Node& first, QStringView text, qint64& pos)
{
    return guarded(first->location, kConditionalInternal, [&] {
        NodeList rest = fetch_all_grammars(text, pos);
        if (rest.isEmpty())
            throw Exception(first->location, kNoConditionOperands);
        return Node(new _grammar_dummy_elif(first->location, build_functions(first, rest.begin(), rest.end())));
    });
}

// Leaves pos where it was, so whatever follows the keyword is neither read nor reported.
// fetch_endif, fetch_otherwise and fetch_endcase do the same.
Node Parser::fetch_else(_grammar::_grammar_id, const Node& first, QStringView, qint64&)
{
    return Node(new _grammar_dummy_else(first->location));
}

Node Parser::fetch_endif(_grammar::_grammar_id, const Node& first, QStringView, qint64&)
{
    return Node(new _grammar_dummy_endif(first->location));
}

Node Parser::fetch_case(_grammar::_grammar_id, const Node& first, QStringView text, qint64& pos)
{
    return guarded(first->location, kConditionalInternal, [&] {
        NodeList rest = fetch_all_grammars(text, pos);
        if (rest.isEmpty())
            throw Exception(first->location, kNoConditionOperands);
        return Node(new _grammar_select(first->location, build_functions(first, rest.begin(), rest.end())));
    });
}

// Each comma-separated group must be one constant: "1, 2" gives a set of two values, while a group
// of several nodes or a variable is refused. The result is a set, so the order of the selectors in
// the line is lost.
Node Parser::fetch_when(_grammar::_grammar_id, const Node& first, QStringView text, qint64& pos)
{
    return guarded(first->location, kConditionalInternal, [&] {
        const QList<NodeList> groups = fetchGroups(first, text, pos, kNoConditionOperands);
        QSet<Node> values;
        for (const NodeList& group : groups) {
            const auto kind = group.first()->id;
            if (group.size() != 1 ||
                (kind != _grammar::ID && kind != _grammar::NUM && kind != _grammar::LIT && kind != _grammar::BLOB)) {
                throw Exception(first->location,
                                "PARSER: conditional macro syntax error, const operand(s) allowed only");
            }
            // Duplicates are found through Node's own equality and hash. The failure is located at
            // the repeated selector, whereas a non-constant operand is reported at the keyword.
            if (values.contains(group.first())) {
                throw Exception(group.first()->location,
                                "PARSER: unexpected duplicate selector in 'when' macro condition statement");
            }
            values.insert(group.first());
        }
        return Node(new _grammar_dummy_when(first->location, values));
    });
}

Node Parser::fetch_otherwise(_grammar::_grammar_id, const Node& first, QStringView, qint64&)
{
    return Node(new _grammar_dummy_otherwise(first->location));
}

Node Parser::fetch_endcase(_grammar::_grammar_id, const Node& first, QStringView, qint64&)
{
    return Node(new _grammar_dummy_endselect(first->location));
}

// Only builds the node that carries the name; no file is opened or parsed here. The body is not
// wrapped in guarded, so a failure other than an Exception leaves this method unchanged.
Node Parser::fetch_include(_grammar::_grammar_id, const Node& first, QStringView text, qint64& pos)
{
    const Node name = fetch_next_grammar(text, pos);
    if (!name)
        throw Exception(first->location, "PARSER: macro syntax error, unexpected EOL");
    if (name->id != _grammar::LIT)
        throw Exception(name->location, "PARSER: include macro syntax error");
    // The cast holds because the check above let only LIT through, and LIT nodes keep their text
    // in _grammar_blob.
    if (static_cast<const _grammar_blob*>(name.data())->text.isEmpty())
        throw Exception(name->location, "PARSER: include macro syntax error, empty name");
    return Node(new _grammar_dummy_inc(first->location, name));
}

// Serves three statements, told apart by id once the operands are split. Any id other than DUMP
// and ASSERT builds a print node, so a further statement routed here needs its own case.
Node Parser::fetch_dump(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos)
{
    return guarded(first->location, "PARSER: output macro parser internal error", [&] {
        const QList<NodeList> groups =
            fetchGroups(first, text, pos, "PARSER: output macro syntax error, no operand(s)");
        switch (id) {
        case _grammar::DUMP:
            return Node(new _grammar_dump(first->location, groups));
        case _grammar::ASSERT: {
            const auto kind = groups.first().first()->id;
            if (groups.size() != 1 || groups.first().size() != 1 || (kind != _grammar::LIT && kind != _grammar::BLOB)) {
                throw Exception(first->location,
                                "PARSER: error macro syntax error, only one literal/blob operand allowed");
            }
            return Node(new _grammar_assert(first->location, groups));
        }
        default:
            return Node(new _grammar_print(first->location, groups));
        }
    });
}

// Keeps the text of the name but not its node, so the name's own location is not stored in the
// result. fetch_palette does the same with its own node type.
Node Parser::fetch_style(_grammar::_grammar_id, const Node& first, QStringView text, qint64& pos)
{
    const Node name = fetch_next_grammar(text, pos);
    if (!name)
        throw Exception(first->location, "PARSER: macro syntax error, unexpected EOL");
    if (name->id != _grammar::ID)
        throw Exception(name->location, "PARSER: style macro syntax error");
    return Node(new _grammar_style(first->location, static_cast<const _grammar_blob*>(name.data())->text));
}

Node Parser::fetch_palette(_grammar::_grammar_id, const Node& first, QStringView text, qint64& pos)
{
    const Node name = fetch_next_grammar(text, pos);
    if (!name)
        throw Exception(first->location, "PARSER: macro syntax error, unexpected EOL");
    if (name->id != _grammar::ID)
        throw Exception(name->location, "PARSER: palette macro syntax error");
    return Node(new _grammar_pal(first->location, static_cast<const _grammar_blob*>(name.data())->text));
}

// Here the name is optional: an end of line gives a node with an empty string, where fetch_style
// and fetch_palette throw. A token that is present must still be an id.
Node Parser::fetch_merge(_grammar::_grammar_id, const Node& first, QStringView text, qint64& pos)
{
    const Node name = fetch_next_grammar(text, pos);
    if (name && name->id != _grammar::ID)
        throw Exception(name->location, "PARSER: macro syntax error, unexpected token");
    return Node(new _grammar_merge(first->location,
                                   name ? static_cast<const _grammar_blob*>(name.data())->text : QString()));
}

}  // namespace NQUQss

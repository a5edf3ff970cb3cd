// The statement walk of the preflight: definitions, conditions, output statements and the
// reserved variables, and the substitution of variables and calls in rules.
#include "style/qss/Parser.h"

#include "style/qss/Qss.h"
#include "style/qss/ShuntingYard.h"

namespace NQUQss {

namespace {

// The request bits of "## print"/"## dump" identifiers: (dump bit, print bit).
struct DumpRequest {
    const char* name;
    qint64 dumpBit;
    qint64 printBit;
};

// Each word has separate bits for dump and print, except "qss", where both statements set the same
// one.
const DumpRequest kDumpRequests[] = {
    {"qss", 0x100, 0x100},
    {"locals", 0x02, 0x20},
    {"globals", 0x04, 0x40},
    {"properties", 0x08, 0x80},
};

}  // namespace

namespace {

// Runs one token list through a shunting yard that calls back into evaluate_expression. The result
// may still be an unresolved variable or call, which callers pass on to operand_as_term or
// operand_as_integer.
Node evaluated(const Parser& parser, const _location& at, const NodeList& tokens, Parser::_preflight_scope scope)
{
    const ShuntingYard yard(at, [&parser, scope](QStack<Node>& values, const Node& op) {
        parser.evaluate_expression(values, op, scope);
        return true;
    });
    return yard.evaluate(tokens);
}

}  // namespace

// Walks statements in document order, since definitions and reserved entries change the shared
// variable map as they are met. Only rules add nodes to the output, directly or through the branch
// that process_iff or process_select picks and walks with this method again.
NodeList Parser::preflight(const NodeList& nodes, _preflight_scope scope)
{
    NodeList output;
    for (const Node& node : nodes) {
        if (!node)
            throw Exception(location, "PREFLIGHT: internal error");
        switch (node->id) {
        case _grammar::RULE:
            output.append(preflight_rule(node));
            break;
        case _grammar::DEFINE:
            process_define(node, scope | evaluate);
            break;
        case _grammar::IF:
            process_iff(node, output, scope | condition | evaluate);
            break;
        case _grammar::SELECT:
            process_select(node, output, scope | condition | evaluate);
            break;
        case _grammar::PRINT:
        case _grammar::DUMP:
            process_dump(node);
            break;
        case _grammar::ASSERT:
            process_assert(node);
        case _grammar::STYLE:
            process_style(node);
            break;
        case _grammar::PALETTE:
            process_palette(node);
            break;
        case _grammar::MERGE:
            process_merge(node);
            break;
        case _grammar::ERROR:
            // A recorded error is raised only when the walk reaches its node, so one inside a
            // branch that is not taken stays silent.
            throw Exception(static_cast<const _grammar_error*>(node.data())->exception);
        default:
            throw Exception(node->location, "PREFLIGHT: internal error");
        }
    }
    return output;
}

// Builds a new rule and leaves the source untouched. Variables and calls are replaced in
// selectors, property names and values. The scope has defer_functions but not evaluate, so calls
// kept by the resolver stay in the output and arguments are not computed as expressions.
Node Parser::preflight_rule(const Node& rule) const
{
    try {
        const auto* source = static_cast<const _grammar_rule*>(rule.data());
        auto* result = new _grammar_rule(rule->location);
        // Holds the rule from the start, so it is released if a resolver throws halfway.
        const Node resultNode(result);
        result->selectors.reserve(source->selectors.size());
        for (const Node& selector : source->selectors)
            result->selectors.append(operand_as_term(selector, defer_functions));

        result->properties.reserve(source->properties.size());
        for (const Node& node : source->properties) {
            const auto* property = static_cast<const _grammar_property*>(node.data());
            NodeList values;
            values.reserve(property->values.size());
            for (const Node& token : property->values) {
                if (token->id == _grammar::FUNCTION || token->id == _grammar::VAR) {
                    // Each token is replaced by exactly one node, so the number and order of the
                    // values stay the same.
                    Node value = token->id == _grammar::FUNCTION ? handle_function(token, defer_functions)
                                                                 : handle_variable(token, defer_functions, nullptr);
                    if (!value)
                        throw Exception(token->location, kUnhandledResolverResult);
                    values.append(value);
                } else {
                    values.append(token);
                }
            }
            result->properties.append(Node(new _grammar_property(
                property->location, operand_as_term(property->name, defer_functions), values)));
        }
        return resultNode;
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(rule->location, e.what());
    } catch (...) {
        throw Exception(rule->location, "PREFLIGHT: internal error");
    }
}

// Evaluates the expression and stores its value under the variable name, replacing an earlier
// definition. A read-only variable makes it throw, unless the scope has keep_readonly: then the
// expression is still evaluated, so its errors show, but the result is dropped.
void Parser::process_define(const Node& node, _preflight_scope scope)
{
    const auto* definition = static_cast<const _grammar_def*>(node.data());
    const QString& name = static_cast<const _grammar_blob*>(definition->variable.data())->text;

    bool readOnly = false;
    const auto entry = variables.constFind(name);
    if (entry != variables.cend()) {
        readOnly = quint32(entry->first) & kEntityReadOnly;
    } else if (variableResolver) {
        Value resolved;
        // The resolver is asked only for names missing from the map, so an entry in the map alone
        // decides whether its name is read-only. A name the resolver does not know counts as
        // writable.
        readOnly = variableResolver(name, resolved) && (quint32(resolved.first) & kEntityReadOnly);
    }
    if (readOnly && !(scope & keep_readonly))
        throw Exception(node->location, "PREFLIGHT: attempt to redefine read-only variable");

    const Node result = evaluated(*this, node->location, definition->expression, scope);
    // The result can be a bare variable, as when one variable is set to another; resolving it here
    // stores the present value and not a reference.
    const Value value = grammar_to_substitute(operand_as_term(result, scope));
    if (!readOnly)
        variables.insert(name, value);
}

// Tries the conditions in order and walks the branch with the same index as the first that is not
// 0; later conditions are not evaluated at all.
void Parser::process_iff(const Node& node, NodeList& output, _preflight_scope scope)
{
    const auto* statement = static_cast<const _grammar_if*>(node.data());
    // Condition and evaluate apply to the test alone. If they leaked into the branch, its
    // definitions would refuse '!' and take names for the integer 1.
    const _preflight_scope branchScope = without(scope, condition | evaluate);
    for (qsizetype i = 0; i < statement->conditions.size(); ++i) {
        const Node result = evaluated(*this, node->location, statement->conditions[i], scope);
        if (operand_as_integer(result, scope) != 0) {
            if (i < statement->branches.size())
                output.append(preflight(statement->branches[i], branchScope));
            return;
        }
    }
    // One branch more than conditions means an "else": with two conditions and three branches it
    // is the one at index 2.
    if (statement->branches.size() > statement->conditions.size())
        output.append(preflight(statement->branches[statement->conditions.size()], branchScope));
}

// Evaluates the selector once and looks the resulting node up among the cases, which map a value
// to a branch index. Without a match the otherwise list is walked.
void Parser::process_select(const Node& node, NodeList& output, _preflight_scope scope)
{
    const auto* statement = static_cast<const _grammar_select*>(node.data());
    // The evaluation itself runs with the condition bit, but a variable or call left as its result
    // is resolved without it.
    const Node value = operand_as_term(evaluated(*this, node->location, statement->selector, scope), evaluate);
    const _preflight_scope branchScope = without(scope, condition | evaluate);
    const auto match = statement->cases.constFind(value);
    // The index is checked against the branch list too; one outside it leads to the otherwise list
    // instead of an invalid access.
    if (match != statement->cases.cend() && match.value() >= 0 && match.value() < statement->branches.size())
        output.append(preflight(statement->branches[match.value()], branchScope));
    else
        output.append(preflight(statement->otherwise, branchScope));
}

// Collects the text of all operand groups and sends it to feedback in one call, joined by line
// breaks for dump and by spaces for print. A bare identifier is not printed but taken as a request
// and recorded in the ".dump" entry.
void Parser::process_dump(const Node& node)
{
    if (!feedback) {
        throw Exception(node->location,
                        "PREFLIGHT: internal failure; attempt to output data with no feedback handler");
    }
    const bool isDump = node->id == _grammar::DUMP;
    const auto* statement = static_cast<const _grammar_print*>(node.data());
    QString text;
    QString separator;
    for (const NodeList& operand : statement->groups) {
        text += separator;
        const Node result = evaluated(*this, node->location, operand, evaluate);
        // Remembers the variable or call before it is resolved, since dump labels the value with
        // it. It also keeps a variable whose value is an identifier from being taken for a
        // request: its value is printed.
        const Node name = result->id == _grammar::VAR || result->id == _grammar::FUNCTION ? result : Node();
        const Node term = operand_as_term(result, evaluate);
        if (name) {
            text += isDump ? NQUQss::dump(name->dump(false), grammar_to_substitute(term), true) : term->dump(false);
        } else if (term->id == _grammar::ID) {
            const QString& word = static_cast<const _grammar_blob*>(term.data())->text;
            const DumpRequest* request = nullptr;
            for (const DumpRequest& candidate : kDumpRequests) {
                if (word.compare(QLatin1String(candidate.name), Qt::CaseInsensitive) == 0)
                    request = &candidate;
            }
            if (!request)
                throw Exception(term->location, "PREFLIGHT: no data/action associated to identifier");
            // Requests add up over all statements: "dump locals" and then "print globals" leave
            // 0x02 | 0x40 = 0x42. A missing entry reads as 0.
            const qint64 previous = variables.value(QStringLiteral(".dump")).second.toLongLong();
            variables.insert(QStringLiteral(".dump"),
                             {num, qlonglong(previous | (isDump ? request->dumpBit : request->printBit))});
        } else {
            text += isDump ? NQUQss::dump(QString(), grammar_to_substitute(term), true) : term->dump(false);
        }
        separator = isDump ? QStringLiteral("\n") : QStringLiteral(" ");
    }
    if (!text.isEmpty())
        feedback(text);
}

// Always throws, at the location of the statement. The message is the text of the first token if
// that is a literal or a blob, and empty otherwise; the operand is not evaluated.
void Parser::process_assert(const Node& node)
{
    const auto* statement = static_cast<const _grammar_assert*>(node.data());
    QString message;
    if (!statement->groups.isEmpty() && !statement->groups.first().isEmpty()) {
        const Node& operand = statement->groups.first().first();
        if (operand->id == _grammar::LIT || operand->id == _grammar::BLOB)
            message = static_cast<const _grammar_blob*>(operand.data())->text;
    }
    throw Exception(node->location, message);
}

namespace {

// Reserved entries share the map with ordinary variables and may be set once. A second attempt
// throws even with the same value, and the first one stays in the map.
void storeOnce(VariableMap& variables, const QString& key, const QString& value, const _location& at,
               const char* twice)
{
    if (variables.contains(key))
        throw Exception(at, twice);
    variables.insert(key, {blob, value});
}

}  // namespace

void Parser::process_style(const Node& node)
{
    storeOnce(variables, QStringLiteral(".style"), static_cast<const _grammar_style*>(node.data())->name,
              node->location, "PREFLIGHT: internal failure; attempt to override style twice");
}

void Parser::process_palette(const Node& node)
{
    storeOnce(variables, QStringLiteral(".palette"), static_cast<const _grammar_pal*>(node.data())->name,
              node->location, "PREFLIGHT: internal failure; attempt to override palette twice");
}

// Like the style and palette statements, this only records the name under its reserved key;
// nothing is loaded or merged here.
void Parser::process_merge(const Node& node)
{
    storeOnce(variables, QStringLiteral(".merge"), static_cast<const _grammar_merge*>(node.data())->name,
              node->location, "PREFLIGHT: internal failure; attempt to merge twice");
}

}  // namespace NQUQss


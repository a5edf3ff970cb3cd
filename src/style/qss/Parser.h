// The lexer and statement parser of the style-sheet language, and its function-call builder.
//
// A sheet is Qt style-sheet text plus "##" macro lines. Parser::parse turns one sheet into a
// flat node list: a rule node per rule and a statement node per macro line, with "if" and
// "case" holding their branches as nested lists and "include" replaced by the included
// nodes. Function calls in property values and macro expressions are assembled into call
// nodes. Nothing is evaluated while parsing.
//
// The preflight (a parser object of the preflight scope) then walks such a list: it runs the
// statements against the caller's variable map, evaluates expressions (ShuntingYard),
// resolves variables and calls through the resolver callbacks and returns the plain rules.
//
// Every failure is thrown as NQUQss::Exception with its message and location.
// Threads: a parser object is used by one thread at a time (the GUI thread in the program).
// The compiled lexem table is built once, thread-safely, by the first parser object.
#pragma once

#include "style/qss/Entity.h"
#include "style/qss/Grammar.h"

#include <QRegularExpression>
#include <QStack>
#include <QStringView>

#include <bitset>
#include <functional>

namespace NQUQss {

struct _lexem {
    // Which token forms exist: sheet text, or the body of one "##" line. Scope 0 (the
    // preflight's) matches nothing and never reads text.
    enum _lexem_scope : quint32 {
        preflight_scope = 0,
        sheet_scope = 1,
        macro_scope = 2,
    };

    enum _lexem_kind : quint32 {
        newline = 0,
        blank = 1,
        block_comment = 2,
        line_comment = 3,
        character = 4,
        at_variable = 5,
        color_code = 6,
        identifier = 7,
        real_length = 8,
        real_number = 9,
        integral_length = 10,
        integral_number = 11,
        quoted_text = 12,
        raw_text = 13,
        macro_line = 14,
        operator_char = 15,
        digraph = 16,
    };
};

// One lexem record: at each position the first record of the table whose scope mask shares
// a bit with the parser's scope and whose pattern matches exactly there wins.
struct _lexem_rule {
    const char* pattern;  // null ends the table
    _lexem::_lexem_kind kind;
    quint32 scopes;  // 1 sheet, 2 macro, 3 both
};

extern const _lexem_rule sLexemRules[];

class Parser {
public:
    using IncludeCallback = std::function<std::pair<NodeList, bool>(const QString&)>;
    using VariableResolver = std::function<bool(const QString&, Value&)>;
    using FunctionResolver = std::function<Value(const QString&, QList<std::pair<QString, Value>>&)>;
    using Feedback = std::function<void(const QString&)>;
    using StatementHandler = Node (Parser::*)(_grammar::_grammar_id, const Node&, QStringView, qint64&);
    using KeywordTable = QMap<QString, std::pair<_grammar::_grammar_id, StatementHandler>>;

    // Deepest nesting of "if"/"case" statements in one sheet and of function calls inside
    // one value. Deeper text is refused so that no sheet can drive recursion without bound
    // (nodes are dumped, compared and destroyed recursively).
    static constexpr int kMaxStatementNesting = 64;
    static constexpr int kMaxCallNesting = 64;

    Parser(_lexem::_lexem_scope scope, VariableMap& variables, const _location& location,
           IncludeCallback include = {}, VariableResolver variableResolver = {},
           FunctionResolver functionResolver = {}, Feedback feedback = {});
    virtual ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // ---- reading (all throw Exception; pos is advanced past what was read) ---------------

    // The node list of a whole sheet.
    NodeList parse(QStringView text);
    // The next token node, or null at the end of text.
    Node fetch_next_grammar(QStringView text, qint64& pos);
    NodeList fetch_all_grammars(QStringView text, qint64& pos);
    // The rule whose first token (already read) is first.
    Node fetch_rule(QStringView text, qint64& pos, const Node& first);
    // The next property of a rule, or null at the rule's "}".
    Node fetch_property(QStringView text, qint64& pos);
    // The statement of one macro line; body is the text after "##", location where it starts.
    Node fetch_macro(QStringView body, const _location& location);

    // Statement handlers: first is the keyword (for a definition the variable), text and
    // pos the line's body and the position after first.
    Node fetch_define(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_iff(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_elif(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_else(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_endif(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_case(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_when(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_otherwise(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_endcase(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_include(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_dump(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_style(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_palette(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);
    Node fetch_merge(_grammar::_grammar_id id, const Node& first, QStringView text, qint64& pos);

    // True when node is a character or operator node holding ch.
    bool expected_char(const Node& node, const QChar& ch) const;

    // ---- function-call builder (reads no field; failures are "ANALYZER: " exceptions) ----

    // The tokens of [begin, end) with every call "name(args)" assembled into a call node.
    // context locates internal failures.
    NodeList build_functions(const Node& context, NodeList::iterator begin, NodeList::iterator end) const;
    // A new rule with every property's values assembled; selectors stay as they are.
    Node build_functions(const Node& rule) const;
    // One argument (name, value) from the tokens of one argument.
    Argument consume_argument_tuple(_grammar_tuple* tuple) const;

    // ---- values and variables -----------------------------------------------------------

    // Bits handed down through every evaluation step of the preflight.
    enum _preflight_scope : quint32 {
        no_scope = 0,
        condition = 1,        // undefined variables read 0, texts and colours read 1; no "!"
        evaluate = 2,         // several-token call arguments are evaluated as expressions
        keep_readonly = 4,    // redefining a read-only variable is skipped, not refused
        defer_functions = 8,  // a call the function resolver keeps may stay as a call node
    };

    // A node of the value's kind at location, or null where the value has no node form.
    Node substitute_to_grammar(const Value& value, const _location& location) const;
    // The value of a value node (never read-only); throws for nodes without a value form.
    Value grammar_to_substitute(const Node& node) const;
    // The value of a variable token as a node at its location: the map first, then the
    // variable resolver; under condition an undefined variable is the integer 0 and sets
    // *undefined. Null where the value has no node form.
    Node handle_variable(const Node& variableNode, _preflight_scope scope, bool* undefined) const;
    // The first constant of text (the rest is ignored); (invalid, {}) when there is none.
    Value parse_const(QStringView text);
    // All nodes of text with their function calls assembled, unevaluated.
    NodeList parse_consts_sequence(QStringView text);

    // ---- expressions ---------------------------------------------------------------------

    // Applies operatorToken to the top of values (one or two operands) and pushes the result.
    void evaluate_expression(QStack<Node>& values, const Node& operatorToken, _preflight_scope scope) const;
    // A variable as its value, a call as its result; any other node as it is.
    Node operand_as_term(Node operand, _preflight_scope scope) const;
    qint64 operand_as_integer(const Node& operand, _preflight_scope scope) const;
    QString operand_as_string(const Node& operand, _preflight_scope scope) const;

    // ---- function calls ------------------------------------------------------------------

    // The call's result through the function resolver, or a kept call with resolved arguments.
    Node handle_function(const Node& call, _preflight_scope scope) const;
    Argument handle_function_argument(const Argument& argument, _preflight_scope scope) const;

    // ---- statements ----------------------------------------------------------------------

    // Runs the statements of nodes against the variable map and returns the rules left,
    // with variables and calls substituted.
    NodeList preflight(const NodeList& nodes, _preflight_scope scope);
    Node preflight_rule(const Node& rule) const;
    void process_define(const Node& node, _preflight_scope scope);
    void process_iff(const Node& node, NodeList& output, _preflight_scope scope);
    void process_select(const Node& node, NodeList& output, _preflight_scope scope);
    void process_dump(const Node& node);
    [[noreturn]] void process_assert(const Node& node);
    void process_style(const Node& node);
    void process_palette(const Node& node);
    void process_merge(const Node& node);

    // ---- fields ------------------------------------------------------------------------

    const KeywordTable& keywords;
    _lexem::_lexem_scope scope;
    VariableMap& variables;  // used by the preflight only
    VariableResolver variableResolver;
    FunctionResolver functionResolver;
    IncludeCallback include;
    Feedback feedback;
    _location location;  // the current source position, advanced by the lexer

private:
    struct CompiledLexem {
        QRegularExpression expression;
        _lexem::_lexem_kind kind;
        quint32 scopes;
        QChar quote;                // quoted records are scanned by hand (see scanQuoted)
        std::bitset<128> starts;    // ASCII characters a match can begin with
    };
    static const QList<CompiledLexem>& compiledLexems();
    static qsizetype scanQuoted(QStringView text, qsizetype pos, QChar quote);

    void advance(QStringView matched);
    QStringView lineWindow(QStringView text, qint64 pos, bool& valid);
    void skipBlockComment(QStringView text, qint64& pos, const _location& opening);
    Node makeToken(const CompiledLexem& lexem, const QRegularExpressionMatch& match, QStringView matched,
                   QStringView body, const _location& at) const;
    QList<NodeList> fetchGroups(const Node& keyword, QStringView text, qint64& pos, const char* emptyMessage);

    // The line the lexer is in: tokens other than quoted texts never cross a line break, so
    // patterns run on [pos, end of line] instead of the whole remaining text, and the line's
    // UTF-16 validity is checked once here instead of by every match.
    const QChar* lineText = nullptr;
    qsizetype lineTextSize = -1;
    qsizetype lineStart = 0;
    qsizetype lineEnd = -1;  // index of the line's "\n", or the text's size
    bool lineValid = false;

    NodeList buildCalls(const Node& context, NodeList::const_iterator begin, NodeList::const_iterator end,
                        int depth) const;
    Argument consumeArgument(const _grammar_tuple* tuple, int depth) const;
};

constexpr Parser::_preflight_scope operator|(Parser::_preflight_scope a, Parser::_preflight_scope b)
{
    return Parser::_preflight_scope(quint32(a) | quint32(b));
}

// a without the bits of b.
constexpr Parser::_preflight_scope without(Parser::_preflight_scope a, Parser::_preflight_scope b)
{
    return Parser::_preflight_scope(quint32(a) & ~quint32(b));
}

// For an empty list emptyIsFailure; otherwise whether the first node is an error node.
bool failed(const NodeList& nodes, bool emptyIsFailure);

// What the preflight throws for a resolver result of a kind it cannot use.
inline constexpr char kUnhandledResolverResult[] = "PREFLIGHT: unable to handle result of resolver";

}  // namespace NQUQss

// The lexer, the sheet and rule readers and the macro-line dispatch. The statement handlers
// are in ParserStatements.cpp, the function-call builder in ParserFunctions.cpp.
#include "style/qss/Parser.h"

#include "portable-core/log/DebugPrint.h"

#include <limits>

namespace NQUQss {

namespace {

NPL_DBG_MODULE("NQUQssParser");

// A colour takes three or six hex digits only when no identifier character follows, so
// that "#defaultLabel" and "#11223344" read as "#" and the rest, not as a colour and a tail.
// The two quoted records are scanned by hand (Parser::scanQuoted) with the meaning of their
// pattern, which would otherwise backtrack exponentially on long runs of backslashes.
const char kQuotedPattern[] = R"re("((?:\\.|[^"])*)")re";
const char kRawPattern[] = R"re('((?:\\.|[^'])*)')re";

// The values equal _lexem::sheet_scope (1) and _lexem::macro_scope (2), because the lexer picks
// records with lexem.scopes & scope. Scope 0 shares no bit with a record, so a preflight parser
// finds no token.
enum : quint32 { kSheet = 1, kMacro = 2, kBoth = 3 };

// Parsing states of an open "if" or "case".
enum class OpenState { if_branch, else_branch, case_open, when_branch, otherwise_branch };

// An "if" or "case" whose closing line has not been read yet. Its node enters the list of the
// enclosing level only when parse() pops it from the stack, so a half-read statement is never part
// of a result.
struct OpenStatement {
    Node node;
    OpenState state;
    // Kept apart from state, because a "when" may follow "otherwise" and overwrites the state.
    // Without the flag, the second "otherwise" in "otherwise, when, otherwise" would go unnoticed.
    bool hadOtherwise = false;
};

const Parser::KeywordTable& keywordTable()
{
    // Keys must be lower case, since fetch_macro lowers the word before the lookup, and may hold
    // letters and underscores only, since the macro identifier pattern stops at other characters.
    // The id is passed to the handler, which lets the three words that share fetch_dump be told
    // apart.
    static const Parser::KeywordTable table = {
        {QStringLiteral("if"), {_grammar::IF, &Parser::fetch_iff}},
        {QStringLiteral("elif"), {_grammar::ELIF, &Parser::fetch_elif}},
        {QStringLiteral("else"), {_grammar::ELSE, &Parser::fetch_else}},
        {QStringLiteral("endif"), {_grammar::ENDIF, &Parser::fetch_endif}},
        {QStringLiteral("case"), {_grammar::SELECT, &Parser::fetch_case}},
        {QStringLiteral("when"), {_grammar::WHEN, &Parser::fetch_when}},
        {QStringLiteral("otherwise"), {_grammar::OTHERWISE, &Parser::fetch_otherwise}},
        {QStringLiteral("endcase"), {_grammar::ENDSELECT, &Parser::fetch_endcase}},
        {QStringLiteral("include"), {_grammar::INCLUDE, &Parser::fetch_include}},
        {QStringLiteral("print"), {_grammar::PRINT, &Parser::fetch_dump}},
        {QStringLiteral("dump"), {_grammar::DUMP, &Parser::fetch_dump}},
        {QStringLiteral("error"), {_grammar::ASSERT, &Parser::fetch_dump}},
        {QStringLiteral("style"), {_grammar::STYLE, &Parser::fetch_style}},
        {QStringLiteral("palette"), {_grammar::PALETTE, &Parser::fetch_palette}},
        {QStringLiteral("merge"), {_grammar::MERGE, &Parser::fetch_merge}},
    };
    return table;
}

// The lexer passes digits with at most a leading minus, so overflow is what makes the conversion
// fail. "99999999999999999999" becomes 9223372036854775807, and the same digits after a minus
// become -9223372036854775808.
qint64 toIntegral(QStringView digits)
{
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    if (ok)
        return value;
    // Beyond 64 bits: saturate rather than read as 0.
    return digits.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                               : std::numeric_limits<qint64>::max();
}

double toReal(QStringView digits)
{
    // QStringView::toDouble reads with the C locale whatever the process locale is.
    return digits.toDouble();
}

}  // namespace

// Order matters, because the first matching record wins, not the longest. With integral_number
// ahead of integral_length, "12px" would read as 12 and "px"; with the integral records ahead of
// the real ones, "1.5" would read as 1 and .5; with operator_char ahead of digraph, ">=" would
// split in two. The scopes differ in their treatment of "-": sheet text reads "-5" as one number
// and "margin-left" as one identifier, while a macro line leaves the sign to operator_char, so
// "5-3" reads as 5, "-", 3.
const _lexem_rule sLexemRules[] = {
    {R"(\n)", _lexem::newline, kBoth},
    {R"([ \t\r\f]+)", _lexem::blank, kBoth},
    {R"(/\*)", _lexem::block_comment, kBoth},
    {R"(//[^\n]*)", _lexem::line_comment, kBoth},
    {R"(##([^\n]*))", _lexem::macro_line, kSheet},
    {R"(@([A-Za-z][A-Za-z0-9_]*))", _lexem::at_variable, kBoth},
    {R"(#([A-Fa-f0-9]{6}|[A-Fa-f0-9]{3})(?![A-Za-z0-9_-]))", _lexem::color_code, kSheet},
    {R"([A-Za-z][A-Za-z0-9_-]*)", _lexem::identifier, kSheet},
    {R"([A-Za-z_]+)", _lexem::identifier, kMacro},
    {R"((-?[0-9]*\.[0-9]+)(%))", _lexem::real_length, kSheet},
    {R"((-?[0-9]*\.[0-9]+)([A-Za-z][A-Za-z]*))", _lexem::real_length, kSheet},
    {R"(-?[0-9]*\.[0-9]+)", _lexem::real_number, kSheet},
    {R"(-?[0-9]+\.[0-9]*)", _lexem::real_number, kSheet},
    {R"([0-9]*\.[0-9]+)", _lexem::real_number, kMacro},
    {R"([0-9]+\.[0-9]*)", _lexem::real_number, kMacro},
    {R"((-?[0-9]+)(%))", _lexem::integral_length, kSheet},
    {R"((-?[0-9]+)([A-Za-z][A-Za-z]*))", _lexem::integral_length, kSheet},
    {R"(-?[0-9]+)", _lexem::integral_number, kSheet},
    {R"([0-9]+)", _lexem::integral_number, kMacro},
    {kQuotedPattern, _lexem::quoted_text, kBoth},
    {kRawPattern, _lexem::raw_text, kMacro},
    {R"([\.,\!\*\{\}\(\)\[\];:=>#~])", _lexem::character, kSheet},
    {R"([,:])", _lexem::character, kMacro},
    {R"(~=|=<|>=|==|<>)", _lexem::digraph, kMacro},
    {R"([~*/+\-.<=>&()?!%|])", _lexem::operator_char, kMacro},
    {nullptr, _lexem::newline, 0},
};

const QList<Parser::CompiledLexem>& Parser::compiledLexems()
{
    static const QList<CompiledLexem> lexems = [] {
        QList<CompiledLexem> list;
        for (const _lexem_rule* rule = sLexemRules; rule->pattern; ++rule) {
            CompiledLexem lexem{QRegularExpression(QString::fromLatin1(rule->pattern)), rule->kind,
                                rule->scopes, QChar(), {}};
            // One bad pattern discards the whole table, since a gap would silently change which
            // later record wins. The empty list then stays for the life of the process, and
            // parse() tests for it before reading.
            if (!lexem.expression.isValid()) {
                NPL_ERR("lexem pattern %s does not compile: %s", rule->pattern,
                        qPrintable(lexem.expression.errorString()));
                return QList<CompiledLexem>();
            }
            lexem.expression.optimize();
            // This compares addresses, not text: a record is scanned by hand only if it names the
            // kQuotedPattern or kRawPattern array itself. The same pattern written out as a new
            // literal would run as a regular expression.
            if (rule->pattern == kQuotedPattern)
                lexem.quote = QLatin1Char('"');
            else if (rule->pattern == kRawPattern)
                lexem.quote = QLatin1Char('\'');
            // Which ASCII characters can begin a match, so that most records are skipped
            // without running their pattern.
            if (!lexem.quote.isNull()) {
                lexem.starts.set(lexem.quote.unicode());
            } else {
                for (ushort c = 0; c < 128; ++c) {
                    const QString probe(QChar{c});
                    const auto match =
                        lexem.expression.match(probe, 0, QRegularExpression::PartialPreferCompleteMatch,
                                               QRegularExpression::AnchorAtOffsetMatchOption);
                    if (match.hasMatch() || match.hasPartialMatch())
                        lexem.starts.set(c);
                }
            }
            list.append(lexem);
        }
        return list;
    }();
    return lexems;
}

// Same result as the backtracking pattern: the body runs to the first quote that is not
// taken by a backslash escape ("\" followed by anything but a line break); without such a
// quote, to the last escaped quote; without any quote there is no match.
qsizetype Parser::scanQuoted(QStringView text, qsizetype pos, QChar quote)
{
    // The result is the token's length with both quotes, or -1 when there is no match. For the six
    // characters "ab\n" style of counting, a plain "ab" gives 4: the closing quote is at index 3,
    // and 3 + 1 - 0 is 4.
    const qsizetype size = text.size();
    qsizetype lastEscapedQuote = -1;
    qsizetype i = pos + 1;
    while (i < size) {
        const QChar c = text[i];
        // The pair is skipped as a whole, so an escaped quote does not end the text but is
        // remembered as a fallback. In "a\" with nothing after it, the quote at index 3 is
        // escaped, the loop runs out of text, and the length is 3 + 1 - 0 = 4. A backslash before
        // a line break or at the end of the text counts as an ordinary character.
        if (c == QLatin1Char('\\') && i + 1 < size && text[i + 1] != QLatin1Char('\n')) {
            if (text[i + 1] == quote)
                lastEscapedQuote = i + 1;
            i += 2;
            continue;
        }
        if (c == quote)
            return i + 1 - pos;
        ++i;
    }
    return lastEscapedQuote >= 0 ? lastEscapedQuote + 1 - pos : -1;
}

// The variable map is held by reference and must outlive the parser. The keyword table is a
// reference to one shared static, and the callbacks may be left empty.
Parser::Parser(_lexem::_lexem_scope scope, VariableMap& variables, const _location& location,
               IncludeCallback include, VariableResolver variableResolver, FunctionResolver functionResolver,
               Feedback feedback)
    : keywords(keywordTable()),
      scope(scope),
      variables(variables),
      variableResolver(std::move(variableResolver)),
      functionResolver(std::move(functionResolver)),
      include(std::move(include)),
      feedback(std::move(feedback)),
      location(location)
{
    // Builds the shared lexem table here if no earlier parser has done so, which puts the cost on
    // construction and not on the first token.
    compiledLexems();
}

Parser::~Parser() = default;

bool Parser::expected_char(const Node& node, const QChar& ch) const
{
    // A null node, which stands for the end of the text, gives false. A quoted "{" gives false as
    // well, because it is a literal node and not a character, so braces inside strings cannot open
    // or close a rule.
    return node && (node->id == _grammar::CH || node->id == _grammar::OP) &&
           static_cast<const _grammar_ch*>(node.data())->ch == ch;
}

// ---- lexer ------------------------------------------------------------------------------

void Parser::advance(QStringView matched)
{
    const qsizetype length = matched.size();
    location.offset += length;
    const qsizetype lastBreak = matched.lastIndexOf(QLatin1Char('\n'));
    if (lastBreak < 0) {
        location.column += length;
    } else {
        // Only a quoted text can span lines; count them so later locations stay right.
        location.line += matched.count(QLatin1Char('\n'));
        // Columns restart at 1 after a line break. Take a quoted text of six characters: quote, a,
        // line break, b, c, quote. The last break is at index 2, so the column becomes 6 - 2 = 4,
        // just past the closing quote at column 3.
        location.column = length - lastBreak;
    }
}

void Parser::skipBlockComment(QStringView text, qint64& pos, const _location& opening)
{
    QChar previous;  // null: the first character after "/*" never ends a pair
    for (;;) {
        if (pos >= text.size()) {
            throw Exception(opening, (scope & _lexem::macro_scope)
                                         ? "LEXER: unterminated comment in macro (multiline comments in "
                                           "macro forbidden as well)"
                                         : "LEXER: unterminated comment");
        }
        const QChar c = text[pos];
        ++pos;
        advance(QStringView(&c, 1));
        if (previous == QLatin1Char('*') && c == QLatin1Char('/'))
            return;
        if (previous == QLatin1Char('/') && c == QLatin1Char('*'))
            throw Exception(location, "LEXER: nested comments forbidden");
        previous = c;
    }
}

Node Parser::makeToken(const CompiledLexem& lexem, const QRegularExpressionMatch& match, QStringView matched,
                       QStringView body, const _location& at) const
{
    // match holds usable captures only for records that ran their pattern. The two quoted kinds
    // are scanned by hand and take body instead, which is the text between the quotes with its
    // backslashes still in place.
    switch (lexem.kind) {
    case _lexem::macro_line: {
        _location after = at;  // points at the first character after "##"
        after.offset += 2;
        after.column += 2;
        return Node(new _grammar_macro(after, match.captured(1)));
    }
    case _lexem::at_variable:
        return Node(new _grammar_var(at, match.captured(1)));
    case _lexem::color_code:
        return Node(new _grammar_hexcolor(at, match.captured(1)));
    case _lexem::identifier:
        return Node(new NQUQss::_grammar_id(at, matched.toString()));
    case _lexem::real_length:
        // Group 1 is the number and group 2 the unit, so "1.5em" gives 1.5 and "em", and "2.5%"
        // gives 2.5 and "%".
        return Node(new _grammar_len(at, toReal(match.capturedView(1)), match.captured(2)));
    case _lexem::real_number:
        return Node(new _grammar_num(at, toReal(matched)));
    case _lexem::integral_length:
        return Node(new _grammar_len(at, toIntegral(match.capturedView(1)), match.captured(2)));
    case _lexem::integral_number:
        return Node(new _grammar_num(at, toIntegral(matched)));
    case _lexem::quoted_text:
        return Node(new _grammar_lit(at, body.toString()));
    case _lexem::raw_text:
        return Node(new _grammar_blob(at, body.toString()));
    case _lexem::character:
        return Node(new _grammar_ch(at, matched.front()));
    case _lexem::digraph:
        return Node(new _grammar_op(at, sDigraphsMap.value(matched.toString())));
    case _lexem::operator_char:
        return Node(new _grammar_op(at, matched.front()));
    case _lexem::newline:
    case _lexem::blank:
    case _lexem::block_comment:
    case _lexem::line_comment:
        break;
    }
    // Blanks, line breaks and comments are consumed by fetch_next_grammar and do not get this far.
    // The throw covers a kind that is added to the table without a case here.
    throw Exception(at, "LEXER: unexpected token");
}

QStringView Parser::lineWindow(QStringView text, qint64 pos, bool& valid)
{
    // The cached line is reused while pos stays within it. A pos before lineStart or past lineEnd,
    // or a text with another address or size, causes a new scan from pos up to the next line
    // break.
    if (text.data() != lineText || text.size() != lineTextSize || pos < lineStart || pos > lineEnd) {
        lineText = text.data();
        lineTextSize = text.size();
        lineStart = pos;
        lineValid = true;
        qsizetype i = pos;
        for (; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('\n'))
                break;
            // A high surrogate followed by a low one is a valid pair and is stepped over. A lone
            // surrogate marks the line invalid, which makes fetch_next_grammar leave the subject
            // check of QRegularExpression switched on.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                lineValid = false;
        }
        lineEnd = i;
    }
    valid = lineValid;
    // The window includes the line break itself where there is one; the qMin covers a last line
    // that has none.
    return text.mid(pos, qMin(lineEnd + 1, text.size()) - pos);
}

Node Parser::fetch_next_grammar(QStringView text, qint64& pos)
{
    const QList<CompiledLexem>& lexems = compiledLexems();
    for (;;) {
        if (pos >= text.size())
            return {};
        const ushort first = text[pos].unicode();
        // The first two records (a line break; a run of blanks) are the most frequent
        // matches and need no pattern.
        if ((quint32(scope) & kBoth) && !lexems.isEmpty() && (first == '\n' || first == ' ' || first == '\t' ||
                                                     first == '\r' || first == '\f')) {
            // This shortcut stands in for the newline and blank records, so a change to either
            // pattern must be repeated here. A line break is taken alone and other blanks as a
            // run, as in the table.
            qsizetype length = 1;
            if (first != '\n') {
                while (pos + length < text.size()) {
                    const ushort next = text[pos + length].unicode();
                    if (next != ' ' && next != '\t' && next != '\r' && next != '\f')
                        break;
                    ++length;
                }
            }
            advance(text.mid(pos, length));
            pos += length;
            continue;
        }
        bool validLine = false;
        // The window begins at pos, so patterns are matched at offset 0 with an anchor, and a
        // match further along the line does not count. Skipping the subject check is allowed only
        // because lineWindow has already checked the line's UTF-16.
        const QStringView window = lineWindow(text, pos, validLine);
        const QRegularExpression::MatchOptions options =
            validLine ? QRegularExpression::AnchorAtOffsetMatchOption | QRegularExpression::DontCheckSubjectStringMatchOption
                      : QRegularExpression::AnchorAtOffsetMatchOption;
        const CompiledLexem* found = nullptr;
        QRegularExpressionMatch match;
        qsizetype length = 0;
        for (const CompiledLexem& lexem : lexems) {
            if (!(lexem.scopes & scope) || (first < 128 && !lexem.starts.test(first)))
                continue;
            if (!lexem.quote.isNull()) {
                // Quoted texts are scanned in the full text and not in the window, since they may
                // run over line breaks.
                length = scanQuoted(text, pos, lexem.quote);
            } else {
                match = lexem.expression.match(window, 0, QRegularExpression::NormalMatch, options);
                length = match.hasMatch() ? match.capturedLength(0) : 0;
            }
            if (length > 0) {
                found = &lexem;
                break;
            }
        }
        // Neither pos nor location has moved yet, so the error points at the character that no
        // record accepts.
        if (!found)
            throw Exception(location, "LEXER: unexpected token");

        // Copied before advance(), because a node carries the place where its token starts, while
        // location moves on to the end.
        const _location at = location;
        const QStringView matched = text.mid(pos, length);
        pos += length;
        advance(matched);
        switch (found->kind) {
        case _lexem::newline:
        case _lexem::blank:
        case _lexem::line_comment:
            continue;
        case _lexem::block_comment:
            skipBlockComment(text, pos, at);
            continue;
        default:
            return makeToken(*found, match, matched, matched.mid(1, matched.size() - 2), at);
        }
    }
}

NodeList Parser::fetch_all_grammars(QStringView text, qint64& pos)
{
    NodeList nodes;
    while (Node node = fetch_next_grammar(text, pos))
        nodes.append(node);
    return nodes;
}

// ---- sheets, rules, properties ----------------------------------------------------------

NodeList Parser::parse(QStringView text)
{
    // The table is empty only when one of its patterns failed to compile. No text could be read
    // then, so this is reported as an internal fault and not as a syntax error.
    if (compiledLexems().isEmpty())
        throw Exception(location, "PARSER: internal initialization fault");
    if (text.isEmpty())
        throw Exception(location, "PARSER: no input");
    // The cache is keyed by address and size, and a different text may well reuse both. Without
    // the reset, an old line end and validity could be applied to it.
    lineText = nullptr;  // a new text: forget the cached line

    NodeList result;
    QList<OpenStatement> stack;
    // Points to the list that receives the next rule or statement, inside the innermost open
    // branch. It is taken anew through levelList() after each change of the stack or of a branch
    // list, since appending a branch can move the existing ones in memory. It is null between
    // "case" and its first "when" or "otherwise".
    NodeList* current = &result;

    // The list that receives statements at the level of the stack's top.
    const auto levelList = [&]() -> NodeList* {
        if (stack.isEmpty())
            return &result;
        OpenStatement& top = stack.last();
        switch (top.state) {
        case OpenState::if_branch:
        case OpenState::else_branch:
            return &static_cast<_grammar_if*>(top.node.data())->branches.last();
        case OpenState::when_branch:
            return &static_cast<_grammar_select*>(top.node.data())->branches.last();
        case OpenState::otherwise_branch:
            return &static_cast<_grammar_select*>(top.node.data())->otherwise;
        case OpenState::case_open:
            break;
        }
        return nullptr;
    };
    const auto push = [&](const Node& node, OpenState state) {
        // "if" and "case" count together: 64 may be open at once, and the 65th throws.
        if (stack.size() >= kMaxStatementNesting)
            throw Exception(node->location, "PARSER: macro condition statements nested too deeply");
        stack.append(OpenStatement{node, state});
    };
    const auto topIs = [&](std::initializer_list<OpenState> states) {
        if (stack.isEmpty())
            return false;
        for (OpenState state : states) {
            if (stack.last().state == state)
                return true;
        }
        return false;
    };
    const auto topIsCase = [&] {
        return topIs({OpenState::case_open, OpenState::when_branch, OpenState::otherwise_branch});
    };

    qint64 pos = 0;
    while (Node token = fetch_next_grammar(text, pos)) {
        // A token that is not a macro line begins a rule. fetch_rule reads on from it to the
        // closing "}", and the function calls in the finished rule are assembled before it joins
        // the current list.
        if (token->id != _grammar::MACRO) {
            if (topIs({OpenState::case_open}))
                throw Exception(token->location, "PARSER: expected 'when' or 'otherwise' in macro condition statement");
            current->append(build_functions(fetch_rule(text, pos, token)));
            continue;
        }

        const auto* macro = static_cast<const _grammar_macro*>(token.data());
        const Node statement = fetch_macro(macro->text, macro->location);
        const auto kind = statement->id;
        // Keeps current from being used while it is null: after "case" only "when" or "otherwise"
        // gets past this point. It also refuses a "case" that is closed without a branch.
        if (topIs({OpenState::case_open}) && kind != _grammar::WHEN && kind != _grammar::OTHERWISE)
            throw Exception(token->location, "PARSER: expected 'when' or 'otherwise' in macro condition statement");

        switch (kind) {
        case _grammar::INCLUDE: {
            if (!include)
                throw Exception(statement->location, "PARSER: include macro disallowed, no resolver given");
            const Node& nameNode = static_cast<const _grammar_dummy_inc*>(statement.data())->name;
            const QString name = static_cast<const _grammar_blob*>(nameNode.data())->text;
            const auto [nodes, resolved] = include(name);
            if (!resolved) {
                throw Exception(nameNode->location,
                                QStringLiteral("PARSER: include macro failed to resolve \"%1\"").arg(name));
            }
            // A failed include arrives as a list that starts with an error node. It is thrown
            // again with its own location, and a line naming the including place is added, so
            // nested includes can build up a trail from the innermost error outwards.
            if (!nodes.isEmpty() && nodes.first() && nodes.first()->id == _grammar::ERROR) {
                const Exception& inner = static_cast<const _grammar_error*>(nodes.first().data())->exception;
                throw Exception(inner.location, QString::fromUtf8(inner.message) +
                                                    QStringLiteral("\n... included from ") +
                                                    locationText(nameNode->location));
            }
            current->append(nodes);
            break;
        }
        case _grammar::IF:
            push(statement, OpenState::if_branch);
            static_cast<_grammar_if*>(statement.data())->branches.append(NodeList());
            current = levelList();
            break;
        // One condition and one branch are added together, so the two lists stay in step, while
        // "else" adds a branch without a condition. After "else" the state is else_branch, so a
        // later "elif" or a second "else" is refused.
        case _grammar::ELIF: {
            if (!topIs({OpenState::if_branch}))
                throw Exception(token->location, "PARSER: unexpected 'elif' macro condition statement");
            auto* node = static_cast<_grammar_if*>(stack.last().node.data());
            node->conditions.append(static_cast<const _grammar_dummy_elif*>(statement.data())->condition);
            node->branches.append(NodeList());
            current = levelList();
            break;
        }
        case _grammar::ELSE:
            if (!topIs({OpenState::if_branch}))
                throw Exception(token->location, "PARSER: unexpected 'else' macro condition statement");
            stack.last().state = OpenState::else_branch;
            static_cast<_grammar_if*>(stack.last().node.data())->branches.append(NodeList());
            current = levelList();
            break;
        case _grammar::ENDIF: {
            if (!topIs({OpenState::if_branch, OpenState::else_branch}))
                throw Exception(token->location, "PARSER: unexpected 'endif' macro condition statement");
            // Once the statement is popped, levelList() gives the enclosing level, and the
            // finished node goes there. That level cannot be a "case" without a branch, because an
            // "if" directly after "case" was refused when it was read.
            const Node finished = stack.takeLast().node;
            current = levelList();
            current->append(finished);
            break;
        }
        case _grammar::SELECT:
            push(statement, OpenState::case_open);
            current = nullptr;
            break;
        case _grammar::WHEN: {
            if (!topIsCase())
                throw Exception(token->location, "PARSER: unexpected 'when' macro condition statement");
            OpenStatement& top = stack.last();
            top.state = OpenState::when_branch;
            auto* node = static_cast<_grammar_select*>(top.node.data());
            // The index that the list appended below will have. If the first "when" names a and b,
            // both map to branch 0, and the selectors of the next one map to 1. "otherwise" has a
            // list of its own and does not shift these numbers.
            const int branch = int(node->branches.size());
            for (const Node& value : static_cast<const _grammar_dummy_when*>(statement.data())->values) {
                // Selectors are inserted one by one, so this finds a repeat within the same line
                // as well as one from an earlier "when" of the same "case".
                if (node->cases.contains(value)) {
                    throw Exception(value->location,
                                    "PARSER: unexpected duplicate selector in 'when' macro condition statement");
                }
                node->cases.insert(value, branch);
            }
            node->branches.append(NodeList());
            current = levelList();
            break;
        }
        case _grammar::OTHERWISE: {
            if (!topIsCase())
                throw Exception(token->location, "PARSER: unexpected 'otherwise' macro condition statement");
            OpenStatement& top = stack.last();
            if (top.hadOtherwise)
                throw Exception(token->location, "PARSER: unexpected duplicate 'otherwise' in macro condition statement");
            top.hadOtherwise = true;
            top.state = OpenState::otherwise_branch;
            current = levelList();
            break;
        }
        case _grammar::ENDSELECT: {
            if (!topIsCase())
                throw Exception(token->location, "PARSER: unexpected 'endselect' macro condition statement");
            const Node finished = stack.takeLast().node;
            current = levelList();
            current->append(finished);
            break;
        }
        default:  // definition, print, dump, error, style, palette, merge
            current->append(statement);
            break;
        }
    }

    // The last entry is the innermost statement still open, so the error points to where that one
    // began.
    if (!stack.isEmpty())
        throw Exception(stack.last().node->location, "PARSER: macro condition statement unbalanced");
    return result;
}

Node Parser::fetch_rule(QStringView text, qint64& pos, const Node& first)
{
    try {
        // A rule cannot begin with its block: "{ a: b }" would otherwise take everything up
        // to the next rule's "{" as its selector.
        if (expected_char(first, QLatin1Char('{')))
            throw Exception(first->location, "PARSER: rule syntax error, empty selector");
        auto* rule = new _grammar_rule(location, {first});
        // The node takes over the new rule at once, so that an exception thrown while reading the
        // rest does not leak it. The plain pointer is kept only to reach the rule's own members.
        const Node result(rule);
        for (;;) {
            const Node token = fetch_next_grammar(text, pos);
            if (!token)
                throw Exception(location, "PARSER: rule syntax error, unexpected EOF");
            if (token->id == _grammar::MACRO)
                throw Exception(token->location, "PARSER: rule syntax error, unexpected MACRO");
            if (expected_char(token, QLatin1Char('{')))
                break;
            // A name made of three or six hex digits, such as "add" in "QLabel#add", comes from
            // the lexer as a colour. In a selector it is split into "#" and the identifier "add",
            // placed one column further on.
            if (token->id == _grammar::HEXCOLOR) {
                // "QLabel#name": the id selector's "#" and its name.
                _location nameAt = token->location;
                nameAt.offset += 1;
                nameAt.column += 1;
                rule->selectors.append(Node(new _grammar_ch(token->location, QLatin1Char('#'))));
                rule->selectors.append(
                    Node(new NQUQss::_grammar_id(nameAt, static_cast<const _grammar_blob*>(token.data())->text)));
                continue;
            }
            rule->selectors.append(token);
        }
        // fetch_property returns null only at the rule's "}" and throws at the end of the text, so
        // the loop cannot end on an unclosed rule.
        while (Node property = fetch_property(text, pos))
            rule->properties.append(property);
        return result;
    } catch (const Exception&) {
        // Passed on as it is, to keep the exact message and location. Other exceptions are turned
        // into Exception below, the one type that callers are told to expect.
        throw;
    } catch (const std::exception& e) {
        throw Exception(location, e.what());
    } catch (...) {
        throw Exception(location, "PARSER: rule retrieve internal error");
    }
}

Node Parser::fetch_property(QStringView text, qint64& pos)
{
    try {
        const Node name = fetch_next_grammar(text, pos);
        if (!name)
            throw Exception(location, "PARSER: rule declaration syntax error, unexpected EOF");
        // Read before a property name, "}" ends the rule, so an empty block "{}" is accepted and
        // gives a rule without properties.
        if (expected_char(name, QLatin1Char('}')))
            return {};
        if (name->id == _grammar::MACRO)
            throw Exception(name->location, "PARSER: rule syntax error, unexpected MACRO");
        // A name is an identifier or a variable. A stray ";" is neither, so "a: b;;" is refused at
        // the second semicolon.
        if (name->id != _grammar::ID && name->id != _grammar::VAR)
            throw Exception(name->location, "PARSER: rule declaration syntax error");

        const Node colon = fetch_next_grammar(text, pos);
        if (!colon)
            throw Exception(location, "PARSER: rule declaration syntax error, unexpected EOF");
        if (!expected_char(colon, QLatin1Char(':')))
            throw Exception(colon->location, "PARSER: rule declaration syntax error");

        auto* property = new _grammar_property(name->location, name);
        const Node result(property);
        for (;;) {
            // pos and location are saved as a pair and must be restored as a pair. With pos alone,
            // the "}" would be read twice and counted twice, and later columns would be wrong.
            const qint64 savedPos = pos;
            const _location savedLocation = location;
            const Node token = fetch_next_grammar(text, pos);
            if (!token)
                throw Exception(location, "PARSER: rule declaration syntax error, unexpected EOF");
            if (token->id == _grammar::MACRO)
                throw Exception(token->location, "PARSER: rule syntax error, unexpected MACRO");
            if (expected_char(token, QLatin1Char(';')))
                break;
            if (expected_char(token, QLatin1Char('}'))) {
                // Read again by the next call, which ends the rule: the last ";" is optional.
                pos = savedPos;
                location = savedLocation;
                break;
            }
            property->values.append(token);
        }
        // Catches "color: ;" as well as "color: }", and points at the name because there is no
        // value to point at.
        if (property->values.isEmpty())
            throw Exception(name->location, "PARSER: rule declaration syntax error, empty property");
        return result;
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        throw Exception(location, e.what());
    } catch (...) {
        throw Exception(location, "PARSER: rule declaration retrieve internal error");
    }
}

// ---- macro lines ------------------------------------------------------------------------

Node Parser::fetch_macro(QStringView body, const _location& location)
{
    // The line's body is read by a second parser in macro scope that starts at the body's own
    // location, so errors inside the line carry their place in the sheet. The constructor needs a
    // variable map, and this empty one serves only for that, as reading defines no variables.
    VariableMap lineVariables;
    Parser line(_lexem::macro_scope, lineVariables, location, include);
    qint64 pos = 0;
    const Node first = line.fetch_next_grammar(body, pos);
    if (!first)
        throw Exception(location, "PARSER: macro syntax error, unexpected EOL");
    if (first->id == _grammar::ID) {
        // The word is lowered first, so "##IF" and "##if" mean the same.
        const auto entry = keywords.constFind(static_cast<const _grammar_blob*>(first.data())->text.toLower());
        if (entry == keywords.cend())
            throw Exception(first->location, "PARSER: unknown macro name, syntax error");
        // The handler runs on the line's parser and not on this one. Its reading moves only that
        // parser's location, and the sheet's lexer stays just past the macro line.
        return (line.*(entry->second))(entry->first, first, body, pos);
    }
    if (first->id == _grammar::VAR)
        return line.fetch_define(_grammar::_grammar_id(0), first, body, pos);
    throw Exception(first->location, "PARSER: rule declaration syntax error");
}

bool failed(const NodeList& nodes, bool emptyIsFailure)
{
    if (nodes.isEmpty())
        return emptyIsFailure;
    // Only the first node is looked at, and a null first node does not count as a failure.
    return nodes.first() && nodes.first()->id == _grammar::ERROR;
}

}  // namespace NQUQss

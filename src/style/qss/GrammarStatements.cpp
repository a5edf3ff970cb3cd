// Statement nodes of the grammar tree: they only dump with macros allowed, as "//## " lines,
// and always dump their children with macros allowed.
#include "style/qss/Grammar.h"

namespace NQUQss {

namespace {

QString dumpStatements(const NodeList& nodes)
{
    QString text;
    for (const Node& node : nodes)
        text += node->dump(true);
    return text;
}

// One blank before every token: "//## IF" + " @a" + " ==" ...
QString dumpTokens(const NodeList& nodes)
{
    QString text;
    for (const Node& node : nodes)
        text += QLatin1Char(' ') + node->dump(true);
    return text;
}

}  // namespace

_grammar_dummy_inc::_grammar_dummy_inc(const _location& location, const Node& name)
    : _grammar(location, INCLUDE), name(name)
{
}

bool _grammar_dummy_inc::same(const _grammar& other) const
{
    return _grammar::same(other) && name == static_cast<const _grammar_dummy_inc&>(other).name;
}

QString _grammar_dummy_inc::dump(bool macros) const
{
    if (!macros)
        refuseDump();
    return QStringLiteral("//## INCLUDE ") + name->dump(true) + QLatin1Char('\n');
}

_grammar_def::_grammar_def(const _location& location, const Node& variable, const NodeList& expression)
    : _grammar(location, DEFINE), variable(variable), expression(expression)
{
}

bool _grammar_def::same(const _grammar& other) const
{
    if (!_grammar::same(other))
        return false;
    const auto& o = static_cast<const _grammar_def&>(other);
    return variable == o.variable && sameList(expression, o.expression);
}

QString _grammar_def::dump(bool macros) const
{
    if (!macros)
        refuseDump();
    return QStringLiteral("//## ") + variable->dump(true) + QStringLiteral(" =") + dumpTokens(expression) +
           QLatin1Char('\n');
}

_grammar_if::_grammar_if(const _location& location, const NodeList& condition)
    : _grammar(location, IF), conditions{condition}
{
}

bool _grammar_if::same(const _grammar& other) const
{
    if (!_grammar::same(other))
        return false;
    const auto& o = static_cast<const _grammar_if&>(other);
    return sameLists(conditions, o.conditions) && sameLists(branches, o.branches);
}

QString _grammar_if::dump(bool macros) const
{
    if (!macros)
        refuseDump();
    QString text;
    for (qsizetype i = 0; i < conditions.size(); ++i) {
        text += (i == 0 ? QStringLiteral("//## IF") : QStringLiteral("//## ELIF")) + dumpTokens(conditions[i]) +
                QLatin1Char('\n');
        if (i < branches.size())
            text += dumpStatements(branches[i]);
    }
    if (branches.size() > conditions.size())
        text += QStringLiteral("//## ELSE\n") + dumpStatements(branches[conditions.size()]);
    return text + QStringLiteral("//## ENDIF\n");
}

_grammar_dummy_elif::_grammar_dummy_elif(const _location& location, const NodeList& condition)
    : _grammar(location, ELIF), condition(condition)
{
}

bool _grammar_dummy_elif::same(const _grammar& other) const
{
    return _grammar::same(other) && sameList(condition, static_cast<const _grammar_dummy_elif&>(other).condition);
}

QString _grammar_dummy_elif::dump(bool) const
{
    refuseDump();
}

_grammar_dummy_else::_grammar_dummy_else(const _location& location) : _grammar(location, ELSE) {}

QString _grammar_dummy_else::dump(bool) const
{
    refuseDump();
}

_grammar_dummy_endif::_grammar_dummy_endif(const _location& location) : _grammar(location, ENDIF) {}

QString _grammar_dummy_endif::dump(bool) const
{
    refuseDump();
}

_grammar_select::_grammar_select(const _location& location, const NodeList& selector)
    : _grammar(location, SELECT), selector(selector)
{
}

bool _grammar_select::same(const _grammar& other) const
{
    if (!_grammar::same(other))
        return false;
    const auto& o = static_cast<const _grammar_select&>(other);
    return sameList(selector, o.selector) && sameLists(branches, o.branches) && sameList(otherwise, o.otherwise);
}

QString _grammar_select::dump(bool macros) const
{
    if (!macros)
        refuseDump();
    QString text = QStringLiteral("//## SELECT ") + dumpTokens(selector) + QLatin1Char('\n');
    // Table order; a branch with several values is written once per value.
    for (auto it = cases.cbegin(); it != cases.cend(); ++it) {
        text += QStringLiteral("//## WHEN ") + it.key()->dump(true) + QLatin1Char('\n');
        if (it.value() >= 0 && it.value() < branches.size())
            text += dumpStatements(branches[it.value()]);
    }
    if (!otherwise.isEmpty())
        text += QStringLiteral("//## OTHERWISE\n") + dumpStatements(otherwise);
    return text + QStringLiteral("//## ENDSELECT\n");
}

_grammar_dummy_when::_grammar_dummy_when(const _location& location, const QSet<Node>& values)
    : _grammar(location, WHEN), values(values)
{
}

QString _grammar_dummy_when::dump(bool) const
{
    refuseDump();
}

_grammar_dummy_otherwise::_grammar_dummy_otherwise(const _location& location) : _grammar(location, OTHERWISE)
{
}

QString _grammar_dummy_otherwise::dump(bool) const
{
    refuseDump();
}

_grammar_dummy_endselect::_grammar_dummy_endselect(const _location& location) : _grammar(location, ENDSELECT)
{
}

QString _grammar_dummy_endselect::dump(bool) const
{
    refuseDump();
}

_grammar_print::_grammar_print(const _location& location, const QList<NodeList>& groups)
    : _grammar_print(location, PRINT, groups)
{
}

_grammar_print::_grammar_print(const _location& location, _grammar_id id, const QList<NodeList>& groups)
    : _grammar(location, id), groups(groups)
{
}

bool _grammar_print::same(const _grammar& other) const
{
    return _grammar::same(other) && sameLists(groups, static_cast<const _grammar_print&>(other).groups);
}

QString _grammar_print::dump(bool macros) const
{
    if (!macros)
        refuseDump();
    QString text = QStringLiteral("//## ") + keyword();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        text += i == 0 ? QStringLiteral(" ") : QStringLiteral(", ");
        for (const Node& node : groups[i])
            text += node->dump(true);
    }
    return text;
}

QString _grammar_print::keyword() const
{
    return QStringLiteral("PRINT");
}

_grammar_dump::_grammar_dump(const _location& location, const QList<NodeList>& groups)
    : _grammar_print(location, DUMP, groups)
{
}

QString _grammar_dump::keyword() const
{
    return QStringLiteral("DUMP");
}

_grammar_assert::_grammar_assert(const _location& location, const QList<NodeList>& groups)
    : _grammar_print(location, ASSERT, groups)
{
}

QString _grammar_assert::keyword() const
{
    return QStringLiteral("ERROR");
}

_grammar_style::_grammar_style(const _location& location, const QString& name)
    : _grammar(location, STYLE), name(name)
{
}

bool _grammar_style::same(const _grammar& other) const
{
    return _grammar::same(other) && static_cast<const _grammar_style&>(other).name == name;
}

QString _grammar_style::dump(bool macros) const
{
    if (!macros)
        refuseDump();
    return QStringLiteral("//## STYLE ") + name;
}

_grammar_pal::_grammar_pal(const _location& location, const QString& name)
    : _grammar(location, PALETTE), name(name)
{
}

bool _grammar_pal::same(const _grammar& other) const
{
    return _grammar::same(other) && static_cast<const _grammar_pal&>(other).name == name;
}

QString _grammar_pal::dump(bool macros) const
{
    if (!macros)
        refuseDump();
    return QStringLiteral("//## PALETTE ") + name;
}

_grammar_merge::_grammar_merge(const _location& location, const QString& name)
    : _grammar(location, MERGE), name(name)
{
}

bool _grammar_merge::same(const _grammar& other) const
{
    return _grammar::same(other) && static_cast<const _grammar_merge&>(other).name == name;
}

QString _grammar_merge::dump(bool macros) const
{
    if (!macros)
        refuseDump();
    return QStringLiteral("//## MERGE ") + name;
}

}  // namespace NQUQss

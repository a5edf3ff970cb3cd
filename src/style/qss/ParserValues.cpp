// Values outside the tree: node <-> typed value, variable lookup and constants read from text.
#include "style/qss/Parser.h"

#include <QFont>

namespace NQUQss {

namespace {

bool isIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isRealType(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

// Keeps whole and real numbers apart, so 12 comes back from substitute_to_grammar as an integer
// node and 1.5 as a real one. is_real says which member of value to read.
QVariant numberVariant(const _grammar_num& number)
{
    return number.is_real ? QVariant(number.value.real) : QVariant(qlonglong(number.value.integral));
}

}  // namespace

// Converts in the opposite direction to grammar_to_substitute. A payload whose type does not fit
// its kind gives a null node instead of an exception, and handle_variable passes that null on to
// its caller.
Node Parser::substitute_to_grammar(const Value& value, const _location& at) const
{
    // Flags such as kEntityReadOnly share this field with the kind and have to be masked off, or a
    // read-only value would match no case.
    const quint32 kind = quint32(value.first) & kEntityKindMask;
    const QVariant& data = value.second;
    const int type = data.metaType().id();
    switch (kind) {
    case hexcolor:
    case id:
    case lit:
    case blob: {
        if (type != QMetaType::QString && type != QMetaType::QByteArray)
            return {};
        const QString text = data.toString();
        if (kind == hexcolor)
            return Node(new _grammar_hexcolor(at, text));
        if (kind == id)
            return Node(new NQUQss::_grammar_id(at, text));
        if (kind == lit)
            return Node(new _grammar_lit(at, text));
        return Node(new _grammar_blob(at, text));
    }
    case num:
        if (isIntegerType(type))
            return Node(new _grammar_num(at, qint64(data.toLongLong())));
        if (isRealType(type))
            return Node(new _grammar_num(at, data.toDouble()));
        if (type == QMetaType::Bool)
            return Node(new _grammar_num(at, qint64(data.toBool() ? 1 : 0)));
        return {};
    // A length is a list of exactly two entries, number and unit: 12 with the unit px is (12,
    // "px"). grammar_to_substitute builds the same shape.
    case len: {
        if (type != QMetaType::QVariantList)
            return {};
        const QVariantList list = data.toList();
        if (list.size() != 2 || list[1].metaType().id() != QMetaType::QString)
            return {};
        const int numberType = list[0].metaType().id();
        if (isIntegerType(numberType))
            return Node(new _grammar_len(at, qint64(list[0].toLongLong()), list[1].toString()));
        if (isRealType(numberType))
            return Node(new _grammar_len(at, list[0].toDouble(), list[1].toString()));
        return {};
    }
    case font:
        if (type != QMetaType::QFont)
            return {};
        return Node(new _grammar_font(at, data.value<QFont>()));
    default:
        return {};
    }
}

Value Parser::grammar_to_substitute(const Node& node) const
{
    switch (node->id) {
    case _grammar::HEXCOLOR:
    case _grammar::ID:
    case _grammar::LIT:
    case _grammar::BLOB:
        // The cast relies on _entity and the grammar ids having the same numbers for these four
        // kinds.
        return {_entity(node->id), static_cast<const _grammar_blob*>(node.data())->text};
    case _grammar::NUM:
        return {num, numberVariant(*static_cast<const _grammar_num*>(node.data()))};
    case _grammar::LEN: {
        const auto* length = static_cast<const _grammar_len*>(node.data());
        return {len, QVariantList{numberVariant(*length), length->unit}};
    }
    case _grammar::FONT:
        return {font, static_cast<const _grammar_font*>(node.data())->font};
    case _grammar::TUPLE:
    case _grammar::COMPILED:
    case _grammar::FUNCTION:
        // The structure is lost: the node is flattened to its text, and converting the value back
        // gives a blob node, not a tuple or a function.
        return {blob, node->dump(false)};
    default:
        throw Exception(node->location, "PREFLIGHT: substitution failed");
    }
}

// The map wins over variableResolver. A resolved value is not stored, so the resolver is asked
// again at the next lookup. undefined may be null, and it is not written when the lookup throws.
Node Parser::handle_variable(const Node& variableNode, _preflight_scope scope, bool* undefined) const
{
    const QString& name = static_cast<const _grammar_blob*>(variableNode.data())->text;
    const auto entry = variables.constFind(name);
    Value value;
    bool found = false;
    if (entry != variables.cend()) {
        value = *entry;
        found = true;
    } else if (variableResolver && variableResolver(name, value)) {
        found = true;
    }
    if (found) {
        if (undefined)
            *undefined = false;
        return substitute_to_grammar(value, variableNode->location);
    }
    // In a condition an unknown name counts as the number 0 instead of failing; undefined lets the
    // caller tell this 0 from a variable that really holds 0.
    if (scope & condition) {
        if (undefined)
            *undefined = true;
        return Node(new _grammar_num(variableNode->location, qint64(0)));
    }
    throw Exception(variableNode->location, "PREFLIGHT: variable resolver failed");
}

// Reads the first constant and ignores what follows it. Text that yields no node gives an invalid
// value, while a node with no value form, such as a variable, makes grammar_to_substitute throw.
Value Parser::parse_const(QStringView text)
{
    if (compiledLexems().isEmpty())
        throw Exception(location, "PARSER: internal initialization fault");
    if (text.isEmpty())
        throw Exception(location, "PARSER: no input");
    lineText = nullptr;
    qint64 pos = 0;
    const Node node = fetch_next_grammar(text, pos);
    if (!node)
        return {invalid, QVariant()};
    return grammar_to_substitute(node);
}

NodeList Parser::parse_consts_sequence(QStringView text)
{
    if (compiledLexems().isEmpty())
        throw Exception(location, "PARSER: internal initialization fault");
    if (text.isEmpty())
        throw Exception(location, "PARSER: no input");
    lineText = nullptr;
    qint64 pos = 0;
    NodeList nodes = fetch_all_grammars(text, pos);
    const Node context(new _grammar_function(_location{QStringLiteral("<none>"), 0, 0, 0}, Node()));
    return build_functions(context, nodes.begin(), nodes.end());
}

}  // namespace NQUQss

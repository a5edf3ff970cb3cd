// Token, value, rule and function-call nodes of the grammar tree. Statement nodes are in
// GrammarStatements.cpp.
#include "style/qss/Grammar.h"

#include <QFontInfo>

#include <cmath>

namespace NQUQss {

namespace {

// The seed is fixed at 0 so that a node's own hash never varies; the qHash overload for node
// pointers mixes in the container's seed.
size_t kindHash(quint32 kind)
{
    return ::qHash(kind, size_t(0));
}

// Values and selectors are written token by token with one blank between two spaced
// neighbours, so "1px solid #a0a0a0" and "QComboBox:hover" both come out as written.
QString joinSpaced(const NodeList& nodes, bool macros)
{
    QString text;
    const _grammar* previous = nullptr;
    for (const Node& node : nodes) {
        // A blank needs both neighbours to be spaced. In QComboBox:hover the colon is not, so no
        // blank appears on either side of it.
        if (previous && previous->spaced() && node->spaced())
            text += QLatin1Char(' ');
        text += node->dump(macros);
        // A borrowed pointer is enough, because nodes keeps the node alive for the whole loop.
        previous = node.data();
    }
    return text;
}

}  // namespace

// Gives each two-character operator a control character of its own, which fits the single QChar
// that a _grammar_ch or _grammar_op holds.
const QMap<QString, QChar> sDigraphsMap = {
    {QStringLiteral("~="), QChar(0x0003)},
    {QStringLiteral("=<"), QChar(0x0004)},
    {QStringLiteral(">="), QChar(0x0005)},
    {QStringLiteral("=="), QChar(0x0006)},
    {QStringLiteral("<>"), QChar(0x0007)},
};

// Lets nodes serve as hash keys by content. It has to agree with operator== below: nodes that
// compare equal must hash alike, and a null pointer counts as 0.
size_t qHash(const QSharedPointer<_grammar>& node, size_t seed) noexcept
{
    return (node ? node->hash() : 0) ^ seed;
}

// Compares content, not identity. The pointer test comes first, so two nulls are equal and a
// shared node equals itself without a walk through its children; that holds even for a number node
// containing NaN.
bool operator==(const QSharedPointer<_grammar>& a, const QSharedPointer<_grammar>& b) noexcept
{
    if (a.data() == b.data())
        return true;
    return a && b && a->same(*b);
}

// Compares in order, element by element, under the same rules as operator==: two nulls match, and
// a null never matches a node.
bool sameList(const NodeList& a, const NodeList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].data() == b[i].data())
            continue;
        if (!a[i] || !b[i] || !a[i]->same(*b[i]))
            return false;
    }
    return true;
}

// Applies sameList to each pair, so both the order of the lists and the order within them count.
bool sameLists(const QList<NodeList>& a, const QList<NodeList>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameList(a[i], b[i]))
            return false;
    }
    return true;
}

// ---- _grammar ---------------------------------------------------------------------------

_grammar::_grammar(const _location& location, _grammar_id id) : location(location), id(id) {}

_grammar::~_grammar() = default;

// The location is left out, so the same text read at two places compares equal. Overrides call
// this first and look at their own fields only when the ids agree.
bool _grammar::same(const _grammar& other) const
{
    return id == other.id;
}

// Hashing the id alone is valid for any subclass, since equal nodes share an id. A class that
// refines same but keeps this hash only gets more collisions.
size_t _grammar::hash() const
{
    return kindHash(id);
}

// By default a node joins its neighbours without a blank, as punctuation does; word-like nodes
// override this.
bool _grammar::spaced() const
{
    return false;
}

// Throws on every call, carrying this node's location, so a dump that ends here produces no text.
void _grammar::refuseDump() const
{
    throw Exception(location, "DUMP: internal logical error");
}

// ---- characters and operators -----------------------------------------------------------

_grammar_ch::_grammar_ch(const _location& location, QChar ch) : _grammar_ch(location, CH, ch) {}

_grammar_ch::_grammar_ch(const _location& location, _grammar_id id, QChar ch)
    : _grammar(location, id), ch(ch)
{
}

bool _grammar_ch::same(const _grammar& other) const
{
    // The id test must come first, because the static_cast is valid only for the matching class.
    // This relies on an id belonging to one class and its subclasses.
    return _grammar::same(other) && static_cast<const _grammar_ch&>(other).ch == ch;
}

size_t _grammar_ch::hash() const
{
    // Only what same compares may enter the hash; otherwise equal nodes could hash differently and
    // be missed in a lookup.
    return (kindHash(id) << 4) ^ ::qHash(ushort(ch.unicode()), size_t(0));
}

QString _grammar_ch::dump(bool) const
{
    return QString(ch);
}

// Stores and prints like a plain character but has its own id, so an operator "*" and a character
// "*" are not equal.
_grammar_op::_grammar_op(const _location& location, QChar ch) : _grammar_ch(location, OP, ch) {}

// ---- text nodes -------------------------------------------------------------------------

_grammar_blob::_grammar_blob(const _location& location, const QString& text)
    : _grammar_blob(location, BLOB, text)
{
}

// Subclasses pass their own id here and share the storage, comparison and hash. The id is part of
// the comparison, so an identifier and a literal with the same text stay different.
_grammar_blob::_grammar_blob(const _location& location, _grammar_id id, const QString& text)
    : _grammar(location, id), text(text)
{
}

bool _grammar_blob::same(const _grammar& other) const
{
    return _grammar::same(other) && static_cast<const _grammar_blob&>(other).text == text;
}

size_t _grammar_blob::hash() const
{
    return (kindHash(id) << 4) ^ ::qHash(text, size_t(0));
}

bool _grammar_blob::spaced() const
{
    return true;
}

QString _grammar_blob::dump(bool) const
{
    return text;
}

_grammar_var::_grammar_var(const _location& location, const QString& name)
    : _grammar_blob(location, VAR, name)
{
}

// The stored text is the bare name; the "@" exists only in the output.
QString _grammar_var::dump(bool) const
{
    return QLatin1Char('@') + text;
}

_grammar_hexcolor::_grammar_hexcolor(const _location& location, const QString& digits)
    : _grammar_blob(location, HEXCOLOR, digits)
{
}

// Expects digits without "#", the form in which Fn::buildResultColor stores a hexcolor value.
QString _grammar_hexcolor::dump(bool) const
{
    return QLatin1Char('#') + text;
}

_grammar_macro::_grammar_macro(const _location& location, const QString& text)
    : _grammar_blob(location, MACRO, text)
{
}

// A macro's dump ends its own line, so it takes no blank beside it, unlike the other text nodes.
bool _grammar_macro::spaced() const
{
    return false;
}

QString _grammar_macro::dump(bool macros) const
{
    // With macros false a single macro node makes the dump of the whole enclosing tree fail with
    // an exception.
    if (!macros)
        refuseDump();
    return QStringLiteral("<MACRO>: ") + text + QLatin1Char('\n');
}

_grammar_lit::_grammar_lit(const _location& location, const QString& text)
    : _grammar_blob(location, LIT, text)
{
}

// The quotes are added here, so text has to be the content without them.
QString _grammar_lit::dump(bool) const
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

_grammar_id::_grammar_id(const _location& location, const QString& text)
    : _grammar_blob(location, ID, text)
{
}

// ---- numbers and lengths ----------------------------------------------------------------

_grammar_num::_grammar_num(const _location& location, double real) : _grammar_num(location, NUM, real)
{
}

_grammar_num::_grammar_num(const _location& location, qint64 integral)
    : _grammar_num(location, NUM, integral)
{
}

// is_real records which member of value was set, and the comparison, hash and text functions below
// choose by it.
_grammar_num::_grammar_num(const _location& location, _grammar_id id, double real)
    : _grammar(location, id), is_real(1)
{
    value.real = real;
}

_grammar_num::_grammar_num(const _location& location, _grammar_id id, qint64 integral)
    : _grammar(location, id), is_real(0)
{
    value.integral = integral;
}

bool _grammar_num::sameNumber(const _grammar_num& other) const
{
    // An integral 1 and a real 1.0 are different nodes; no conversion takes place.
    if (is_real != other.is_real)
        return false;
    // Reals compare with ==: 0.0 equals -0.0 and NaN equals nothing.
    return is_real ? value.real == other.value.real : value.integral == other.value.integral;
}

size_t _grammar_num::numberHash() const
{
    // Qt's double hash maps -0.0 and 0.0 together, matching sameNumber.
    return is_real ? ::qHash(value.real, size_t(0)) : ::qHash(value.integral, size_t(0));
}

QString _grammar_num::numberText() const
{
    // The 'g' format drops trailing zeros, so a real 2.0 prints as "2", the same text as the
    // integral 2, although sameNumber keeps them apart.
    if (is_real)
        return QStringLiteral("%1").arg(value.real, 0, 'g', -1);
    return QStringLiteral("%1").arg(value.integral);
}

bool _grammar_num::same(const _grammar& other) const
{
    return _grammar::same(other) && sameNumber(static_cast<const _grammar_num&>(other));
}

size_t _grammar_num::hash() const
{
    return (kindHash(id) << 4) ^ numberHash();
}

bool _grammar_num::spaced() const
{
    return true;
}

QString _grammar_num::dump(bool) const
{
    return numberText();
}

_grammar_len::_grammar_len(const _location& location, double real, const QString& unit)
    : _grammar_num(location, LEN, real), unit(unit)
{
}

_grammar_len::_grammar_len(const _location& location, qint64 integral, const QString& unit)
    : _grammar_num(location, LEN, integral), unit(unit)
{
}

bool _grammar_len::same(const _grammar& other) const
{
    if (!_grammar::same(other))
        return false;
    const auto& o = static_cast<const _grammar_len&>(other);
    // Units are compared as text and never converted, and the number must agree in type as well:
    // 1px differs from 1pt and from a real 1.0px.
    return sameNumber(o) && o.unit == unit;
}

size_t _grammar_len::hash() const
{
    return (kindHash(id) << 8) ^ (numberHash() << 4) ^ ::qHash(unit, size_t(0));
}

QString _grammar_len::dump(bool) const
{
    return numberText() + unit;
}

// ---- fonts ------------------------------------------------------------------------------

_grammar_font::_grammar_font(const _location& location, const QFont& font)
    : _grammar(location, FONT), font(font)
{
}

bool _grammar_font::same(const _grammar& other) const
{
    return _grammar::same(other) && static_cast<const _grammar_font&>(other).font == font;
}

size_t _grammar_font::hash() const
{
    return (kindHash(id) << 4) ^ ::qHash(font, size_t(0));
}

bool _grammar_font::spaced() const
{
    return true;
}

// Prints the matched font in points at scale 1, while same and hash use the requested font. Two
// unequal nodes can therefore print the same text.
QString _grammar_font::dump(bool) const
{
    return fontShorthand(QFontInfo(font), 1, 1.0, nullptr);
}

// An unknown style yields "normal" with *ok false instead of throwing as Fn::mapFontStyle does. A
// caller that passes null for ok cannot tell the fallback from a real normal.
QString _grammar_font::fontStyle(QFont::Style style, bool* ok)
{
    if (ok)
        *ok = true;
    switch (style) {
    case QFont::StyleNormal:
        return QStringLiteral("normal");
    case QFont::StyleItalic:
        return QStringLiteral("italic");
    case QFont::StyleOblique:
        return QStringLiteral("oblique");
    }
    if (ok)
        *ok = false;
    return QStringLiteral("normal");
}

// Weights other than the hundreds from 100 to 900 fall back to "normal" with *ok false, so 450
// prints like 400.
QString _grammar_font::fontWeight(int weight, bool* ok)
{
    if (ok)
        *ok = true;
    switch (weight) {
    case 100:
    case 200:
    case 300:
    case 500:
    case 600:
    case 800:
    case 900:
        return QString::number(weight);
    case 400:
        return QStringLiteral("normal");
    case 700:
        return QStringLiteral("bold");
    default:
        break;
    }
    if (ok)
        *ok = false;
    return QStringLiteral("normal");
}

QString _grammar_font::fontShorthand(const QFontInfo& info, int units, double scale, bool* ok)
{
    const QFont::Style style = info.style();
    const int weight = info.weight();
    // Both flags start true because a branch below may call only one of the two helpers, or
    // neither.
    bool styleOk = true;
    bool weightOk = true;
    QString words;
    // One "normal" stands for both style and weight, so the word is never written twice; an italic
    // font of weight 400 gives just "italic".
    if (style == QFont::StyleNormal && weight == 400)
        words = QStringLiteral("normal");
    else if (weight == 400)
        words = fontStyle(style, &styleOk);
    else if (style == QFont::StyleNormal)
        words = fontWeight(weight, &weightOk);
    else
        words = fontStyle(style, &styleOk) + QLatin1Char(' ') + fontWeight(weight, &weightOk);
    if (ok)
        *ok = styleOk && weightOk;

    if (units > 0) {
        // The arg call with several strings substitutes them in one pass, so a "%1" inside a
        // family name stays as it is. Points keep one decimal: 9 at scale 1.5 gives 13.5pt.
        return QStringLiteral("%1 %2pt \"%3\"")
            .arg(words, QString::number(info.pointSizeF() * scale, 'f', 1), info.family());
    }
    // Pixels are rounded up to a whole number: 13 at scale 1.5 is 19.5 and prints as 20px.
    const qint64 pixels = qint64(std::ceil(info.pixelSize() * scale));
    return QStringLiteral("%1 %2px \"%3\"").arg(words, QString::number(pixels), info.family());
}

// ---- tuples -----------------------------------------------------------------------------

_grammar_tuple::_grammar_tuple(const _location& location, const NodeList& items)
    : _grammar_tuple(location, TUPLE, items)
{
}

_grammar_tuple::_grammar_tuple(const _location& location, _grammar_id id, const NodeList& items)
    : _grammar(location, id), items(items)
{
}

// Items are compared in order, and the id check keeps a TUPLE apart from a COMPILED node with the
// same items.
bool _grammar_tuple::same(const _grammar& other) const
{
    return _grammar::same(other) && sameList(items, static_cast<const _grammar_tuple&>(other).items);
}

bool _grammar_tuple::spaced() const
{
    return true;
}

QString _grammar_tuple::dump(bool macros) const
{
    QString text;
    // Puts a blank between all neighbours whatever their spaced() says, unlike joinSpaced.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += items[i]->dump(macros);
    }
    return text;
}

_grammar_compiled::_grammar_compiled(const _location& location, const NodeList& items)
    : _grammar_tuple(location, COMPILED, items)
{
}

// ---- errors -----------------------------------------------------------------------------

_grammar_error::_grammar_error(const _location& location, const QString& message)
    : _grammar(location, ERROR), exception(location, message)
{
}

// An error node has no sheet syntax, so dumping a tree that contains one throws. The failure
// reported is the dump's own, not the exception stored in the node.
QString _grammar_error::dump(bool) const
{
    refuseDump();
}

// ---- function calls, properties, rules --------------------------------------------------

_grammar_function::_grammar_function(const _location& location, const Node& name,
                                     const QList<Argument>& arguments)
    : _grammar(location, FUNCTION), name(name), arguments(arguments)
{
}

// Arguments are compared by position, names included, so f(a: 1, b: 2) and f(b: 2, a: 1) are
// different calls.
bool _grammar_function::same(const _grammar& other) const
{
    if (!_grammar::same(other))
        return false;
    const auto& o = static_cast<const _grammar_function&>(other);
    // The sizes must agree before the loop, which indexes both lists with one counter.
    if (!(name == o.name) || arguments.size() != o.arguments.size())
        return false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i].first != o.arguments[i].first || !(arguments[i].second == o.arguments[i].second))
            return false;
    }
    return true;
}

bool _grammar_function::spaced() const
{
    return true;
}

// Named arguments get a "name: " prefix and positional ones only their value, as in f(1,x: 2). The
// name node and the argument nodes are dereferenced unchecked, so none may be null.
QString _grammar_function::dump(bool macros) const
{
    QString text = name->dump(macros) + QLatin1Char('(');
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        if (!arguments[i].first.isEmpty())
            text += arguments[i].first + QStringLiteral(": ");
        text += arguments[i].second->dump(macros);
    }
    return text + QLatin1Char(')');
}

_grammar_property::_grammar_property(const _location& location, const Node& name,
                                     const NodeList& values)
    : _grammar(location, PROPERTY), name(name), values(values)
{
}

bool _grammar_property::same(const _grammar& other) const
{
    if (!_grammar::same(other))
        return false;
    const auto& o = static_cast<const _grammar_property&>(other);
    return name == o.name && sameList(values, o.values);
}

// Writes one indented declaration without a line end, such as "  color:#a0a0a0;"; the enclosing
// rule supplies the line breaks.
QString _grammar_property::dump(bool macros) const
{
    return QStringLiteral("  ") + name->dump(macros) + QLatin1Char(':') + joinSpaced(values, macros) +
           QLatin1Char(';');
}

_grammar_rule::_grammar_rule(const _location& location, const NodeList& selectors,
                             const NodeList& properties)
    : _grammar(location, RULE), selectors(selectors), properties(properties)
{
}

// The order of selectors and of properties matters: the same declarations in another order make a
// different rule.
bool _grammar_rule::same(const _grammar& other) const
{
    if (!_grammar::same(other))
        return false;
    const auto& o = static_cast<const _grammar_rule&>(other);
    return sameList(selectors, o.selectors) && sameList(properties, o.properties);
}

// Each property starts on a new line and the brace closes on its own, while a rule without
// properties stays on one line, as in "QLabel {}". The text ends in a line break either way.
QString _grammar_rule::dump(bool macros) const
{
    QString text = joinSpaced(selectors, macros) + QStringLiteral(" {");
    for (const Node& property : properties)
        text += QLatin1Char('\n') + property->dump(macros);
    if (!properties.isEmpty())
        text += QLatin1Char('\n');
    return text + QStringLiteral("}\n");
}

}  // namespace NQUQss

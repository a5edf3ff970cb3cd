/*
 * Turns the argument list of a style-function call into checked C++ values, and turns fonts and
 * colours back into sheet text. separateArguments splits the call into a positional list and a
 * named map. The readers that take the map look up one key, check its kind, convert it and erase
 * it, so what is left in the map afterwards is what no reader asked for. An absent key yields a
 * default and leaves the map alone. A failed check ends in raise, which throws std::runtime_error
 * instead of returning an error value.
 */
#include "style/core/QssFn.h"

#include "style/QssParse.h"
#include "style/qss/Grammar.h"
#include "style/qss/Qss.h"

#include <QFontInfo>

#include <cmath>
#include <stdexcept>

namespace NQUQss {

namespace {

using Table = QMap<QString, int>;

// A null name marks a message without a placeholder; an empty but non-null one is still
// substituted. Because this never returns, callers can end a branch with it and need no dummy
// return value.
[[noreturn]] void raise(const char* message, const QString& name = QString())
{
    QString text = QString::fromUtf8(message);
    if (!name.isNull())
        text = text.arg(name);
    throw std::runtime_error(text.toStdString());
}

// A keyword argument: identifiers only, lower-cased, looked up in table.
int keywordArgument(Fn::Named& named, const QString& name, const Table& table, int defaultValue)
{
    const auto it = named.constFind(name);
    if (it == named.cend())
        return defaultValue;
    if (kindOf(it.value()) != id)
        raise("identifier type expected for argument '%1'", name);
    // Only the argument is lower-cased, so a table key containing a capital could never match.
    const auto found = table.constFind(it->second.toString().toLower());
    if (found == table.cend())
        raise("unknown enum element in argument '%1'", name);
    const int value = found.value();
    named.remove(name);
    return value;
}

}  // namespace

// Appends to both outputs without clearing them, so callers pass them in empty. With (a, b, x: 1)
// positional receives a and b and named receives x; (x: 1, a) throws.
void Fn::separateArguments(const Arguments& arguments, Positional& positional, Named& named)
{
    for (const auto& [name, value] : arguments) {
        if (name.isEmpty()) {
            if (!named.isEmpty())
                raise("named arguments should be at tail");
            positional.append(value);
        } else {
            // QMap::insert would silently replace the earlier value, so a repeated name has to be
            // caught first.
            if (named.contains(name))
                raise("duplicate named argument");
            named.insert(name, value);
        }
    }
}

qlonglong Fn::consumeIntegralArgument(Named& named, const QString& name, qlonglong defaultValue)
{
    const auto it = named.constFind(name);
    if (it == named.cend())
        return defaultValue;
    bool ok = false;
    // A kind other than num leaves ok false and so fails below. A num held as a double converts
    // too, so wholeness is not tested here; consumeThemeArgument makes that comparison itself.
    const qlonglong value = kindOf(it.value()) == num ? it->second.toLongLong(&ok) : 0;
    if (!ok)
        raise("integer type expected for argument '%1'", name);
    named.remove(name);
    return value;
}

double Fn::consumeRealArgument(Named& named, const QString& name, double defaultValue)
{
    const auto it = named.constFind(name);
    if (it == named.cend())
        return defaultValue;
    bool ok = false;
    const double value = kindOf(it.value()) == num ? it->second.toDouble(&ok) : 0.0;
    if (!ok)
        raise("real type expected for argument '%1'", name);
    named.remove(name);
    return value;
}

QString Fn::consumeStringArgument(Named& named, const QString& name, const QString& defaultValue)
{
    const auto it = named.constFind(name);
    if (it == named.cend())
        return defaultValue;
    // Bare words, quoted literals and blobs are all taken here, whereas keywordArgument insists on
    // a bare identifier.
    if (!isText(it.value()))
        raise("literal type expected for argument '%1'", name);
    const QString value = it->second.toString();
    named.remove(name);
    return value;
}

// Returns the number with a unit code, 0 for px and 1 for pt, so 12pt gives {12.0, 1}. The default
// is handed back unchecked, which lets a caller pass a marker outside those codes.
std::pair<double, int> Fn::consumeLengthArgument(Named& named, const QString& name, std::pair<double, int> defaultValue)
{
    const auto it = named.constFind(name);
    if (it == named.cend())
        return defaultValue;
    QVariantList length;
    const quint32 kind = kindOf(it.value());
    if (kind == len) {
        length = it->second.toList();
    } else if (kind == lit || kind == blob) {
        // Text is parsed again so that a length inside quotes or a blob is accepted. It must be
        // one LEN node, as in "12pt", or a NUM followed by an ID, as in "12 pt".
        const NodeList nodes = parse_consts_sequence(it->second.toString());
        if (failed(nodes, true))
            raise("length type expected for argument '%1'", name);
        if (nodes.size() == 1 && nodes.first()->id == _grammar::LEN) {
            const Value v = parse_const(it->second.toString());
            if (kindOf(v) != len)
                raise("length type expected for argument '%1'", name);
            length = v.second.toList();
        } else if (nodes.size() == 2 && nodes.at(0)->id == _grammar::NUM && nodes.at(1)->id == _grammar::ID) {
            const QString text = dump(NodeList{nodes.at(0)}, false);
            const Value number = parse_const(text);
            // The kind of number is not tested at this point; a value that is not numeric is
            // refused by the type switch below.
            length = {number.second, dump(NodeList{nodes.at(1)}, false)};
        } else {
            raise("length type expected for argument '%1'", name);
        }
    } else {
        raise("length type expected for argument '%1'", name);
    }
    // Guards the at(0) and at(1) calls that follow, whichever branch filled the list.
    if (length.size() != 2)
        raise("length type expected for argument '%1'", name);
    // Units are compared case-sensitively, so "PX" is refused.
    const QString unit = length.at(1).toString();
    int units = 0;
    if (unit == QLatin1String("pt"))
        units = 1;
    else if (unit != QLatin1String("px"))
        raise("length type expected pt/px units for argument '%1'", name);
    const int type = length.at(0).typeId();
    double number = 0.0;
    switch (type) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::Short: case QMetaType::ULong: case QMetaType::UShort:
    case QMetaType::Double: case QMetaType::Float:
        number = length.at(0).toDouble();
        break;
    default:
        raise("length type expected for argument '%1'", name);
    }
    named.remove(name);
    return {number, units};
}

std::pair<double, int> Fn::consumeFontSizeArgument(Named& named)
{
    // The unit -1 is the reliable sign of an absent size, since a parsed length yields only 0 or
    // 1.
    return consumeLengthArgument(named, QStringLiteral("size"), {-1.0, -1});
}

// Reads the same "format" key as consumeFontFormatArgument, with different words. Whichever runs
// first removes it, and the other then sees it as absent.
Fn::ColorFormat Fn::consumeColorFormatArgument(Named& named)
{
    static const Table table{{QStringLiteral("hex"), hex}, {QStringLiteral("rgb"), rgb}};
    return ColorFormat(keywordArgument(named, QStringLiteral("format"), table, hex));
}

int Fn::consumeImageModeArgument(Named& named, int defaultMode)
{
    static const Table table{{QStringLiteral("auto"), 8}, {QStringLiteral("off"), 17}, {QStringLiteral("retina"), 26}};
    return keywordArgument(named, QStringLiteral("mode"), table, defaultMode);
}

int Fn::consumeUnitsArgument(Named& named, int defaultUnits)
{
    // The codes agree with those of consumeLengthArgument and with mapFontSize, which treats 0 and
    // below as pixels.
    static const Table table{{QStringLiteral("px"), 0}, {QStringLiteral("pt"), 1}};
    return keywordArgument(named, QStringLiteral("units"), table, defaultUnits);
}

int Fn::consumeDimArgument(Named& named)
{
    static const Table table{{QStringLiteral("width"), 0}, {QStringLiteral("height"), 1}};
    // Absence gives -1 because 0 already means width.
    return keywordArgument(named, QStringLiteral("dim"), table, -1);
}

// Accepts a keyword or the numbers 0 and 1, and returns the table's code; an absent argument
// counts as system.
int Fn::consumeThemeArgument(Named& named)
{
    static const Table table{{QStringLiteral("system"), 0}, {QStringLiteral("auto"), 1},
                             {QStringLiteral("light"), 2}, {QStringLiteral("dark"), 3}};
    const QString name = QStringLiteral("theme");
    const auto it = named.constFind(name);
    if (it == named.cend())
        return 0;
    if (kindOf(it.value()) == num) {
        bool ok = false;
        const qlonglong value = it->second.toLongLong(&ok);
        // A double must equal its converted integer: 1.0 passes, while 1.4 is refused even though
        // it converts to 1.
        if (!ok || (value != 0 && value != 1) || !(it->second.typeId() != QMetaType::Double || it->second.toDouble() == double(value)))
            raise("unexpected type/value of 'theme' argument");
        named.remove(name);
        // The numeric form is a dark flag: 1 becomes 3 (dark) and 0 becomes 2 (light).
        return value == 1 ? 3 : 2;
    }
    if (kindOf(it.value()) != id)
        raise("unexpected type/value of 'theme' argument");
    return keywordArgument(named, name, table, 0);
}

int Fn::consumeFontWeightArgument(Named& named)
{
    static const Table table{{QStringLiteral("thin"), 100},     {QStringLiteral("extralight"), 200},
                             {QStringLiteral("light"), 300},    {QStringLiteral("normal"), 400},
                             {QStringLiteral("medium"), 500},   {QStringLiteral("demibold"), 600},
                             {QStringLiteral("bold"), 700},     {QStringLiteral("extrabold"), 800},
                             {QStringLiteral("black"), 900}};
    const QString name = QStringLiteral("weight");
    const auto it = named.constFind(name);
    if (it == named.cend())
        return -1;
    if (kindOf(it.value()) == num) {
        // This call erases the entry, so the iterator must not be used after it.
        const qlonglong value = consumeIntegralArgument(named, name, 0);
        if (value <= 0)
            raise("unexpected type/value of 'weight' argument");
        // Clamping happens before the narrowing to int, so a huge number becomes 1000 instead of
        // wrapping.
        return int(qMin<qlonglong>(value, 1000));
    }
    if (kindOf(it.value()) != id)
        raise("unexpected type/value of 'weight' argument");
    return keywordArgument(named, name, table, -1);
}

int Fn::consumeFontStyleArgument(Named& named)
{
    // The codes equal the values of QFont::StyleNormal, StyleItalic and StyleOblique; -1 stands
    // for an absent style.
    static const Table table{{QStringLiteral("normal"), 0}, {QStringLiteral("italic"), 1}, {QStringLiteral("oblique"), 2}};
    const QString name = QStringLiteral("style");
    const auto it = named.constFind(name);
    if (it == named.cend())
        return -1;
    if (kindOf(it.value()) != id)
        raise("unexpected type/value of 'style' argument");
    return keywordArgument(named, name, table, -1);
}

// The result follows the convention of mapFontSize: positive is a factor, 0 means the automatic
// scale and negative means no scaling. A literal 0 therefore acts like auto.
double Fn::consumeScaleArgument(Named& named, double defaultScale)
{
    static const Table table{{QStringLiteral("off"), -1}, {QStringLiteral("auto"), 0}};
    const QString name = QStringLiteral("scale");
    const auto it = named.constFind(name);
    if (it == named.cend())
        return defaultScale;
    if (kindOf(it.value()) == num)
        return consumeRealArgument(named, name, 0.0);
    if (kindOf(it.value()) != id)
        raise("unexpected type/value of 'scale' argument");
    return keywordArgument(named, name, table, -1);
}

int Fn::consumeFontFormatArgument(Named& named)
{
    const QString name = QStringLiteral("format");
    const auto it = named.constFind(name);
    if (it == named.cend())
        return 0;
    // The entry is erased only after the overload has finished with the reference into the map.
    const int mask = consumeFontFormatArgument(it.value());
    named.remove(name);
    return mask;
}

// Builds a bit mask from blank-separated words: "style weight" gives 1 | 2 = 3, and "all" gives
// 15, every bit. Words are matched case-sensitively, and empty text gives 0.
int Fn::consumeFontFormatArgument(const Value& value)
{
    static const Table table{{QStringLiteral("style"), 1}, {QStringLiteral("weight"), 2},
                             {QStringLiteral("size"), 4},  {QStringLiteral("name"), 8},
                             {QStringLiteral("family"), 8}, {QStringLiteral("all"), 15},
                             {QStringLiteral("shorthand"), 15}};
    const quint32 kind = kindOf(value);
    if (kind != id && kind != blob && kind != lit)
        raise("unexpected type of argument");
    int mask = 0;
    for (const QString& part : value.second.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto found = table.constFind(part);
        if (found == table.cend())
            raise("unexpected argument token");
        mask |= found.value();
    }
    return mask;
}

// Works on a value rather than the map, so it removes nothing and suits a positional argument.
int Fn::consumeColorEffectArgument(const Value& value)
{
    static const Table table{{QStringLiteral("none"), 0},     {QStringLiteral("pressed"), 1},
                             {QStringLiteral("deeppressed"), 2}, {QStringLiteral("disabled"), 3},
                             {QStringLiteral("rollover"), 4}, {QStringLiteral("hover"), 4}};
    if (kindOf(value) != id)
        raise("identifier type expected for argument");
    const auto found = table.constFind(value.second.toString().toLower());
    if (found == table.cend())
        raise("unknown enum element in argument");
    return found.value();
}

QString Fn::mapFontStyle(const QFont& info)
{
    switch (info.style()) {
    case QFont::StyleNormal:
        return QStringLiteral("normal");
    case QFont::StyleItalic:
        return QStringLiteral("italic");
    case QFont::StyleOblique:
        return QStringLiteral("oblique");
    }
    raise("internal error: unexpected font style");
}

// Prints 400 and 700 as words and the other hundreds up to 900 as digits. A weight in between,
// such as 450, throws.
QString Fn::mapFontWeight(const QFont& info)
{
    switch (info.weight()) {
    case 400:
        return QStringLiteral("normal");
    case 700:
        return QStringLiteral("bold");
    case 100: case 200: case 300: case 500: case 600: case 800: case 900:
        return QString::number(info.weight());
    default:
        raise("internal error: unexpected font weight");
    }
}

// Writes "normal" once when both parts are normal and otherwise leaves out the normal part, so an
// italic font of weight 700 gives "italic bold" and an upright one just "bold".
QString Fn::mapFontStyleEx(const QFont& info)
{
    const bool normalStyle = info.style() == QFont::StyleNormal;
    const bool normalWeight = info.weight() == 400;
    if (normalStyle && normalWeight)
        return QStringLiteral("normal");
    if (normalWeight)
        return mapFontStyle(info);
    if (normalStyle)
        return mapFontWeight(info);
    return mapFontStyle(info) + QLatin1Char(' ') + mapFontWeight(info);
}

QString Fn::mapFontSize(const QFont& info, double scale, double autoScale, int units)
{
    double size = units <= 0 ? double(info.pixelSize()) : info.pointSizeF();
    // QFont reports -1 for the unit its size was not set in, so the matched font supplies the
    // figure.
    if (size <= 0) {
        const QFontInfo matched(info);
        size = units <= 0 ? double(matched.pixelSize()) : matched.pointSizeF();
    }
    if (size <= 0)
        raise("internal error: unexpected font size [no default font given?]");
    if (scale > 0)
        size *= scale;
    else if (scale == 0)
        size *= autoScale;
    // Pixels round up, and the small subtraction absorbs floating-point noise: 10 * 1.1 is
    // slightly above 11 and would otherwise become 12. A true fraction such as 12.2 still gives
    // 13.
    if (units <= 0)
        return QStringLiteral("%1px").arg(qint64(std::ceil(size - 1e-9)));
    return QStringLiteral("%1pt").arg(size, 0, 'f', 1);
}

QString Fn::mapFontName(const QFont& info)
{
    // The quotes keep a family name with blanks together as one literal.
    return QStringLiteral("\"%1\"").arg(info.family().isEmpty() ? QFontInfo(info).family() : info.family());
}

Value Fn::buildResultColor(const QColor& color, ColorFormat format)
{
    if (!color.isValid() || (format != hex && format != rgb))
        raise("no valid color found");
    // QColor::name() gives "#rrggbb" without alpha. The hexcolor kind stores the digits alone, so
    // the "#" is cut off for it but kept for the rgb conversion.
    const QString name = color.name();
    if (format == hex)
        return {hexcolor, name.mid(1)};
    return {blob, NQUQssParse::hexColor2RgbFn(name)};
}

}  // namespace NQUQss

// The eight built-in style functions: url, hasInclude, images, size, qtColor, osColor,
// paletteColor and qtFont. A failure is the result (invalid, text) that the evaluator reports.
#include "style/core/QssCorePvt.h"

#include "style/QssParse.h"
#include "style/appearance/AppearanceObserver.h"
#include "style/core/QssFn.h"

#include <QApplication>
#include <QDir>
#include <QMetaEnum>
#include <QStyle>
#include <QWidget>

#include <stdexcept>

using Core = NQUStyleCore::QssCorePvt;
using NQUQss::Fn;
using NQUQss::Value;
using namespace NQUQss;

namespace {

// Gives up with this text as the function's result, since guarded catches the error. The noreturn
// mark lets a branch end here without a value, as the default cases of the switches below do.
[[noreturn]] void throwError(const char* message)
{
    throw std::runtime_error(message);
}

// Has to run after the consume calls, as whatever is still in named counts as unknown. All
// leftover names go into one message, so two stray arguments are reported together.
void rejectLeftovers(const Fn::Named& named)
{
    if (!named.isEmpty())
        throw std::runtime_error(
            QStringLiteral("unknown named argument(s): %1").arg(named.keys().join(QStringLiteral(", "))).toStdString());
}

// Runs body; a runtime error becomes its text, anything else the function's fixed text.
template <typename Body>
Value guarded(const char* fallback, Body body)
{
    // Exceptions end here, so a failure reaches the caller as an ordinary value of kind invalid.
    // The fixed text covers errors that aren't runtime errors, such as a failed allocation.
    try {
        return body();
    } catch (const std::runtime_error& error) {
        return {invalid, QString::fromUtf8(error.what())};
    } catch (...) {
        return {invalid, QString::fromUtf8(fallback)};
    }
}

// Reads a colour from a literal or blob: with a leading "#" Qt parses it, and other text has to be
// something rgbFn2HexColor can turn into hex. When that gives nothing the colour is invalid, which
// the caller has to test if it matters.
QColor colorFromText(const QString& text)
{
    if (text.startsWith(QLatin1Char('#')))
        return QColor::fromString(text);
    const QString hex = NQUQssParse::rgbFn2HexColor(text);
    return hex.isEmpty() ? QColor() : QColor::fromString(hex);
}

// Turns a key name into its enum number. The ok flag decides, not the number, because keyToValue
// also returns a number, -1, for an unknown key. The caller passes the error text, so the message
// can say whether a colour, a group or a role was wrong.
int enumValue(const QMetaEnum& meta, const QString& key, const char* unknown)
{
    bool ok = false;
    const int value = meta.keyToValue(key.toLatin1().constData(), &ok);
    if (!ok || key.isEmpty())
        throwError(unknown);
    return value;
}

}  // namespace

// Resolves one image and hands the path back through arguments, which become a single unnamed
// literal. The returned value itself has kind none and carries no path.
Value Core::urlFunctionProcessor(Arguments& arguments, QWidget* widget)
{
    return guarded("no url found", [&]() -> Value {
        Fn::Positional positional;
        Fn::Named named;
        Fn::separateArguments(arguments, positional, named);
        const QString ext = Fn::consumeStringArgument(named, QStringLiteral("ext"), QString());
        // ext has to be consumed first because the default mode depends on it: imgOff for an
        // outline image, imgAuto otherwise.
        const int mode = Fn::consumeImageModeArgument(named, NQUStyleCore::isOutlineImage(ext) ? imgOff : imgAuto);
        rejectLeftovers(named);
        if (positional.size() != 1)
            throwError("wrong number of arguments");
        if (!isText(positional.first()))
            throwError("wrong type of argument");
        const ImageURI uri = resolveImageURI(widget, positional.first().second.toString(), ext, mode | imgEscapeAt);
        // Assigned only after the checks and the resolving have succeeded, so an error before this
        // point doesn't leave a half-built list.
        arguments = {{QString(), {lit, uri.path}}};
        return {none, true};
    });
}

// Answers the number 1 or 0. A name that can't be an include gives 0, while a wrong count or type
// of arguments is an error. For the name "dark" it looks for "dark.qss.i", first in sheets, then
// in the directories of qssPaths.
Value Core::hasIncludeFunctionProcessor(Arguments& arguments, QWidget*)
{
    return guarded("no include found [in a bad way]", [&]() -> Value {
        Fn::Positional positional;
        Fn::Named named;
        Fn::separateArguments(arguments, positional, named);
        if (positional.size() != 1)
            throwError("wrong number of arguments");
        rejectLeftovers(named);
        if (kindOf(positional.first()) != lit)
            throwError("wrong type of argument");
        const QString name = positional.first().second.toString();
        const QString fileName = name + QStringLiteral(".qss.i");
        // Tested before the character check, so an entry already in sheets is found whatever its
        // name contains.
        if (sheets.contains(fileName))
            return {num, 1};
        // The name reaches a directory filter: the same names as the include statement.
        for (const char* bad : {"/", "\\", "..", "*", "?", "["})
            if (name.contains(QLatin1String(bad)))
                return {num, 0};
        // entryList reads its names as wildcard patterns, so a "*" let through would match other
        // include files. The first hit ends the search; with no paths the index starts at -1 and
        // the answer is 0.
        for (qsizetype i = qssPaths.size() - 1; i >= 0; --i)
            if (!QDir(qssPaths.at(i)).entryList({fileName}, QDir::Files, QDir::NoSort).isEmpty())
                return {num, 1};
        return {num, 0};
    });
}

// Walks the arguments in their written order, because position has a meaning here: ext and mode
// may stand only before the first path, and a path must be followed by at least one named colour.
// Splitting them into positional and named ones would lose which colour belongs to which path.
Value Core::imagesFunctionProcessor(Arguments& arguments, QWidget* widget)
{
    return guarded("no images found", [&]() -> Value {
        static const QMetaEnum modes = QMetaEnum::fromType<NQUStyle::ImageMode>();
        QString ext;
        int mode = imgAuto;
        bool hasExt = false, hasMode = false;
        // One entry per path, with its colours keyed by state number. An invalid QColor in the map
        // stands for the word "solid".
        QList<std::pair<QString, QMap<int, QColor>>> images;
        for (const auto& [name, value] : std::as_const(arguments)) {
            if (name.isEmpty()) {
                // A second path arriving while the previous one still has no colour is an error.
                if (!images.isEmpty() && images.last().second.isEmpty())
                    throwError("no named arguments after url");
                if (!isText(value))
                    throwError("wrong type of argument");
                images.append({resolveImageURI(widget, value.second.toString(), ext, mode).path, {}});
            } else if (images.isEmpty()) {
                // The consume helpers read from a map of named arguments, so this one gets a map
                // of its own. The map is new for each argument and can't reveal a repeated name,
                // which is why the two flags exist.
                Fn::Named one{{name, value}};
                if (name == QLatin1String("ext")) {
                    if (hasExt)
                        throwError("duplicate ext argument");
                    hasExt = true;
                    ext = Fn::consumeStringArgument(one, name, QString());
                    if (ext.isEmpty())
                        throwError("empty ext argument");
                } else if (name == QLatin1String("mode")) {
                    if (hasMode)
                        throwError("duplicate mode argument");
                    hasMode = true;
                    mode = Fn::consumeImageModeArgument(one, imgAuto) | imgEscapeAt;
                } else {
                    throwError("unexpected named leading argument");
                }
            } else {
                // Once a path has been seen, a name has to be a key of ImageMode; even "ext" and
                // "mode" are then looked up as states.
                bool ok = false;
                const int state = modes.keyToValue(name.toLatin1().constData(), &ok);
                if (!ok)
                    throwError("unexpected named argument");
                QColor color;
                // A hexcolor value holds its digits without the "#", so it is put back before Qt
                // parses the text. Other identifiers are tried as colour names.
                const quint32 kind = kindOf(value);
                if (kind == hexcolor)
                    color = QColor::fromString(QLatin1Char('#') + value.second.toString());
                else if (kind == id && value.second.toString() == QLatin1String("solid"))
                    color = QColor();
                else if (kind == id)
                    color = QColor::fromString(value.second.toString());
                else if (kind == lit || kind == blob)
                    color = colorFromText(value.second.toString());
                else
                    throwError("wrong type of argument");
                // "solid" leaves the colour invalid on purpose, so it has to be exempt from the
                // validity test, which would otherwise refuse it.
                const bool solid = kind == id && value.second.toString() == QLatin1String("solid");
                if (!solid && !color.isValid())
                    throwError("no valid color found");
                // Inserting replaces, so when a state is given twice for one path the later colour
                // wins.
                images.last().second.insert(state, color);
            }
        }
        if (images.isEmpty())
            throwError("no image(s) given");
        // The loop checks a path's colours only when the next path arrives, so the last path is
        // checked here.
        if (images.last().second.isEmpty())
            throwError("no named arguments after url");
        // The images are flattened again: a path with two states becomes three arguments, the
        // literal path and two named colours. The map sorts by key, so the states come out in the
        // order of their enum numbers, not as written. Valid colours are all written in the hex
        // format, whichever form they came in.
        Arguments rebuilt;
        for (const auto& [path, colors] : std::as_const(images)) {
            rebuilt.append({QString(), {lit, path}});
            for (auto it = colors.cbegin(); it != colors.cend(); ++it) {
                const QString state = QString::fromLatin1(modes.valueToKey(it.key()));
                if (it.value().isValid())
                    rebuilt.append({state, Fn::buildResultColor(it.value(), Fn::hex)});
                else
                    rebuilt.append({state, {id, QStringLiteral("solid")}});
            }
        }
        arguments = rebuilt;
        return {none, true};
    });
}

// Measures one image and answers a single side of it as text. There is no default side, so a call
// without dim is an error.
Value Core::sizeFunctionProcessor(Arguments& arguments, QWidget* widget)
{
    return guarded("no font found", [&]() -> Value {
        Fn::Positional positional;
        Fn::Named named;
        Fn::separateArguments(arguments, positional, named);
        const QString ext = Fn::consumeStringArgument(named, QStringLiteral("ext"), QString());
        const int mode = Fn::consumeImageModeArgument(named, NQUStyleCore::isOutlineImage(ext) ? imgOff : imgAuto);
        const int units = Fn::consumeUnitsArgument(named, 0);
        const int dim = Fn::consumeDimArgument(named);
        if (dim < 0)
            throwError("dim argument required");
        rejectLeftovers(named);
        if (positional.size() != 1)
            throwError("wrong number of arguments");
        if (!isText(positional.first()))
            throwError("wrong type of argument");
        const ImageURI uri = resolveImageURI(widget, positional.first().second.toString(), ext, mode | imgMeasure);
        // dim 0 takes the width, another value the height. The units only choose the suffix: a
        // width of 24 becomes "24pt" when units is 1 and "24px" otherwise.
        const int side = dim == 0 ? uri.size.width() : uri.size.height();
        return {blob, QStringLiteral("%1%2").arg(side).arg(units == 1 ? QStringLiteral("pt") : QStringLiteral("px"))};
    });
}

// Reads one colour, shifts its brightness in at most one direction and writes it in the requested
// format.
Value Core::qtColorFunctionProcessor(Arguments& arguments, QWidget*)
{
    return guarded("no color found", [&]() -> Value {
        Fn::Positional positional;
        Fn::Named named;
        Fn::separateArguments(arguments, positional, named);
        const Fn::ColorFormat format = Fn::consumeColorFormatArgument(named);
        // 100 percent changes nothing in Qt's darker and lighter, so it serves as the default for
        // an argument that wasn't given.
        const qlonglong darker = Fn::consumeIntegralArgument(named, QStringLiteral("darker"), 100);
        const qlonglong lighter = Fn::consumeIntegralArgument(named, QStringLiteral("lighter"), 100);
        rejectLeftovers(named);
        if (positional.size() != 1)
            throwError("wrong number of arguments");
        const Value& value = positional.first();
        QColor color;
        switch (kindOf(value)) {
        case hexcolor:
            color = QColor::fromString(QLatin1Char('#') + value.second.toString());
            break;
        case id:
            color = QColor::fromString(value.second.toString());
            break;
        case lit:
        case blob:
            color = colorFromText(value.second.toString());
            break;
        default:
            throwError("wrong type of argument");
        }
        // An invalid colour skips this block and goes on to buildResultColor, so its brightness
        // arguments aren't checked.
        if (color.isValid()) {
            if (darker > 100 && lighter > 100)
                throwError("darker and lighter at a time? are you nuts?");
            // darker 150 divides the brightness by 1.5, and lighter 150 multiplies it by 1.5. The
            // number is capped before the cast, because one above INT_MAX wouldn't fit the int. A
            // value below 100 given alone, such as darker 50, falls through to the error.
            if (darker > 100)
                color = color.darker(int(qMin<qlonglong>(darker, INT_MAX)));
            else if (lighter > 100)
                color = color.lighter(int(qMin<qlonglong>(lighter, INT_MAX)));
            else if (darker != 100 || lighter != 100)
                throwError("wrong brightness shift value");
        }
        return Fn::buildResultColor(color, format);
    });
}

// The first argument names the colour and an optional second one its effect, which is 0 when left
// out. The names are turned into enum numbers here, and the observer supplies the colour for the
// chosen theme.
Value Core::osColorFunctionProcessor(Arguments& arguments, QWidget*)
{
    return guarded("no color found", [&]() -> Value {
        Fn::Positional positional;
        Fn::Named named;
        Fn::separateArguments(arguments, positional, named);
        const Fn::ColorFormat format = Fn::consumeColorFormatArgument(named);
        const int theme = Fn::consumeThemeArgument(named);
        rejectLeftovers(named);
        if (positional.isEmpty() || positional.size() > 2)
            throwError("wrong number of arguments");
        const int effect = positional.size() == 2 ? Fn::consumeColorEffectArgument(positional.at(1)) : 0;
        if (kindOf(positional.first()) != id)
            throwError("identifier type expected for argument");
        const int color = enumValue(QMetaEnum::fromType<NQUStyle::OSColor>(), positional.first().second.toString(), "unknown color");
        return Fn::buildResultColor(observer()->osColor(NQUStyle::OSColor(color), NQUStyle::OSColorEffect(effect),
                                                        NQUStyle::OSTheme(theme)),
                                    format);
    });
}

// Chooses a palette first and then reads one role from it. The "of" argument gives the source: the
// word "widget" or the key of a base style. Without it the application's palette is used.
Value Core::paletteColorFunctionProcessor(Arguments& arguments, QWidget* widget)
{
    return guarded("no color found", [&]() -> Value {
        Fn::Positional positional;
        Fn::Named named;
        Fn::separateArguments(arguments, positional, named);
        const Fn::ColorFormat format = Fn::consumeColorFormatArgument(named);
        QPalette palette;
        const auto of = named.constFind(QStringLiteral("of"));
        if (of != named.cend()) {
            // Lowercased, so the case of the word doesn't matter. It is a copy, which matters
            // because the iterator is no longer valid once its entry is removed below.
            const QString key = of->second.toString().toLower();
            if (key == QLatin1String("widget")) {
                if (!widget)
                    throwError("no widget here");
                palette = widget->palette();
            } else {
                const auto base = baseStyle(key);
                if (!base.first)
                    throw std::runtime_error(
                        QStringLiteral("no base style with '%1' built-in style key").arg(key).toStdString());
                palette = base.second;
            }
            // Taken out by hand because no consume function handles it; left in place,
            // rejectLeftovers would report it as unknown.
            named.remove(QStringLiteral("of"));
        } else {
            // The process may run without a QApplication. The cast is tested first, so style() is
            // called only when there is one.
            if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !QApplication::style())
                throwError("no base app style at the moment");
            palette = QGuiApplication::palette();
        }
        rejectLeftovers(named);
        if (positional.isEmpty() || positional.size() > 2)
            throwError("wrong number of arguments");
        // The active group applies unless a second argument names another.
        int group = QPalette::Active;
        if (positional.size() == 2) {
            if (kindOf(positional.at(1)) != id)
                throwError("identifier type expected for argument");
            group = enumValue(QMetaEnum::fromType<QPalette::ColorGroup>(), positional.at(1).second.toString(), "unknown color grop");
        }
        if (kindOf(positional.first()) != id)
            throwError("identifier type expected for argument");
        const int role = enumValue(QMetaEnum::fromType<QPalette::ColorRole>(), positional.first().second.toString(), "unknown color role");
        return Fn::buildResultColor(palette.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role)).color(), format);
    });
}

// Works in three steps: take a font from the source argument, apply the explicit size, weight and
// style to it, then return either the font itself or a text with the parts that the format asks
// for.
Value Core::qtFontFunctionProcessor(Arguments& arguments, QWidget* widget)
{
    return guarded("no font found", [&]() -> Value {
        Fn::Positional positional;
        Fn::Named named;
        Fn::separateArguments(arguments, positional, named);
        if (positional.size() != 1)
            throwError("wrong number of arguments");
        const double scale = Fn::consumeScaleArgument(named, -1.0);
        // Units default to 1 here, where the size function defaults to 0. They and the scale only
        // affect the text that mapFontSize writes, not the font.
        const int units = Fn::consumeUnitsArgument(named, 1);
        const int formatMask = Fn::consumeFontFormatArgument(named);
        const auto size = Fn::consumeFontSizeArgument(named);
        const int weight = Fn::consumeFontWeightArgument(named);
        const int style = Fn::consumeFontStyleArgument(named);
        rejectLeftovers(named);

        const Value& source = positional.first();
        // This local hides the enumerator of the same name, so the value kind has to be written
        // NQUQss::font below.
        QFont font;
        const quint32 kind = kindOf(source);
        if (kind == id) {
            const QString word = source.second.toString();
            if (word == QLatin1String("widget")) {
                if (!widget)
                    throwError("no widget here");
                // QFontInfo describes the font that matching really found, not the one requested.
                // Only family, point size, weight and slant are copied, so an underline on the
                // widget's font, for example, is dropped.
                const QFontInfo info(widget->font());
                font = QFont(info.family());
                font.setPointSizeF(info.pointSizeF());
                font.setWeight(QFont::Weight(info.weight()));
                font.setStyle(info.style());
            } else if (word == QLatin1String("base")) {
                font = QGuiApplication::font();
            } else {
                throwError("unexpected font definition");
            }
        } else if (kind == lit || kind == blob) {
            // A QFont has no invalid state to test, so the parser reports success through this
            // flag.
            bool found = false;
            font = NQUQssParse::fontShorthand(source.second, &found);
            if (!found)
                throwError("wrong type of font argument");
        } else if (kind == NQUQss::font) {
            font = source.second.value<QFont>();
        } else {
            throwError("wrong type of font argument");
        }

        // Applied after the source is read, so explicit values win over it. A second member of 0
        // means pixels, cut to a whole number: 13.6 becomes 13. Otherwise the size is in points
        // and keeps its fraction.
        if (size.first > 0) {
            if (size.second == 0)
                font.setPixelSize(int(size.first));
            else
                font.setPointSizeF(size.first);
        }
        // A negative weight or style means that none was given, and the source font keeps its own.
        if (weight >= 0)
            font.setWeight(QFont::Weight(weight));
        if (style >= 0)
            font.setStyle(QFont::Style(style));

        // Without a format the result stays a font value, which this function also accepts as its
        // source, so calls can be nested.
        if (formatMask == 0)
            return {NQUQss::font, font};
        const QFont& info = font;
        QString text;
        // The mask adds 1 for style, 2 for weight, 4 for size and 8 for family. A single part may
        // stand alone, but a combination needs both size and family, 4 + 8 = 12. So 14 gives
        // weight, size and family, while 3 or 5 ends in the error.
        switch (formatMask) {
        case 1:
            text = Fn::mapFontStyle(info);
            break;
        case 2:
            text = Fn::mapFontWeight(info);
            break;
        case 4:
            text = Fn::mapFontSize(info, scale, scaleFactor, units);
            break;
        case 8:
            text = Fn::mapFontName(info);
            break;
        case 12: case 13: case 14: case 15: {
            // Mask 15 has both low bits and gets style and weight from one call; 13 takes the
            // style alone, 14 the weight alone, and 12 leaves the prefix empty.
            QString prefix;
            if (formatMask & 1 && formatMask & 2)
                prefix = Fn::mapFontStyleEx(info);
            else if (formatMask & 1)
                prefix = Fn::mapFontStyle(info);
            else if (formatMask & 2)
                prefix = Fn::mapFontWeight(info);
            // The space depends on the prefix, so that the text doesn't begin with a blank when
            // there is none.
            if (!prefix.isEmpty())
                text = prefix + QLatin1Char(' ');
            text += Fn::mapFontSize(info, scale, scaleFactor, units) + QLatin1Char(' ') + Fn::mapFontName(info);
            break;
        }
        default:
            throwError("unexpected argument combination");
        }
        return {blob, text};
    });
}

// The argument toolkit of the built-in style functions: split a call's arguments, read and
// remove named arguments with defaults and keyword tables, print font properties in sheet
// syntax and build colour results. A bad argument throws std::runtime_error with the message
// that the function's failure result carries.
// Threads: GUI thread (keyword tables are built once and only read afterwards).
#pragma once

#include "style/qss/Entity.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMap>
#include <QString>

#include <utility>

namespace NQUQss {

struct Fn {
    using Arguments = QList<std::pair<QString, Value>>;
    using Positional = QList<Value>;
    using Named = QMap<QString, Value>;
    enum ColorFormat { hex = 0, rgb = 1 };

    static void separateArguments(const Arguments& arguments, Positional& positional, Named& named);

    static qlonglong consumeIntegralArgument(Named& named, const QString& name, qlonglong defaultValue);
    static double consumeRealArgument(Named& named, const QString& name, double defaultValue);
    static QString consumeStringArgument(Named& named, const QString& name, const QString& defaultValue);
    static std::pair<double, int> consumeLengthArgument(Named& named, const QString& name, std::pair<double, int> defaultValue);
    static std::pair<double, int> consumeFontSizeArgument(Named& named);

    static ColorFormat consumeColorFormatArgument(Named& named);
    static int consumeImageModeArgument(Named& named, int defaultMode);
    static int consumeUnitsArgument(Named& named, int defaultUnits);
    static int consumeDimArgument(Named& named);
    static int consumeThemeArgument(Named& named);
    static int consumeFontWeightArgument(Named& named);
    static int consumeFontStyleArgument(Named& named);
    static double consumeScaleArgument(Named& named, double defaultScale);
    static int consumeFontFormatArgument(Named& named);
    static int consumeFontFormatArgument(const Value& value);
    static int consumeColorEffectArgument(const Value& value);

    // Font printers: the size, weight, style and family the font asks for; a size the font
    // leaves open (point size of a pixel-sized font and back) comes from the matched font.
    static QString mapFontStyle(const QFont& font);
    static QString mapFontWeight(const QFont& font);
    static QString mapFontStyleEx(const QFont& font);
    static QString mapFontSize(const QFont& font, double scale, double autoScale, int units);
    static QString mapFontName(const QFont& font);

    static Value buildResultColor(const QColor& color, ColorFormat format);
};

}  // namespace NQUQss

// Style values to Qt values: colours, font shorthands, gradient stops, lengths and the image
// lists of image buttons and labels, plus the two colour notations ("#rrggbb" and
// "rgb(r,g,b)"). A value comes as text, as a function call (a two-item QStringList: the
// name, then the text of the arguments) or already typed (QColor, double).
// No function throws or reports: a failure gives the empty or invalid result (and a false
// found flag where there is one).
// Threads: GUI thread (no shared state apart from one compiled regular expression).
#pragma once

#include "style/Style.h"

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <utility>

class NQUQssParse {
public:
    using ImageModes = QMap<NQUStyle::ImageMode, QColor>;
    using ImagesModes = QList<std::pair<QString, ImageModes>>;

    static QColor color(const QVariant& value);
    // "#0a1b2c" -> "rgb(10,27,44)"; anything else a null string.
    static QString hexColor2RgbFn(const QString& text);
    // "rgb(10, 27, 44)" -> "#0a1b2c"; anything else a null string.
    static QString rgbFn2HexColor(const QString& text);
    // [style and weight words or numbers] [size in pt or px] ["family"].
    static QFont fontShorthand(const QVariant& value, bool* found = nullptr);
    // The stops of gradient(<position> <colour> ...), in the order written.
    static QGradientStops gradient(const QVariant& value);
    static double length(const QString& text, QString* unit = nullptr, bool* found = nullptr);
    static double length(const QVariant& value, QString* unit = nullptr, bool* found = nullptr);
    // images("name", normal: #fff, hover: solid, "name2", ...): per image the colour of each
    // mode given; an invalid colour means the image's own colours.
    static ImagesModes imagesModes(const QVariant& value);
};

// One parsed SVG: its XML tree, its natural size in pixels at a resolution and the mapping
// from its user units to those pixels (the viewBox fitted as preserveAspectRatio asks).
// Threads: any; plain data.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QXmlStreamAttributes>

#include <optional>

class NQUSvgDocument {
public:
    // The SVG at dpi, or nothing when it is not well-formed XML, is not an <svg> or has no
    // size. The XML tree (dom) is built only when withTree is set.
    static std::optional<NQUSvgDocument> parse(const QByteArray& data, double dpi, bool withTree);
    // The file's bytes (a resource path too), or nothing when it cannot be read.
    static std::optional<QByteArray> read(const QString& path);

    // A number with an optional unit, in pixels at dpi; nothing for %, em, ex or no number.
    static std::optional<double> length(const QString& text, double dpi);
    // The leading number of text (units ignored), else fallback.
    static double number(const QString& text, double fallback = 0.0);
    // A whole number of pixels (already rounded or truncated) as an int; nothing when it is not
    // finite or does not fit, where a plain conversion would be undefined.
    static std::optional<int> toInt(double value);

    QDomDocument dom;
    QSizeF size;                 // natural size in pixels
    std::optional<QRectF> viewBox;
    QRectF drawing;              // where the viewBox lands inside (0, 0, size)
    QTransform userToPixel;      // user units to pixels at dpi
};

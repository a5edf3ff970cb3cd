/*
 * Works out an SVG's natural size in pixels and the transform from its user units to those pixels.
 * The root's attributes come either from a full DOM tree or from a streaming pass, and from then
 * on both routes share the same code. The size must be settled before the mapping, because the
 * scale factors are the size divided by the viewBox. Unusable text is reported as an empty
 * optional or the caller's fallback, so the caller decides what it means.
 */
#include "style/svg/SvgDocument.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>

namespace {

const QRegularExpression& lengthPattern()
{
    // An exponent needs a digit after its e, so "2em" splits into 2 and the unit "em". Text after
    // the unit, as in "12px 3", makes the match fail.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*([a-zA-Z%]*)\s*$)"));
    return pattern;
}

}  // namespace

std::optional<QByteArray> NQUSvgDocument::read(const QString& path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<double> NQUSvgDocument::length(const QString& text, double dpi)
{
    const QRegularExpressionMatch match = lengthPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2).toLower();
    if (unit.isEmpty() || unit == QLatin1String("px"))
        return value;
    // 72 points make an inch: 12pt at 96 dpi is 12 * 96 / 72 = 16 pixels.
    if (unit == QLatin1String("pt"))
        return value * dpi / 72.0;
    if (unit == QLatin1String("pc"))
        return value * dpi / 6.0;
    if (unit == QLatin1String("in"))
        return value * dpi;
    if (unit == QLatin1String("cm"))
        return value * dpi / 2.54;
    if (unit == QLatin1String("mm"))
        return value * dpi / 25.4;
    return std::nullopt;
}

double NQUSvgDocument::number(const QString& text, double fallback)
{
    // Not anchored at the end, unlike the pattern for lengths, so "12abc" reads as 12.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?))"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : fallback;
}

std::optional<int> NQUSvgDocument::toInt(double value)
{
    // The bounds are exact as doubles; NaN fails both comparisons.
    if (value >= static_cast<double>(std::numeric_limits<int>::min()) &&
        value <= static_cast<double>(std::numeric_limits<int>::max()))
        return static_cast<int>(value);
    return std::nullopt;
}

std::optional<NQUSvgDocument> NQUSvgDocument::parse(const QByteArray& data, double dpi, bool withTree)
{
    NQUSvgDocument svg;
    QXmlStreamAttributes attributes;
    if (withTree) {
        if (!svg.dom.setContent(data, true))
            return std::nullopt;
        const QDomElement root = svg.dom.documentElement();
        if (root.tagName() != QLatin1String("svg"))
            return std::nullopt;
        const QDomNamedNodeMap map = root.attributes();
        for (int i = 0; i < map.size(); ++i)
            attributes.append(map.item(i).nodeName(), map.item(i).nodeValue());
    } else {
        // Checked whole for well-formedness without building a tree.
        QXmlStreamReader reader(data);
        bool root = true;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && root) {
                if (reader.name() != QLatin1String("svg"))
                    return std::nullopt;
                // Copied now, because the reader's attributes belong to the current token only.
                attributes = reader.attributes();
                root = false;
            }
        }
        // An error anywhere in the data rejects it, even after a good root; root is still true
        // when no element was met.
        if (reader.hasError() || root)
            return std::nullopt;
    }
    const auto attribute = [&attributes](const char* name) {
        return attributes.value(QLatin1String(name)).toString();
    };

    const QStringList box = attribute("viewBox")
                                .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    // Anything but four numbers with a positive width and height counts as no viewBox, which keeps
    // the divisions below away from zero.
    if (box.size() == 4) {
        bool ok[4] = {};
        const QRectF rect(box[0].toDouble(&ok[0]), box[1].toDouble(&ok[1]), box[2].toDouble(&ok[2]),
                          box[3].toDouble(&ok[3]));
        if (ok[0] && ok[1] && ok[2] && ok[3] && rect.width() > 0 && rect.height() > 0)
            svg.viewBox = rect;
    }
    // A percentage gives no length here, so width and height of "100%" fall back to the viewBox's
    // own size.
    const std::optional<double> width = length(attribute("width"), dpi);
    const std::optional<double> height = length(attribute("height"), dpi);
    if (width && height) {
        svg.size = QSizeF(*width, *height);
    } else if (svg.viewBox) {
        // One side given: the other keeps the viewBox's proportions.
        const double ratio = svg.viewBox->height() / svg.viewBox->width();
        // With a viewBox of 24 by 12 the ratio is 0.5, so a width of 48 alone gives a height of
        // 24.
        if (width)
            svg.size = QSizeF(*width, *width * ratio);
        else if (height)
            svg.size = QSizeF(*height / ratio, *height);
        else
            svg.size = svg.viewBox->size();
    } else {
        return std::nullopt;
    }
    // The negated form also rejects NaN. A zero side passes; the rendering code refuses sides
    // below 1 itself.
    if (!(svg.size.width() >= 0) || !(svg.size.height() >= 0))
        return std::nullopt;

    svg.drawing = QRectF(QPointF(0, 0), svg.size);
    if (svg.viewBox) {
        const QRectF& vb = *svg.viewBox;
        const QString aspect = attribute("preserveAspectRatio").simplified();
        double sx = svg.size.width() / vb.width();
        double sy = svg.size.height() / vb.height();
        if (!aspect.startsWith(QLatin1String("none"))) {
            // The default: the whole viewBox, uniformly scaled and centred.
            const double k = std::min(sx, sy);
            sx = sy = k;
            // A 10 by 10 viewBox in a size of 100 by 50 has factors 10 and 5; k is 5 and the
            // drawing is 50 by 50 at (25, 0).
            svg.drawing = QRectF((svg.size.width() - vb.width() * k) / 2,
                                 (svg.size.height() - vb.height() * k) / 2, vb.width() * k, vb.height() * k);
        }
        // The offset takes the viewBox's origin to the drawing's corner. Without a viewBox the
        // transform stays the identity.
        svg.userToPixel = QTransform(sx, 0, 0, sy, svg.drawing.x() - vb.x() * sx, svg.drawing.y() - vb.y() * sy);
    }
    return svg;
}

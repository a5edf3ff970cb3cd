/*
 * Renders SVG bytes to images and reads painter paths or a size from them. The public overloads
 * differ only in where the bytes come from and how the colours are given; they bring both to one
 * form and pass them to shared helpers. For an image, the bytes are parsed for their geometry, the
 * sides are checked, and the drawing step recolours and serialises the tree if there are colours
 * before QSvgRenderer paints. An unreadable file travels as an empty optional, which each helper
 * turns into its own failure value.
 */
#include "style/svg/SvgImageUtils.h"

#include "style/svg/SvgDocument.h"
#include "style/svg/SvgPathReader.h"
#include "style/svg/SvgRecolor.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace {

// Larger images are refused rather than allocated (a scale typo must not take gigabytes).
constexpr double kMaxSide = 16384;

using ColorMap = NQUSvgImageUtils::ColorMap;

std::optional<QByteArray> fileData(const QString& path)
{
    return NQUSvgDocument::read(path);
}

// The map has an entry even when both colours are invalid, so the fill and stroke overloads take
// the route through the tree.
ColorMap pairMap(const QColor& fill, const QColor& stroke)
{
    return ColorMap{{QLatin1String(""), {fill, stroke}}};
}

// A side in whole pixels (halves away from zero); -1 when it does not fit an int.
int roundSide(double side)
{
    // The -1 fails the size check in draw(), which then gives a null image.
    return NQUSvgDocument::toInt(std::round(side)).value_or(-1);
}

// Draws svg scaled by scale into a new image of size, at its top-left corner.
QImage draw(const QByteArray& data, const ColorMap& colors, const QSize& size, double scale,
            const NQUSvgDocument& parsed)
{
    // Needed here although renderAtScale() checks too, because renderAtSize() passes the caller's
    // size on unchecked.
    if (size.width() < 1 || size.height() < 1 || size.width() > kMaxSide || size.height() > kMaxSide)
        return QImage();
    QByteArray source = data;
    if (!colors.isEmpty()) {
        // The tree is this call's own parse: recolour it in place.
        QDomDocument dom = parsed.dom;
        // Copies of a QDomDocument share their nodes, so this changes parsed.dom as well, const or
        // not. Nothing may rely on the old colours afterwards.
        NQUSvgRecolor::apply(dom, colors);
        // An indent of -1 adds no whitespace, so text content keeps its spacing.
        source = dom.toByteArray(-1);
    }
    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return QImage();
    // Without a viewBox one user unit is one pixel at this resolution.
    renderer.setViewBox(parsed.viewBox ? *parsed.viewBox : QRectF(QPointF(0, 0), parsed.size));
    // Painted in the raster engine's native format, handed out as RGBA8888 (not premultiplied).
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory could not be allocated.
    if (image.isNull())
        return QImage();
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is converted.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The target rectangle is in natural pixels and the painter does the enlarging: a 24 by 24
        // drawing at scale 2 covers 48 by 48.
        painter.scale(scale, scale);
        renderer.render(&painter, parsed.drawing);
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

QImage renderAtScale(const std::optional<QByteArray>& data, double scale, const ColorMap& colors, double dpi)
{
    if (!data)
        return QImage();
    // The tree is built only for recolouring; without colours draw() hands the original bytes to
    // the renderer.
    const std::optional<NQUSvgDocument> svg = NQUSvgDocument::parse(*data, dpi, !colors.isEmpty());
    if (!svg || svg->size.width() < 1 || svg->size.height() < 1 || !std::isfinite(scale) || scale <= 0)
        return QImage();
    const double w = svg->size.width() * scale, h = svg->size.height() * scale;
    // Compared as doubles, before rounding to int. A side of 17 at scale 1.5 is 25.5 and becomes
    // 26.
    if (w > kMaxSide || h > kMaxSide)
        return QImage();
    return draw(*data, colors, QSize(roundSide(w), roundSide(h)), scale, *svg);
}

QImage renderAtSize(const std::optional<QByteArray>& data, const QSize& size, const ColorMap& colors, double dpi)
{
    if (!data)
        return QImage();
    const std::optional<NQUSvgDocument> svg = NQUSvgDocument::parse(*data, dpi, !colors.isEmpty());
    if (!svg || svg->size.width() < 1 || svg->size.height() < 1)
        return QImage();
    // One side below 1 is enough to drop the other as well.
    if (size.width() < 1 || size.height() < 1) {
        const QSize natural(roundSide(svg->size.width()), roundSide(svg->size.height()));
        return draw(*data, colors, natural, 1.0, *svg);
    }
    // The smaller factor fits both sides: a 24 by 12 drawing in 48 by 48 gets min(2, 4) = 2 and
    // leaves the lower half transparent.
    const double scale = std::min(size.width() / svg->size.width(), size.height() / svg->size.height());
    return draw(*data, colors, size, scale, *svg);
}

QList<QPainterPath> pathsOf(const std::optional<QByteArray>& data, double dpi)
{
    if (!data)
        return {};
    // The path reader walks the DOM, so the tree is requested here.
    const std::optional<NQUSvgDocument> svg = NQUSvgDocument::parse(*data, dpi, true);
    if (!svg)
        return {};
    return NQUSvgPathReader::paths(*svg);
}

QSize sizeOf(const std::optional<QByteArray>& data)
{
    if (!data)
        return QSize(-1, -1);
    // At 72 dpi a point is one pixel. A width of 10.9 is reported as 10, while rendering at scale
    // 1 rounds it to 11.
    const std::optional<NQUSvgDocument> svg = NQUSvgDocument::parse(*data, 72, false);
    if (!svg)
        return QSize(-1, -1);
    // Truncated; a side beyond an int is no size at all.
    const std::optional<int> width = NQUSvgDocument::toInt(std::trunc(svg->size.width()));
    const std::optional<int> height = NQUSvgDocument::toInt(std::trunc(svg->size.height()));
    if (!width || !height)
        return QSize(-1, -1);
    return QSize(*width, *height);
}

}  // namespace

QImage NQUSvgImageUtils::renderFile(const QString& path, double scale, const ColorMap& colors, double dpi)
{
    return renderAtScale(fileData(path), scale, colors, dpi);
}
QImage NQUSvgImageUtils::renderFile(const QString& path, double scale, const QColor& fill, const QColor& stroke,
                                    double dpi)
{
    return renderAtScale(fileData(path), scale, pairMap(fill, stroke), dpi);
}
QImage NQUSvgImageUtils::renderFile(const QString& path, double scale, double dpi)
{
    return renderAtScale(fileData(path), scale, {}, dpi);
}
QImage NQUSvgImageUtils::renderFile(const QString& path, const QSize& size, const ColorMap& colors, double dpi)
{
    return renderAtSize(fileData(path), size, colors, dpi);
}
QImage NQUSvgImageUtils::renderFile(const QString& path, const QSize& size, const QColor& fill,
                                    const QColor& stroke, double dpi)
{
    return renderAtSize(fileData(path), size, pairMap(fill, stroke), dpi);
}
QImage NQUSvgImageUtils::renderFile(const QString& path, const QSize& size, double dpi)
{
    return renderAtSize(fileData(path), size, {}, dpi);
}

// The bytes become a filled optional even when empty; the parser then refuses them, so the result
// is a null image.
QImage NQUSvgImageUtils::renderData(const QByteArray& data, double scale, const ColorMap& colors, double dpi)
{
    return renderAtScale(data, scale, colors, dpi);
}
QImage NQUSvgImageUtils::renderData(const QByteArray& data, double scale, const QColor& fill, const QColor& stroke,
                                    double dpi)
{
    return renderAtScale(data, scale, pairMap(fill, stroke), dpi);
}
QImage NQUSvgImageUtils::renderData(const QByteArray& data, double scale, double dpi)
{
    return renderAtScale(data, scale, {}, dpi);
}
QImage NQUSvgImageUtils::renderData(const QByteArray& data, const QSize& size, const ColorMap& colors, double dpi)
{
    return renderAtSize(data, size, colors, dpi);
}
QImage NQUSvgImageUtils::renderData(const QByteArray& data, const QSize& size, const QColor& fill,
                                    const QColor& stroke, double dpi)
{
    return renderAtSize(data, size, pairMap(fill, stroke), dpi);
}
QImage NQUSvgImageUtils::renderData(const QByteArray& data, const QSize& size, double dpi)
{
    return renderAtSize(data, size, {}, dpi);
}

QList<QPainterPath> NQUSvgImageUtils::pathsFile(const QString& path, double dpi)
{
    return pathsOf(fileData(path), dpi);
}
QList<QPainterPath> NQUSvgImageUtils::pathsData(const QByteArray& data, double dpi)
{
    return pathsOf(data, dpi);
}

QSize NQUSvgImageUtils::defaultSizeFile(const QString& path)
{
    return sizeOf(fileData(path));
}
QSize NQUSvgImageUtils::defaultSizeData(const QByteArray& data)
{
    return sizeOf(data);
}

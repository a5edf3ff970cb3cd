/*
 * Searches descriptions from the front, so the first entry holding a mode wins, and turns an
 * entry's path and colour into an image. Rendered resources sit in one static cache shared by all
 * widgets, while measure() and logical() convert between device pixels and device-independent
 * ones.
 */
#include "style/widgets/ImageModes.h"

#include "style/svg/SvgImageUtils.h"

#include <QCache>
#include <QWidget>

#include <cmath>

namespace NQUImageModes {

void edit(NQUQssParse::ImagesModes& description, const QString& path, const QColor& color, NQUStyle::ImageMode mode)
{
    for (qsizetype i = 0; i < description.size(); ++i) {
        if (description[i].second.contains(mode)) {
            description[i].second.remove(mode);
            if (description[i].second.isEmpty())
                description.removeAt(i);
            // Stopping here matters: removeAt() has shifted the later entries, so i no longer
            // points where the loop expects.
            break;
        }
    }
    for (auto& [entryPath, modes] : description) {
        if (entryPath == path) {
            modes.insert(mode, color);
            return;
        }
    }
    description.append({path, {{mode, color}}});
}

std::pair<QString, QColor> entryOf(NQUStyle::ImageMode mode, const NQUQssParse::ImagesModes& description)
{
    for (const auto& [path, modes] : description) {
        const auto found = modes.constFind(mode);
        if (found != modes.constEnd())
            return {path, *found};
    }
    return {QString(), QColor()};
}

QImage render(const QWidget* widget, const QString& path, const QColor& color)
{
    if (path.isEmpty())
        return QImage();
    const double ratio = widget->devicePixelRatioF();
    // Compiled-in images never change: a window full of image buttons renders each image, colour
    // and ratio once (the start-up's largest cost before the first frame). Files are read anew.
    static QCache<QString, QImage> renderedResources(8 * 1024 * 1024);  // bytes
    const bool resource = path.startsWith(QLatin1Char(':'));
    // An invalid colour is keyed as "own", which no hexadecimal colour name can equal. Alpha is
    // part of the key, so two opacities of one colour stay apart.
    const QString key =
        resource ? QStringLiteral("%1|%2|%3").arg(path, color.isValid() ? color.name(QColor::HexArgb) : QStringLiteral("own"),
                                                   QString::number(ratio))
                 : QString();
    if (resource)
        if (const QImage* cached = renderedResources.object(key))
            return *cached;
    QImage image;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        image = NQUSvgImageUtils::renderFile(path, ratio, color, QColor(), 72.0);
    else
        image = QImage(path);
    // With the ratio set, an image 32 pixels wide at ratio 2 is drawn 16 units wide.
    if (!image.isNull())
        image.setDevicePixelRatio(ratio);
    // A null image is stored too, at cost 1, so a resource that fails to load is not tried each
    // time. The cache owns the new object and may delete it at once if it is too large, so the
    // local image is returned instead.
    if (resource)
        renderedResources.insert(key, new QImage(image), qMax<qsizetype>(image.sizeInBytes(), 1));
    return image;
}

QSize measure(const QImage& image, double widgetRatio)
{
    const double own = image.devicePixelRatio();
    // Rounds twice, first to the image's own logical size: 33 pixels at own ratio 2 become 17, and
    // at widget ratio 1.5 that gives 26.
    const int w = int(std::lround(std::lround(image.width() / own) * widgetRatio));
    const int h = int(std::lround(std::lround(image.height() / own) * widgetRatio));
    return QSize(w, h);
}

int logical(int pixels, double ratio)
{
    return int(std::lround(pixels / ratio));
}

}  // namespace NQUImageModes

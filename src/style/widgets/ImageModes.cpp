#include "style/widgets/ImageModes.h"

#include "style/svg/SvgImageUtils.h"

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
    QImage image;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        image = NQUSvgImageUtils::renderFile(path, ratio, color, QColor(), 72.0);
    else
        image = QImage(path);
    if (!image.isNull())
        image.setDevicePixelRatio(ratio);
    return image;
}

QSize measure(const QImage& image, double widgetRatio)
{
    const double own = image.devicePixelRatio();
    const int w = int(std::lround(std::lround(image.width() / own) * widgetRatio));
    const int h = int(std::lround(std::lround(image.height() / own) * widgetRatio));
    return QSize(w, h);
}

int logical(int pixels, double ratio)
{
    return int(std::lround(pixels / ratio));
}

}  // namespace NQUImageModes

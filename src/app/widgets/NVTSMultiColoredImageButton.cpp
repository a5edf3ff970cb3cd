/*
 * Renders an SVG once at its default size and recolours that image pixel by pixel for the other
 * button states. Each result is looked up in the pixmap cache under the path plus a state suffix,
 * so buttons with the same path share the work.
 */
#include "app/widgets/NVTSMultiColoredImageButton.h"

#include <QIcon>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {
QColor hoverColor(const QColor& color)
{
    // Raises the HSV value by a fifth, 100 to 120; beyond the maximum, saturation drops instead,
    // so white stays white.
    return color.lighter(120);
}

QColor pressedColor(const QColor& color)
{
    return color.darker(120);
}

QColor disabledColor(const QColor& color)
{
    // Zero saturation gives a grey of the same lightness, which is then darkened.
    return QColor::fromHsl(0, 0, color.lightness(), 255).darker(120);
}
}  // namespace

NVTSMultiColoredImageButton::NVTSMultiColoredImageButton(QWidget* parent)
    : NQUImageButtonEx(parent)
{
}

QImage NVTSMultiColoredImageButton::transformed(const QImage& source, QColor (*transform)(const QColor&))
{
    // This format has 32 bits per pixel and colour not multiplied by alpha, as the QRgb access
    // below needs.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == 0)
                continue;
            const QColor rgb(qRed(line[x]), qGreen(line[x]), qBlue(line[x]));
            line[x] = transform(rgb).rgb() | 0xff000000u;
        }
    }
    return image;
}

void NVTSMultiColoredImageButton::SetSvgIconPath(const QString& path)
{
    const QSize size = QSvgRenderer(path).defaultSize();
    QPixmap normal;
    if (!QPixmapCache::find(path + QStringLiteral("Normal"), &normal)) {
        normal = QIcon(path).pixmap(size, QIcon::Normal, QIcon::Off);
        QPixmapCache::insert(path + QStringLiteral("Normal"), normal);
    }
    const QImage normalImage = normal.toImage();
    setImage(normalImage, NQUStyle::normal, false);

    struct Variant {
        const char* key;
        NQUStyle::ImageMode mode;
        QColor (*transform)(const QColor&);
    };
    const Variant variants[] = {
        {"Hover", NQUStyle::hover, hoverColor},
        {"Pressed", NQUStyle::pressed, pressedColor},
        {"Disabled", NQUStyle::disabled, disabledColor},
    };
    for (const Variant& variant : variants) {
        const QString key = path + QLatin1String(variant.key);
        QPixmap pixmap;
        // The cache may drop entries at any time, so a miss is normal and the image is made again.
        if (!QPixmapCache::find(key, &pixmap)) {
            pixmap = QPixmap::fromImage(transformed(normalImage, variant.transform));
            QPixmapCache::insert(key, pixmap);
        }
        setImage(pixmap.toImage(), variant.mode, false);
    }
}

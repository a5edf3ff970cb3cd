/*
 * Draws the source, as large as fits undistorted, onto a transparent canvas of the requested size,
 * then copies the template flag across.
 */
#include "qt-core/Components/NSImageScalingHelper.h"

#include <QPainter>

QImage NSImageScalingHelper::imageByScalingProportionallyToSize(const QImage& source, const QSizeF& size) {
    if (source.isNull() || source.size().isEmpty()) return QImage();
    const float width = float(source.width()), height = float(source.height());
    const float targetWidth = float(size.width()), targetHeight = float(size.height());
    QRectF target(0, 0, targetWidth, targetHeight);
    if (width != targetWidth || height != targetHeight) {
        const float fw = targetWidth / width, fh = targetHeight / height;
        // The smaller factor makes both sides fit. 100 by 50 into 40 by 40 gives factors 0.4 and
        // 0.8, so the image becomes 40 by 20 and moves down by 10.
        const float f = std::min(fw, fh);
        target.setSize(QSizeF(f * width, f * height));
        if (fh > fw) target.moveTop((targetHeight - f * height) * 0.5f);
        else if (fw > fh) target.moveLeft((targetWidth - f * width) * 0.5f);
    }
    QImage scaled(qRound(size.width()), qRound(size.height()), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, which would show in the strips beside the centred
    // image.
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.drawImage(target, source);
    painter.end();
    // The canvas starts without text entries, so the flag would be lost here.
    setTemplate(scaled, isTemplate(source));
    return scaled;
}

bool NSImageScalingHelper::isTemplate(const QImage& image) {
    return image.text(QLatin1String(kTemplateKey)) == QLatin1String("1");
}

void NSImageScalingHelper::setTemplate(QImage& image, bool isTemplate) {
    image.setText(QLatin1String(kTemplateKey), isTemplate ? QStringLiteral("1") : QString());
}

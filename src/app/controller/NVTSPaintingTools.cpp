/*
 * Draws a text centred on a filled rounded square of 100 by 100 pixels and returns it as a pixmap
 * with transparent corners.
 */
#include "app/controller/NVTSPaintingTools.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

QPixmap NVTSPaintingTools::RoundedRectWithTextForAppIcons(const std::string& text, const QColor& textColor,
                                                          const QColor& backgroundColor)
{
    QPixmap pixmap(100, 100);
    // A new pixmap has undefined content, so without this the corners outside the rounded path
    // could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect rect = pixmap.rect();
    const int H = rect.height();
    // Integer division: 100 / 8 gives a radius of 12.
    const int radius = H / 8;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius, Qt::AbsoluteSize);
    painter.fillPath(path, QBrush(backgroundColor, Qt::SolidPattern));
    painter.setPen(textColor);
    QFont font = painter.font();
    // For H = 100 this is 75 - 25 + 1 = 51, so the text's box below spans 25 to 76, around the
    // middle.
    const int pixelSize = (3 * H) / 4 - H / 4 + 1;
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    QTextOption option;
    option.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    painter.drawText(QRectF(0, H / 4, rect.width(), pixelSize), QString::fromStdString(text), option);
    // Ends painting before the pixmap is handed out, while the painter object still exists.
    painter.end();
    return pixmap;
}

#include "store/NVBZAvatar.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

const QHash<QString, QColor>& avatarColors()
{
    static const QHash<QString, QColor> colors{
        {QStringLiteral("orange"), QColor(QStringLiteral("#be5900"))},
        {QStringLiteral("magenta"), QColor(QStringLiteral("#c93ba1"))},
        {QStringLiteral("green"), QColor(QStringLiteral("#2a863e"))},
        {QStringLiteral("teal"), QColor(QStringLiteral("#22837d"))},
        {QStringLiteral("cyan"), QColor(QStringLiteral("#0f7ead"))},
        {QStringLiteral("purple"), QColor(QStringLiteral("#a638fe"))},
        {QStringLiteral("gray"), QColor(QStringLiteral("#767676"))},
    };
    return colors;
}

}  // namespace

namespace NVBZ {

QPixmap createAvatarPlaceholder(const std::string& name, const std::string& colorName, const QSize& size)
{
    const QColor color = avatarColors().value(QString::fromStdString(colorName), QColor(Qt::transparent));
    QPixmap pixmap(size);
    pixmap.fill(color);
    if (!name.empty() && !pixmap.isNull()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        QFont font;
        font.setPixelSize(static_cast<int>(pixmap.height() * 0.75));
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QString letter = QString(QString::fromStdString(name).at(0)).toUpper();
        painter.drawText(pixmap.rect(), Qt::AlignCenter, letter);
    }
    return pixmap;
}

QPixmap makeCircle(const QPixmap& pixmap)
{
    QPixmap round(pixmap.size());
    round.fill(Qt::transparent);
    if (round.isNull())
        return round;
    QPainterPath path;
    path.addEllipse(QRectF(round.rect()));
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipPath(path, Qt::ReplaceClip);
    painter.drawPixmap(round.rect(), pixmap);
    return round;
}

}  // namespace NVBZ

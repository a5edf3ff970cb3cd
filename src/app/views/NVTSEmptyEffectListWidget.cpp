/*
 * Lays out a left-aligned column of logo, text and button once in the constructor, and paints the
 * background picture behind it in paintEvent. The picture is scaled to the widget's size and kept
 * in the application-wide QPixmapCache, so the widget holds no state of its own and a repaint at
 * an unchanged size can reuse the scaled copy.
 */
#include "app/views/NVTSEmptyEffectListWidget.h"

#include "app-services/NVTSBazaarHelper.h"
#include "app/widgets/NVTSWidget.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "style/svg/SvgImageUtils.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QVBoxLayout>

NVTSEmptyEffectListWidget::NVTSEmptyEffectListWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* logo = new QLabel(this);
    const QString logoPath =
        QString::fromStdString(NVQTRetinaSupport::GetNormalImageStr("bazaar-logo-text", ":/images", "svg"));
    const QSize logoSize = NQUSvgImageUtils::defaultSizeFile(logoPath);
    logo->setFixedSize(logoSize);
    NVTSWidget::setPixmapOnLabel(logo, QStringLiteral("bazaar-logo-text"), logoSize, Qt::white);
    layout->addWidget(logo, 0, Qt::AlignLeft);
    auto* text = new QLabel(
        QCoreApplication::translate(
            "", "Equip channels with VST plugins from your collection, or get custom Norvane audio effects from Bazaar."),
        this);
    text->setWordWrap(true);
    text->setMaximumWidth(300);
    layout->addWidget(text, 0, Qt::AlignLeft);
    auto* button = new QPushButton(QCoreApplication::translate("", "Explore Bazaar"), this);
    button->setObjectName(QStringLiteral("exploreBazaarButton"));
    connect(button, &QPushButton::clicked, this, [] { NVTSBazaarHelper::getInstance()->openVstPage(); });
    layout->addWidget(button, 0, Qt::AlignLeft | Qt::AlignBottom);
    layout->addItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Fixed));
}

void NVTSEmptyEffectListWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QString path = QString::fromStdString(
        NVQTRetinaSupport::GetImageStr(this, "effects-popover-bazaar-background", ":/images", "png"));
    const int w = width();
    const int h = height();
    // The size is part of the key because the cached pixmap is already scaled: after a resize the
    // old entry no longer matches and the picture is loaded and scaled again.
    const QString key = QStringLiteral("%1-%2-%3x%4").arg(objectName(), path).arg(w).arg(h);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        QPixmap loaded(path);
        if (!loaded.isNull()) {
            // Expanding covers the whole widget and lets one side overshoot: a 600x300 picture for
            // a 300x200 widget becomes 400x200.
            picture = loaded.scaled(w, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            QPixmapCache::insert(key, picture);
        }
    }
    // The overshoot in width is cut off on the left, so the right edge stays visible: at 400 wide
    // for a 300 wide widget the source starts at x = 100.
    if (!picture.isNull())
        painter.drawImage(QRect(0, 0, w, h), picture.toImage(), QRect(std::max(picture.width() - w, 0), 0, w, h));
    QWidget::paintEvent(event);
}

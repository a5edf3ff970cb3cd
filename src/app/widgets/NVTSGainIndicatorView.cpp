/*
 * Paints a strip 36 pixels high: first the scale image, then two white captions, which lie on top
 * wherever they overlap it. The image and the first caption have fixed places, while the second
 * caption's room follows the widget's width.
 */
#include "app/widgets/NVTSGainIndicatorView.h"

#include "app/widgets/NVTSWidget.h"
#include "qt-core/Components/NVQTRetinaSupport.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

NVTSGainIndicatorView::NVTSGainIndicatorView(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("NVTSGainIndicatorView"));
    resize(400, 36);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(36);
    setMaximumHeight(36);
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(2);
    layout->setContentsMargins(0, 2, 0, 2);
}

NVTSGainIndicatorView::~NVTSGainIndicatorView() = default;

void NVTSGainIndicatorView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QString path =
        QString::fromStdString(NVQTRetinaSupport::GetImageStr(this, "inputGainIndicator", ":/images", "png"));
    QPixmap image;
    // Without a usable image the captions are still drawn.
    if (!path.isEmpty() && image.load(path)) {
        // The metric is the pixel ratio times 65536, so 98304 gives 1.5; setting it makes the
        // image count in logical pixels.
        image.setDevicePixelRatio(metric(QPaintDevice::PdmDevicePixelRatioScaled) / 65536.0);
        QIcon(image).paint(&painter, QRect(QPoint(0, 0), QPoint(263, 24)), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
    painter.setPen(Qt::white);
    QRect rect(QPoint(16, 11), QPoint(137, 24));
    const QString condenser = QCoreApplication::translate("", "Condenser");
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, NVTSWidget::elidedText(condenser, font(), rect.width()));
    // Both corners belong to the rectangle: at a width of 400 it spans 154 to 399, 246 pixels, and
    // a longer translation is elided to that.
    rect = QRect(QPoint(137 + 17, 11), QPoint(width() - 1, 24));
    const QString dynamic = QCoreApplication::translate("", "Dynamic");
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, NVTSWidget::elidedText(dynamic, font(), rect.width()));
}

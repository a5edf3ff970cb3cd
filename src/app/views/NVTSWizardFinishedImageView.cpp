/*
 * Paints one centred picture from an icon that the first paint builds and later paints reuse.
 */
#include "app/views/NVTSWizardFinishedImageView.h"

#include "qt-core/Components/NVQTRetinaSupport.h"

#include <QIcon>
#include <QPainter>

NVTSWizardFinishedImageView::NVTSWizardFinishedImageView(QWidget* parent) : QWidget(parent) {}

NVTSWizardFinishedImageView::~NVTSWizardFinishedImageView() { delete mIcon; }

void NVTSWizardFinishedImageView::paintEvent(QPaintEvent*) {
    // The metric is the pixel ratio times 65536: a value of 98304 gives 1.5, which counts as
    // retina.
    const double ratio = metric(QPaintDevice::PdmDevicePixelRatioScaled) / 65536.0;
    const bool retina = ratio > 1.0;
    // A change from 2.0 to 3.0 keeps the icon, since both are retina.
    if (!mIcon || retina != mRetina) {
        delete mIcon;
        mIcon = new QIcon(QPixmap(QString::fromStdString(
            NVQTRetinaSupport::GetImageStr("MissionComplete", ":/images", "png", retina))));
        mRetina = retina;
        ++mIconBuilds;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    mIcon->paint(&painter, rect(), Qt::AlignCenter, QIcon::Normal);
}

/*
 * Gives the shared update dialog this product's name and a logo path that the retina helper picks
 * for this widget; button titles stay the base's.
 */
#include "app/views/NVTSUpdateDialog.h"

#include "qt-core/Components/NVQTRetinaSupport.h"

NVTSUpdateDialog::NVTSUpdateDialog(QWidget* parent) : NVQTSWUpdateDialog(parent) {}

QString NVTSUpdateDialog::buttonTitle(ButtonType button) const { return NVQTSWUpdateDialog::buttonTitle(button); }

QString NVTSUpdateDialog::logoName() const {
    return QString::fromStdString(NVQTRetinaSupport::GetImageStr(this, "logo", ":/images", "png"));
}

QString NVTSUpdateDialog::applicationName() const { return QStringLiteral("Tessaro"); }

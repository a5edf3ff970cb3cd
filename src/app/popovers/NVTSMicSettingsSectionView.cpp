/*
 * Turns on style-sheet background painting, which a QWidget subclass otherwise leaves off.
 */
#include "app/popovers/NVTSMicSettingsSectionView.h"

NVTSMicSettingsSectionView::NVTSMicSettingsSectionView(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setAttribute(Qt::WA_StyledBackground, true);
}

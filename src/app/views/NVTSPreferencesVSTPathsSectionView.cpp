/*
 * Has Qt paint this widget's style sheet background and border.
 */
#include "app/views/NVTSPreferencesVSTPathsSectionView.h"

NVTSPreferencesVSTPathsSectionView::NVTSPreferencesVSTPathsSectionView(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags) {
    // A QWidget subclass does not paint these by itself.
    setAttribute(Qt::WA_StyledBackground, true);
}

/*
 * Without this attribute Qt skips the sheet's background for QWidget subclasses.
 */
#include "app/views/NVTSWidgetInTab.h"

NVTSWidgetInTab::NVTSWidgetInTab() : QWidget(nullptr) { setAttribute(Qt::WA_StyledBackground, true); }

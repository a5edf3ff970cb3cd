/*
 * Enables style-sheet backgrounds, which Qt does not paint for plain QWidget subclasses.
 */
#include "app/views/NVTSOutputDeviceView.h"

NVTSOutputDeviceView::NVTSOutputDeviceView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

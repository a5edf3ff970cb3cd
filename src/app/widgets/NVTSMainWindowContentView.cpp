/*
 * Gives the pure virtual destructor the body that derived destructors call.
 */
#include "app/widgets/NVTSMainWindowContentView.h"

NVTSMainWindowContentView::NVTSMainWindowContentView(QWidget* parent)
    : QWidget(parent)
{
}

NVTSMainWindowContentView::~NVTSMainWindowContentView() = default;

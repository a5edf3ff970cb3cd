/*
 * Passes each parent to QPushButton; the link button also sets its own cursor.
 */
#include "app/views/NVTSOverlayButtons.h"

NVTSOverlayActionButton::NVTSOverlayActionButton(QWidget* parent) : QPushButton(parent) {}

NVTSOverlayLinkButton::NVTSOverlayLinkButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

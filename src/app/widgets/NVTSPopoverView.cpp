/*
 * Configures the balloon's shape and placement and adapts its event handling: closing and mouse
 * presses become signals, and mouse releases end here.
 */
#include "app/widgets/NVTSPopoverView.h"

#include <QCloseEvent>
#include <QMouseEvent>

NVTSPopoverView::NVTSPopoverView(QWidget* parent)
    : NQUBalloonPopup(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    NQUBalloonPopup::_geometry geometry;
    geometry.arrowLength = 14.0;
    geometry.arrowBase = 24.0;
    geometry.arrowTipRadius = 3.0;
    geometry.sideMargin = 16;
    geometry.cornerRadius = 12;
    setBalloonGeometry(geometry);
    setAllowSlidePlacement(true);
    setAllowChangePlacement(true);
    setObjectName(QStringLiteral("NVTSPopoverView"));
}

void NVTSPopoverView::closeEvent(QCloseEvent* event)
{
    // Emitted before the base class handles the event, so receivers run while the popover is still
    // open.
    Q_EMIT closed();
    NQUBalloonPopup::closeEvent(event);
}

void NVTSPopoverView::mousePressEvent(QMouseEvent* event)
{
    // Qt owns the event and it lives only for this call, so receivers need a direct connection.
    Q_EMIT mousePressed(event);
}

void NVTSPopoverView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

bool NVTSPopoverView::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the event go on to the watched object but keeps it from NQUPopup's own
    // filter.
    if (event->type() == QEvent::WindowDeactivate)
        return false;
    return NQUPopup::eventFilter(watched, event);
}

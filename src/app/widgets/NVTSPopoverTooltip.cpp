/*
 * Configures a parentless, frameless popup balloon whose arrow and margins are less than half the
 * size of NVTSPopoverView's.
 */
#include "app/widgets/NVTSPopoverTooltip.h"

NVTSPopoverTooltip::NVTSPopoverTooltip()
    : NQUBalloonPopup(nullptr, Qt::Popup | Qt::FramelessWindowHint)
{
    NQUBalloonPopup::_geometry geometry;
    geometry.arrowLength = 6.0;
    geometry.arrowBase = 9.0;
    geometry.arrowTipRadius = 1.0;
    geometry.sideMargin = 6;
    geometry.cornerRadius = 6;
    setBalloonGeometry(geometry);
    setObjectName(QStringLiteral("NVTSPopoverTooltip"));
}

/*
 * Passes fixed window flags on, so callers choose just the parent.
 */
#include "store/NVBZDownloadPopup.h"

NVBZDownloadPopup::NVBZDownloadPopup(QWidget* parent)
    : NQUBalloonPopup(parent, Qt::Popup | Qt::FramelessWindowHint)
{
}

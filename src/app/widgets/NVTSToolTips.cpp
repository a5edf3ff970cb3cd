/*
 * Words the tooltip after what a click will do, so a muted button offers to unmute.
 */
#include "app/widgets/NVTSToolTips.h"

#include <QCoreApplication>
#include <QPushButton>

void NVTSToolTips::setMuteToolTipOnButton(QPushButton* button, bool muted)
{
    if (!button)
        return;
    button->setToolTip(muted ? QCoreApplication::translate("", "Click to unmute")
                             : QCoreApplication::translate("", "Click to mute"));
}

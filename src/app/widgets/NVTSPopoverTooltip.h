// The small balloon used as a rich tooltip (device list, application icons).
// Threads: GUI thread.
#pragma once

#include "style/widgets/BalloonPopup.h"

class NVTSPopoverTooltip : public NQUBalloonPopup {
    Q_OBJECT
public:
    NVTSPopoverTooltip();
};

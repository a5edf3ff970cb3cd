// The balloon that shows the download list under the download button. It adds nothing but its
// class name, which selects its style sheet; it is always a frameless popup window.
// Threads: GUI thread.
#pragma once

#include "style/widgets/BalloonPopup.h"

class NVBZDownloadPopup : public NQUBalloonPopup {
    Q_OBJECT
public:
    explicit NVBZDownloadPopup(QWidget* parent = nullptr);
};

// Corrections of the status-bar button: its image is scaled to the bar's thickness, and it acts
// on the left mouse button going down. Qt's tray icon here has no status-bar button to patch,
// so applying them changes nothing; each is applied once per process whatever the number of
// calls. StatusBarImage is the image correction itself.
//
// Threads: GUI thread.
#pragma once

#include <QImage>

class NVQTSystemTrayIconFix {
public:
    static void ApplyFix_ClickMaskBug_Qt_5_15_1();
    static void ApplyFix_iconTooBigOnBigSur_Qt_5_15_1();

    // The image a status-bar button shows for the given one: scaled into a square of the bar's
    // thickness (whole points); a null image stays null.
    static QImage StatusBarImage(const QImage& image);
};

/*
 * Scales an image for the status bar, and offers two correction calls that each run an empty step
 * once per process.
 */
#include "qt-core/Components/NVQTSystemTrayIconFix.h"

#include "qt-core/Components/NSImageScalingHelper.h"

#include "appkit/NSStatusBar.h"

#include <mutex>

void NVQTSystemTrayIconFix::ApplyFix_ClickMaskBug_Qt_5_15_1() {
    static std::once_flag once;
    std::call_once(once, [] {});
}

void NVQTSystemTrayIconFix::ApplyFix_iconTooBigOnBigSur_Qt_5_15_1() {
    static std::once_flag once;
    std::call_once(once, [] {});
}

QImage NVQTSystemTrayIconFix::StatusBarImage(const QImage& image) {
    if (image.isNull()) return QImage();
    // The cast drops any fraction, so a thickness of 22.5 gives a 22 by 22 square.
    const double thickness = double(int(NSStatusBar::systemStatusBar().thickness()));
    return NSImageScalingHelper::imageByScalingProportionallyToSize(image, QSizeF(thickness, thickness));
}

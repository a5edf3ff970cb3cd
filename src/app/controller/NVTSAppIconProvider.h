// The icon of the application behind an application-audio input, as PNG data or a pixmap.
// Threads: GUI thread.
#pragma once

#include <string>

class QPixmap;
class QString;

class NVTSAppIconProvider {
public:
    // PNG bytes in a new calloc'd buffer the caller frees; 0 (and no buffer) when there is no
    // icon. A running source's own icon first, else the installed application's. With scale
    // set the image is redrawn at exactly width x height.
    static int CopyPNGAppIconDataForDeviceIdentifier(const std::string& deviceIdentifier, void** out, int width,
                                                     int height, bool scale);
    // True when the pixmap was loaded from the icon; otherwise the pixmap is left as it was.
    static bool AppIconPixmapForDeviceIdentifier(const std::string& deviceIdentifier, const QString& unused,
                                                 QPixmap& pixmap, int width, int height, bool scale);
};

/*
 * Fetches an application's icon as PNG bytes, from the running audio source if it has one, else by
 * bundle identifier, and can decode it into a pixmap.
 */
#include "app/controller/NVTSAppIconProvider.h"

#include "devices/NVTSARKAudioSource.h"
#include "devices/NVTSDeviceObserverAppAudio.h"

#include <QPixmap>
#include <QString>

#include <cstdlib>

int NVTSAppIconProvider::CopyPNGAppIconDataForDeviceIdentifier(const std::string& deviceIdentifier, void** out,
                                                               int width, int height, bool scale)
{
    auto source = NVTSDeviceObserverAppAudio::AppAudioForBundleIdentifier(deviceIdentifier);
    if (source && source->ImageExists()) {
        // Without an output pointer nothing could take over the buffer, so no image is copied.
        if (!out)
            return 0;
        return NVTSDeviceObserverAppAudio::CopyImageData(deviceIdentifier, out, width, height, scale);
    }
    if (!out)
        return 0;
    return NVTSDeviceObserverAppAudio::CopyImageDataFromBundleID(deviceIdentifier, out, width, height, scale);
}

bool NVTSAppIconProvider::AppIconPixmapForDeviceIdentifier(const std::string& deviceIdentifier, const QString&,
                                                           QPixmap& pixmap, int width, int height, bool scale)
{
    void* data = nullptr;
    const int length = CopyPNGAppIconDataForDeviceIdentifier(deviceIdentifier, &data, width, height, scale);
    if (length <= 0 || !data) {
        // free accepts null, so this covers both a missing buffer and a buffer with no usable
        // length.
        std::free(data);
        return false;
    }
    // The pixmap decodes the bytes during this call, so the buffer can be freed straight after,
    // whether or not decoding worked.
    const bool loaded = pixmap.loadFromData(static_cast<const uchar*>(data), uint(length));
    std::free(data);
    return loaded;
}

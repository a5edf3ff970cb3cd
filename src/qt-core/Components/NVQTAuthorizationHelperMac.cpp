#include "qt-core/Components/NVQTAuthorizationHelperMac.h"

#include "appkit/AVCaptureDevice.h"

namespace {
const AVMediaType& mediaType(NVQTAuthorizationHelper::Mode mode) {
    return mode == NVQTAuthorizationHelper::Microphone ? AVMediaTypeAudio : AVMediaTypeVideo;
}
}  // namespace

NVQTAuthorizationHelper::Status NVQTAuthorizationHelperMac::authorizationStatus(NVQTAuthorizationHelper::Mode mode) {
    switch (AVCaptureDevice::authorizationStatusForMediaType(mediaType(mode))) {
        case AVAuthorizationStatusNotDetermined: return NVQTAuthorizationHelper::NotDetermined;
        case AVAuthorizationStatusRestricted: return NVQTAuthorizationHelper::Restricted;
        case AVAuthorizationStatusDenied: return NVQTAuthorizationHelper::Denied;
        default: return NVQTAuthorizationHelper::Authorized;
    }
}

void NVQTAuthorizationHelperMac::requestAuthorization(NVQTAuthorizationHelper::Mode mode) {
    // The handler runs on a worker thread: it only emits; the singleton's queued connection
    // carries the answer to its own thread.
    AVCaptureDevice::requestAccessForMediaType(mediaType(mode),
                                               [this, mode](bool granted) { emit authorizationGranted(mode, granted); });
}

#pragma once
// Capture-device authorization of the AVFoundation stand-in: the permission to record from
// microphones or cameras, and asking the user for it. Any thread; the answer of a request
// arrives on a worker thread.

#include <functional>
#include <string>

using AVMediaType = std::string;
extern const AVMediaType AVMediaTypeAudio;  // "soun"
extern const AVMediaType AVMediaTypeVideo;  // "vide"

enum AVAuthorizationStatus : long {
    AVAuthorizationStatusNotDetermined = 0,
    AVAuthorizationStatusRestricted = 1,
    AVAuthorizationStatusDenied = 2,
    AVAuthorizationStatusAuthorized = 3,
};

class AVCaptureDevice {
public:
    static AVAuthorizationStatus authorizationStatusForMediaType(const AVMediaType& mediaType);
    // Asks the user when the permission is not determined; answers at once (still on a worker
    // thread) when it was decided before. The handler gets whether access is granted.
    static void requestAccessForMediaType(const AVMediaType& mediaType, std::function<void(bool granted)> handler);
};

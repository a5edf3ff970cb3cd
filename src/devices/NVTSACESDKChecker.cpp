#include "devices/NVTSACESDKChecker.h"

#include "devices/CaptureKitACE.h"

int NVTSACESDKChecker::GetACESDKStatus()
{
    int major = 0;
    int minor = 0;
    // From 14.3 on the system brings what the component provided.
    if (CaptureKitGetOperatingSystemVersion(major, minor) && (major > 14 || (major == 14 && minor > 2)))
        return 0;
    if (!ACEGetInstalledVersion())
        return 1;
    if (ACEGetAuthorizationRequired() && !ACEGetInstalledVersionAuthorized())
        return 2;
    return 0;
}

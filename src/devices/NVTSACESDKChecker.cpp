/*
 * Reports whether the capture component is usable, checking the system version first, then
 * installation, then authorization, so that the first obstacle decides the status; an unknown
 * system counts as an old one.
 */
#include "devices/NVTSACESDKChecker.h"

#include "appkit/NSProcessInfo.h"
#include "capture-kit/ACE.h"

int NVTSACESDKChecker::GetACESDKStatus()
{
    // From 14.3 on the system brings what the component provided.
    if (const NSProcessInfo* info = NSProcessInfo::processInfo()) {
        const NSOperatingSystemVersion v = info->operatingSystemVersion();
        if (v.majorVersion > 14 || (v.majorVersion == 14 && v.minorVersion > 2))
            return 0;
    }
    if (!ACEGetInstalledVersion())
        return 1;
    if (ACEGetAuthorizationRequired() && !ACEGetInstalledVersionAuthorized())
        return 2;
    return 0;
}

/*
 * Answers whether application-audio capture can work on this system and handles the component it
 * may need. The system version is asked first, because a new enough system makes the component's
 * own state irrelevant to the status. The update check looks at the component alone and logs what
 * it found.
 */
#include "devices-ace/NVTSACESDKChecker.h"

#include "appkit/NSProcessInfo.h"
#include "capture-kit/ACE.h"
#include "portable-core/log/DebugPrint.h"

NPL_DBG_MODULE("NVTSACESDKChecker");

namespace {

// From 14.3 on the system brings what the component provided.
bool SystemProvidesCapture()
{
    if (const NSProcessInfo* info = NSProcessInfo::processInfo()) {
        const NSOperatingSystemVersion v = info->operatingSystemVersion();
        // 15.0 passes on the major number, 14.3 on the minor, and 14.2 fails both. With no process
        // info the answer is false, so the component counts as needed.
        return v.majorVersion > 14 || (v.majorVersion == 14 && v.minorVersion > 2);
    }
    return false;
}

}  // namespace

int NVTSACESDKChecker::GetACESDKStatus()
{
    if (SystemProvidesCapture())
        return 0;
    if (!ACEGetInstalledVersion())
        return 1;
    if (ACEGetAuthorizationRequired() && !ACEGetInstalledVersionAuthorized())
        return 2;
    return 0;
}

bool NVTSACESDKChecker::GetACESDKRequired()
{
    return !SystemProvidesCapture();
}

bool NVTSACESDKChecker::InstallSDK()
{
    return ACEInstall(nullptr, nullptr);
}

bool NVTSACESDKChecker::CanUpdateSDK()
{
    const char* installed = ACEGetInstalledVersion();
    // Null has to be caught here, since the later log lines print this text with %s.
    if (!installed) {
        NPL_INF("No ACE SDK Version installed so far.");
        return false;
    }
    if (const char* installable = ACEGetInstallableVersion()) {
        NPL_INF("Tessaro contains newer ACE SDK version (%s) than installed (%s) on this Mac.", installable, installed);
        return true;
    }
    NPL_INF("ACE SDK version (%s) bundled with Tessaro is already installed on this Mac", installed);
    return false;
}

void NVTSACESDKChecker::EnableLog()
{
    ACEEnableLogging();
}

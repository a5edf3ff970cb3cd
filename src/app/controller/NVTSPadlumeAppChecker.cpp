/*
 * Looks the companion application up by its bundle identifier, asking the workspace anew on each
 * call, so the answers follow an installation, start or exit while the program runs.
 */
#include "app/controller/NVTSPadlumeAppChecker.h"

#include "appkit/NSWorkspace.h"

#include "device-support/NVTSSharedNames.h"

#include <algorithm>
#include <string>

namespace {
const std::string kPadlumeBundleIdentifier = NVTSSharedNames::kControlSurfaceBundleID;
}

bool NVTSPadlumeAppChecker::GetPadlumeAppIsInstalled()
{
    return !NSWorkspace::sharedWorkspace().absolutePathForAppBundleWithIdentifier(kPadlumeBundleIdentifier).empty();
}

bool NVTSPadlumeAppChecker::GetPadlumeAppIsRunning()
{
    const auto running = NSWorkspace::sharedWorkspace().runningApplications();
    // Null entries are skipped, and the search stops at the first match.
    return std::any_of(running.begin(), running.end(), [](const auto& application) {
        return application && application->bundleIdentifier() == kPadlumeBundleIdentifier;
    });
}

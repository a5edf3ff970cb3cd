#pragma once
// The shared workspace: running applications, their launch and termination notices, installed
// application bundles and their icons, and opening URLs and files. Launch and termination
// notices are posted on the main queue (NSWorkspaceDidLaunchApplicationNotification,
// NSWorkspaceDidTerminateApplicationNotification, with the application under
// NSWorkspaceApplicationKey); the running list changes in the same main-queue step.
// Any thread.

#include "appkit/NSNotificationCenter.h"
#include "appkit/NSRunningApplication.h"

#include <memory>
#include <string>
#include <vector>

class NSImage;

extern const char* const NSWorkspaceDidLaunchApplicationNotification;
extern const char* const NSWorkspaceDidTerminateApplicationNotification;

typedef unsigned long NSWorkspaceLaunchOptions;

class NSWorkspace {
public:
    static NSWorkspace& sharedWorkspace();

    NSNotificationCenter& notificationCenter() { return center_; }

    // Running applications in launch order, this program first.
    std::vector<std::shared_ptr<NSRunningApplication>> runningApplications() const;
    // The application in front (receives key events); this program when no other is.
    std::shared_ptr<NSRunningApplication> frontmostApplication() const;

    // Launches the installed application (no new instance when one runs; it is activated).
    // The event descriptor and launch identifier of the platform call are always nil here.
    bool launchAppWithBundleIdentifier(const std::string& bundleIdentifier, NSWorkspaceLaunchOptions options);
    // The installed application bundle's path; empty when none is installed.
    std::string absolutePathForAppBundleWithIdentifier(const std::string& bundleIdentifier) const;
    // The icon of the file or bundle at the path: an application's own icon, else the generic
    // document icon. Null for an empty path.
    std::shared_ptr<NSImage> iconForFile(const std::string& path) const;

    // Opens a URL (scheme "http", "https", "mailto", "file", ...) or a local file with its
    // default application. False when the text is refused or the launcher fails.
    bool openURL(const std::string& url);
    bool openFile(const std::string& path);

private:
    NSWorkspace() = default;
    NSNotificationCenter center_;
};

#pragma once
// Control of the AppKit, Foundation and AVFoundation stand-in for tests and the program's Linux
// start-up: installed and running applications, the main bundle, the operating-system version
// and launch arguments, process activities, microphone permission, the screen-unlock notice,
// the status bar and the launcher behind openURL and openFile. Product code never includes it.
// Threads: one controlling thread (usually the main thread).

#include "appkit/AVCaptureDevice.h"
#include "appkit/CGEvent.h"
#include "appkit/CGWindowList.h"
#include "appkit/NSProcessInfo.h"
#include "appkit/NSRunningApplication.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace AppKitSimulation {

struct Application {
    Application() = default;
    Application(std::string id, std::string name,
                NSApplicationActivationPolicy policy = NSApplicationActivationPolicyRegular, std::string path = {})
        : bundleIdentifier(std::move(id)), localizedName(std::move(name)), activationPolicy(policy),
          bundlePath(std::move(path)) {}

    std::string bundleIdentifier;
    std::string localizedName;
    NSApplicationActivationPolicy activationPolicy = NSApplicationActivationPolicyRegular;
    std::string bundlePath;  // empty: "/Applications/<localizedName>.app"
    std::string shortVersion = "1.0";
    std::string version = "1";
    // Pixel sizes of the icon's square representations; empty: the application has no icon
    // of its own and shows the generic one.
    std::vector<int> iconSizes = {32, 128, 512};
    uint32_t iconColor = 0;  // 0xRRGGBB; 0: one derived from the bundle identifier
    // An image file (PNG, SVG, XPM) that is the icon instead; the generic icon when it cannot be read.
    std::string iconFile;
};

// Back to the start: no installed or running applications besides this program, no frontmost
// application, default version, arguments, policy, permissions and status bar, no activities, no modifier keys,
// the default launcher, the process information present.
void reset();

// Known to absolutePathForAppBundleWithIdentifier, iconForFile and NSBundle::bundleWithPath.
void installApplication(const Application& application);
void uninstallApplication(const std::string& bundleIdentifier);
// Installs when given a description not installed yet, starts a new instance and posts its
// launch on the main queue; a regular application becomes frontmost. Answers the process id.
pid_t launchApplication(const Application& application);
pid_t launchInstalledApplication(const std::string& bundleIdentifier);  // 0 when not installed
// Ends the instance (the running list and the notice change on the main queue). False when no
// such instance runs.
bool terminateApplication(pid_t pid);
// Ends every instance with the bundle identifier; answers how many.
int terminateApplications(const std::string& bundleIdentifier);
// Brings the instance to the front (0: this program).
void activateApplication(pid_t pid);
// Bundle identifiers that launchAppWithBundleIdentifier was asked for, in order.
std::vector<std::string> launchRequests();

// The main bundle: registers a bundle folder with the core-foundation registry and makes it
// the main one. The folder need not exist (resources are then missing).
void setMainBundle(const std::string& rootFolder, const std::string& bundleIdentifier = "com.norvane.Tessaro",
                   const std::string& shortVersion = "2.0.9", const std::string& version = "3864");

// std::nullopt makes NSProcessInfo::processInfo() answer null.
void setOperatingSystemVersion(std::optional<NSOperatingSystemVersion> version);
void setArguments(std::vector<std::string> arguments);  // empty: the process's own
struct ActivityRecord {
    NSActivityOptions options;
    std::string reason;
    bool ended;
};
std::vector<ActivityRecord> activities();  // every activity begun since reset, in order
int activeActivityCount();

// The main screen's size in device pixels (0 x 0: no screen) and the window list, front to back
// (std::nullopt: unavailable). By default a 1920 x 1080 screen and no windows.
void setMainScreenSize(double width, double height);
void setWindows(std::optional<std::vector<CGWindowInfo>> windows);

// The number of setActivationPolicy calls since reset.
int activationPolicyChanges();
void setStatusBarThickness(double points);

// The keyboard modifier keys held down (CGEventFlags bits such as kCGEventFlagMaskAlternate);
// none by default and after reset.
void setModifierFlags(uint64_t flags);

// Media permissions. The user's answer to the next prompts for the media type; a request while
// the status is not determined prompts, counts and sets the status from the answer.
void setAuthorizationStatus(const AVMediaType& mediaType, AVAuthorizationStatus status);
void setUserAnswer(const AVMediaType& mediaType, bool grant);
int authorizationPrompts(const AVMediaType& mediaType);

// The distributed "com.apple.screenIsUnlocked" notice, posted on the main queue.
void postScreenUnlocked();

// The launcher behind openURL and openFile: recording keeps each opened text (and answers
// success) instead of handing it to xdg-open.
void recordOpenedItems(bool record);
std::vector<std::string> openedItems();

}  // namespace AppKitSimulation

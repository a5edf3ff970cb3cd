#pragma once
// A running application as the workspace lists it. Objects are shared (retained) by their
// holders; all fields are fixed except the terminated flag. Any thread.

#include <atomic>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

enum NSApplicationActivationPolicy : long {
    NSApplicationActivationPolicyRegular = 0,     // a dock icon and windows
    NSApplicationActivationPolicyAccessory = 1,   // windows, no dock icon
    NSApplicationActivationPolicyProhibited = 2,  // background only
};

class NSRunningApplication {
public:
    struct Description {
        std::string bundleIdentifier;  // empty: none
        std::string localizedName;
        std::string bundlePath;  // the ".app" folder
        std::string executablePath;
        pid_t processIdentifier = 0;
        NSApplicationActivationPolicy activationPolicy = NSApplicationActivationPolicyRegular;
    };
    explicit NSRunningApplication(Description description);

    const std::string& bundleIdentifier() const { return d_.bundleIdentifier; }
    const std::string& localizedName() const { return d_.localizedName; }
    const std::string& bundleURLPath() const { return d_.bundlePath; }
    const std::string& executableURLPath() const { return d_.executablePath; }
    pid_t processIdentifier() const { return d_.processIdentifier; }
    // The program's own entry answers the application's current policy (NSApplication).
    NSApplicationActivationPolicy activationPolicy() const;
    bool isTerminated() const { return terminated_.load(); }
    // True for the frontmost application.
    bool isActive() const;
    // The frontmost application owns the menu bar unless it is a background-only one.
    bool ownsMenuBar() const;

    // This process.
    static std::shared_ptr<NSRunningApplication> currentApplication();
    // The running application with the process identifier; null when none runs.
    static std::shared_ptr<NSRunningApplication> runningApplicationWithProcessIdentifier(pid_t pid);
    // The running instances with the bundle identifier, this process included, in launch order.
    static std::vector<std::shared_ptr<NSRunningApplication>> runningApplicationsWithBundleIdentifier(
        const std::string& bundleIdentifier);

    void markTerminated() { terminated_.store(true); }  // the workspace, when the process ended

private:
    const Description d_;
    std::atomic<bool> terminated_{false};
};

#pragma once
// State shared by the AppKit stand-in's classes and its simulation controls. Internal.

#include "appkit/CGWindowList.h"
#include "appkit/NSProcessInfo.h"
#include "appkit/NSRunningApplication.h"
#include "appkit/Simulation.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace appkit {

struct State {
    std::recursive_mutex mutex;
    std::map<std::string, AppKitSimulation::Application> installed;  // by bundle identifier
    std::vector<std::shared_ptr<NSRunningApplication>> running;      // other processes, launch order
    pid_t frontmost = 0;                                             // 0: this program
    pid_t nextPid = 20000;
    std::vector<std::string> launchRequests;
    NSApplicationActivationPolicy policy = NSApplicationActivationPolicyRegular;
    int policyChanges = 0;
    double statusBarThickness = 22.0;
    NSSize screen{1920, 1080};
    std::optional<std::vector<CGWindowInfo>> windows = std::vector<CGWindowInfo>();
    std::optional<NSOperatingSystemVersion> osVersion = NSOperatingSystemVersion{15, 0, 0};
    std::vector<std::string> arguments;
    std::vector<std::pair<std::weak_ptr<NSActivity>, AppKitSimulation::ActivityRecord>> activities;
    bool recordOpened = false;
    std::vector<std::string> opened;
};

State& state();

// Media permissions back to not determined (AVCaptureDevice.cpp).
void resetAuthorization();

// The bundle path of an installed application description.
std::string bundlePathOf(const AppKitSimulation::Application& application);

}  // namespace appkit

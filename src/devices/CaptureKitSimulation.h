// Test control of the capture-kit stand-in. Product code never includes this header.
#pragma once

#include <string>

struct CaptureKitSimulationState {
    bool versionKnown = true;
    int osMajor = 15;  // newer than the versions that need the component: status 0
    int osMinor = 0;
    std::string installedVersion = "1.0";  // empty: not installed
    bool authorizationRequired = false;
    bool installedVersionAuthorized = true;
};

// Replaces the stand-in's answers; call with a default-constructed state to reset.
void CaptureKitSimulationSetState(const CaptureKitSimulationState& state);

/*
 * Answers the component and system-version queries from one shared state, which tests replace as a
 * whole.
 */
#include "devices/CaptureKitACE.h"
#include "devices/CaptureKitSimulation.h"

namespace {
CaptureKitSimulationState& state()
{
    static CaptureKitSimulationState current;
    return current;
}
}  // namespace

void CaptureKitSimulationSetState(const CaptureKitSimulationState& newState)
{
    state() = newState;
}

const char* ACEGetInstalledVersion()
{
    // The pointer refers to the stored string, so it is valid until the state is replaced.
    return state().installedVersion.empty() ? nullptr : state().installedVersion.c_str();
}

bool ACEGetAuthorizationRequired()
{
    return state().authorizationRequired;
}

bool ACEGetInstalledVersionAuthorized()
{
    return state().installedVersionAuthorized;
}

bool CaptureKitGetOperatingSystemVersion(int& major, int& minor)
{
    // On false, major and minor are left untouched.
    if (!state().versionKnown)
        return false;
    major = state().osMajor;
    minor = state().osMinor;
    return true;
}

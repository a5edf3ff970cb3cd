// The capture kit's system component (ACE) as this program calls it, and the operating
// system version the component's need depends on. A small in-process stand-in: this machine
// has no capture kit; tests set its answers through CaptureKitSimulation.h.
// Threads: any (the answers are read-only outside tests).
#pragma once

extern "C" {
// The installed component's version text, or null when none is installed.
const char* ACEGetInstalledVersion();
bool ACEGetAuthorizationRequired();
bool ACEGetInstalledVersionAuthorized();
}

// The version of the operating system the component belongs to; false when unknown.
bool CaptureKitGetOperatingSystemVersion(int& major, int& minor);

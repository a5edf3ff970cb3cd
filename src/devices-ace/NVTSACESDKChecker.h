// State of the capture kit's system component that application-audio capture needs on older
// systems: whether it is usable, required, updatable; installing it; its logging.
// Threads: any; keeps no state. InstallSDK blocks until the install has ended.
#pragma once

class NVTSACESDKChecker {
public:
    // 0 usable (also whenever the system no longer needs the component), 1 not installed,
    // 2 installed but not authorized.
    static int GetACESDKStatus();
    // True unless the system is 14.3 or later (also true when the system is unknown).
    static bool GetACESDKRequired();
    static bool InstallSDK();
    // True when the program carries a newer version than the installed one.
    static bool CanUpdateSDK();
    static void EnableLog();
};

// State of the capture kit's system component that application-audio capture needs.
// Threads: any; keeps no state.
#pragma once

class NVTSACESDKChecker {
public:
    // 0 usable (also whenever the system no longer needs the component), 1 not installed,
    // 2 installed but not authorized.
    static int GetACESDKStatus();
};

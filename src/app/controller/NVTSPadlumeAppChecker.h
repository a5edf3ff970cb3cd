// Whether the control-surface companion application is installed or running.
// Threads: GUI thread.
#pragma once

class NVTSPadlumeAppChecker {
public:
    static bool GetPadlumeAppIsInstalled();
    // True when at least one instance runs.
    static bool GetPadlumeAppIsRunning();
};

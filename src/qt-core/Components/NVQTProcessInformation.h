// What runs beside the program: other instances of an application, a full-screen application
// in front, and small file checks.
//
// Threads: GUI thread.
#pragma once

#include <string>

class NVQTProcessInformation {
public:
    // Whether another instance with the bundle identifier runs. For the program's own identifier
    // these are other processes of the same user running the same executable file; for any other
    // identifier the workspace's running applications (this process excluded). When true, the
    // first instance fills the out-arguments that are not null: its bundle path (else its
    // executable path) and its bundle version; each is assigned only when found non-empty.
    static bool IsProcessRunning(const std::string& bundleIdentifier, std::string* path, std::string* version);
    // Whether the active application that owns the menu bar shows an on-screen window at least
    // as large as the main screen (the Finder and the Dock never count). False without a
    // screen or a window list.
    static bool IsFrontMostApplicationRunningInFullscreen();
    // True exactly when the path's extension is ".app".
    static bool IsExecutable(const std::string& path);
    // Opens an item to everyone without making it writable by others: read and write for the
    // owner, read for the group and others, and execute for all only where some execute bit
    // was set. False for an empty path, a missing item or a failed change.
    static bool SetAllAccessPermissionsForItem(const std::string& path);
    static bool IsRunningAsAdmin();                              // always false here
    static bool IsProcessRunningAsAdmin(const std::string& name);  // always false here
    static std::string GetOBSProcessIdentifier();                // "com.obsproject.obs-studio"
    static std::string GetStreamlabsOBSProcessIdentifier();      // empty here
    static std::string GetStreamlabsOBSPreviewProcessIdentifier();  // empty here
    static std::string GetOBS32ProcessIdentifier();              // empty here
};

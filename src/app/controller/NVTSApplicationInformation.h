// The bundle's copyright text; opening files and the system's sound settings.
// Threads: GUI thread.
#pragma once

#include <string>

class NVTSApplicationInformation {
public:
    // Empty when the bundle has none.
    static std::string GetApplicationCopyrightString();
    // Logged and handed to the workspace's launcher.
    static void LaunchSoundPreferencePanes();
    // Opens the file (as a file URL) with its default application.
    static void OpenFileAtPath(const std::string& path);
};

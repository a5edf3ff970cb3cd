// The per-user login item that opens the program at login with "--run-in-background", and the
// program's launch options read from the process's argument list. The login item is the desktop's
// autostart entry $XDG_CONFIG_HOME/autostart/<bundle identifier>.desktop, which the session starts
// at login; its Exec line runs the bundle's executable (the folder's "CFBundleExecutable", else the
// running program's file name), quoted and escaped as desktop entries ask.
// Threads: GUI (main) thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSBundle;

class NVTSLaunchAgentManager {
public:
    // The main bundle; asserts "Need identifier in bundle" when it has none.
    static std::shared_ptr<NSBundle> validatedMainBundle();
    // With create, makes the folder and any missing parents (failures logged; the path is
    // answered regardless).
    static std::string launchAgentsFolderForBundle(bool create);
    static std::string launchAgentFilePathForBundle(const std::shared_ptr<NSBundle>& bundle, bool create);
    static std::string launchAgentFileContentForBundle(const std::shared_ptr<NSBundle>& bundle);
    // The installed file's text; none when missing, a folder or unreadable.
    static std::optional<std::string> existingLaunchAgentFileContentForBundle(const std::shared_ptr<NSBundle>& bundle);
    // Writes the expected content unless the installed text already equals it.
    static void installLaunchAgent();
    static void uninstallLaunchAgent();
    static void validateInstalled(bool installed);
    // The installed text equals the expected content exactly.
    static bool launchAgentInstallationValid();
    // Anything (file or folder) exists at the agent's path.
    static bool isLaunchAgentInstalled();

    // The launch options from the process's arguments (program path included).
    static void getProcessArguments(bool& startHidden, bool& useStagingUpdateServer, bool& isRestarting,
                                    std::string& localUpdateFeed);
    // The rules behind getProcessArguments: whole, case-sensitive arguments; "-localUpdateFeed"
    // takes the next argument only when something exists at that path. Flags found are set,
    // others left; localUpdateFeed is cleared first.
    static void readLaunchOptions(const std::vector<std::string>& arguments, bool& startHidden,
                                  bool& useStagingUpdateServer, bool& isRestarting, std::string& localUpdateFeed);
};

// Reads the launch arguments before the application object exists and installs the quit-signal
// handling. So far the least form: no single-instance hand-over and no microphone prompt yet.
// Threads: the main thread, before the event loop; the signal hand-off is async-signal-safe.
#pragma once

#include <QObject>

#include <string>

class NVTSPreInitHandler : public QObject {
public:
    static constexpr char sArg_is_restarting[] = "-is_restarting";
    static constexpr char kArgLoadDefaultSettings[] = "-default_settings";

    // False when this process must end at once.
    bool processLaunchArgs(int argc, char** argv, bool* startHidden, bool* useStagingUpdateServer,
                           std::string& localUpdateFeed);

    // Reads the launch options from an argument list (the rules of the launch arguments).
    static void readLaunchArguments(int argc, char** argv, bool& startHidden, bool& useStagingUpdateServer,
                                    bool& isRestarting, std::string& localUpdateFeed);

    // SIGQUIT, SIGINT and SIGTERM reach the application object's onQuitApplication on the GUI
    // thread; a signal before the application object exists is ignored.
    static void registerQuitSignalHandlerOnMac();
    // Called by main once the application object exists: starts watching for quit signals.
    static void watchQuitSignals();
};

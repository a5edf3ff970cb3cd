// Runs before the application object exists: logs and reads the launch arguments, hands a second
// launch over to the running instance, installs the quit-signal handling, makes sure the
// microphones may be used, shows the dock icon and registers the screen-unlock notice.
// Threads: the main thread, before the event loop; the signal hand-off is async-signal-safe.
#pragma once

#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

class NVTSPreInitHandler : public QObject {
public:
    static constexpr char sArg_is_restarting[] = "-is_restarting";
    static constexpr char kArgLoadDefaultSettings[] = "-default_settings";

    // False when this process must end at once (a second launch that has handed over).
    bool processLaunchArgs(int argc, char** argv, bool* startHidden, bool* useStagingUpdateServer,
                           std::string& localUpdateFeed);

    // Asks the running instance to bring its window to the front and passes it the links and
    // files of this launch. Answers the exit code of its short event loop (0). A failed hand-over
    // is logged and also written to standard error.
    static int bringOtherInstanceToFront(int argc, char** argv);

    // Every terminating signal a desktop or a terminal sends (SIGHUP, SIGINT, SIGQUIT, SIGTERM,
    // SIGUSR1, SIGUSR2, the timer signals, SIGIO, SIGPWR, the real-time signals: quitSignals)
    // reaches the application object's onQuitApplication on the GUI thread once its event loop
    // runs, also one from before the application object existed; one the launcher ignored stays
    // ignored. SIGPIPE and SIGXFSZ are ignored; the crash signals stay the crash reporter's.
    static void registerQuitSignalHandlerOnMac();
    static std::vector<int> quitSignals();
    // Called by main once the application object exists: starts watching for quit signals.
    static void watchQuitSignals();
    // Called by main once the application object is gone: the quit has gone through, and the
    // quit-signal watchdog no longer judges the rest of the process's exit (where it would log
    // while the log's modules are torn down).
    static void endQuitSignalWatch();

    // Returns only when microphone access is granted; otherwise (after the alert) ends the
    // process with status 1.
    static void requestMicAccess();
    static void setupDockVisibility();

    // The links ("tessaro:" and "file:" URLs) and existing files among the arguments after the
    // program path, as the desktop passes them; options and the value of "-localUpdateFeed" are
    // skipped. Files and file URLs come back as absolute paths.
    static QStringList openItemsFromArguments(int argc, char** argv);
    // Called by main once the application object exists: posts each item of the launch as the
    // application's file-open event.
    static void postOpenItems(int argc, char** argv);
};

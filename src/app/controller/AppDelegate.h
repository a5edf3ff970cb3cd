// Static helpers that bind the program to the desktop: the dock icon (activation policy), the
// microphone permission, the quit items of a menu bar, and the screen-unlock notice turned into
// the "restartAudioEngine" notification.
// Threads: GUI (main) thread; RequestMicAccess also before the application object exists.
#pragma once

#include <QKeySequence>
#include <QList>

#include <string>

class QAction;
class QMainWindow;

class AppDelegate {
public:
    // Regular (dock icon) when true, accessory when false; untouched when already so.
    static void SetShowDockIcon(bool show);
    // True when the program may record from microphones. Asks the system when undecided or
    // refused before and waits for the answer without a time limit; when refused shows a critical
    // alert (title as text, message as informative text, one button) and answers false.
    static bool RequestMicAccess(const std::string& title, const std::string& message, const std::string& buttonTitle);
    // Appends every action matching the key sequence (partly or exactly); separators are
    // skipped and submenus searched instead of their own action.
    static void MenuActionsForKeySequence(const QList<QAction*>& actions, const QKeySequence& sequence,
                                          QList<QAction*>& result);
    // The window's menu-bar actions carrying the quit shortcut get the quit role and trigger
    // the window's quitApplication() signal.
    static void FixQuitMenu(QMainWindow* window);
    // Registers, for the life of the process, the screen-unlock observer that posts
    // "restartAudioEngine".
    static void RegisterNotificiations();
};

// Base of every program's application object: default organisation, name and version when the
// program set none, keeps running when the last window closes, owns a network monitor, can
// start the rotated log file, and runs the quit protocol (an optional confirmation box that a
// preference suppresses, closing all windows, posting the quit event).
//
// Threads: GUI thread. quitApplication may be emitted from any thread: it reaches
// onQuitApplication queued, on the GUI thread.
#pragma once

#include <QApplication>
#include <QKeySequence>

class NVQTMainWindow;
class NVQTNetworkMonitor;

class NVQTBaseApplication : public QApplication {
    Q_OBJECT
public:
    NVQTBaseApplication(int& argc, char** argv, int flags = ApplicationFlags, bool startRotatedLog = false);
    ~NVQTBaseApplication() override;

    NVQTNetworkMonitor* NetworkMonitor() const { return mNetworkMonitor; }
    // Not owned; clear or replace it before that window is destroyed.
    void SetMainWindow(NVQTMainWindow* window) { mMainWindow = window; }
    // The base name of the rotated log file: the product name without spaces.
    QString LogFileName() const;

    // The description of the quit box; empty here.
    virtual QString CustomQuitMessage() const;
    // Shows the quit box; the message box's result word (bit 0 quit, bit 10 ticked).
    virtual int RunQuitMessageBox() const;
    // The active window, else the main window.
    virtual QWidget* ActiveWindow() const;
    // The platform's Quit shortcut; Ctrl+Q where the platform binds none (offscreen).
    static QKeySequence QuitShortcut();

Q_SIGNALS:
    void quitApplication();
    void reopenWindow();
    void minimizeMainWindow();

public Q_SLOTS:
    void CloseActiveWindow();
    void MinimizeActiveWindow();
    // The quit itself; an override calls this base to close the windows and post the quit.
    virtual void onQuitApplication();
    // The user's request: asks unless suppressed; false when the user cancelled.
    virtual bool onQuitEvent();

protected Q_SLOTS:
    // Posts the quit event without closing windows or asking.
    void QuitApplicationNow();

protected:
    // The Quit shortcut pressed in any window of the program, where no shortcut of that window
    // took it (a menu bar's hidden Quit item never does): the confirmed quit, as the menu bar's
    // Quit asks for it. Not while a modal dialog is up (the quit question among them).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void SetupApplicationInformation();

    NVQTNetworkMonitor* mNetworkMonitor = nullptr;
    NVQTMainWindow* mMainWindow = nullptr;
    bool mQuitShortcutPending = false;  // a shortcut's quit question is queued
};

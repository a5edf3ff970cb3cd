// The program's application object: Qt's own messages (only those of the store client and the
// OAuth library, masked), translations, file-open events to the controller, the confirmed quit
// that saves and stops the audio first (under a watchdog: a render stuck in an effect never holds
// a quit), the system's log-out, and the restart.
// Threads: GUI thread; HandleQtMessage on any thread that logs through Qt.
#pragma once

#include "app/NVTSQuitWatchdog.h"
#include "qt-core/Components/NVQTBaseApplication.h"

#include <memory>
#include <optional>
#include <string>

class NVTSApplicationController;
class NVTSMainWindow;
class QSessionManager;

class NVTSApplication : public NVQTBaseApplication {
    Q_OBJECT
public:
    NVTSApplication(int& argc, char** argv, int flags = ApplicationFlags, bool startRotatedLog = false);
    ~NVTSApplication() override;

    void SetController(std::weak_ptr<NVTSApplicationController> controller) { mController = std::move(controller); }
    std::shared_ptr<NVTSApplicationController> Controller() const { return mController.lock(); }
    NVTSMainWindow* GetMainWindow() const;

    static void HandleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // The log line HandleQtMessage writes for a message from that source file and function;
    // nothing for a file outside the store client and the OAuth library.
    static std::optional<std::string> QtMessageLogLine(const std::string& file, const std::string& function,
                                                       const std::string& message);
    // Authorisation codes, tokens, PKCE verifier, state and account ids replaced by "[FILTERED_OUT]".
    static std::string MaskSecrets(std::string text);

    QString CustomQuitMessage() const override;
    // Asks to quit and, when confirmed, starts the program again; the result of onQuitEvent.
    Q_INVOKABLE bool showQuitAlertAndRestart();
    bool IsQuitting() const { return mQuitting; }
    // The event loop is left: what the quit does from here saves and waits on no effect's code
    // (the hosts' states are asked with a limit of their own), so no watchdog cuts it short.
    void EndQuitWatch() { mQuitWatchdog.Disarm(); }
    // The quit question is open.
    bool IsAskingToQuit() const { return mAskingToQuit; }
    // The quit question; what waited for it hears the answer.
    int RunQuitMessageBox() const override;
    // The session ends (HandleSystemShutdown ran): windows close without asking.
    bool IsEndingSession() const { return mEndingSession; }
    // The work of onSystemShutdown: the configuration is saved, the audio stops and the main
    // window closes.
    void HandleSystemShutdown();

public Q_SLOTS:
    void onQuitApplication() override;
    void onSystemShutdown(QSessionManager& manager);

protected:
    bool event(QEvent* event) override;
    // Starts a detached copy of the program with these arguments (the restart after a quit).
    virtual void StartRestartedCopy(const QStringList& arguments);

private:
    // The quit's first step: the configuration is saved, then the audio stops under the
    // watchdog (left running when a render is known stuck: stopping it would wait for ever).
    void SaveAndStopAudio();

    std::weak_ptr<NVTSApplicationController> mController;
    NVTSQuitWatchdog mQuitWatchdog;
    bool mQuitting = false;
    mutable bool mAskingToQuit = false;
    bool mEndingSession = false;
    bool mRestart = false;
};

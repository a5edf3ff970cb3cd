/*
 * Links the program to services of the desktop through stateless static methods. A microphone
 * request turns the system's asynchronous answer into a blocking one and shows an alert on
 * refusal. The quit menu items are found by a recursive search over the menu bar and wired to the
 * window's quit signal. The unlock notice is passed on as an internal notification that asks for
 * an audio engine restart.
 */
#include "app/controller/AppDelegate.h"

#include "appkit/AVCaptureDevice.h"
#include "appkit/NSApplication.h"
#include "appkit/NSNotificationCenter.h"
#include "device-support/NVTSSharedNames.h"
#include "notification-center/NVTSNotificationCenter.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTBaseApplication.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <future>
#include <memory>

NPL_DBG_MODULE("AppDelegate");

namespace {

constexpr char kScreenIsUnlocked[] = "com.apple.screenIsUnlocked";

// The alert may come before the program's application object exists; one is made for it then.
void ShowAccessAlert(const std::string& title, const std::string& message, const std::string& buttonTitle)
{
    std::unique_ptr<QApplication> temporary;
    if (QCoreApplication::instance() == nullptr) {
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // rather than locals of this block.
        static int argc = 1;
        static char name[] = "Tessaro";
        static char* argv[] = {name, nullptr};
        temporary = std::make_unique<QApplication>(argc, argv);
    }
    QMessageBox alert(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(title),
                      QMessageBox::NoButton);
    alert.setInformativeText(QString::fromStdString(message));
    alert.addButton(QString::fromStdString(buttonTitle), QMessageBox::AcceptRole);
    alert.exec();
}

}  // namespace

void AppDelegate::SetShowDockIcon(bool show)
{
    NSApplication& application = NSApplication::sharedApplication();
    const NSApplicationActivationPolicy wanted =
        show ? NSApplicationActivationPolicyRegular : NSApplicationActivationPolicyAccessory;
    if (application.activationPolicy() != wanted)
        application.setActivationPolicy(wanted);
}

bool AppDelegate::RequestMicAccess(const std::string& title, const std::string& message, const std::string& buttonTitle)
{
    bool granted = false;
    switch (AVCaptureDevice::authorizationStatusForMediaType(AVMediaTypeAudio)) {
    case AVAuthorizationStatusAuthorized:
        granted = true;
        break;
    case AVAuthorizationStatusNotDetermined:
    case AVAuthorizationStatusDenied: {
        // The answer arrives on another thread.
        auto answer = std::make_shared<std::promise<bool>>();
        // The callback's copy of the shared pointer keeps the promise alive until the value is
        // set. get() blocks this thread, so the answer must not depend on this thread's event
        // loop.
        std::future<bool> future = answer->get_future();
        AVCaptureDevice::requestAccessForMediaType(AVMediaTypeAudio,
                                                   [answer](bool result) { answer->set_value(result); });
        granted = future.get();
        break;
    }
    // Restricted and unknown states are refused without asking the system.
    case AVAuthorizationStatusRestricted:
    default:
        granted = false;
        break;
    }
    if (!granted) {
        NPL_WRN("Microphone access refused");
        ShowAccessAlert(title, message, buttonTitle);
    }
    return granted;
}

void AppDelegate::MenuActionsForKeySequence(const QList<QAction*>& actions, const QKeySequence& sequence,
                                            QList<QAction*>& result)
{
    // Recursion appends to the same list, so matches come in menu order after whatever the caller
    // had in it. A sequence that is the start of a longer shortcut counts as a match, while an
    // action without a shortcut does not.
    for (QAction* action : actions) {
        if (action == nullptr || action->isSeparator())
            continue;
        if (QMenu* submenu = action->menu()) {
            MenuActionsForKeySequence(submenu->actions(), sequence, result);
            continue;
        }
        // An empty sequence would match every shortcut.
        if (!sequence.isEmpty() && sequence.matches(action->shortcut()) != QKeySequence::NoMatch)
            result.append(action);
    }
}

void AppDelegate::FixQuitMenu(QMainWindow* window)
{
    if (window == nullptr)
        return;
    QList<QAction*> quitActions;
    MenuActionsForKeySequence(window->menuBar()->actions(), NVQTBaseApplication::QuitShortcut(), quitActions);
    for (QAction* action : quitActions) {
        action->setMenuRole(QAction::QuitRole);
        // Signal to signal: the window only passes the trigger on, and
        // NVTSApplicationController::ConnectSignals leads it to onQuitEvent.
        NVQTSafeConnect::SafeConnect(action, SIGNAL(triggered()), window, SIGNAL(quitApplication()));
    }
}

void AppDelegate::RegisterNotificiations()
{
    // Only the address of the token matters. Static storage keeps it valid and unique for the
    // whole run.
    static const char token = 0;
    NSDistributedNotificationCenter::defaultCenter().addObserver(&token, kScreenIsUnlocked, [](const NSNotification&) {
        NVTSNotificationCenter::defaultNotificationCenter()->postNotification(
            NVTSSharedNames::kRestartAudioEngineNotification, {});
    });
}

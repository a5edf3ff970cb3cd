/*
 * Sets application-wide defaults and runs quitting in three stages: onQuitEvent asks the user
 * unless a preference suppresses the question, onQuitApplication closes the windows, and
 * QuitApplicationNow posts the quit event. The Quit shortcut, caught by an event filter on the
 * application object, enters at the first stage. The quitApplication signal enters at the second
 * and so asks nothing.
 */
#include "qt-core/Components/NVQTBaseApplication.h"

#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTDebugLogsManager.h"
#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTMainWindow.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTNetworkMonitor.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

NPL_DBG_MODULE("NVQTBaseApplication");

namespace {

const char* const kProductName = "Tessaro";

}  // namespace

NVQTBaseApplication::NVQTBaseApplication(int& argc, char** argv, int flags, bool startRotatedLog)
    : QApplication(argc, argv, flags) {
    mNetworkMonitor = new NVQTNetworkMonitor(this);
    mMainWindow = nullptr;
    // Tests the organisation name alone: a program that set it before constructing this object
    // keeps its own application name and version too, since the three are written together.
    if (QCoreApplication::organizationName().isEmpty()) SetupApplicationInformation();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    if (startRotatedLog) NVQTDebugLogsManager::StartLoggingToRotatedLogs(LogFileName().toUtf8().toStdString());
    connect(this, &NVQTBaseApplication::quitApplication, this, &NVQTBaseApplication::onQuitApplication,
            Qt::QueuedConnection);
    // A filter on the application object sees the events of every object on the GUI thread, which
    // is why eventFilter tests the event type first.
    installEventFilter(this);
}

QKeySequence NVQTBaseApplication::QuitShortcut() {
    const QKeySequence quit(QKeySequence::Quit);
    return quit.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : quit;
}

bool NVQTBaseApplication::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QApplication::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // False lets the key travel on to its receiver. The Quit shortcut itself is swallowed below
    // even when no question gets queued.
    if (QKeySequence(key->keyCombination()) != QuitShortcut()) return false;
    // A modal dialog is answered first; a held key asks once.
    if (key->isAutoRepeat() || QApplication::activeModalWidget() != nullptr || mQuitShortcutPending) return true;
    // Asked once the key press is handled, not inside it.
    mQuitShortcutPending = true;
    // The popup loop gives up after eight rounds, so a popup that refuses to close cannot hold it
    // forever.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the question because the modal box blocks inside onQuitEvent; while
            // it is up, the modal-widget test holds back further presses.
            mQuitShortcutPending = false;
            // An open menu gives way to the question, which takes the input.
            for (int open = 0; open < 8 && QApplication::activePopupWidget(); ++open)
                QApplication::activePopupWidget()->close();
            onQuitEvent();
        },
        Qt::QueuedConnection);
    return true;
}

NVQTBaseApplication::~NVQTBaseApplication() = default;

void NVQTBaseApplication::SetupApplicationInformation() {
    QCoreApplication::setOrganizationName(QStringLiteral("norvane"));
    QCoreApplication::setApplicationName(QString::fromLatin1(kProductName));
    // The program's own version (its main bundle's), "2.0.9.3864" only where none is supplied.
    QCoreApplication::setApplicationVersion(
        QString::fromStdString(NVQTApplicationInformation::GetApplicationVersionString(true)));
}

QString NVQTBaseApplication::LogFileName() const { return QString::fromLatin1(kProductName).remove(QLatin1Char(' ')); }

QString NVQTBaseApplication::CustomQuitMessage() const { return QString(); }

// Null when no window is active and no main window was set, so callers test the result.
QWidget* NVQTBaseApplication::ActiveWindow() const {
    QWidget* active = QApplication::activeWindow();
    return active ? active : mMainWindow;
}

void NVQTBaseApplication::CloseActiveWindow() {
    if (QWidget* window = ActiveWindow()) window->close();
}

void NVQTBaseApplication::MinimizeActiveWindow() {
    if (QWidget* window = ActiveWindow()) window->showMinimized();
}

int NVQTBaseApplication::RunQuitMessageBox() const {
    const QString headline = tr("Do you want to quit %1?").arg(QString::fromLatin1(kProductName), 0, QLatin1Char(' '));
    QWidget* parent = ActiveWindow();
    if (parent) {
        parent->raise();
        // A hidden or minimized window is dropped as parent, so the box does not hang on a window
        // the user cannot see.
        if (!parent->isVisible() || parent->isMinimized()) parent = nullptr;
    }
    return NVQTMessageBox::RunModalMessageBox(parent, headline, CustomQuitMessage(), tr("Don't ask me again"),
                                              tr("Quit"), tr("Cancel"), true, QStringLiteral("logo"), 0);
}

bool NVQTBaseApplication::onQuitEvent() {
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    if (!(preferences && preferences->GetDontShowAlertOnQuit())) {
        const int result = RunQuitMessageBox();
        // A result of 1025 (bits 0 and 10) quits and stores the preference; 1024, ticked but
        // cancelled, returns here and stores nothing.
        if (!(result & NVQTMessageBox::Accepted)) return false;
        if ((result & NVQTMessageBox::CheckBoxTicked) && preferences) preferences->SetDontShowAlertOnQuit(true);
    }
    NVQT_LOG("User quit application");
    onQuitApplication();
    return true;
}

void NVQTBaseApplication::onQuitApplication() {
    NVQT_LOG("Application starts quitting");
    QApplication::closeAllWindows();
    QuitApplicationNow();
}

void NVQTBaseApplication::QuitApplicationNow() {
    // The event must come from the heap: postEvent takes ownership and the event queue deletes it
    // after delivery.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Quit), Qt::NormalEventPriority);
}

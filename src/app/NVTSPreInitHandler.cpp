#include "app/NVTSPreInitHandler.h"

#include "app-services/NVTSIpcClient.h"
#include "app/controller/AppDelegate.h"
#include "app/controller/NVTSLaunchAgentManager.h"
#include "app/NVTSQuitWatchdog.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTBaseApplication.h"
#include "qt-core/Components/NVQTProcessInformation.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "store/NVBZLogRedaction.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QSocketNotifier>
#include <QUrl>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

NPL_DBG_MODULE("NVTSApplication");

namespace {

int sQuitPipe[2] = {-1, -1};  // [0] read on the GUI thread, [1] written by the handler
// Armed by the handler: a GUI thread held (waiting for a render stuck in an effect) never reads
// the channel, and the quit must end all the same.
NVTSQuitWatchdog* sQuitSignalWatchdog = nullptr;

// What the handler hands the GUI thread: which signal, and who sent it (the log names them, so
// that a quit nobody asked for in the program can be traced to its sender).
struct QuitSignal {
    int32_t signal;
    int32_t sender;
};

void onQuitSignal(int signal, siginfo_t* info, void*)
{
    const int saved = errno;
    const QuitSignal record{signal, info ? int32_t(info->si_pid) : 0};
    if (sQuitPipe[1] >= 0)
        (void)!write(sQuitPipe[1], &record, sizeof record);
    if (sQuitSignalWatchdog)
        sQuitSignalWatchdog->ArmFromSignal();
    errno = saved;
}

}  // namespace

bool NVTSPreInitHandler::processLaunchArgs(int argc, char** argv, bool* startHidden, bool* useStagingUpdateServer,
                                           std::string& localUpdateFeed)
{
    const bool otherInstanceRuns =
        NVQTProcessInformation::IsProcessRunning(NVQTApplicationInformation::GetApplicationIdentifier(), nullptr, nullptr);
    *startHidden = false;
    *useStagingUpdateServer = false;
    for (int i = 0; i < argc; ++i)
        NPL_INF("Launch argument: %s", NVBZLogRedaction::redactLink(QString::fromLocal8Bit(argv[i])).constData());
    bool isRestarting = false;
    NVTSLaunchAgentManager::getProcessArguments(*startHidden, *useStagingUpdateServer, isRestarting, localUpdateFeed);
    if (!isRestarting && otherInstanceRuns) {
        bringOtherInstanceToFront(argc, argv);
        return false;
    }
    registerQuitSignalHandlerOnMac();
    requestMicAccess();
    setupDockVisibility();
    AppDelegate::RegisterNotificiations();
    return true;
}

int NVTSPreInitHandler::bringOtherInstanceToFront(int argc, char** argv)
{
    NPL_INF("Bring other instance to front");
    NVTSIpcClient* client = NVTSIpcClient::GetInstance();
    const QStringList items = openItemsFromArguments(argc, argv);
    int exitCode = 0;
    {
        // The hand-over needs an event loop, not the display: no window system is opened for it.
        QCoreApplication application(argc, argv);
        NVQTSafeConnect::SafeConnect(client, &NVTSIpcClient::close, &application, &QCoreApplication::quit,
                                     Qt::QueuedConnection);
        if (!client->WriteToSocket("1")) {
            NPL_INF("Could not send signal to other instance for opening then window");
            std::fprintf(stderr, "Tessaro already runs, but it could not be asked to open its window.\n");
        }
        for (const QString& item : items) {
            if (!client->WriteOpenItem(item.toStdString())) {
                // A sign-in answer's code reaches neither the log nor the terminal.
                const QByteArray shown = NVBZLogRedaction::redactLink(item);
                NPL_INF("Could not hand over to the other instance: %s", shown.constData());
                std::fprintf(stderr, "Tessaro already runs, but it could not be handed \"%s\".\n", shown.constData());
            }
        }
        std::fflush(stderr);
        emit client->close();
        exitCode = application.exec();
    }
    return exitCode;
}

void NVTSPreInitHandler::registerQuitSignalHandlerOnMac()
{
    if (sQuitPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sQuitPipe) != 0) {
        NPL_ERR("Could not create the quit-signal channel: %s", std::strerror(errno));
        return;
    }
    sQuitSignalWatchdog = &NVTSQuitWatchdog::ForQuitSignals();
    struct sigaction action = {};
    action.sa_sigaction = onQuitSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (int signal : quitSignals())
        sigaddset(&action.sa_mask, signal);
    for (int signal : quitSignals()) {
        struct sigaction before = {};
        sigaction(signal, nullptr, &before);
        // One the launcher ignored (nohup's SIGHUP) stays ignored; a library's own handler stays.
        const bool taken = signal == SIGINT || signal == SIGQUIT || signal == SIGTERM ||
                           (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_DFL);
        if (taken)
            sigaction(signal, &action, nullptr);
    }
    // A write to a closed pipe or socket, or past the file size limit, fails with its error
    // instead of ending the program.
    for (int signal : {SIGPIPE, SIGXFSZ})
        std::signal(signal, SIG_IGN);
}

std::vector<int> NVTSPreInitHandler::quitSignals()
{
    // Every signal whose default ends the process, apart from the crash signals (the crash
    // reporter's and the effect guard's: SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS,
    // SIGXCPU) and the two ignored ones.
    std::vector<int> taken = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        taken.push_back(signal);
    return taken;
}

void NVTSPreInitHandler::watchQuitSignals()
{
    if (sQuitPipe[0] < 0 || !QCoreApplication::instance())
        return;
    // A signal that came before the application object existed waits in the channel: the quit is
    // carried out once the event loop runs.
    auto* notifier = new QSocketNotifier(sQuitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        QuitSignal record{};
        if (read(sQuitPipe[0], &record, sizeof record) == ssize_t(sizeof record))
            NPL_INF("quit by signal %d (%s) from process %d", int(record.signal), strsignal(record.signal),
                    int(record.sender));
        if (auto* application = qobject_cast<NVQTBaseApplication*>(QCoreApplication::instance()))
            application->onQuitApplication();
    });
}

void NVTSPreInitHandler::endQuitSignalWatch()
{
    if (sQuitSignalWatchdog)
        sQuitSignalWatchdog->StandDown();
}

void NVTSPreInitHandler::requestMicAccess()
{
    const QString title = QCoreApplication::translate("", "Microphone Access Required");
    const QString message = QCoreApplication::translate("", "Please allow access to your microphones for Tessaro to work.");
    const QString button = QCoreApplication::translate("", "Quit");
    if (!AppDelegate::RequestMicAccess(title.toStdString(), message.toStdString(), button.toStdString()))
        std::exit(1);
}

void NVTSPreInitHandler::setupDockVisibility() { AppDelegate::SetShowDockIcon(true); }

QStringList NVTSPreInitHandler::openItemsFromArguments(int argc, char** argv)
{
    QStringList items;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("-localUpdateFeed")) {
            ++i;
            continue;
        }
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && scheme == QLatin1String("tessaro")) {
            items.append(argument);
            continue;
        }
        const QString path = url.isValid() && scheme == QLatin1String("file") ? url.toLocalFile() : argument;
        const QFileInfo file(path);
        if (!path.isEmpty() && file.isFile())
            items.append(file.absoluteFilePath());
    }
    return items;
}

void NVTSPreInitHandler::postOpenItems(int argc, char** argv)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return;
    for (const QString& item : openItemsFromArguments(argc, argv)) {
        NPL_INF("Open from launch: %s", NVBZLogRedaction::redactLink(item).constData());
        if (item.startsWith(QLatin1Char('/')))
            QCoreApplication::postEvent(application, new QFileOpenEvent(item));
        else
            QCoreApplication::postEvent(application, new QFileOpenEvent(QUrl(item)));
    }
}

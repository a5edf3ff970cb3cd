#include "app/NVTSPreInitHandler.h"

#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTBaseApplication.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <unistd.h>

NPL_DBG_MODULE("NVTSApplication");

namespace {

int sQuitPipe[2] = {-1, -1};  // [0] read on the GUI thread, [1] written by the handler

void onQuitSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    if (sQuitPipe[1] >= 0)
        (void)!write(sQuitPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool NVTSPreInitHandler::processLaunchArgs(int argc, char** argv, bool* startHidden, bool* useStagingUpdateServer,
                                           std::string& localUpdateFeed)
{
    *startHidden = false;
    *useStagingUpdateServer = false;
    for (int i = 0; i < argc; ++i)
        NPL_INF("Launch argument: %s", argv[i]);
    bool isRestarting = false;
    readLaunchArguments(argc, argv, *startHidden, *useStagingUpdateServer, isRestarting, localUpdateFeed);
    registerQuitSignalHandlerOnMac();
    return true;
}

void NVTSPreInitHandler::readLaunchArguments(int argc, char** argv, bool& startHidden, bool& useStagingUpdateServer,
                                             bool& isRestarting, std::string& localUpdateFeed)
{
    localUpdateFeed.clear();
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--run-in-background") == 0)
            startHidden = true;
        else if (std::strcmp(arg, "-use_staging_server_for_update") == 0)
            useStagingUpdateServer = true;
        else if (std::strcmp(arg, sArg_is_restarting) == 0)
            isRestarting = true;
        else if (std::strcmp(arg, "-localUpdateFeed") == 0 && i + 1 < argc) {
            std::error_code error;
            if (std::filesystem::exists(argv[i + 1], error))
                localUpdateFeed = argv[i + 1];
        }
    }
}

void NVTSPreInitHandler::registerQuitSignalHandlerOnMac()
{
    if (sQuitPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sQuitPipe) != 0) {
        NPL_ERR("Could not create the quit-signal channel: %s", std::strerror(errno));
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGQUIT);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    for (int signal : {SIGQUIT, SIGINT, SIGTERM})
        sigaction(signal, &action, nullptr);
}

void NVTSPreInitHandler::watchQuitSignals()
{
    if (sQuitPipe[0] < 0 || !QCoreApplication::instance())
        return;
    char bytes[16];
    while (read(sQuitPipe[0], bytes, sizeof bytes) > 0) {
        // signals that came before the application object existed are ignored
    }
    auto* notifier = new QSocketNotifier(sQuitPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        (void)!read(sQuitPipe[0], bytes, sizeof bytes);
        if (auto* application = qobject_cast<NVQTBaseApplication*>(QCoreApplication::instance()))
            application->onQuitApplication();
    });
}

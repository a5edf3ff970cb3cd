// The program's entry: preferences, rotated log, launch arguments, application object,
// controller, event loop, shutdown.
#include "app/NVTSApplication.h"
#include "app/NVTSPreInitHandler.h"
#include "app/controller/NVTSApplicationController.h"
#include "app/controller/NVTSLightApplicationController.h"
#include "app/controller/NVTSPreferences.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/StandInLogBridge.h"
#include "qt-core/Components/NVQTDebugLogsManager.h"
#include "store/DownloaderResources.h"
#include "style/Style.h"
#include "style/StyleCore.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>

NPL_DBG_MODULE("TessaroMain");

// Publishes this platform's audio devices: the system's through PipeWire, or the simulated demo
// set without a PipeWire daemon or with --simulated (TessaroLinuxStartup.cpp).
void TessaroPublishAudioSystem(int argc, char** argv);
// Publishes the virtual devices that other programs see as PipeWire nodes, when the audio system
// is PipeWire's (TessaroLinuxStartup.cpp).
void TessaroPublishVirtualDevices();
// Ends the hosted driver's IO before the process exits (TessaroLinuxStartup.cpp).
void TessaroEndVirtualDevices();
// Prepares the web engine for this user (TessaroLinuxStartup.cpp); true when run as root.
bool TessaroPrepareWebEngine();

namespace {

// Without a display nothing shows where the program is: say it once the control surface listens.
void AnnounceHeadlessStart(NVTSApplication& application, const std::shared_ptr<NVTSApplicationController>& controller)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        return;
    auto* timer = new QTimer(&application);
    timer->setInterval(20);
    std::weak_ptr<NVTSApplicationController> weak = controller;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, weak] {
        auto strong = weak.lock();
        if (std::dynamic_pointer_cast<NVTSLightApplicationController>(strong)) {
            std::printf("Tessaro Light runs without a window (no display) and has no control surface\n");
            std::fflush(stdout);
            timer->deleteLater();
            return;
        }
        const int port = strong ? strong->ControlSurfacePort() : 0;
        if (port == 0)
            return;
        std::printf("Tessaro runs without a window (no display); the control surface listens on "
                    "ws://127.0.0.1:%d\n",
                    port);
        std::fflush(stdout);
        timer->deleteLater();
    });
    timer->start();
}

}  // namespace

int main(int argc, char** argv)
{
    // The stand-ins write their lines into this log from the first call on.
    NplConnectStandInLog();
    // The download widgets' sheets and images, before the style engine looks for them.
    qInitResources_downloader();
    TessaroPublishAudioSystem(argc, argv);
    const bool webEngineWithoutSandbox = TessaroPrepareWebEngine();

    QTextStream diagnostics(stderr);
    NQUStyleCore::instance()->init({QStringLiteral(":/qtui/qss"), QStringLiteral(":/Downloader/qss"), QStringLiteral(":/qss")},
                                   {QStringLiteral(":/qtui/images"), QStringLiteral(":/Downloader/Images"),
                                    QStringLiteral(":/images")},
                                   &diagnostics, NQUStyle::QtUIFeatures(NQUStyle::featAll | NQUStyle::overEnableMacOSHover));

    int exitCode = 0;
    {
        NVTSPreferences preferences(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro");
        std::string logName = "Tessaro";
        std::erase(logName, ' ');
        NVQTDebugLogsManager::StartLoggingToRotatedLogs(logName);
        if (webEngineWithoutSandbox)
            NPL_INF("Running as root: the web views run without Chromium's sandbox");

        bool startHidden = false;
        bool useStagingUpdateServer = false;
        std::string localUpdateFeed;
        auto* handler = new NVTSPreInitHandler();
        if (!handler->processLaunchArgs(argc, argv, &startHidden, &useStagingUpdateServer, localUpdateFeed)) {
            delete handler;
            return 0;
        }
        delete handler;

        NVTSApplication application(argc, argv, NVTSApplication::ApplicationFlags, false);
        NVTSPreInitHandler::watchQuitSignals();
        NVTSPreInitHandler::postOpenItems(argc, argv);
        NQUStyleCore::instance()->start();

        std::shared_ptr<NVTSApplicationController> controller;
        if (preferences.runningTessaroLight()) {
            NPL_INF("Starting the light controller");
            controller = std::make_shared<NVTSLightApplicationController>();
        } else {
            controller = std::make_shared<NVTSApplicationController>();
        }
        application.SetController(controller);
        controller->Init(startHidden, useStagingUpdateServer, QString::fromStdString(localUpdateFeed));
        TessaroPublishVirtualDevices();
        AnnounceHeadlessStart(application, controller);

        exitCode = application.exec();
        controller->ApplicationWillTerminate();
        controller.reset();
        TessaroEndVirtualDevices();
    }
    return exitCode;
}

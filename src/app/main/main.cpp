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

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include <unistd.h>

NPL_DBG_MODULE("TessaroMain");

// Publishes this platform's audio devices: the system's through PipeWire, or the simulated demo
// set without a PipeWire daemon or with --simulated (TessaroLinuxStartup.cpp).
void TessaroPublishAudioSystem(int argc, char** argv);
// Prints which audio devices the program uses (TessaroLinuxStartup.cpp).
void TessaroAnnounceAudioSystem();
// Publishes the virtual devices that other programs see as PipeWire nodes, when the audio system
// is PipeWire's (TessaroLinuxStartup.cpp).
void TessaroPublishVirtualDevices();
// Ends the hosted driver's IO before the process exits (TessaroLinuxStartup.cpp).
void TessaroEndVirtualDevices();
// Prepares the web engine for this user (TessaroLinuxStartup.cpp); true when run as root.
bool TessaroPrepareWebEngine();
// Whether the program runs installed, not from its build tree (TessaroLinuxStartup.cpp).
bool TessaroRunsInstalled();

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

// The desktop finds the program's entry (and its icon) by the entry's name; windows carry the
// application icon, drawn at the theme's sizes and compiled in.
void UseApplicationIcon()
{
    QGuiApplication::setDesktopFileName(QStringLiteral("com.norvane.Tessaro"));
    QIcon icon;
    for (const QFileInfo& file : QDir(QStringLiteral(":/icons")).entryInfoList()) {
        const int size = file.baseName().toInt();  // the bitmaps are named after their size
        icon.addFile(file.filePath(), QSize(size, size));
    }
    QGuiApplication::setWindowIcon(icon);
}

// When this program's own code first ran, on the boot clock: the executable's pre-initialisers
// run once the loader has mapped and relocated the libraries, before any of their constructors.
// The kernel's start time of the process would count whatever ran in it before it exec'd the
// program (scripts/run.sh builds first, then execs).
timespec gProgramStart{};
void MarkProgramStart(int, char**, char**)
{
    clock_gettime(CLOCK_BOOTTIME, &gProgramStart);
}
__attribute__((section(".preinit_array"), used)) void (*const kMarkProgramStart)(int, char**, char**) =
    MarkProgramStart;

// Milliseconds since the program started, or -1.
long long MillisecondsSinceProgramStart()
{
    timespec now{};
    if (gProgramStart.tv_sec == 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    return (now.tv_sec - gProgramStart.tv_sec) * 1000LL + (now.tv_nsec - gProgramStart.tv_nsec) / 1000000;
}

// Logs when the first window has painted its first frame (and prints it with
// TESSARO_REPORT_FIRST_FRAME set, for start-up measurements); then removes itself.
class FirstFrameReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !mPainted && watched->isWidgetType()
            && static_cast<QWidget*>(watched)->isWindow()) {
            mPainted = true;
            // The window's widgets paint in one pass: once the event loop runs again, the frame is out.
            QTimer::singleShot(0, this, [this] {
                const long long milliseconds = MillisecondsSinceProgramStart();
                NPL_INF("First frame painted %lld ms after the program started", milliseconds);
                if (qEnvironmentVariableIsSet("TESSARO_REPORT_FIRST_FRAME")) {
                    std::printf("Tessaro painted its first frame %lld ms after the program started\n", milliseconds);
                    std::fflush(stdout);
                }
                QCoreApplication::instance()->removeEventFilter(this);
                deleteLater();
            });
        }
        return false;
    }

private:
    bool mPainted = false;
};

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
        // Tried from a clone, the program does not add the build tree's copy to every login.
        preferences.SetAutoOpenAtLoginByDefault(TessaroRunsInstalled());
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
        TessaroAnnounceAudioSystem();

        NVTSApplication application(argc, argv, NVTSApplication::ApplicationFlags, false);
        NVTSPreInitHandler::watchQuitSignals();
        UseApplicationIcon();
        application.installEventFilter(new FirstFrameReporter(&application));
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

        // A quit carried out before the loop ran (its Quit event spent) is not waited for again.
        exitCode = application.IsQuitting() ? 0 : application.exec();
        // The saves and the microphones' settings after the loop are never cut short on a busy
        // machine: nothing in them waits on an effect's code.
        application.EndQuitWatch();
        NVTSPreInitHandler::endQuitSignalWatch();
        controller->ApplicationWillTerminate();
        controller.reset();
        TessaroEndVirtualDevices();
    }
    NVTSPreInitHandler::endQuitSignalWatch();
    return exitCode;
}

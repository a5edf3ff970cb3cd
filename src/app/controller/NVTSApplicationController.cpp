/*
 * Builds, connects and takes down the long-lived parts of the program. Init creates the engine and
 * the configuration manager early, because the observers, the USB parts and the windows are handed
 * that manager; then it loads the mixer configuration, makes the windows and starts the servers.
 * Callbacks that may come late or from other threads hold the controller weakly, and many go
 * through the main queue. Notices about plug-ins are shown, queued or logged depending on how far
 * the start or the quit has come. A quit saves in SaveBeforeStoppingAudio and again in
 * ApplicationWillTerminate; the destructor then frees what is left.
 */
#include "app/controller/NVTSApplicationController.h"

#include "app/NVTSQuitWatchdog.h"

#include "app-services/NVTSBazaarHelper.h"
#include "app-services/NVTSCUUpdateContentManager.h"
#include "app-services/NVTSIpcServer.h"
#include "app-services/NVTSSentryWrapper.h"
#include "app-services/NVTSUsageTracking.h"
#include "app-services/NVTSUsageTrackingMParticle.h"
#include "app/NVTSApplication.h"
#include "app/controller/NVTSACESDKUIHelper.h"
#include "app/controller/NVTSApplicationInformation.h"
#include "app/controller/NVTSConfigurationObserver.h"
#include "app/controller/NVTSConfigurationSaver.h"
#include "app/controller/NVTSDeviceGroupingHelper.h"
#include "app/controller/NVTSDidodaZerazozaController.h"
#include "app/controller/NVTSMicSettingsReaderDelegate.h"
#include "app/controller/NVTSMonitoringManager.h"
#include "app/controller/NVTSFirmwareUpdateDelegate.h"
#include "app/controller/NVTSPadlumeFrontEnd.h"
#include "app/controller/NVTSPolicyDelegate.h"
#include "app/controller/NVTSTrayIconManager.h"
#include "app/controller/NVTSUpdateManager.h"
#include "app/views/NVTSEffectRowView.h"
#include "app/views/NVTSMainWindow.h"
#include "app/views/NVTSPreferenceWindow.h"
#include "app/views/NVTSSettingsWindow.h"
#include "app/views/NVTSNotificationWindow.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/EffectHosts.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "control-surface/NVTSPadlumeCommunicationService.h"
#include "device-support/NVTSSharedNames.h"
#include "devices-ace/NVTSACESDKChecker.h"
#include "devices/NVTSAudioDevice.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "devices/NVTSDeviceObserverSystemAudio.h"
#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSFirmwareUpdateManager.h"
#include "devices/NVTSMicrophoneFeatures.h"
#include "devices/NVTSPowerStateObserver.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "devices/NVTSUSBSettingsWriter.h"
#include "dispatch/Dispatch.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/file/NVTSJSONConfigurationConverter.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"
#include "mixer-config/tools/NVTSConfigurationCalculator.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "mixer-config/tools/NVTSSettingsMigrator.h"
#include "mixing-engine/NVTSAggreateAudioDeviceManager.h"
#include "mixing-engine/NVTSAudioEngine.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTNetworkMonitor.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "store/NVBZBasicBazaar.h"
#include "store/NVBZUser.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTextEdit>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

NPL_DBG_MODULE("NVTSApplicationController");

using namespace NVTSSharedNames;

namespace {

// Name of the one copy kept of a settings file in an older format. LoadMixerSettingsFromFile
// replaces an earlier copy of that name.
constexpr char kOlderFormatCopyName[] = "MixerConfiguration_TS_1.x.json";
// CleanUpAutomaticConfigBackups deletes the oldest backups beyond this number.
constexpr int kAutomaticBackupsKept = 10;

// Answers false while no preference object exists, so a feature read through it stays off in that
// case.
bool preference(const char* key)
{
    const auto* preferences = NVQTPreferenceBase::GetInstance();
    return preferences && preferences->GetBool(key, false);
}

// Handed to the backup functions as a callback. Creating backups and cleaning them up should get
// the same function, so that both work with the same translated names.
std::string translate(const std::string& text)
{
    return QCoreApplication::translate("", text.c_str()).toStdString();
}

// A file that cannot be opened gives an empty text, just as an empty file does.
QString readWholeText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

const char* const NVTSApplicationController::kD2PlaygroundURL = "https://play.d2lang.com/";

NVTSApplicationController::NVTSApplicationController() = default;

// First cuts the links by which others could still call into the parts, then deletes the windows
// and services held by plain pointers, and drops the shared members last. The checks let it run
// for a controller whose Init never ran or stopped half-way.
NVTSApplicationController::~NVTSApplicationController()
{
    // The handler set in Init holds the saver as a plain pointer. It is cleared before the saver
    // is destroyed, or the next configuration change would call Schedule on a freed object.
    if (mConfigurationManager && mConfigurationSaver)
        mConfigurationManager->SetConfigurationChangedHandler(nullptr);
    mConfigurationSaver.reset();
    if (mPluginManager)
        NVTSAudioPluginManager::SetInstalledPluginsScannedHandler(nullptr);
    if (mConfigurationObserver)
        mConfigurationObserver->SetMainWindow(nullptr);  // the hub may outlive the window
    if (mConfigurationManager && mConfigurationObserver) {
        mConfigurationManager->removeConfigurationObserver(mConfigurationObserver);
        mConfigurationObserver.reset();
    }
    // The stored handle only means something once SetupConfigurationObserver has registered it,
    // hence the flag.
    if (mOutputsRemovedObserverAdded)
        NVTSNotificationCenter::defaultNotificationCenter()->removeObserver(
            NVTSDeviceObserverSystemAudio::SystemAudioOutputsRemovedNotification, mOutputsRemovedObserver);
    delete mTrayIconManager;
    mTrayIconManager = nullptr;
    // CreateMainWindow gave the application the plain window pointer. It is taken back before the
    // window is deleted, since GetMainWindow is also used to find a parent for message boxes.
    if (auto* application = qobject_cast<NVTSApplication*>(QCoreApplication::instance()))
        application->SetMainWindow(nullptr);
    // Only the delegate made by this controller is removed; one that someone else has set since
    // then stays.
    if (mFirmwareUpdateManager && mFirmwareUpdateManager->delegate == mFirmwareUpdateDelegate)
        mFirmwareUpdateManager->delegate.reset();
    mFirmwareUpdateDelegate.reset();
    // The notification window is a child of the main window: it goes first, once.
    delete mNotificationWindow;
    mNotificationWindow = nullptr;
    delete mMainWindow;  // with it the preference window, its child
    mMainWindow = nullptr;
    mPreferenceWindow = nullptr;
    delete mPadlumeCommunicationService;
    mPadlumeCommunicationService = nullptr;
    delete mIpcServer;
    mIpcServer = nullptr;
    // This window was created without a parent, so deleting the main window does not take it
    // along.
    delete mSettingsWindow;
    mSettingsWindow = nullptr;
    NVTSUsageTracking::GetInstance()->stopTracking();
    ReleaseSharedMembers();
}

void NVTSApplicationController::ReleaseSharedMembers()
{
    // Reverse declaration order; the breadcrumb is a value and goes with the object.
    mPowerStateObserver.reset();
    mDeviceGroupingHelper.reset();
    mPolicyDelegate.reset();
    mMicrophoneFeatures.reset();
    mUSBSettingsWriter.reset();
    mMicSettingsReaderDelegate.reset();
    mConfigurationObserver.reset();
    mMonitoringManager.reset();
    mPluginManager.reset();
    mDeviceObserverUSB.reset();
    mSentryWrapper.reset();
    mContentUpdateManager.reset();
    mDidodaZerazozaController.reset();
    // Dropping the reference might not destroy the reader, because other objects share it. Polling
    // is therefore stopped explicitly.
    if (mUSBSettingsReader)
        mUSBSettingsReader->StopPolling();
    mUSBSettingsReader.reset();
    mFirmwareUpdateManager.reset();
    // The manager is released last, since many of the objects above were built with it.
    mConfigurationManager.reset();
}

// The engine is handed on as its interface. Code that needs more casts it back to NVTSAudioEngine
// and skips its step when the cast fails.
std::shared_ptr<NVTSAudioEngineInterface> NVTSApplicationController::CreateAudioEngine()
{
    return std::make_shared<NVTSAudioEngine>();
}

// Every step is logged before it runs, so the last such line in a log names the step that did not
// come back. The order matters: steps use members that earlier ones have made, and most of them do
// not check whether those exist. A new step belongs after the parts it reads and, if it can change
// the configuration, with the saver below in mind.
void NVTSApplicationController::Init(bool startHidden, bool useStagingUpdateServer, const QString& localUpdateFeed)
{
    NPL_INF("Init: SetupInputGroupAvailabilityGetter");
    SetupInputGroupAvailabilityGetter();
    NPL_INF("Init: InitializePersistentEngineConfigurationManager");
    InitializePersistentEngineConfigurationManager();
    NPL_INF("Init: SetupSentry");
    SetupSentry();
    NPL_INF("Init: SetupConfigurationManager");
    SetupConfigurationManager();
    NPL_INF("Init: SetupIPCServer");
    SetupIPCServer();
    NPL_INF("Init: SetupPadlumeCommunicationService");
    SetupPadlumeCommunicationService();
    NPL_INF("Init: SetupConfigurationObserver");
    SetupConfigurationObserver();
    NPL_INF("Init: SetupUSBDeviceObserver");
    SetupUSBDeviceObserver();
    NPL_INF("Init: SetupUSBWriter");
    SetupUSBWriter();
    NPL_INF("Init: SetupUsageTracking");
    SetupUsageTracking();
    // Read once and used again for the usage report below, so both decisions agree within one
    // start.
    const bool trackingOff = preference(kPrefDeactivateUsageTracking);
    NPL_INF("Init: StartUsageTracking (deactivated %d)", trackingOff ? 1 : 0);
    if (!trackingOff)
        StartUsageTracking();
    // The text must stay equal to NVTSPreInitHandler::kArgLoadDefaultSettings, which names the
    // same launch argument.
    const bool useDefaults = QCoreApplication::arguments().contains(QStringLiteral("-default_settings"));
    NPL_INF("Init: LoadMixerConfiguration (use defaults %d)", useDefaults ? 1 : 0);
    LoadMixerConfiguration(useDefaults);
    // From here on every change is saved a moment later (the start's own load is no change).
    mConfigurationSaver = std::make_unique<NVTSConfigurationSaver>(mConfigurationManager);
    mConfigurationManager->SetConfigurationChangedHandler(
        [saver = mConfigurationSaver.get()] { saver->Schedule(); });
    // An opted-out user sends no report at all.
    NPL_INF("Init: usage report (%s)", trackingOff ? "not sent, tracking deactivated" : "sent");
    if (!trackingOff)
        NVTSUsageTrackingMParticle::GetInstance()->event_usage_report();
    NPL_INF("Init: Mixer configuration loaded");
    mStartupBreadcrumb.SetMessage("Mixer configuration loaded");
    mStartupBreadcrumb.AddToSentry();
    NPL_INF("Init: SetupUSBSettingsReader");
    // Polling starts only now, so that readings arrive with a loaded configuration in place.
    SetupUSBSettingsReader(true);
    NPL_INF("Init: SetupFirmwareUpdateManager");
    // Takes the reader from the step before, so the two cannot change places.
    SetupFirmwareUpdateManager();
    NPL_INF("Init: SetupPowerStateObserver");
    SetupPowerStateObserver();
    NPL_INF("Init: SetupNorvaneBazaar");
    SetupNorvaneBazaar();
    NPL_INF("Init: CreateUserInterfaceAndConnectSignals");
    CreateUserInterfaceAndConnectSignals();
    NPL_INF("Init: User interface initialized");
    mStartupBreadcrumb.SetMessage("User interface initialized");
    mStartupBreadcrumb.AddToSentry();
    NPL_INF("Init: update settings (staging %d)", useStagingUpdateServer ? 1 : 0);
    NVTSUpdateManager::GetInstance()->mUseStagingServer = useStagingUpdateServer;
    NVTSUpdateManager::GetInstance()->mLocalFeedPath = localUpdateFeed;
    // Either the start argument or the preference is enough to keep the window hidden: with
    // startHidden false and the preference set, show is still false. The window object exists all
    // the same and can be brought up later by the tray icon or the IPC server.
    const bool show = !startHidden && !preference(kPrefRunningTessaroLight);
    NPL_INF("Init: show main window (%d)", show ? 1 : 0);
    if (show && mMainWindow) {
        mMainWindow->show();
        mMainWindow->UpdateWindowContentTypeIfNecessary(false);
    }
    NPL_INF("Init: UpdateSentry");
    UpdateSentry();
    NPL_INF("Init: StartPadlumeCommunication");
    StartPadlumeCommunication();
    NPL_INF("Init: StartIpcServer");
    // The server's openWindow and close signals are connected in ConnectSignals. Starting the
    // server before that would let a request arrive with nobody listening to it.
    StartIpcServer();
    if (preference(kPrefEnableACELog)) {
        NPL_INF("Enabling ACE SDK Log");
        NVTSACESDKChecker::EnableLog();
    }
    NPL_INF("Init: UpdateTrayIcon");
    UpdateTrayIcon();
    NPL_INF("Init: connect commitDataRequest");
    // Qt emits this signal while the session manager waits for the program. The direct connection
    // runs the saving inside that wait; a queued call might come only after the session has gone
    // on to end.
    if (auto* application = qobject_cast<NVTSApplication*>(QCoreApplication::instance()))
        QObject::connect(application, &QGuiApplication::commitDataRequest, application,
                         &NVTSApplication::onSystemShutdown, Qt::DirectConnection);
    NPL_INF("Init: create sample-recorder controller");
    mDidodaZerazozaController = std::make_shared<NVTSDidodaZerazozaController>(mConfigurationManager);
    // The notices of the start wait for the event loop, once the mixes and their devices are up.
    mStarted = true;
    std::weak_ptr<NVTSApplicationController> weak = weak_from_this();
    // From here on TellPluginNotice opens boxes itself instead of queueing them. The zero timer
    // fires in the first turn of the event loop and shows what the start has collected; the weak
    // pointer covers a controller that is gone by then.
    QTimer::singleShot(0, QCoreApplication::instance(), [weak] {
        if (const auto controller = weak.lock())
            controller->ShowQueuedNotices();
    });
    NPL_INF("NVTSApplicationController::Init - done");
    mStartupBreadcrumb.SetMessage("NVTSApplicationController::Init - done");
    mStartupBreadcrumb.AddToSentry();
}

void NVTSApplicationController::SetupInputGroupAvailabilityGetter()
{
    // A group is judged by its exclusive microphone first and by its exclusive external device
    // only when it has no such microphone. A group with neither, such as one fed by software,
    // counts as available. The lambda captures nothing, so it may stay installed after this
    // controller is gone.
    NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter([](const NVTSInputConfigurationGroup* group) {
        if (const auto microphone = group->GetExclusiveCirroMicInput())
            return microphone->GetIsAvailable();
        if (const auto device = group->GetExclusiveExternalDeviceInput())
            return device->GetIsAvailable();
        return true;
    });
}

void NVTSApplicationController::InitializePersistentEngineConfigurationManager()
{
    // The names are given before SetupConfigurationManager and LoadMixerConfiguration come to work
    // with configuration files.
    NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
}

void NVTSApplicationController::SetupSentry()
{
    // Thread, time and level are filled in once here. Init later changes only the message before
    // each AddToSentry.
    mStartupBreadcrumb.AddThreadId();
    mStartupBreadcrumb.AddNowTimestamp();
    mStartupBreadcrumb.SetLevel(NVTSSentryBreadcrumb::LevelInfo);
    mSentryWrapper = std::make_shared<NVTSSentryWrapper>();
}

// SetupConfigurationManager calls this before it makes the engine and the plug-in manager, so that
// the choice between hosted and in-process effects, the guard's folder and the handlers are
// settled before a plug-in is loaded.
void NVTSApplicationController::SetupEffectGuard()
{
    // Plug-ins' code runs in effect hosts, never in the program; benchmarks compare the same
    // chains in process with TESSARO_EFFECTS_IN_PROCESS=1.
    const char* inProcess = std::getenv("TESSARO_EFFECTS_IN_PROCESS");
    // Only the exact text 1 switches the hosts off. An unset variable, an empty one, 0 or true all
    // keep them on.
    const bool hosted = !(inProcess && std::strcmp(inProcess, "1") == 0);
    AudioEffectHosts::setEnabled(hosted);
    if (!hosted)
        NPL_WRN("Effects run in the program's process (TESSARO_EFFECTS_IN_PROCESS=1): a plug-in's fault ends it");
    // Beside the log folder in the user's state folder: "<state>/<name>/effects".
    const std::filesystem::path logs = NVQTApplicationInformation::GetLogsFolder();
    // The check matters because an empty log path would turn into the relative path "effects",
    // which depends on the working directory.
    if (!logs.empty())
        AudioEffectGuard::setFolder((logs.parent_path() / "effects").string());
    std::weak_ptr<NVTSApplicationController> weak = weak_from_this();
    // A hosted effect's state that changed (a value set from the control surface or the
    // sample-recorder panel, a change in the plug-in's own editor) reaches the configuration,
    // and with it the saver, within a moment. The timer runs only while hosts do: a host that
    // becomes ready starts it, and it stops after the take that finds none left.
    mHostedStatesTimer = std::make_unique<QTimer>();
    mHostedStatesTimer->setInterval(kHostedStatesPeriod);
    // The lock fails once the controller's destruction has begun, so a late tick does nothing. The
    // states are taken before the hosts are counted, so what the last host reported before it
    // ended still gets through.
    QObject::connect(mHostedStatesTimer.get(), &QTimer::timeout, [weak] {
        const auto controller = weak.lock();
        if (!controller)
            return;
        if (controller->mConfigurationManager)
            controller->mConfigurationManager->TakeHostedEffectStates();
        if (AudioEffectHosts::hostCount() == 0)
            controller->mHostedStatesTimer->stop();
    });
    // A QTimer may only be started on the thread it lives in, so the main queue makes this handler
    // usable from any thread. An active timer is left alone, as start would begin its interval
    // anew. Once the quit has collected the states, mHostedStatesCollected keeps the timer off.
    NVTSAudioPluginManager::AddEffectHostsChangedHandler([weak] {
        dispatch_async(dispatch_get_main_queue(), [weak] {
            if (const auto controller = weak.lock())
                if (controller->mHostedStatesTimer && !controller->mHostedStatesTimer->isActive() &&
                    !controller->mHostedStatesCollected)
                    controller->mHostedStatesTimer->start();
        });
    });
    // Called on the effect hosts' supervisor thread: the box is shown from the main queue.
    AudioEffectGuard::setHangHandler([weak](const AudioEffectGuard::BypassedEffect& effect) {
        // The effect is only a reference that may be gone when the queued block runs, so key and
        // name are copied first.
        const std::string key = effect.key, name = effect.name;
        dispatch_async(dispatch_get_main_queue(), [weak, key, name] {
            if (const auto controller = weak.lock())
                controller->ShowStoppedEffectWarning(key, name);
        });
    });
}

// Builds the engine, the manager on top of it and the helpers that need the manager. The plug-in
// manager is attached and the scan handler set before the first plug-in walk, and all of it stands
// before Init loads a configuration.
void NVTSApplicationController::SetupConfigurationManager()
{
    SetupEffectGuard();
    const auto engine = CreateAudioEngine();
    mPluginManager = std::make_shared<NVTSAudioPluginManager>();
    mConfigurationManager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    mContentUpdateManager = std::make_shared<NVTSCUUpdateContentManager>(mConfigurationManager, nullptr);
    if (preference(kPrefHideBlacklistedApps))
        NVTSSystemDeviceManager::setBlacklistedApps(mContentUpdateManager->getLocalBlacklistedApps());
    mDeviceGroupingHelper = std::make_shared<NVTSDeviceGroupingHelper>();
    mConfigurationManager->setDeviceGroupingDelegate(mDeviceGroupingHelper);
    mConfigurationManager->mPluginManager = mPluginManager;
    mMonitoringManager = std::make_shared<NVTSMonitoringManager>(mConfigurationManager);
    // Set before the first walk starts the scan: its end is not missed.
    std::weak_ptr<NVTSApplicationController> weak = weak_from_this();
    // The handler is stored per class, not per object, so it could outlast this controller. The
    // weak pointer covers that, and the destructor clears the handler.
    NVTSAudioPluginManager::SetInstalledPluginsScannedHandler([weak] {
        dispatch_async(dispatch_get_main_queue(), [weak] {
            if (const auto controller = weak.lock())
                controller->InstalledPluginsScanned();
        });
    });
    // The list it returns is not needed here; the call is made for the scan it starts.
    mPluginManager->GetAvailablePlugins();
    // The capture-component install prompt restarts the engine of the running controller.
    std::weak_ptr<NVTSEngineConfigurationManager> manager = mConfigurationManager;
    // The helper keeps this function in static storage. A strong pointer in it would hold the
    // manager and its engine until the process ends. After the manager is gone the provider
    // answers null, which the installation logs and ignores.
    NVTSACESDKUIHelper::SetAudioEngineProvider([manager]() -> std::shared_ptr<NVTSAudioEngineInterface> {
        const auto strong = manager.lock();
        return strong ? strong->GetAudioEngine() : nullptr;
    });
}

void NVTSApplicationController::SetupIPCServer()
{
    // Only made here; it starts listening in StartIpcServer, near the end of Init.
    mIpcServer = new NVTSIpcServer();
}

// shared_from_this throws std::bad_weak_ptr for a controller that no shared pointer owns. Without
// that check the mistake would pass unnoticed, since pointers from weak_from_this would just never
// lock and the callbacks would do nothing.
void NVTSApplicationController::SetupPadlumeCommunicationService()
{
    (void)shared_from_this();  // the controller must be shared-owned from here on
    mPadlumeCommunicationService = new NVTSPadlumeCommunicationService(mConfigurationManager,
                                                                       std::make_shared<NVTSPadlumeFrontEnd>(mMonitoringManager));
}

void NVTSApplicationController::SetupConfigurationObserver()
{
    // The same observer object serves configuration changes, system-audio changes and, when the
    // engine is an NVTSAudioEngine, the engine's delegate calls. It takes the control-surface
    // service and the monitoring manager, so both must have been made.
    mConfigurationObserver = std::make_shared<NVTSConfigurationObserver>(
        mConfigurationManager, mPadlumeCommunicationService, mMonitoringManager);
    mPolicyDelegate = std::make_shared<NVTSPolicyDelegate>(mConfigurationManager);
    mConfigurationManager->addConfigurationObserver(mConfigurationObserver);
    mConfigurationManager->addSystemAudioObserver(mConfigurationObserver);
    mConfigurationManager->setVolumePolicyDelegate(mPolicyDelegate);
    if (const auto engine = std::dynamic_pointer_cast<NVTSAudioEngine>(mConfigurationManager->GetAudioEngine()))
        engine->SetDelegate(mConfigurationObserver);

    // The notice may come from any thread; the work is done on the GUI thread.
    std::weak_ptr<NVTSConfigurationObserver> observer = mConfigurationObserver;
    std::weak_ptr<NVTSEngineConfigurationManager> manager = mConfigurationManager;
    mOutputsRemovedObserver = NVTSNotificationCenter::defaultNotificationCenter()->addObserver(
        NVTSDeviceObserverSystemAudio::SystemAudioOutputsRemovedNotification,
        [observer, manager](const NVTSNotificationUserInfo&) {
            // One closure serves both paths: it is called directly on the GUI thread and queued
            // from any other. The pointers are locked inside it, so a queued call that arrives
            // after the teardown does nothing. Without an application object there is no event
            // loop to post to, and it runs at once on the notifying thread.
            auto work = [observer, manager] {
                const auto strongObserver = observer.lock();
                const auto strongManager = manager.lock();
                if (strongObserver && strongManager)
                    strongObserver->processLocalOutputAvailability(strongManager->GetActiveConfiguration(), true);
            };
            auto* application = QCoreApplication::instance();
            if (!application || QThread::currentThread() == application->thread())
                work();
            else
                QMetaObject::invokeMethod(application, work, Qt::QueuedConnection);
        });
    mOutputsRemovedObserverAdded = true;
}

void NVTSApplicationController::SetupUSBDeviceObserver()
{
    mDeviceObserverUSB = std::make_shared<NVTSDeviceObserverUSB>();
    // The observer was made one step earlier, without the USB side, and gets it handed in here.
    if (mConfigurationObserver)
        mConfigurationObserver->SetDeviceObserverUSB(mDeviceObserverUSB);
}

void NVTSApplicationController::SetupUSBWriter()
{
    // Built on the USB device observer, so SetupUSBDeviceObserver has to run before this.
    mUSBSettingsWriter = std::make_shared<NVTSUSBSettingsWriter>(mDeviceObserverUSB);
    if (mConfigurationManager)
        mConfigurationManager->SetUSBSettingsWriter(mUSBSettingsWriter);
}

void NVTSApplicationController::SetupUsageTracking()
{
    // Both trackers get their sources even when tracking is switched off. StartUsageTracking can
    // then be called later in the run without further setup.
    NVTSUsageTracking::GetInstance()->SetConfigurationManager(mConfigurationManager);
    NVTSUsageTrackingMParticle::GetInstance()->SetConfigurationManager(mConfigurationManager);
    NVTSUsageTrackingMParticle::GetInstance()->SetDeviceObserverUSB(mDeviceObserverUSB);
    NVTSUsageTracking::GetInstance()->SetDeviceObserverUSB(mDeviceObserverUSB);
}

void NVTSApplicationController::StartUsageTracking()
{
    NVTSUsageTracking::GetInstance()->startTracking(86400, 120);
    NVTSUsageTrackingMParticle::GetInstance()->startTracking();
}

void NVTSApplicationController::StopUsageTracking()
{
    NVTSUsageTracking::GetInstance()->stopTracking();
    NVTSUsageTrackingMParticle::GetInstance()->stopTracking();
}

// Makes the reader together with the objects that use its results. Polling starts as the last
// step, because a reading that came earlier would find no delegate and no device observer
// attached. With startPolling false the wiring is the same but no polling begins.
void NVTSApplicationController::SetupUSBSettingsReader(bool startPolling)
{
    mUSBSettingsReader = std::make_shared<NVTSUSBSettingsReader>();
    mMicSettingsReaderDelegate = std::make_shared<NVTSMicSettingsReaderDelegate>(mConfigurationManager);
    mMicrophoneFeatures = std::make_shared<NVTSMicrophoneFeatures>(mUSBSettingsReader);
    if (mConfigurationManager)
        mConfigurationManager->mMicrophoneFeatures = mMicrophoneFeatures;
    mUSBSettingsReader->addObserver(mMicSettingsReaderDelegate);
    mUSBSettingsReader->SetUSBDeviceObserver(mDeviceObserverUSB);
    if (mConfigurationObserver)
        mConfigurationObserver->SetUSBSettingsReader(mUSBSettingsReader);
    if (startPolling)
        mUSBSettingsReader->StartPolling();
}

void NVTSApplicationController::SetupFirmwareUpdateManager()
{
    mFirmwareUpdateManager = std::make_shared<NVTSFirmwareUpdateManager>(mUSBSettingsReader);
}

void NVTSApplicationController::SetupPowerStateObserver()
{
    mPowerStateObserver = std::make_shared<NVTSPowerStateObserver>();
    std::weak_ptr<NVTSApplicationController> weak = weak_from_this();
    // The state goes on as a plain int, so the numbers tested in PowerStateChanged must follow the
    // values of NVTSPowerState.
    mPowerStateObserver->SetPowerStateCallback([weak](NVTSPowerState state) {
        if (const auto controller = weak.lock())
            controller->PowerStateChanged(int(state));
    });
}

void NVTSApplicationController::SetupNorvaneBazaar() {}

void NVTSApplicationController::PowerStateChanged(int state)
{
    // States 1 and 2 store the microphones' settings in the devices, which needs the main window.
    // State 0 restarts the mixing. Other values are ignored.
    if (state == 1 || state == 2) {
        if (mMainWindow)
            mMainWindow->persistSettingsForAllMicrophonesToDevices();
    } else if (state == 0) {
        const auto engine = mConfigurationManager ? mConfigurationManager->GetAudioEngine() : nullptr;
        if (!engine)
            return;
        // The delay is 1,000,000,000 ns, one second. The block holds the engine itself and not the
        // controller, so the restart does not depend on the controller still being there. The
        // application-audio devices are deactivated between stop and start, while no mixer runs on
        // them.
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 1'000'000'000), dispatch_get_main_queue(), [engine] {
            engine->StopMixing();
            NVTSDeviceObserverAppAudio::DeactiveAllAppAudioDevices();
            engine->StartMixing();
        });
    }
}

// Gets a configuration from the file or from the defaults, adapts it to the plug-ins and devices
// present, and makes it active. The adaptation works on the same object the manager receives, so
// these steps come before SetActiveMixerConfiguration. A new repair step belongs there too, or the
// engine would start with the old state and be changed while it runs.
void NVTSApplicationController::LoadMixerConfiguration(bool useDefaults)
{
    std::shared_ptr<NVTSEngineConfiguration> configuration;
    if (!useDefaults) {
        configuration = LoadMixerSettingsFromFile();
    } else if (auto* files = NVTSConfigurationFileManager::sharedManager()) {
        // The default settings are for this run: the user's saved configuration is neither
        // read nor saved over, and the next ordinary start has it back.
        files->SaveBesideTheConfigurationFile(true);
        NPL_WRN("started with the default settings: this run saves to %s, %s stays as it is",
                files->GetDefaultSettingsRunFilePath().c_str(), files->GetPersistentConfigurationFilePath().c_str());
    }
    // Three cases lead here: the defaults were asked for, there is no settings file, or the file
    // could not be loaded. LoadDefaultConfiguration changes the manager's own active
    // configuration, which is why that one is fetched afterwards instead of a new object being
    // made.
    if (useDefaults || !configuration) {
        LoadDefaultConfiguration(false);
        configuration = mConfigurationManager->GetActiveConfiguration();
        // A file that could not be read is kept aside; the microphones keep their settings.
        if (!mSettingsFileUnreadable)
            mConfigurationManager->PersistCurrentMicrophoneSettingsForAllDevice(
                std::make_shared<NVTSMicrophoneSettings>());
        else
            NPL_WRN("mixer settings unreadable: default configuration, microphone settings left as they are");
        if (!configuration)
            return;
    }
    if (mPluginManager)
        mPluginManager->AddMissingOriginalPluginNamesToFilterConfigs(configuration);
    auto* devices = mConfigurationManager->GetSystemDeviceManager();
    if (devices) {
        NVTSSettingsMigrator::UpdateUnConfiguredMicSerialNumber(configuration,
                                                                devices->GetAudioInputs(NVTSEngineItemType(0)));
        NVTSSettingsMigrator::UpdateUnConfiguredOutputNames(
            configuration, devices->GetAudioOutputs(NVTSEngineItemType(0)),
            QCoreApplication::translate("QObject", "Unknown Output Device").toStdString());
    }
    // When effects are removed, this call already activates the configuration. The activation
    // further down then sets the same object again, with the later steps included.
    RemoveMissingFilterConfigsFromSettings(configuration);
    // Worked out after the removal, so it names only plug-ins whose effects have kept their place.
    // InstalledPluginsScanned goes through this set when the scan ends.
    mAwaitedPlugins = AwaitedPlugins(configuration);
    // During Init mStarted is still false, so with a display this only queues the notice; no box
    // opens in the middle of the load.
    ShowBypassedEffectsNotice();
    AddMicrophoneFXMixer(configuration);
    CheckIfConfigurationRequiresACESDK(configuration);
    if (mConfigurationObserver)
        mConfigurationObserver->processLocalOutputAvailability(configuration, false);
    SetActiveMixerConfiguration(configuration);
    if (mConfigurationObserver)
        mConfigurationObserver->AddDidodaZerazozaToConfiguration(configuration);
}

QString NVTSApplicationController::AutomaticBackupName(const QDateTime& time)
{
    // The time is written with a hyphen because a colon is not allowed in file names everywhere: a
    // backup made at 14:05 ends in "14-05.tessaro". The name is exact to the minute, so two starts
    // within one minute produce the same name.
    return QCoreApplication::translate("", "Automatic Backup") + QLatin1Char(' ') +
           time.toString(QStringLiteral("dd.MM.yyyy hh-mm")) + QStringLiteral(".tessaro");
}

// An empty result has two meanings. For a missing file mSettingsFileUnreadable stays false, and
// for a file that fails to load it becomes true. LoadMixerConfiguration reads the flag to decide
// whether the stored microphone settings may be replaced by defaults.
std::shared_ptr<NVTSEngineConfiguration> NVTSApplicationController::LoadMixerSettingsFromFile()
{
    auto* files = NVTSConfigurationFileManager::sharedManager();
    const std::string path = files->GetPersistentConfigurationFilePath();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        NPL_WRN("No mixer settings found -> using defaults");
        return {};
    }
    auto configuration = files->LoadPersistentConfiguration();
    if (!configuration) {
        mSettingsFileUnreadable = true;
        return {};
    }
    // Noted before other code works on the configuration, so the comparison below uses the version
    // as it was loaded.
    const int version = configuration->mVersion;
    // Each successful load asks for a backup. The cleanup right after it drops the new file again
    // when it equals the one before.
    NVTSFilterConfigurationManager::CreateAutomaticBackupForConfiguration(
        configuration, AutomaticBackupName(QDateTime::currentDateTime()).toStdString(),
        NVQTApplicationInformation::GetApplicationVersionString(true), translate);
    CleanUpAutomaticConfigBackups();
    if (version < NVTSJSONConfigurationConverter::kSettingsFileVersion_Current) {
        // The old file is copied as it lies on disk, before this run saves over it. copy_file
        // without an overwrite option fails when the target exists, hence the remove first. Both
        // report through the error code instead of throwing, so a failed copy does not stop the
        // load.
        const std::string copy = NVTSFilterConfigurationManager::GetBackupDirectoryPath() + "/" + kOlderFormatCopyName;
        std::filesystem::remove(copy, error);
        std::filesystem::copy_file(path, copy, error);
        NVTSEngineConfigurationTools::ReplaceTemporaryInputGroups(configuration);
    }
    return configuration;
}

void NVTSApplicationController::CleanUpAutomaticConfigBackups()
{
    const std::string folder = NVTSFilterConfigurationManager::GetAutomaticBackupDirectoryPath(translate);
    if (folder.empty())
        return;
    QDir directory(QString::fromStdString(folder));
    const QStringList pattern{QStringLiteral("*.tessaro")};
    const auto newestFirst = directory.entryInfoList(pattern, QDir::Files, QDir::Time);
    // Unchanged settings would otherwise add an identical file at every start and slowly push the
    // older, different backups out of the limit.
    if (newestFirst.size() >= 2) {
        const QString newest = readWholeText(newestFirst[0].absoluteFilePath());
        if (newest == readWholeText(newestFirst[1].absoluteFilePath()))
            QFile::remove(newestFirst[0].absoluteFilePath());
    }
    // Listed afresh, because the newest file may just have been deleted. With 13 files the loop
    // takes the indices 0, 1 and 2 and stops at 3, since 3 + 10 is not less than 13, so the three
    // oldest go. With ten files or fewer it does nothing.
    const auto oldestFirst = directory.entryInfoList(pattern, QDir::Files, QDir::Time | QDir::Reversed);
    for (qsizetype i = 0; i + kAutomaticBackupsKept < oldestFirst.size(); ++i)
        QFile::remove(oldestFirst[i].absoluteFilePath());
}

// Writes the application settings straight into the preferences and returns the engine
// configuration without making it active; that is left to the caller. Each section of the import
// may be missing and is then skipped, so the result can be null even for a valid import.
std::shared_ptr<NVTSEngineConfiguration> NVTSApplicationController::ImportMigratedSettings(
    std::shared_ptr<NVTSMigratedSettings> migrated)
{
    if (!migrated)
        return {};
    if (const auto& application = migrated->mApplicationSettings) {
        if (auto* preferences = NVQTPreferenceBase::GetInstance()) {
            preferences->SetBool(kPrefAutoOpenAtLogin, application->mAutoOpenLogin);
            // The imported value says whether to check for updates, the preference whether checks
            // are disabled, so it is turned round.
            preferences->SetBackgroundCheckForUpdatesDisabled(!application->mCheckForUpdate);
            preferences->SetBool(kPrefDontShowAlertOnLocalMicChannelUnmute,
                                 application->mDontShowAlertOnLocalMicChannelUnmute);
            preferences->SetDontShowAlertOnQuit(application->mDontShowAlertOnQuit);
            preferences->SetBool(kPrefHasRunElevated, application->mHasRunElevated);
            preferences->SetInt(kPrefLevelMeterDecayAnimationDelay, application->mLevelMeterDecayAnimationDelay);
            preferences->SetSkipVersion(application->mUpdateSkipVersion);
        }
    }
    const auto& configuration = migrated->mEngineConfiguration;
    if (configuration && migrated->mEngineEnvironment) {
        // Converts a frame count into whole milliseconds at 48000 frames per second, rounded down:
        // 512 frames are 10.67 ms and become 10. A count below 48 gives 0. The one value is used
        // for the input, output and mixer buffers alike.
        const auto milliseconds =
            uint32_t(std::floor(double(migrated->mEngineEnvironment->mMixerBufferFrameCount) / 48000.0 * 1000.0));
        configuration->setInputBufferSizeMSec(milliseconds);
        configuration->setOutputBufferSizeMSec(milliseconds);
        configuration->setMixerBufferSizeMSec(milliseconds);
    }
    return configuration;
}

// Fills gaps rather than starting over: an input is added only when there is none, and an output
// only for a mix that lacks one. With reset the inputs and the monitor output are cleared first,
// so an input is picked again, while the monitor output is chosen only in calls without reset.
void NVTSApplicationController::LoadDefaultConfiguration(bool reset)
{
    auto* devices = mConfigurationManager->GetSystemDeviceManager();
    if (reset) {
        mConfigurationManager->clearInputs();
        mConfigurationManager->removeOutputWithID(mConfigurationManager->GetOutputIDForMixerID(kMixIDMonitor));
    }
    if (mConfigurationManager->getInputCount() == 0) {
        std::shared_ptr<NVTSSystemInputDevice> pick;
        // The first Tessaro microphone in the list wins, and the search for the system's default
        // input below runs only when there is none.
        for (const auto& device : mConfigurationManager->GetAllUnconfiguredInputs()) {
            if (device->GetIsTessaroMicrophone()) {
                pick = device;
                break;
            }
        }
        if (!pick) {
            NPL_WRN("no Tessaro microphone found for the first channel");
            // A computer without one of our microphones starts with the system's default input,
            // where that is a hardware device (virtual devices make no channels).
            const std::string path = NVTSAudioDevice::DefaultInputDevicePath();
            for (const auto& device : mConfigurationManager->GetUnconfiguredSystemAudioInputs()) {
                // The test for an empty path keeps an unknown default device from matching a
                // device that has no path itself.
                if (!path.empty() && device->mDevicePath == path) {
                    pick = device;
                    NPL_INF("first channel: the system's default input %s", device->mIdentifier.c_str());
                    break;
                }
            }
        }
        if (pick) {
            // The call gives a weak pointer, which is locked at once. If no group was added it is
            // null, and the volume and mute settings are left out.
            const auto group = NVTSEngineConfigurationTools::AddInputConfigGroupForInitialDevice(
                                   pick->mIdentifier, pick->mName, pick->mItemType, mConfigurationManager)
                                   .lock();
            // A microphone nobody chose must not reach the speakers at once (feedback on a laptop):
            // whatever kind it is, its channel starts muted in the monitor mix at half volume.
            if (group) {
                // The volume goes from 0 to 1, so 0.5 is the half volume meant above. Setting both
                // means that unmuting later does not bring in the full level.
                mConfigurationManager->SetInputNodeVolumeForMixer(group->GetIdentifier(), kMixIDMonitor, 0.5, false);
                mConfigurationManager->SetInputNodeMutedForMixer(group->GetIdentifier(), kMixIDMonitor, true);
            }
        }
    }
    if (!reset && devices && !mConfigurationManager->GetOutputForMixerID(kMixIDMonitor)) {
        std::shared_ptr<NVTSSystemOutputDevice> pick;
        for (const auto& device : devices->GetAllUserVisibleAudioOutputs()) {
            // The test is made on output devices here, so a Tessaro microphone that can also play
            // sound is preferred for the monitor mix.
            if (device->GetIsTessaroMicrophone()) {
                pick = device;
                break;
            }
        }
        if (!pick) {
            NPL_WRN("did not select output for local mixer, because no Tessaro mic was found");
            // Without one the monitor mix plays on the system's default output and follows it.
            for (const auto& device : devices->GetAllUserVisibleAudioOutputs()) {
                if (device->mIsSystemDefaultDevice) {
                    pick = device;
                    NPL_INF("monitor mix: the system's default output %s", device->mIdentifier.c_str());
                    break;
                }
            }
        }
        if (pick) {
            const auto output = mConfigurationManager->addOutput(pick->mIdentifier, pick->mName, pick->mItemType,
                                                                 kMixIDMonitor, pick->mTerminalType).lock();
            // Asked of whichever device was picked, so a Tessaro device that happens to be the
            // system's default is marked as well.
            if (output && pick->mIsSystemDefaultDevice)
                output->SetIsSystemDefaultDevice(true);
        }
    }
    // The stream mix has one possible target, the virtual stream output. An output it already has
    // is kept, with and without reset.
    const auto stream = devices ? devices->GetStreamVirtualOutput() : nullptr;
    if (!stream)
        NPL_WRN("did not select output for stream mixer");
    else if (!mConfigurationManager->GetOutputForMixerID(kMixIDStream))
        mConfigurationManager->addOutput(stream->mIdentifier, stream->mName, stream->mItemType, kMixIDStream,
                                         stream->mTerminalType);
}

void NVTSApplicationController::AddMicrophoneFXMixer(const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    const auto device = mConfigurationManager->GetSystemDeviceManager()->GetMicrophoneFXVirtualOutput();
    if (!device) {
        NPL_WRN("Could not find Microphone FX Output on this System.");
        return;
    }
    // The check makes repeated calls harmless to the list. That matters because
    // RemoveMissingFilterConfigsFromSettings and LoadMixerConfiguration can both call this for the
    // same configuration. The index passed is the current count, which puts the new output last.
    if (!configuration->getOutputWithID(device->mIdentifier, false).lock())
        configuration->insertOutput(device->mIdentifier, device->mName, device->mItemType, kMixIDMicrophoneFX,
                                    device->mTerminalType, configuration->getOutputCount());
}

// Answers true only when something was removed. In that case the changed configuration has already
// been completed, made active and reported to the user, so the caller need not do so. Without a
// plug-in manager nothing can be judged and nothing is touched.
bool NVTSApplicationController::RemoveMissingFilterConfigsFromSettings(
    const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    if (!mPluginManager)
        return false;
    const auto removed = mPluginManager->RemoveMissingAudioPluginsFromInputConfigurations(configuration);
    if (removed.empty())
        return false;
    // Plug-in names are outside text: the box shows them as text, never as markup.
    std::set<QString> names;
    auto* preferences = NVQTPreferenceBase::GetInstance();
    for (const auto& effect : removed) {
        // The editor window's saved position is stored per effect: for the identifier 42 the key
        // is "filterWindowRect_42". It goes along with the effect, or such entries would pile up.
        if (preferences)
            preferences->Remove("filterWindowRect_" + effect->mFilterConfigID);
        // The set folds several effects with the same name into one entry of the list.
        names.insert(QString::fromStdString(effect->mPluginDisplayName).toHtmlEscaped());
    }
    AddMicrophoneFXMixer(configuration);
    if (mConfigurationObserver)
        mConfigurationObserver->processLocalOutputAvailability(configuration, false);
    SetActiveMixerConfiguration(configuration);
    for (const auto& effect : removed)
        NPL_WRN("effect \"%s\" (%s) removed: its plug-in is not installed", effect->mPluginDisplayName.c_str(),
                effect->mPluginID.c_str());
    // No answer handler is passed, because this notice only informs.
    if (!names.empty())
        TellPluginNotice(names, PluginWarningReasonRemoved, {});
    return true;
}

std::set<std::string> NVTSApplicationController::AwaitedPlugins(
    const std::shared_ptr<NVTSEngineConfiguration>& configuration) const
{
    std::set<std::string> awaited;
    if (!configuration || !mPluginManager)
        return awaited;
    // Not described yet, or installed but not describable now: a later scan may describe it.
    const bool complete = mPluginManager->IsListComplete();
    // An effect is awaited when its plug-in is not in the list and either the list is incomplete
    // or the plug-in's bundle reports a problem. With a complete list and no problem reported, the
    // plug-in counts as gone, and its effects are a matter for
    // RemoveMissingFilterConfigsFromSettings instead.
    for (uint64_t i = 0; i < configuration->getInputCount(); ++i)
        if (const auto input = configuration->getInputAtIndex(i).lock())
            for (const auto& effect : input->GetFilterConfigurations())
                if (effect && !mPluginManager->GetPluginForIdentifier(effect->mPluginID) &&
                    (!complete || !NVTSAudioPluginManager::GetPluginBundleProblem(effect->mPluginID).empty()))
                    awaited.insert(effect->mPluginID);
    for (const auto& id : awaited) {
        if (const std::string why = NVTSAudioPluginManager::GetPluginBundleProblem(id); !why.empty())
            NPL_WRN("effects of %s are bypassed and keep their settings: its plug-in is installed but cannot be loaded (%s)",
                    id.c_str(), why.c_str());
        else
            NPL_INF("effects of %s keep their place until the plug-in scan has described it", id.c_str());
    }
    return awaited;
}

// Brings the running mix in line with the finished scan. It refreshes the list, notes which
// awaited plug-ins are now described, takes out effects whose plug-ins are gone, and rebuilds the
// mixers if anything can join.
void NVTSApplicationController::InstalledPluginsScanned()
{
    // The scan may end while the program quits. After ApplicationWillTerminate the configuration
    // is saved and must not be changed from here.
    if (!mPluginManager || !mConfigurationManager || mTerminated)
        return;
    // A scan that found nothing new leaves the list as it was: no walk then.
    if (!mPluginManager->RefreshListState())
        mPluginManager->RescanPlugins(false);
    NPL_INF("the plug-in scan has ended: %zu plug-ins, the list %s", mPluginManager->GetAvailablePlugins().size(),
            mPluginManager->IsListComplete() ? "complete" : "not complete (bundles not described)");
    const auto configuration = mConfigurationManager->GetActiveConfiguration();
    bool joined = false;
    // Has to run before mAwaitedPlugins is worked out anew below, as the new set no longer holds
    // the plug-ins that have just been described.
    for (const auto& id : mAwaitedPlugins) {
        if (!mPluginManager->GetPluginForIdentifier(id))
            continue;
        NPL_INF("the plug-in scan described %s: its effects join their chains", id.c_str());
        joined = true;
    }
    // A complete list takes out the effects of plug-ins that are gone. The mixes that update
    // then keep the chains whose effects stayed as they were, so the effects that waited join
    // by the rebuild below all the same.
    RemoveMissingFilterConfigsFromSettings(configuration);
    mAwaitedPlugins = AwaitedPlugins(configuration);
    // Rows shown now ("(not loaded yet)") say what their effects are after this scan.
    NVTSEffectRowView::updateEveryRow();
    if (!configuration)
        return;
    // An effect in its chain without a unit, whose plug-in was not described yet, gets one by a rebuild.
    const auto engine = std::dynamic_pointer_cast<NVTSAudioEngine>(mConfigurationManager->GetAudioEngine());
    // One restart serves all effects that join, however many plug-ins were described. An engine
    // that is not mixing is left alone.
    if (joined && engine && engine->GetIsMixing())
        engine->RestartAllAudioGraphMixers();
}

void NVTSApplicationController::ShowBypassedEffectsNotice()
{
    std::vector<std::string> keys;
    std::set<QString> names;
    // Effects the user has already been told about are skipped, so the same case does not come up
    // at every start. Keys and names are kept apart because several keys may carry the same name:
    // the box lists names, the guard is addressed by key.
    for (const auto& effect : AudioEffectGuard::bypassedEffects()) {
        if (effect.told)
            continue;
        keys.push_back(effect.key);
        names.insert(QString::fromStdString(effect.name).toHtmlEscaped());
    }
    if (keys.empty())
        return;
    std::weak_ptr<NVTSEngineConfigurationManager> manager = mConfigurationManager;
    // The answer may come long after this method has returned, so the keys are copied into the
    // handler and the manager is held weakly.
    TellPluginNotice(names, PluginWarningReasonBypassed, [keys, manager](int answer) {
        // Marked as told whichever button was used; only an acceptance goes on to enable the
        // effects.
        AudioEffectGuard::setTold(keys);
        if (!(answer & NVQTMessageBox::Accepted))
            return;
        // The bypass is lifted before the restart, since the mixers should find the effects
        // enabled when they are rebuilt.
        AudioEffectGuard::enableAgain(keys);
        const auto strong = manager.lock();
        const auto engine = std::dynamic_pointer_cast<NVTSAudioEngine>(strong ? strong->GetAudioEngine() : nullptr);
        if (engine && engine->GetIsMixing())
            engine->RestartAllAudioGraphMixers();
    });
}

// True means the caller may go on with the effect, either because it was not bypassed or because
// the user has just enabled it. The box is modal, so the call returns only after the answer. A
// refusal changes nothing and gives false.
bool NVTSApplicationController::OfferToEnableBypassedEffect(
    const std::string& pluginID, const std::string& displayName, QWidget* parent,
    const std::shared_ptr<NVTSEngineConfigurationManager>& manager)
{
    if (!NVTSAudioPluginManager::IsPluginBypassed(pluginID))
        return true;
    // The guard identifies an effect by its component codes rather than by the plug-in identifier.
    // The type, subtype and manufacturer codes are therefore read from the identifier, and the two
    // flag fields stay 0.
    const AudioComponentDescription description{NVTSAudioPluginManager::GetComponentTypeCodeForIdentifier(pluginID),
                                                NVTSAudioPluginManager::GetEffectTypeCodeForIdentifier(pluginID),
                                                NVTSAudioPluginManager::GetManufacturerCodeForIdentifier(pluginID), 0,
                                                0};
    const int answer = NVQTMessageBox::RunModalMessageBox(
        parent, QCoreApplication::translate("", "Audio Effect Bypassed"),
        QCoreApplication::translate("", "The plugin of \"%1\" stopped responding or crashed in its effect host, so "
                                        "its effects are bypassed. Enable it again?")
            .arg(QString::fromStdString(displayName).toHtmlEscaped()),
        QString(), QCoreApplication::translate("", "Enable Again"), QCoreApplication::translate("", "Keep Bypassed"),
        true, QStringLiteral("warning"), 0);  // Enter and Escape keep it bypassed
    if (!(answer & 1))
        return false;
    AudioEffectGuard::enableAgain({AudioEffectGuard::effectKey(description)});
    const auto engine = std::dynamic_pointer_cast<NVTSAudioEngine>(manager ? manager->GetAudioEngine() : nullptr);
    if (engine && engine->GetIsMixing())
        engine->RestartAllAudioGraphMixers();
    return true;
}

// Runs on the main queue, sent there by the hang handler from SetupEffectGuard. The effect is
// already bypassed by then, so this only reports it and offers to enable it again.
void NVTSApplicationController::ShowStoppedEffectWarning(const std::string& key, const std::string& name)
{
    NPL_ERR("the effect \"%s\" (%s) crashed or stopped responding in its host: it is bypassed, the rest plays on",
            name.c_str(), key.c_str());
    std::weak_ptr<NVTSEngineConfigurationManager> manager = mConfigurationManager;
    // TellPluginNotice may only log this during a quit. The handler then never runs, setTold is
    // not called, and ShowBypassedEffectsNotice brings the effect up at the next start.
    TellPluginNotice({QString::fromStdString(name).toHtmlEscaped()}, PluginWarningReasonStoppedResponding,
                     [key, manager](int answer) {
                         AudioEffectGuard::setTold({key});
                         if (!(answer & NVQTMessageBox::Accepted))
                             return;
                         AudioEffectGuard::enableAgain({key});
                         const auto strong = manager.lock();
                         const auto engine =
                             std::dynamic_pointer_cast<NVTSAudioEngine>(strong ? strong->GetAudioEngine() : nullptr);
                         if (engine && engine->GetIsMixing())
                             engine->RestartAllAudioGraphMixers();
                     });
}

// The set is sorted, so the entries B and A come out as "A, B". Returned by value, the bytes live
// until the end of the full expression, which is long enough for constData() inside a log call but
// not for a pointer kept after it.
QByteArray NVTSApplicationController::JoinedEntries(const std::set<QString>& entries)
{
    QStringList joined;
    for (const QString& entry : entries)
        joined << entry;
    return joined.join(QStringLiteral(", ")).toUtf8();
}

bool NVTSApplicationController::HasDisplay() const
{
    // Only Qt's "offscreen" platform counts as having no display.
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

NVTSApplicationController::QuitStage NVTSApplicationController::CurrentQuitStage() const
{
    const auto* application = qobject_cast<NVTSApplication*>(QCoreApplication::instance());
    if (!application)
        return QuitStage::None;
    // Tested before the quit question, so a quit that is under way wins over a question that may
    // still be open. Without an NVTSApplication the stage is None and notices are shown as usual.
    if (application->IsQuitting() || application->IsEndingSession())
        return QuitStage::Quitting;
    return application->IsAskingToQuit() ? QuitStage::Asking : QuitStage::None;
}

// Decides what becomes of a notice. Without a display or during a quit it is only logged and the
// answer handler is dropped uncalled. Before the start is done or under an open quit question it
// is queued together with its handler. Otherwise it opens at once. Callers therefore must not rely
// on the handler being called.
void NVTSApplicationController::TellPluginNotice(const std::set<QString>& entries, int reason,
                                                 std::function<void(int answer)> answered)
{
    if (!HasDisplay()) {
        // Nobody would see it: the log has it, and what needs telling is told at a start with a display.
        NPL_WRN("\"%s\", not shown without a display: %s", PluginWarningTextsFor(reason).headline.toUtf8().constData(),
                JoinedEntries(entries).constData());
        return;
    }
    const QuitStage quit = CurrentQuitStage();
    if (quit == QuitStage::Quitting) {
        LogNoticeOfTheQuit(entries, reason);
        return;
    }
    if (!mStarted || quit == QuitStage::Asking) {
        // A box opened under the quit question would hide behind it and hold it: it waits for
        // the answer (Cancel shows it, Quit leaves it to the log and the next start).
        if (quit == QuitStage::Asking)
            NPL_INF("\"%s\" waits for the quit question: %s", PluginWarningTextsFor(reason).headline.toUtf8().constData(),
                    JoinedEntries(entries).constData());
        mQueuedNotices.push_back({entries, reason, std::move(answered)});
        return;
    }
    OpenPluginNotice(entries, reason, std::move(answered));
}

void NVTSApplicationController::LogNoticeOfTheQuit(const std::set<QString>& entries, int reason)
{
    // Nobody answers it: it is told again at the next start.
    NPL_WRN("\"%s\", not shown during the quit: %s", PluginWarningTextsFor(reason).headline.toUtf8().constData(),
            JoinedEntries(entries).constData());
}

// Called by the timer at the end of Init and after a cancelled quit question. The stage is read
// once for the whole batch, so a quit that began in the meantime sends all of these notices to the
// log.
void NVTSApplicationController::ShowQueuedNotices()
{
    // The list is moved out before any box opens, so a notice that arrives meanwhile goes into a
    // fresh list and does not disturb the loop. The clear gives the moved-from vector a definite
    // empty state.
    auto notices = std::move(mQueuedNotices);
    mQueuedNotices.clear();
    const bool quitting = CurrentQuitStage() == QuitStage::Quitting;
    for (auto& notice : notices) {
        if (quitting)
            LogNoticeOfTheQuit(notice.entries, notice.reason);
        else
            OpenPluginNotice(notice.entries, notice.reason, std::move(notice.answered));
    }
}

void NVTSApplicationController::QuitQuestionAnswered(bool quit)
{
    // A quit question can come up before Init has finished. The queue is then left to the timer at
    // the end of Init.
    if (!mStarted)
        return;
    // Cancel shows the waiting notices now. A confirmed quit logs them and drops their handlers,
    // so none of them is marked as told.
    if (!quit) {
        ShowQueuedNotices();
        return;
    }
    for (const auto& notice : mQueuedNotices)
        LogNoticeOfTheQuit(notice.entries, notice.reason);
    mQueuedNotices.clear();
}

// Opens the box and returns at once; the result reaches the handler through the finished signal. A
// reason without a text makes no box, and then the handler is not called either.
void NVTSApplicationController::OpenPluginNotice(const std::set<QString>& entries, int reason,
                                                 std::function<void(int answer)> answered)
{
    NVQTMessageBox* box = MakePluginWarningBox(entries, reason);
    if (!box)
        return;
    // Nobody keeps the pointer after this method, so the box deletes itself when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box is also the context object of the connection, so the handler and what it captured go
    // away with it.
    QObject::connect(box, &QDialog::finished, box, [answered = std::move(answered)](int result) {
        // Closed by a quit: nobody answered it, it is told again at the next start.
        auto* application = qobject_cast<NVTSApplication*>(QCoreApplication::instance());
        if (answered && !(application && application->IsQuitting()))
            answered(result);
    });
    NPL_INF("notice \"%s\" shown: %s", PluginWarningTextsFor(reason).headline.toUtf8().constData(),
            JoinedEntries(entries).constData());
    // Over the window without waiting for it: the program goes on while the box is open.
    if (box->parentWidget() && box->parentWidget()->isVisible())
        box->open();
    else
        box->show();
}

// The waiting counterpart of OpenPluginNotice, for callers that need the answer before they can go
// on. The box does not delete itself here, so the unique pointer does. The result is 0 when the
// reason has no text.
int NVTSApplicationController::ShowMissingAudioPluginWarning(const std::set<QString>& entries, int reason)
{
    std::unique_ptr<NVQTMessageBox> box(MakePluginWarningBox(entries, reason));
    return box ? box->runModal() : 0;
}

// Holds all wording in one place, so that the box and the log lines name a notice alike. An
// unknown reason leaves every text empty, which MakePluginWarningBox takes as the sign to make no
// box.
NVTSApplicationController::PluginWarningTexts NVTSApplicationController::PluginWarningTextsFor(int reason)
{
    PluginWarningTexts texts;
    // Bound by reference, so the assignments below write into texts. Without the ampersand they
    // would fill a copy and the result would stay empty.
    auto& [headline, description, firstButton, secondButton, icon] = texts;
    if (reason == PluginWarningReasonRemoved) {
        headline = QCoreApplication::translate("", "Missing Audio Plugins");
        description = QCoreApplication::translate("", "The following plugins have been removed from your Tessaro "
                                                      "configuration because they aren't present on your system any "
                                                      "more:");
        // Only the second button gets a text, as there is nothing to decide once the effects are
        // gone.
        secondButton = QCoreApplication::translate("", "OK");
        icon = QStringLiteral("warning");
    } else if (reason == PluginWarningReasonImport) {
        description = QCoreApplication::translate("", "The effect chain could not be imported.<br>The following "
                                                      "plugins are missing:");
        firstButton = QCoreApplication::translate("", "Continue without missing plugins");
        secondButton = QCoreApplication::translate("", "Cancel");
        icon = QStringLiteral("error");
    } else if (reason == PluginWarningReasonBypassed) {
        headline = QCoreApplication::translate("", "Audio Effects Bypassed");
        description = QCoreApplication::translate("", "The following plugins stopped responding or crashed in their "
                                                      "effect hosts the last time they ran. Their effects are "
                                                      "bypassed and keep their place and settings in your effect "
                                                      "chains:");
        firstButton = QCoreApplication::translate("", "Enable Again");
        secondButton = QCoreApplication::translate("", "OK");
        icon = QStringLiteral("warning");
    } else if (reason == PluginWarningReasonStoppedResponding) {
        headline = QCoreApplication::translate("", "Audio Effect Stopped Responding");
        description = QCoreApplication::translate("", "The following plugin stopped responding or crashed in its "
                                                      "effect host. Its effects are bypassed and keep their place and "
                                                      "settings; everything else plays on:");
        firstButton = QCoreApplication::translate("", "Enable Again");
        secondButton = QCoreApplication::translate("", "OK");
        icon = QStringLiteral("warning");
    }
    return texts;
}

// The caller owns the box: OpenPluginNotice lets it delete itself on closing, while
// ShowMissingAudioPluginWarning keeps it in a unique pointer. The entries must be escaped by the
// caller, because they go into the markup unchanged.
NVQTMessageBox* NVTSApplicationController::MakePluginWarningBox(const std::set<QString>& entries, int reason) const
{
    auto [headline, description, firstButton, secondButton, icon] = PluginWarningTextsFor(reason);
    if (description.isEmpty())
        return nullptr;
    if (reason == PluginWarningReasonImport && !entries.empty())
        NPL_WRN("Import Error: Missing Audio Plugins: %s", JoinedEntries(entries).constData());
    // The entries are HTML already (the callers escape names), so the list is built here rather
    // than by the markdown helper, which would escape them a second time.
    description += QStringLiteral("<ul style=\"margin-left: -30px; \">");
    for (const QString& entry : entries)
        description += QStringLiteral("<li>") + entry + QStringLiteral("</li>");
    description += QStringLiteral("</ul>");
    // Falls back to the window known to the application object. If that is missing too, the box
    // simply has no parent, and OpenPluginNotice shows it as a window of its own.
    QWidget* parent = mMainWindow;
    if (!parent) {
        if (auto* application = qobject_cast<NVTSApplication*>(QCoreApplication::instance()))
            parent = application->GetMainWindow();
    }
    // Enabling an effect that crashed or hung takes a click: Enter and Escape keep it bypassed, in
    // the start's notice as in the live one.
    const bool safeIsDefault = reason == PluginWarningReasonBypassed || reason == PluginWarningReasonStoppedResponding;
    auto* box = new NVQTMessageBox(parent, headline, description, QString(), firstButton, secondButton, safeIsDefault,
                                   icon, 225);
    box->disableWindowStaysOnTop();
    return box;
}

void NVTSApplicationController::CheckIfConfigurationRequiresACESDK(
    const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    // Only a configuration with an application-audio input needs the capture component; for any
    // other the user is not asked at all. The search goes through the inputs inside groups as
    // well.
    bool needsCapture = false;
    for (const auto& input : configuration->GetPlainInputsDeep())
        needsCapture = needsCapture || input->GetItemType() == NVTSEngineItemTypeApplicationAudio;
    if (!needsCapture)
        return;
    const int status = NVTSACESDKChecker::GetACESDKStatus();
    // Status 1 is a missing kit and 2 an installed one that is not authorised. Both lead to the
    // install prompt, and with any other status only an update is looked for.
    if (status == 1 || status == 2) {
        NVTSACESDKUIHelper::ShowAlertAndInstallSDKDelayed();
        return;
    }
    // Its question waits for the event loop: no box holds the start.
    std::weak_ptr<NVTSApplicationController> weak = weak_from_this();
    dispatch_async(dispatch_get_main_queue(), [weak] {
        if (const auto controller = weak.lock())
            controller->CheckForVovozAzedarSDKUpdateOnMac();
    });
}

void NVTSApplicationController::CheckForVovozAzedarSDKUpdateOnMac()
{
    // All three conditions must hold before the user is asked. The settings file is one of them,
    // so a first start without saved settings does not open with this question. The test for an
    // available update comes last and is skipped when an earlier condition fails.
    if (!NVTSACESDKChecker::GetACESDKRequired() || !NVTSConfigurationFileManager::sharedManager()->SettingsFileExists() ||
        !NVTSACESDKChecker::CanUpdateSDK())
        return;
    const int result = NVQTMessageBox::RunModalMessageBox(
        QApplication::activeWindow(), QCoreApplication::translate("", "Audio Engine needs to be updated"),
        QCoreApplication::translate("", "There's an update available for the Tessaro Audio Engine installed on your "
                                        "Mac. Do you want to install it now?"),
        QString(), QCoreApplication::translate("", "Install"), QCoreApplication::translate("", "Cancel"), false,
        QStringLiteral("logo"), 0);
    if (result == 1)
        NVTSACESDKChecker::InstallSDK();
}

void NVTSApplicationController::SetActiveMixerConfiguration(
    const std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    // The manager goes first, so the window finds the new configuration in place when it is told
    // of the change. During the load in Init there is no window yet and only the manager is
    // served.
    mConfigurationManager->SetActiveConfiguration(configuration);
    if (mMainWindow)
        mMainWindow->MixerConfigChanged();
}

void NVTSApplicationController::CreateMainWindow()
{
    // Throws std::bad_weak_ptr for a controller that no shared pointer owns, before anything is made.
    const std::weak_ptr<NVTSApplicationController> self = shared_from_this();
    mMainWindow = new NVTSMainWindow(mConfigurationManager, mMonitoringManager, self, mDeviceObserverUSB);
    // The window leaves its title empty; the desktop's task list still needs a name.
    mMainWindow->setWindowTitle(QStringLiteral("Tessaro"));
    if (auto* application = qobject_cast<NVTSApplication*>(QCoreApplication::instance()))
        application->SetMainWindow(mMainWindow);
    if (mDeviceObserverUSB) {
        std::weak_ptr<NVTSApplicationController> weak = weak_from_this();
        // The USB observer is shared and may outlive this controller, so its callbacks lock a weak
        // pointer. The window is tested as well, since it is a plain pointer that the destructor
        // sets to null.
        mDeviceObserverUSB->SetDFUMicrophonesChangedCallback([weak] {
            const auto controller = weak.lock();
            if (!controller || !controller->mMainWindow)
                return;
            controller->mMainWindow->UpdateWindowContentTypeIfNecessary(false);
            controller->UpdateSentry();
        });
        // An unsupported microphone plugged in or out changes the window's content too.
        mDeviceObserverUSB->SetUnsupportedMicrophonesChangedCallback([weak] {
            const auto controller = weak.lock();
            if (controller && controller->mMainWindow)
                controller->mMainWindow->UpdateWindowContentTypeIfNecessary(false);
        });
    }
    mMainWindow->SetDeviceObserverUSB(mDeviceObserverUSB);
    // The delegate is built on the plain window pointer, which is why the destructor detaches and
    // drops it before it deletes the window.
    mFirmwareUpdateDelegate = std::make_shared<NVTSFirmwareUpdateDelegate>(mMainWindow);
    mMainWindow->setFirmwareUpdateManager(mFirmwareUpdateManager);
    if (mFirmwareUpdateManager)
        mFirmwareUpdateManager->delegate = mFirmwareUpdateDelegate;
    if (mConfigurationObserver)
        mConfigurationObserver->SetMainWindow(mMainWindow);
}

// The main window comes first, because the tray icon, the preference window and the store's alerts
// are all handed it. The signals are connected last, when every sender and receiver exists.
void NVTSApplicationController::CreateUserInterfaceAndConnectSignals()
{
    CreateMainWindow();
    mTrayIconManager = new NVTSTrayIconManager(mConfigurationManager, mMainWindow);
    mPreferenceWindow = new NVTSPreferenceWindow(mConfigurationManager, mMainWindow);
    mSettingsWindow = new NVTSSettingsWindow(nullptr, mConfigurationManager);
    // Restoring or importing a settings file goes through the main window's import.
    QPointer<NVTSMainWindow> window = mMainWindow;
    // The settings window is deleted after the main window and keeps this function until then. The
    // QPointer turns null as soon as the main window is gone, so an import asked for in between
    // does nothing.
    mSettingsWindow->setSettingsImporter([window](const QString& path, QWidget* dialogParent) {
        if (window)
            window->importTessaroSettingsFromPath(path, dialogParent);
    });
    NVTSBazaarHelper::getInstance()->setParentForAlerts(mMainWindow);
    ConnectSignals();
}

void NVTSApplicationController::ConnectSignals()
{
    // Every row is made, whatever failed before it: a failed connection is logged
    // ("SafeConnection failed") and leaves only its own reaction out.
    using S = NVQTSafeConnect;
    // This is null when the running application object is of another class. The value is still
    // passed to SafeConnect, so the rows that need it fail one by one while the others are made.
    auto* application = qobject_cast<NVTSApplication*>(QCoreApplication::instance());
    NVTSMainWindow* window = mMainWindow;
    NVTSUpdateManager* updates = NVTSUpdateManager::GetInstance();
    std::weak_ptr<NVTSApplicationController> weak = weak_from_this();

    S::SafeConnect(application, &NVQTBaseApplication::reopenWindow, window, &NVQTMainWindow::BringWindowToFront);
    // The monitor is only asked for when there is an application; otherwise a null sender is
    // passed on and the row fails like any other.
    S::SafeConnect(application ? application->NetworkMonitor() : nullptr, &NVQTNetworkMonitor::networkConfigurationChanged,
                   updates, &NVQTSWUpdateManager::onNetworkConfigurationChanged);
    S::SafeConnect(updates, &NVTSUpdateManager::quit, application, &NVQTBaseApplication::onQuitApplication);
    S::SafeConnect(window, &NVTSMainWindow::showPreferencesButtonClicked, mPreferenceWindow,
                   &NVTSPreferenceWindow::BringWindowToFront);
    S::SafeConnect(window, &NVTSMainWindow::showSystemSoundSettingsButtonClicked, window,
                   [] { NVTSApplicationInformation::LaunchSoundPreferencePanes(); }, Qt::DirectConnection);
    S::SafeConnect(window, &NVTSMainWindow::createPadlumeProfileButtonClicked, window,
                   [weak] {
                       if (const auto controller = weak.lock())
                           controller->ShowExportToPadlumeWindow();
                   },
                   Qt::DirectConnection);
    // Quits chosen in the main window, the preference window or the tray menu go to onQuitEvent,
    // while the update manager and the IPC server's close go to onQuitApplication. A new row has
    // to pick the right one of the two.
    S::SafeConnect(window, &NVTSMainWindow::quitApplication, application, &NVQTBaseApplication::onQuitEvent);
    S::SafeConnect(mPreferenceWindow, &NVTSPreferenceWindow::onQuit, application, &NVQTBaseApplication::onQuitEvent);
    S::SafeConnect(mTrayIconManager, &NVTSTrayIconManager::showApplication, window,
                   &NVQTMainWindow::BringWindowToFront);
    S::SafeConnect(mTrayIconManager, &NVTSTrayIconManager::showPreferences, mPreferenceWindow,
                   &NVTSPreferenceWindow::BringWindowToFront);
    S::SafeConnect(mTrayIconManager, &NVTSTrayIconManager::closeActiveWindow, application,
                   &NVQTBaseApplication::CloseActiveWindow);
    S::SafeConnect(mTrayIconManager, &NVTSTrayIconManager::minimizeActiveWindow, application,
                   &NVQTBaseApplication::MinimizeActiveWindow);
    S::SafeConnect(mTrayIconManager, &NVTSTrayIconManager::quitApplication, application,
                   &NVQTBaseApplication::onQuitEvent);
    S::SafeConnect(mIpcServer, &NVTSIpcServer::openWindow, window, &NVQTMainWindow::BringWindowToFront);
    S::SafeConnect(mIpcServer, &NVTSIpcServer::close, application, &NVQTBaseApplication::onQuitApplication);
    S::SafeConnect(mTrayIconManager, &NVTSTrayIconManager::showMixerConfigManager, mSettingsWindow,
                   &NVTSSettingsWindow::BringWindowToFront);
    std::weak_ptr<NVTSEngineConfigurationManager> manager = mConfigurationManager;
    // The manager is held weakly and the engine fetched at each click, so the row does not keep
    // either alive. Unlike the rebuilds after a plug-in notice, this one does not first ask
    // whether the engine is mixing.
    S::SafeConnect(mTrayIconManager, &NVTSTrayIconManager::restartAudioGraph, mTrayIconManager,
                   [manager] {
                       const auto alive = manager.lock();
                       const auto engine =
                           std::dynamic_pointer_cast<NVTSAudioEngine>(alive ? alive->GetAudioEngine() : nullptr);
                       if (engine)
                           engine->RestartAllAudioGraphMixers();
                   },
                   Qt::DirectConnection);
    S::SafeConnect(mTrayIconManager, &NVTSTrayIconManager::openLogWindow, mTrayIconManager,
                   [weak] {
                       if (const auto controller = weak.lock())
                           controller->ShowLogWindow();
                   },
                   Qt::DirectConnection);
    ConnectStoreSignals();
}

void NVTSApplicationController::ConnectStoreSignals()
{
    NVTSMainWindow* window = mMainWindow;
    if (window == nullptr)
        return;
    // The store: the plug-in page, and the account button follows the store user.
    QObject::connect(window, &NVTSMainWindow::showBazaarButtonClicked, window,
                     [] { NVTSBazaarHelper::getInstance()->openVstPageWithExplicitLogin(); }, Qt::DirectConnection);
    // The connections below do not keep the store user alive, and this local pointer ends with the
    // method. They last as long as the object behind the store does.
    const std::shared_ptr<NVBZUser> user = NVTSBazaarHelper::getInstance()->getBasicBazaar()->user();
    const QPointer<NVTSMainWindow> target = window;
    // One function serves all three signals, as the button shows the current state whatever has
    // changed. The window is also the context object, so the connections end with it.
    const auto refresh = [target] {
        if (target)
            target->updateBazaarAccountButton();
    };
    // The store user lives on the GUI thread, as the main window does.
    QObject::connect(user.get(), &NVBZUser::loginSucceeded, window, refresh);
    QObject::connect(user.get(), &NVBZUser::loggedOut, window, refresh);
    QObject::connect(user.get(), &NVBZUser::userDataChanged, window, refresh);
}

// Uses one log window again and again. An existing window keeps the text it showed last until the
// Update button is pressed, while a new one is filled when it is made. CreateLogWindow sets
// mLogWindow, so the last line has a window on both paths.
void NVTSApplicationController::ShowLogWindow()
{
    if (mLogWindow) {
        // Clears only the minimised bit and adds the active one, so a window that was maximised
        // comes back maximised.
        mLogWindow->setWindowState((mLogWindow->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        mLogWindow->raise();
        mLogWindow->activateWindow();
    } else {
        CreateLogWindow();
    }
    mLogWindow->setVisible(true);
}

// Makes a top-level window without a parent and fills it with the current description. The text
// field, the buttons and the layout are children of the window and are deleted with it.
void NVTSApplicationController::CreateLogWindow()
{
    auto* logWindow = new QWidget(nullptr);
    logWindow->setObjectName(QStringLiteral("LogWindow"));
    logWindow->setWindowTitle(QCoreApplication::translate("Log Window Title", "Tessaro Log"));
    auto* text = new QTextEdit(logWindow);
    // The description names devices and effects: shown as text, never as markup.
    text->setPlainText(QString::fromStdString(AudioGraphDescription()));
    auto* buttons = new QDialogButtonBox(Qt::Horizontal, logWindow);
    auto* save = buttons->addButton(QCoreApplication::translate("Button Title", "Save…"), QDialogButtonBox::ActionRole);
    auto* playground = buttons->addButton(QCoreApplication::translate("Button Title", "Open D2 Playground…"),
                                          QDialogButtonBox::ActionRole);
    auto* update = buttons->addButton(QCoreApplication::translate("Button Title", "Update"),
                                      QDialogButtonBox::ActionRole);
    save->setDefault(true);
    save->setObjectName(QStringLiteral("SaveButton"));
    playground->setObjectName(QStringLiteral("PlaygroundButton"));
    update->setObjectName(QStringLiteral("UpdateButton"));

    // The log window may outlive the controller: the buttons hold it weakly.
    std::weak_ptr<const NVTSApplicationController> weak = weak_from_this();
    using S = NVQTSafeConnect;
    // The window is the context object and the parent of the text field, so the captured plain
    // pointers are valid whenever this runs. What is saved is the text as shown, not a fresh
    // description. An empty path means that the dialog was cancelled or the controller is gone,
    // and then no file is touched.
    S::SafeConnect(save, &QPushButton::clicked, logWindow,
                   [weak, logWindow, text] {
                       const auto controller = weak.lock();
                       const QString path = controller ? controller->AskForLogFilePath(logWindow) : QString();
                       if (path.isEmpty())
                           return;
                       QFile file(path);
                       if (!file.open(QIODevice::WriteOnly))
                           return;
                       QTextStream stream(&file);
                       stream << text->toPlainText();
                   },
                   Qt::DirectConnection);
    S::SafeConnect(playground, &QPushButton::clicked, logWindow,
                   [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(kD2PlaygroundURL))); },
                   Qt::DirectConnection);
    // When the controller is gone there is no graph left to describe, and the last text stays on
    // view.
    S::SafeConnect(update, &QPushButton::clicked, logWindow,
                   [weak, logWindow] {
                       auto* edit = logWindow->findChild<QTextEdit*>();
                       const auto controller = weak.lock();
                       if (edit && controller)
                           edit->setPlainText(QString::fromStdString(controller->AudioGraphDescription()));
                   },
                   Qt::DirectConnection);

    auto* layout = new QVBoxLayout(logWindow);
    layout->addWidget(text);
    layout->addWidget(buttons);
    logWindow->resize(800, 600);
    mLogWindow = logWindow;
}

// Gives the graph as D2 text, the language of the page behind the playground button. The result is
// empty when there is no manager or when the engine is not an NVTSAudioEngine.
std::string NVTSApplicationController::AudioGraphDescription() const
{
    const auto engine = std::dynamic_pointer_cast<NVTSAudioEngine>(
        mConfigurationManager ? mConfigurationManager->GetAudioEngine() : nullptr);
    return engine ? engine->GetD2DescriptionString() : std::string();
}

QString NVTSApplicationController::AskForLogFilePath(QWidget* parent) const
{
    // Starts in the home folder. Qt answers an empty string for a cancelled dialog, which the save
    // button takes as a sign to do nothing.
    return QFileDialog::getSaveFileName(parent, QCoreApplication::translate("Save Panel Button Title", "Save Graph Log"),
                                        QDir::homePath(),
                                        QCoreApplication::translate("Save Panel file type", "Text File (*.txt)"));
}

void NVTSApplicationController::ShowNotificationWindow()
{
    // Made on first use and then kept. The page is loaded again each time the window is shown, not
    // only when it is made.
    if (!mNotificationWindow)
        mNotificationWindow = new NVTSNotificationWindow(mMainWindow);
    mNotificationWindow->show();
    static_cast<NVTSNotificationWindow*>(mNotificationWindow)->loadNotificationURL();
}

void NVTSApplicationController::UpdateTrayIcon()
{
    if (mTrayIconManager)
        mTrayIconManager->updateTrayIcon();
}

void NVTSApplicationController::UpdateSentry()
{
    if (!mSentryWrapper)
        return;
    // Called at the end of the start and again whenever the DFU microphones change. The observer
    // is set only while the wrapper has no living one, so further calls leave it alone.
    if (mSentryWrapper->GetDeviceObserverUSB().expired())
        mSentryWrapper->SetDeviceObserverUSB(mDeviceObserverUSB);
}

void NVTSApplicationController::StartPadlumeCommunication()
{
    if (!mPadlumeCommunicationService)
        return;
    // The observer is attached before the service starts, so a client that connects at once is
    // served with it in place.
    mPadlumeCommunicationService->setConfigurationObserver(mConfigurationObserver);
    mPadlumeCommunicationService->Start(kControlSurfacePort, false);
}

void NVTSApplicationController::StopPadlumeCommunication()
{
    if (mPadlumeCommunicationService)
        mPadlumeCommunicationService->Stop();
}

void NVTSApplicationController::StartIpcServer()
{
    if (mIpcServer)
        mIpcServer->Start();
}

void NVTSApplicationController::StopIpcServer()
{
    if (mIpcServer)
        mIpcServer->Stop();
}

int NVTSApplicationController::ControlSurfacePort() const
{
    // Answers 0 while there is no service.
    return mPadlumeCommunicationService ? mPadlumeCommunicationService->GetListeningPort() : 0;
}

bool NVTSApplicationController::CurrentMixerConfigurationIsValid() const
{
    // Each of the three mixes must have an output, and without a manager the answer is false. On a
    // computer where the Microphone FX output was not found, AddMicrophoneFXMixer adds none, so
    // the configuration counts as invalid even when the monitor and stream mixes are complete.
    for (const char* mix : {kMixIDMonitor, kMixIDStream, kMixIDMicrophoneFX}) {
        if (!mConfigurationManager || !mConfigurationManager->GetOutputForMixerID(mix))
            return false;
    }
    return true;
}

void NVTSApplicationController::HandleOpenFileEvent(const QString& path)
{
    if (mMainWindow)
        mMainWindow->HandleOpenFileEvent(path);
}

void NVTSApplicationController::OpenSystemSoundSettings()
{
    NVTSApplicationInformation::LaunchSoundPreferencePanes();
}

void NVTSApplicationController::ShowExportToPadlumeWindow()
{
    std::printf("ShowExportToPadlumeWindow\n");
    std::fflush(stdout);
}

// The first saving step of a quit, meant to run while the audio still plays and before the quit
// watchdog is armed. ApplicationWillTerminate saves once more later on. After that this method
// does nothing, since the effect hosts have ended and their states can no longer be asked for.
void NVTSApplicationController::SaveBeforeStoppingAudio()
{
    if (mTerminated)
        return;
    // Effects that were muted automatically are switched on again before the save, or the
    // temporary state would be stored as if the user had chosen it.
    if (mConfigurationObserver)
        mConfigurationObserver->ReenableAutoMutedEffectsForAllInputs();
    CollectHostedEffectStates();
    if (mMainWindow) {
        // A delayed save may still be pending. It is cancelled because the window saves right away
        // and a second write would add nothing.
        if (mConfigurationSaver)
            mConfigurationSaver->Cancel();
        mMainWindow->saveMixerConfiguration();
    } else if (mConfigurationSaver) {
        mConfigurationSaver->Flush();  // a quit during the start
    }
}

// Both quit steps call this. The first call spends up to kQuitStateLimit on asking the hosts; the
// second skips that and only takes over what has been reported since, so the wait is paid once.
void NVTSApplicationController::CollectHostedEffectStates()
{
    // Once a quit: the effects in hosts report their state all at once and briefly (one that
    // does not answer keeps the state it reported last), and what they reported goes into the
    // configuration before it is saved.
    if (!mHostedStatesCollected) {
        // Set before the collection starts. It also stops the handler from SetupEffectGuard from
        // starting the timer again when a host changes during the quit.
        mHostedStatesCollected = true;
        if (mHostedStatesTimer)
            mHostedStatesTimer->stop();
        AudioEffectHosts::collectStates(kQuitStateLimit);
    }
    if (mConfigurationManager)
        mConfigurationManager->TakeHostedEffectStates();
}

// The final step, which runs its body once however often it is called. It silences the sources of
// outside requests, collects and saves, and only then ends the helpers. The effect hosts must stay
// up until the states are collected, and the main window must still exist, because the save goes
// through it.
void NVTSApplicationController::ApplicationWillTerminate()
{
    if (mTerminated)
        return;
    mTerminated = true;
    CDbgPrintFunction trace("void NVTSApplicationController::ApplicationWillTerminate()", &s_dbgModule.handle(),
                            eDbgPrintLevelInfo);
    if (mConfigurationObserver)
        mConfigurationObserver->ReenableAutoMutedEffectsForAllInputs();
    // The control surface and the IPC server are stopped before the save, so no outside request
    // changes the configuration while it is being written.
    StopPadlumeCommunication();
    StopIpcServer();
    NVTSUsageTracking::GetInstance()->stopTracking();
    NVTSUsageTrackingMParticle::GetInstance()->stopTracking();
    CollectHostedEffectStates();
    if (mMainWindow) {
        // The configuration file is written before the microphones are, so a slow or missing
        // device cannot hold up the save of the mixer settings.
        mMainWindow->saveMixerConfiguration();
        mMainWindow->persistSettingsForAllMicrophonesToDevices();
    }
    // The polling thread ends here, before main returns, whoever still holds the reader: it
    // would otherwise read the microphones (and log) while the program's statics are destroyed.
    if (mUSBSettingsReader)
        mUSBSettingsReader->StopPolling();
    // Saved: the hosts end now (their effects play through), without waiting for their code.
    AudioEffectHosts::endAll();
    // Looked up by its identifier first, so nothing is destroyed in a run that has no such device.
    if (NVTSAggreateAudioDeviceManager::GetHasDeviceWithUID(kAggregateOutputUID))
        NVTSAggreateAudioDeviceManager::DestroyAggregateDeviceWithUID(kAggregateOutputUID);
    // Released here rather than in the destructor, while the configuration manager it was built
    // with is still held by this controller.
    mDidodaZerazozaController.reset();
}

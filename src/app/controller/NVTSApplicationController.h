// The spine of the program: creates the central objects in a fixed order and wires them, loads
// the mixer configuration (with backups, the copy of an older file and the repairs), creates
// the windows and the tray icon and connects their signals, starts the servers, and at the end
// stops them, saves and tears down. It also owns the diagnostic log window.
// Threads: GUI thread (every member).
#pragma once

#include <chrono>

#include "app-services/NVTSSentryBreadcrumb.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NVQTMessageBox;
class NVTSAudioEngineInterface;
class NVTSAudioPluginManager;
class NVTSConfigurationObserver;
class NVTSCUUpdateContentManager;
class NVTSDeviceGroupingHelper;
class NVTSDeviceObserverUSB;
class NVTSDidodaZerazozaController;
class NVTSEngineConfiguration;
class NVTSEngineConfigurationManager;
class NVTSFirmwareUpdateDelegate;
class NVTSFirmwareUpdateManager;
class NVTSIpcServer;
class NVTSMainWindow;
class NVTSMicrophoneFeatures;
class NVTSMicSettingsReaderDelegate;
class NVTSMonitoringManager;
class NVTSPadlumeCommunicationService;
class NVTSPolicyDelegate;
class NVTSPowerStateObserver;
class NVTSPreferenceWindow;
class NVTSSettingsWindow;
class NVTSSentryWrapper;
class NVTSTrayIconManager;
class NVTSUSBSettingsReader;
class NVTSUSBSettingsWriter;
struct NVTSMigratedSettings;
class QTimer;
class QWidget;

class NVTSConfigurationSaver;
class NVTSApplicationController : public std::enable_shared_from_this<NVTSApplicationController> {
public:
    static constexpr int kControlSurfacePort = 1824;
    // How long a quit waits for the effect hosts' states (all asked at once).
    static constexpr std::chrono::milliseconds kQuitStateLimit{300};
    // How often the states hosted effects reported anew are taken into the configuration.
    static constexpr std::chrono::milliseconds kHostedStatesPeriod{250};
    // Why plug-ins are reported missing: effects removed from the loaded configuration, or an
    // effect chain that could not be imported.
    // effects bypassed because their plug-in crashed or hung an earlier run, or an effect whose
    // render stopped responding in this one.
    enum PluginWarningReason : int {
        PluginWarningReasonRemoved = 0,
        PluginWarningReasonImport = 1,
        PluginWarningReasonBypassed = 2,
        PluginWarningReasonStoppedResponding = 3,
    };

    NVTSApplicationController();
    virtual ~NVTSApplicationController();
    NVTSApplicationController(const NVTSApplicationController&) = delete;
    NVTSApplicationController& operator=(const NVTSApplicationController&) = delete;

    // The start-up sequence; the controller must already be owned by a shared pointer.
    void Init(bool startHidden, bool useStagingUpdateServer, const QString& localUpdateFeed);
    // The quit's first step, before the audio stops (which a render stuck in an effect would hold
    // for ever): the effects the program switched off are on again and the configuration saved.
    void SaveBeforeStoppingAudio();
    // Re-enables the effects the program switched off, stops the servers and trackers, saves the
    // configuration and writes the microphones' settings back. Once, after the event loop.
    void ApplicationWillTerminate();

    virtual bool CurrentMixerConfigurationIsValid() const;
    void HandleOpenFileEvent(const QString& path);
    void OpenSystemSoundSettings();
    void ShowExportToPadlumeWindow();
    virtual void UpdateTrayIcon();
    void UpdateSentry();
    void StartIpcServer();
    void StopIpcServer();
    void StartUsageTracking();
    void StopUsageTracking();
    // The power-state observer's callback: 0 woken, 1 and 2 going to sleep.
    void PowerStateChanged(int state);

    // The log window with the running audio graphs' description: created on first use, then
    // shown again un-minimised, raised and active.
    void ShowLogWindow();
    // The maker's news page (only in builds with the web engine; otherwise a warning).
    virtual void ShowNotificationWindow();

    // The address "Open D2 Playground…" opens.
    static const char* const kD2PlaygroundURL;

    NVTSMainWindow* MainWindow() const { return mMainWindow; }
    NVTSTrayIconManager* TrayIconManager() const { return mTrayIconManager; }
    NVTSPreferenceWindow* PreferenceWindow() const { return mPreferenceWindow; }
    NVTSSettingsWindow* SettingsWindow() const { return mSettingsWindow; }
    QWidget* LogWindow() const { return mLogWindow; }
    std::shared_ptr<NVTSEngineConfigurationManager> ConfigurationManager() const { return mConfigurationManager; }
    // The port the control surface listens on, 0 while it does not.
    int ControlSurfacePort() const;

    // Loading (also used by the import of configurations and effect chains).
    std::shared_ptr<NVTSEngineConfiguration> LoadMixerSettingsFromFile();
    std::shared_ptr<NVTSEngineConfiguration> ImportMigratedSettings(std::shared_ptr<NVTSMigratedSettings> migrated);
    // Takes the effects of plug-ins that are gone out of the configuration, from a complete plug-in
    // list only, and tells the user; true when it took any.
    bool RemoveMissingFilterConfigsFromSettings(const std::shared_ptr<NVTSEngineConfiguration>& configuration);
    // The background scan of installed plug-ins has ended: effects whose plug-in it described join
    // their chains, a complete list takes out those whose plug-in is gone, and the mixes take the
    // chains as the configuration then holds them.
    void InstalledPluginsScanned();
    void AddMicrophoneFXMixer(const std::shared_ptr<NVTSEngineConfiguration>& configuration);
    void SetActiveMixerConfiguration(const std::shared_ptr<NVTSEngineConfiguration>& configuration);
    // "Automatic Backup dd.MM.yyyy hh-mm.tessaro" for the time.
    static QString AutomaticBackupName(const class QDateTime& time);

    // Also called by the main window: a default set-up before it shows new content over an
    // invalid configuration, and the missing plug-ins box for effects removed at load or an
    // effect chain that could not be imported (`reason` a PluginWarningReason). The entries are
    // HTML: names escaped by the caller, links only for checked web addresses. Returns the box's
    // result (for an import, 1 = continue without them).
    virtual void LoadDefaultConfiguration(bool reset);
    // Waits for the answer (the import's question).
    virtual int ShowMissingAudioPluginWarning(const std::set<QString>& entries, int reason);
    // The same box as a notice that nothing waits for: during the start it is kept until the
    // event loop runs (the mixes and their devices up by then), later it opens at once; while the
    // quit question is open it waits for the answer; without a display, and during a quit, it is
    // only logged and answered never. answered gets the box's result when the user closes it
    // (not when a quit does).
    void TellPluginNotice(const std::set<QString>& entries, int reason, std::function<void(int answer)> answered);
    // The quit question closed: notices that waited for it open unless the program quits.
    void QuitQuestionAnswered(bool quit);
    // Effects whose plug-in crashed or hung an earlier run are bypassed; the user hears of each
    // once, and "Enable Again" loads them again (the graphs are rebuilt when they run).
    void ShowBypassedEffectsNotice();
    // An effect stopped responding or crashed in its host (the guard's watcher, handed to the GUI
    // thread): the user is told that it is bypassed now and at the next starts.
    void ShowStoppedEffectWarning(const std::string& key, const std::string& name);
    // Before an effect's editor opens: an effect bypassed that way asks whether to enable its
    // plug-in again (the graphs are rebuilt then). True when the editor may open.
    static bool OfferToEnableBypassedEffect(const std::string& pluginID, const std::string& displayName,
                                            QWidget* parent,
                                            const std::shared_ptr<NVTSEngineConfigurationManager>& manager);

protected:
    struct PluginWarningTexts {
        QString headline, description, firstButton, secondButton, icon;
    };
    static PluginWarningTexts PluginWarningTextsFor(int reason);
    static QByteArray JoinedEntries(const std::set<QString>& entries);
    // A new box for the entries (null for an unknown reason), parented to the main window.
    NVQTMessageBox* MakePluginWarningBox(const std::set<QString>& entries, int reason) const;
    // Opens the box without waiting for it.
    virtual void OpenPluginNotice(const std::set<QString>& entries, int reason, std::function<void(int answer)> answered);
    void ShowQueuedNotices();
    // False without a display (the offscreen platform): nobody sees a box.
    virtual bool HasDisplay() const;
    // Asking: the quit question is open; Quitting: the quit (or the session's end) is under way.
    enum class QuitStage { None, Asking, Quitting };
    virtual QuitStage CurrentQuitStage() const;
    void LogNoticeOfTheQuit(const std::set<QString>& entries, int reason);
    // The configuration's effects whose plug-in the list lacks while it is not complete.
    std::set<std::string> AwaitedPlugins(const std::shared_ptr<NVTSEngineConfiguration>& configuration) const;

    // The mixing engine behind the configuration manager.
    virtual std::shared_ptr<NVTSAudioEngineInterface> CreateAudioEngine();
    // The log window's "Save…" question; an empty path when cancelled.
    virtual QString AskForLogFilePath(QWidget* parent) const;

    virtual void SetupInputGroupAvailabilityGetter();
    virtual void InitializePersistentEngineConfigurationManager();
    virtual void CreateUserInterfaceAndConnectSignals();
    // The windows', tray icon's, IPC server's and update manager's signals to their receivers.
    virtual void ConnectSignals();
    // The store client's rows: its "Bazaar" button and the account button following the store
    // user's sign-in, sign-out and data changes. The user's signals reach the window with the
    // window as context, so they are queued should the store client ever emit off the GUI thread.
    virtual void ConnectStoreSignals();
    virtual void SetupConfigurationManager();
    // The effect guard's folder beside the logs, and its hang handler.
    virtual void SetupEffectGuard();
    virtual void SetupConfigurationObserver();
    virtual void LoadMixerConfiguration(bool useDefaults);
    virtual void CleanUpAutomaticConfigBackups();
    virtual void SetupPadlumeCommunicationService();
    virtual void StartPadlumeCommunication();
    virtual void StopPadlumeCommunication();
    virtual void CheckForVovozAzedarSDKUpdateOnMac();
    virtual void SetupPowerStateObserver();
    virtual void SetupUSBSettingsReader(bool startPolling);
    virtual void SetupNorvaneBazaar();
    virtual void CheckIfConfigurationRequiresACESDK(const std::shared_ptr<NVTSEngineConfiguration>& configuration);

    void SetupSentry();
    void SetupIPCServer();
    void SetupUSBDeviceObserver();
    void SetupUSBWriter();
    void SetupUsageTracking();
    void SetupFirmwareUpdateManager();
    void CreateMainWindow();

    // Members in the order they are torn down in reverse.
    NVTSTrayIconManager* mTrayIconManager = nullptr;
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSFirmwareUpdateManager> mFirmwareUpdateManager;
    std::shared_ptr<NVTSFirmwareUpdateDelegate> mFirmwareUpdateDelegate;
    std::shared_ptr<NVTSUSBSettingsReader> mUSBSettingsReader;
    std::shared_ptr<NVTSDidodaZerazozaController> mDidodaZerazozaController;
    std::shared_ptr<NVTSCUUpdateContentManager> mContentUpdateManager;
    NVTSMainWindow* mMainWindow = nullptr;
    NVTSPadlumeCommunicationService* mPadlumeCommunicationService = nullptr;
    NVTSIpcServer* mIpcServer = nullptr;
    std::shared_ptr<NVTSSentryWrapper> mSentryWrapper;
    NVTSSentryBreadcrumb mStartupBreadcrumb;
    std::shared_ptr<NVTSDeviceObserverUSB> mDeviceObserverUSB;
    std::shared_ptr<NVTSAudioPluginManager> mPluginManager;
    std::shared_ptr<NVTSMonitoringManager> mMonitoringManager;
    std::shared_ptr<NVTSConfigurationObserver> mConfigurationObserver;
    std::shared_ptr<NVTSMicSettingsReaderDelegate> mMicSettingsReaderDelegate;
    std::shared_ptr<NVTSUSBSettingsWriter> mUSBSettingsWriter;
    std::shared_ptr<NVTSMicrophoneFeatures> mMicrophoneFeatures;
    std::shared_ptr<NVTSPolicyDelegate> mPolicyDelegate;
    std::shared_ptr<NVTSDeviceGroupingHelper> mDeviceGroupingHelper;
    std::shared_ptr<NVTSPowerStateObserver> mPowerStateObserver;
    NVTSSettingsWindow* mSettingsWindow = nullptr;      // owned
    NVTSPreferenceWindow* mPreferenceWindow = nullptr;  // child of the main window
    QWidget* mNotificationWindow = nullptr;             // child of the main window, made on first use
    QWidget* mLogWindow = nullptr;                      // made on first use, lives to the end
    std::unique_ptr<NVTSConfigurationSaver> mConfigurationSaver;  // from the start's load on
    std::unique_ptr<QTimer> mHostedStatesTimer;
    bool mHostedStatesCollected = false;
    void CollectHostedEffectStates();

private:
    void CreateLogWindow();
    // The log window's text: the engine's diagram of its mixers and graphs (D2 language).
    std::string AudioGraphDescription() const;

    void ReleaseSharedMembers();

    bool mOutputsRemovedObserverAdded = false;
    NVTSNotificationCenter::observer_itr_t mOutputsRemovedObserver;
    bool mSettingsFileUnreadable = false;  // the configuration file exists but could not be loaded
    bool mTerminated = false;

protected:
    struct QueuedNotice {
        std::set<QString> entries;
        int reason = 0;
        std::function<void(int)> answered;
    };
    bool mStarted = false;  // Init is through: notices open at once
    std::vector<QueuedNotice> mQueuedNotices;
    std::set<std::string> mAwaitedPlugins;  // plug-ins of effects kept until the scan describes them
};

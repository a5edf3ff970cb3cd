// The spine of the program: creates the central objects in a fixed order, loads the mixer
// configuration, creates the main window, starts the servers, and at the end stops them and
// saves the configuration. So far the least form: the steps below that the program needs to
// start, serve the control surface and save on quit; the others log and do nothing yet.
// Threads: GUI thread (every member).
#pragma once

#include <QString>

#include <memory>
#include <set>

class NVTSAudioEngineInterface;
class NVTSConfigurationObserver;
class NVTSEngineConfiguration;
class NVTSEngineConfigurationManager;
class NVTSMainWindow;
class NVTSMonitoringManager;
class NVTSPadlumeCommunicationService;
class NVTSDidodaZerazozaController;
class NVTSTrayIconManager;

class NVTSApplicationController : public std::enable_shared_from_this<NVTSApplicationController> {
public:
    static constexpr int kControlSurfacePort = 1824;

    NVTSApplicationController();
    virtual ~NVTSApplicationController();
    NVTSApplicationController(const NVTSApplicationController&) = delete;
    NVTSApplicationController& operator=(const NVTSApplicationController&) = delete;

    // The start-up sequence; the controller must already be owned by a shared pointer.
    void Init(bool startHidden, bool useStagingUpdateServer, const QString& localUpdateFeed);
    // Stops the servers and mixing, then saves the active configuration.
    void ApplicationWillTerminate();

    bool CurrentMixerConfigurationIsValid() const;
    void HandleOpenFileEvent(const QString& path);
    NVTSMainWindow* MainWindow() const { return mMainWindow; }
    std::shared_ptr<NVTSEngineConfigurationManager> ConfigurationManager() const { return mConfigurationManager; }
    // The port the control surface listens on, 0 while it does not.
    int ControlSurfacePort() const;
    // Rebuilds the active configuration by the default rules; with reset, from no inputs and no
    // monitor output (the intro wizard starts so). The main window also asks for it before it
    // shows new content over an invalid configuration.
    virtual void LoadDefaultConfiguration(bool reset);

    // Called by the main window: the tray icon's update once the mixer shows, and the missing
    // plug-ins question of an import (mode 1: effect chain; 1 = continue without them).
    virtual void UpdateTrayIcon();
    virtual int ShowMissingAudioPluginWarning(const std::set<QString>& entries, int mode);

protected:
    // The mixing engine behind the configuration manager.
    virtual std::shared_ptr<NVTSAudioEngineInterface> CreateAudioEngine();

    virtual void InitializePersistentEngineConfigurationManager();
    virtual void SetupConfigurationManager();
    virtual void SetupPadlumeCommunicationService();
    virtual void SetupConfigurationObserver();
    virtual void LoadMixerConfiguration(bool useDefaults);
    virtual void CreateUserInterfaceAndConnectSignals();
    virtual void StartPadlumeCommunication();

    std::shared_ptr<NVTSEngineConfiguration> LoadMixerSettingsFromFile();
    void AddMicrophoneFXMixer(const std::shared_ptr<NVTSEngineConfiguration>& configuration);
    void SetActiveMixerConfiguration(const std::shared_ptr<NVTSEngineConfiguration>& configuration);

    std::shared_ptr<NVTSAudioEngineInterface> mAudioEngine;
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSMonitoringManager> mMonitoringManager;
    NVTSPadlumeCommunicationService* mPadlumeCommunicationService = nullptr;
    std::shared_ptr<NVTSConfigurationObserver> mConfigurationObserver;
    NVTSMainWindow* mMainWindow = nullptr;
    NVTSTrayIconManager* mTrayIconManager = nullptr;  // child of the main window once created
    std::shared_ptr<NVTSDidodaZerazozaController> mDidodaZerazozaController;
    bool mTerminated = false;
};

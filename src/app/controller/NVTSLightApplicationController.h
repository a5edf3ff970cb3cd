// The light mode: the program as a menu-bar utility for our microphones only. No mixing engine,
// main window, control-surface service or power-state handling; the tray menu shows the
// microphones' settings and starts firmware updates. The configuration is kept in the light
// mode's own data folder and holds one group per microphone seen at start.
// Threads: GUI thread (every member).
#pragma once

#include "app/controller/NVTSApplicationController.h"

#include <QMetaObject>

#include <memory>
#include <string>

class NVTSLightConfigurationObserver;
class NVTSSystemInputDevice;

class NVTSLightApplicationController : public NVTSApplicationController {
public:
    NVTSLightApplicationController();
    ~NVTSLightApplicationController() override;

    // The light file, or an empty configuration, with the connected microphones added; active.
    void LoadConfiguration();
    // Drops entries that are not microphone groups and appends a group for each of our
    // microphones (or interfaces) among the devices that has none.
    static void AddUnconfiguredMicrophones(const std::shared_ptr<NVTSEngineConfiguration>& configuration,
                                           const std::vector<std::shared_ptr<NVTSSystemInputDevice>>& devices);
    void UpdateFirmware(const std::string& inputIdentifier, bool useFileDialog);

    std::shared_ptr<NVTSLightConfigurationObserver> LightConfigurationObserver() const { return mLightObserver; }

protected:
    void InitializePersistentEngineConfigurationManager() override;
    void CreateUserInterfaceAndConnectSignals() override;
    void ConnectSignals() override;
    void SetupConfigurationManager() override;
    void SetupConfigurationObserver() override;
    void LoadMixerConfiguration(bool useDefaults) override;
    void SetupPadlumeCommunicationService() override;
    void StartPadlumeCommunication() override;
    void StopPadlumeCommunication() override;
    void CheckForVovozAzedarSDKUpdateOnMac() override;
    void SetupPowerStateObserver() override;
    void SetupUSBSettingsReader(bool startPolling) override;

private:
    std::shared_ptr<NVTSLightConfigurationObserver> mLightObserver;
    QMetaObject::Connection mFirmwareUpdateConnection;
};

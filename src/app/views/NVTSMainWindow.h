// The program's main window. So far the least form: the entries through which the
// configuration-observer hub updates the views, each with an empty body, and the saving and
// microphone write-back the controller asks for at shutdown and around sleep.
// Threads: GUI thread.
#pragma once

#include <QMainWindow>

#include <cstddef>
#include <memory>
#include <string>

class NVTSApplicationController;
class NVTSDeviceObserverUSB;
class NVTSEngineConfigurationManager;
class NVTSFirmwareUpdateManager;
class NVTSMonitoringManager;

class NVTSMainWindow : public QMainWindow {
public:
    explicit NVTSMainWindow(QWidget* parent = nullptr);
    NVTSMainWindow(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                   std::shared_ptr<NVTSMonitoringManager> monitoringManager,
                   std::weak_ptr<NVTSApplicationController> controller,
                   std::shared_ptr<NVTSDeviceObserverUSB> deviceObserverUSB, QWidget* parent = nullptr);
    ~NVTSMainWindow() override;

    void SetDeviceObserverUSB(std::shared_ptr<NVTSDeviceObserverUSB> observer) { mDeviceObserverUSB = std::move(observer); }
    void setFirmwareUpdateManager(std::shared_ptr<NVTSFirmwareUpdateManager> manager) { mFirmwareUpdateManager = std::move(manager); }
    // Saves the active configuration to the configuration file.
    virtual void saveMixerConfiguration();
    // Writes each microphone channel's current settings to its microphone.
    virtual void persistSettingsForAllMicrophonesToDevices();
    virtual void UpdateWindowContentTypeIfNecessary(bool force);
    // A file opened with the program (nothing is opened yet).
    virtual void HandleOpenFileEvent(const QString& path);

    virtual void didAddInputWithIdentifier(size_t index, const std::string& inputID);
    virtual void didAddOutputWithIdentifier(size_t index, const std::string& outputID);
    virtual void didRemoveInputWithIdentifier(size_t index, const std::string& inputID);
    virtual void MixerConfigChanged();
    virtual void didEnableInputWithIdentifier(const std::string& inputID);
    virtual void didDisableInputWithIdentifier(const std::string& inputID);
    virtual void didEnableOutputWithIdentifier(const std::string& outputID);
    virtual void didDisableOutputWithIdentifier(const std::string& outputID);
    virtual void didChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double volume);
    virtual void didChangeMuteForInput(const std::string& inputID, const std::string& mixerID, bool muted);
    virtual void hardwareDidChange(const std::string& inputID, const std::string& key);
    virtual void didLoadActiveConfiguration();
    virtual void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID);
    virtual void didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID,
                                                double volume);
    virtual void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted);
    virtual void didSetMonitorIdentifierForMixer(const std::string& mixerID, const std::string& monitorID);
    // Refreshes the content type, then the mixer view's device lists.
    virtual void SystemAudioConfigChanged();

private:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    std::shared_ptr<NVTSMonitoringManager> mMonitoringManager;
    std::weak_ptr<NVTSApplicationController> mController;
    std::shared_ptr<NVTSDeviceObserverUSB> mDeviceObserverUSB;
    std::shared_ptr<NVTSFirmwareUpdateManager> mFirmwareUpdateManager;
};

#include "app/views/NVTSMainWindow.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"

NVTSMainWindow::NVTSMainWindow(QWidget* parent) : QMainWindow(parent) {}

NVTSMainWindow::NVTSMainWindow(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                               std::shared_ptr<NVTSMonitoringManager> monitoringManager,
                               std::weak_ptr<NVTSApplicationController> controller,
                               std::shared_ptr<NVTSDeviceObserverUSB> deviceObserverUSB, QWidget* parent)
    : QMainWindow(parent), mConfigurationManager(std::move(configurationManager)),
      mMonitoringManager(std::move(monitoringManager)), mController(std::move(controller)),
      mDeviceObserverUSB(std::move(deviceObserverUSB))
{
}

NVTSMainWindow::~NVTSMainWindow() = default;

void NVTSMainWindow::saveMixerConfiguration()
{
    if (mConfigurationManager)
        NVTSConfigurationFileManager::sharedManager()->SavePersistentConfiguration(
            mConfigurationManager->GetActiveConfiguration());
}

void NVTSMainWindow::persistSettingsForAllMicrophonesToDevices()
{
    if (mConfigurationManager)
        mConfigurationManager->PersistCurrentMicrophoneSettingsForAllDevice(nullptr);
}

void NVTSMainWindow::UpdateWindowContentTypeIfNecessary(bool) {}
void NVTSMainWindow::HandleOpenFileEvent(const QString&) {}

void NVTSMainWindow::didAddInputWithIdentifier(size_t, const std::string&) {}
void NVTSMainWindow::didAddOutputWithIdentifier(size_t, const std::string&) {}
void NVTSMainWindow::didRemoveInputWithIdentifier(size_t, const std::string&) {}
void NVTSMainWindow::MixerConfigChanged() {}
void NVTSMainWindow::didEnableInputWithIdentifier(const std::string&) {}
void NVTSMainWindow::didDisableInputWithIdentifier(const std::string&) {}
void NVTSMainWindow::didEnableOutputWithIdentifier(const std::string&) {}
void NVTSMainWindow::didDisableOutputWithIdentifier(const std::string&) {}
void NVTSMainWindow::didChangeVolumeForInput(const std::string&, const std::string&, double) {}
void NVTSMainWindow::didChangeMuteForInput(const std::string&, const std::string&, bool) {}
void NVTSMainWindow::hardwareDidChange(const std::string&, const std::string&) {}
void NVTSMainWindow::didLoadActiveConfiguration() {}
void NVTSMainWindow::didChangeMixerToOutputWithID(const std::string&, const std::string&) {}
void NVTSMainWindow::didChangeVolumeForOutputWithID(const std::string&, const std::string&, double) {}
void NVTSMainWindow::didSetOutputNodeMutedForMixer(const std::string&, bool) {}
void NVTSMainWindow::didSetMonitorIdentifierForMixer(const std::string&, const std::string&) {}
void NVTSMainWindow::SystemAudioConfigChanged() {}

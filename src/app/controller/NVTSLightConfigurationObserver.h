// The light mode's configuration listener: keeps the settings reader's list of our connected
// microphones current, and gives a newly added system input its monitor-mix settings (volume
// 0.5, muted) and marks a newly added microphone's settings as written.
// Threads: GUI thread (the configuration manager calls it there).
#pragma once

#include "config-manager/NVTSConfigurationObserverInterface.h"

#include <memory>
#include <string>

class NVTSEngineConfigurationManager;
class NVTSUSBSettingsReader;

class NVTSLightConfigurationObserver : public NVTSConfigurationObserverInterface {
public:
    explicit NVTSLightConfigurationObserver(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager);
    virtual ~NVTSLightConfigurationObserver();

    void SetUSBSettingsReader(std::shared_ptr<NVTSUSBSettingsReader> reader);
    void UpdateMicSettingsReaderWithCurrentNorvaneDeviceIDs();

    void didAddInputWithIdentifier(size_t index, const std::string& identifier) override;
    void didEnableInputWithIdentifier(const std::string& identifier) override;
    void didDisableInputWithIdentifier(const std::string& identifier) override;
    void didLoadActiveConfiguration() override;

private:
    std::shared_ptr<NVTSUSBSettingsReader> mUSBSettingsReader;
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
};

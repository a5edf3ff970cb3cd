#pragma once
// The engine's answer to which device plays an input or output of the configuration, for tests
// that run the real engine: a table by device identifier.

#include "mixing-engine/NVTSAudioEngineDelegate.h"

#include <map>
#include <memory>
#include <string>

class EngineDeviceTable : public NVTSAudioEngineDelegate {
public:
    std::shared_ptr<NVTSEngineConfiguration> audioEngineWillApplyConfigurationToMixer(
        const std::shared_ptr<NVTSEngineConfiguration>& configuration, const std::string&) override
    {
        return configuration;
    }
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioInputWithIdentifier(const std::string& id) override
    {
        auto it = devices.find(id);
        return it == devices.end() ? nullptr : it->second;
    }
    std::shared_ptr<NVTSSystemDevice> GetSystemAudioOutputWithIdentifier(const std::string& id) override
    {
        return GetSystemAudioInputWithIdentifier(id);
    }
    std::map<std::string, std::shared_ptr<NVTSSystemDevice>> devices;
};

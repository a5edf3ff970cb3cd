// What the engine asks of the application while it updates its mixers: the configuration one
// mixer is to apply (asked once per mixer, before that mixer is updated) and the system
// devices behind identifiers. The engine holds its delegate weakly.
// Threads: GUI thread.
#pragma once

#include <memory>
#include <string>

class NVTSEngineConfiguration;
class NVTSSystemInputDevice;
class NVTSSystemOutputDevice;

class NVTSAudioEngineDelegate {
public:
    virtual std::shared_ptr<NVTSEngineConfiguration> audioEngineWillApplyConfigurationToMixer(
        std::shared_ptr<NVTSEngineConfiguration> configuration, const std::string& mixerID) = 0;
    virtual std::shared_ptr<NVTSSystemInputDevice> GetSystemAudioInputWithIdentifier(const std::string& deviceID) = 0;
    virtual std::shared_ptr<NVTSSystemOutputDevice> GetSystemAudioOutputWithIdentifier(const std::string& deviceID) = 0;

protected:
    ~NVTSAudioEngineDelegate() = default;
};

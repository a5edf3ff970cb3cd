// What the engine asks the application about devices: the system device behind a configured
// device identifier (its device path carries the CoreAudio device id as decimal text; an
// application-audio source has an empty path). Held weakly by mixers and graphs.
// Threads: the GUI thread.
#pragma once

#include <memory>
#include <string>

class NVTSEngineConfiguration;
class NVTSSystemDevice;

class NVTSAudioEngineDelegate {
public:
    virtual ~NVTSAudioEngineDelegate() = default;

    virtual std::shared_ptr<NVTSEngineConfiguration> audioEngineWillApplyConfigurationToMixer(
        const std::shared_ptr<NVTSEngineConfiguration>& configuration, const std::string& mixerID) = 0;
    // Empty when there is none.
    virtual std::shared_ptr<NVTSSystemDevice> GetSystemAudioInputWithIdentifier(const std::string& identifier) = 0;
    virtual std::shared_ptr<NVTSSystemDevice> GetSystemAudioOutputWithIdentifier(const std::string& identifier) = 0;
};

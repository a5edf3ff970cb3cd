// Follows the monitor mix's output and mute for the monitoring views. So far the least form:
// the two reactions the configuration-observer hub passes on, with empty bodies.
// Threads: GUI thread.
#pragma once

#include <memory>
#include <string>

class NVTSEngineConfigurationManager;

class NVTSMonitoringManager {
public:
    explicit NVTSMonitoringManager(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager);
    virtual ~NVTSMonitoringManager();

    virtual void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID);
    virtual void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted);

protected:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
};

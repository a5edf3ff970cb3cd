// Follows the monitor mix's output and mute for the monitoring views. So far the least form:
// which mix is heard on the monitor mix's device (read back from the monitor devices the
// configuration manager reports) and the switch to another mix, without the mute policy; the
// two reactions the configuration-observer hub passes on, with empty bodies.
// Threads: GUI thread.
#pragma once

#include <memory>
#include <string>

class NVTSEngineConfigurationManager;

class NVTSMonitoringManager {
public:
    explicit NVTSMonitoringManager(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager);
    virtual ~NVTSMonitoringManager();

    // The first non-monitor output (configuration order) whose mix has a monitor device, else
    // the monitor mix.
    std::string getMonitoredMixerID() const;
    // Plays mixerID on the monitor mix's device (for the monitor mix: removes every monitor device).
    void enableMonitoringForMixerID(const std::string& mixerID);

    virtual void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID);
    virtual void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted);

protected:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
};

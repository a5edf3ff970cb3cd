// Which mix the user hears on the monitor mix's output device. Another mix (normally the
// stream mix) is monitored by playing it additionally on that device while the monitor mix's own
// output is muted. The choice is not stored: it is read back from the monitor devices the
// configuration manager reports. The mixes the user muted by hand are remembered, so that
// switching back and forth never unmutes them.
// Threads: GUI thread only; no locks.
#pragma once

#include <memory>
#include <set>
#include <string>

class NVTSEngineConfigurationManager;

class NVTSMonitoringManager {
public:
    explicit NVTSMonitoringManager(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager);
    // The two configuration reactions are virtual so that the hub's tests can record them.
    virtual ~NVTSMonitoringManager();

    // The first non-monitor output (configuration order) whose mix has a monitor device, else
    // the monitor mix.
    std::string getMonitoredMixerID() const;
    // Plays mixerID on the monitor mix's device (or, for the monitor mix, removes every monitor
    // device) and mutes or unmutes the mix outputs, leaving manually muted mixes muted.
    void enableMonitoringForMixerID(const std::string& mixerID);

    bool GetMixerIsManuallyMuted(const std::string& mixerID) const;
    void userDidMuteMixer(const std::string& mixerID);
    void userDidUnmuteMixer(const std::string& mixerID);

    // Configuration observer calls, passed on by the hub.
    virtual void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID);
    virtual void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted);

protected:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;

private:
    std::set<std::string> mManuallyMutedMixers;
};

// Questions the configuration manager asks before it changes something; true lets it go ahead.
// A missing or expired delegate counts as consent.
// Threads: called on the GUI thread.
#pragma once

#include <memory>
#include <string>

class NVTSInputConfigurationGroup;

class NVTSVolumePolicyDelegate {
public:
    virtual bool shouldChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double newVolume,
                                            double currentVolume) = 0;
    virtual bool shouldChangeInputNodeMutedForMixer(const std::string& inputID, const std::string& mixerID,
                                                    bool muted) = 0;
    virtual bool shouldChangeDirectMonitorVolume(const std::string& inputID, double newValue, double currentValue) = 0;
    virtual bool shouldChangeOutput(const std::string& deviceID) = 0;
    virtual bool shouldConsiderMixerIDForVolumeBoundaries(const std::string& mixerID) = 0;
    virtual bool shouldEnableUserInterfaceForInputGroup(std::shared_ptr<NVTSInputConfigurationGroup> group) = 0;

protected:
    ~NVTSVolumePolicyDelegate() = default;
};

using NVTSVolumePolicyDelegatePtr = std::weak_ptr<NVTSVolumePolicyDelegate>;

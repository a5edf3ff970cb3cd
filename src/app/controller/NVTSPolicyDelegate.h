// The application's volume policy: the configuration manager asks it before a volume, mute,
// direct-monitor or output change. So far the least form: every change is allowed, every mix
// takes part in the boundary adjustment and every group's controls are enabled (the questions
// against double monitoring are not asked yet).
// Threads: GUI thread.
#pragma once

#include "config-manager/NVTSVolumePolicyDelegate.h"

#include <memory>

class NVTSEngineConfigurationManager;

class NVTSPolicyDelegate : public NVTSVolumePolicyDelegate {
public:
    explicit NVTSPolicyDelegate(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager);
    virtual ~NVTSPolicyDelegate();

    bool shouldChangeVolumeForInput(const std::string& inputID, const std::string& mixerID, double newVolume,
                                    double currentVolume) override;
    bool shouldChangeInputNodeMutedForMixer(const std::string& inputID, const std::string& mixerID, bool muted) override;
    bool shouldChangeDirectMonitorVolume(const std::string& inputID, double newValue, double currentValue) override;
    bool shouldChangeOutput(const std::string& deviceID) override;
    bool shouldConsiderMixerIDForVolumeBoundaries(const std::string& mixerID) override;
    bool shouldEnableUserInterfaceForInputGroup(std::shared_ptr<NVTSInputConfigurationGroup> group) override;

private:
    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
};

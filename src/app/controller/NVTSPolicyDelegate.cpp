#include "app/controller/NVTSPolicyDelegate.h"

NVTSPolicyDelegate::NVTSPolicyDelegate(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager)
    : mConfigurationManager(std::move(configurationManager))
{
}

NVTSPolicyDelegate::~NVTSPolicyDelegate() = default;

bool NVTSPolicyDelegate::shouldChangeVolumeForInput(const std::string&, const std::string&, double, double)
{
    return true;
}

bool NVTSPolicyDelegate::shouldChangeInputNodeMutedForMixer(const std::string&, const std::string&, bool)
{
    return true;
}

bool NVTSPolicyDelegate::shouldChangeDirectMonitorVolume(const std::string&, double, double)
{
    return true;
}

bool NVTSPolicyDelegate::shouldChangeOutput(const std::string&)
{
    return true;
}

bool NVTSPolicyDelegate::shouldConsiderMixerIDForVolumeBoundaries(const std::string&)
{
    return true;
}

bool NVTSPolicyDelegate::shouldEnableUserInterfaceForInputGroup(std::shared_ptr<NVTSInputConfigurationGroup>)
{
    return true;
}

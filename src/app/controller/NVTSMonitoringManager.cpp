#include "app/controller/NVTSMonitoringManager.h"

NVTSMonitoringManager::NVTSMonitoringManager(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager)
    : mConfigurationManager(std::move(configurationManager))
{
}

NVTSMonitoringManager::~NVTSMonitoringManager() = default;

void NVTSMonitoringManager::didChangeMixerToOutputWithID(const std::string&, const std::string&) {}

void NVTSMonitoringManager::didSetOutputNodeMutedForMixer(const std::string&, bool) {}

#include "app/controller/NVTSMonitoringManager.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSOutputConfiguration.h"

namespace {
const std::string kMonitorMix = NVTSSharedNames::kMixIDMonitor;
}  // namespace

NVTSMonitoringManager::NVTSMonitoringManager(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager)
    : mConfigurationManager(std::move(configurationManager))
{
}

NVTSMonitoringManager::~NVTSMonitoringManager() = default;

std::string NVTSMonitoringManager::getMonitoredMixerID() const
{
    if (mConfigurationManager) {
        const uint64_t count = mConfigurationManager->getOutputCount();
        for (uint64_t index = 0; index < count; ++index) {
            const auto output = mConfigurationManager->getOutputAtIndex(index).lock();
            if (!output || output->mMixerID == kMonitorMix)
                continue;
            if (!mConfigurationManager->GetMonitorDeviceIDForMixerID(output->mMixerID).empty())
                return output->mMixerID;
        }
    }
    return kMonitorMix;
}

void NVTSMonitoringManager::enableMonitoringForMixerID(const std::string& mixerID)
{
    if (!mConfigurationManager)
        return;
    auto& manager = *mConfigurationManager;
    const std::string monitorOutputID = manager.GetOutputIDForMixerID(kMonitorMix);
    const uint64_t count = manager.getOutputCount();
    for (uint64_t index = 0; index < count; ++index) {
        const auto output = manager.getOutputAtIndex(index).lock();
        if (!output || output->mMixerID == kMonitorMix)
            continue;
        const std::string mix = output->mMixerID;
        const std::string outputID = manager.GetOutputIDForMixerID(mix);
        if (mix == mixerID) {
            manager.SetMonitorDeviceIDForOutputWithID(outputID, monitorOutputID);
        } else {
            manager.SetMonitorDeviceIDForOutputWithID(outputID, std::string());
            manager.RemoveMonitorDeviceForMixerWithID(mix);
        }
    }
}

void NVTSMonitoringManager::didChangeMixerToOutputWithID(const std::string&, const std::string&) {}

void NVTSMonitoringManager::didSetOutputNodeMutedForMixer(const std::string&, bool) {}

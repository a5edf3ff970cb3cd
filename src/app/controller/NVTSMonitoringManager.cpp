/*
 * Switches monitoring between mixes by giving the chosen mix a second output device and clearing
 * that device from the others. No field holds the monitored mix; each question scans the outputs
 * again, so the answer follows the configuration even when something else changes it. The two
 * configuration reactions use that scan to keep the extra device in step with later device and
 * mute changes. Mutes made by hand are kept apart from the mutes that switching causes.
 */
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
    // Also the answer without a configuration manager, so callers get a usable mix identifier in
    // either case.
    return kMonitorMix;
}

void NVTSMonitoringManager::enableMonitoringForMixerID(const std::string& mixerID)
{
    if (!mConfigurationManager)
        return;
    auto& manager = *mConfigurationManager;
    // This output becomes the monitor device of the chosen mix. For outputs "monitor" on device A
    // and "stream" on device B, choosing "stream" makes it play on A as well as B.
    const std::string monitorOutputID = manager.GetOutputIDForMixerID(kMonitorMix);
    const uint64_t count = manager.getOutputCount();
    for (uint64_t index = 0; index < count; ++index) {
        const auto output = manager.getOutputAtIndex(index).lock();
        if (!output)
            continue;
        const std::string mix = output->mMixerID;
        if (mix == kMonitorMix)
            continue;
        const std::string outputID = manager.GetOutputIDForMixerID(mix);
        if (mix == mixerID) {
            manager.SetMonitorDeviceIDForOutputWithID(outputID, monitorOutputID);
            // The extra device takes over the mute state of the mix's own output, so a muted mix
            // does not become audible through it.
            manager.SetMonitorDeviceMutedForMixer(mixerID, output->mMuted);
        } else {
            // When the monitor mix is chosen, no output passes the test above, so each remaining
            // mix comes here and loses its monitor device.
            manager.SetMonitorDeviceIDForOutputWithID(outputID, std::string());
            manager.RemoveMonitorDeviceForMixerWithID(mix);
        }
    }
    // On Windows the switch ends with the device assignment; the output mutes below are left as
    // they are.
    if (NVTSEngineConfigurationManager::IsRunningOnWindows())
        return;
    if (mixerID != kMonitorMix) {
        // Silences the monitor mix's own output on the device the chosen mix now shares. This is
        // not recorded as a manual mute, so switching back can lift it.
        manager.SetOutputNodeMutedForMixer(kMonitorMix, true);
        if (!GetMixerIsManuallyMuted(mixerID))
            manager.SetOutputNodeMutedForMixer(mixerID, false);
    } else if (!GetMixerIsManuallyMuted(kMonitorMix)) {
        manager.SetOutputNodeMutedForMixer(kMonitorMix, false);
    }
}

bool NVTSMonitoringManager::GetMixerIsManuallyMuted(const std::string& mixerID) const
{
    return mManuallyMutedMixers.count(mixerID) != 0;
}

void NVTSMonitoringManager::userDidMuteMixer(const std::string& mixerID)
{
    // A set, so muting twice by hand still needs only one unmute to clear.
    mManuallyMutedMixers.insert(mixerID);
}

void NVTSMonitoringManager::userDidUnmuteMixer(const std::string& mixerID)
{
    mManuallyMutedMixers.erase(mixerID);
}

void NVTSMonitoringManager::didChangeMixerToOutputWithID(const std::string& mixerID, const std::string&)
{
    const std::string monitored = getMonitoredMixerID();
    // Only a new device for the monitor mix matters, and only while another mix plays on it.
    // Enabling that mix again reads the new output identifier and moves the extra playback there.
    if (monitored == kMonitorMix || mixerID != kMonitorMix)
        return;
    enableMonitoringForMixerID(monitored);
}

void NVTSMonitoringManager::didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted)
{
    const std::string monitored = getMonitoredMixerID();
    if (monitored == kMonitorMix || mixerID != monitored || !mConfigurationManager)
        return;
    // Keeps the extra device in step when the monitored mix is muted or unmuted after the switch.
    mConfigurationManager->SetMonitorDeviceMutedForMixer(mixerID, muted);
}

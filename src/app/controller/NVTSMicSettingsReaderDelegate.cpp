/*
 * Takes reports on the reader's thread and only copies them into the forwarder, which calls back
 * on the GUI thread. The configuration is looked up and changed in that second step alone, so it
 * needs no lock here.
 */
#include "app/controller/NVTSMicSettingsReaderDelegate.h"

#include "app/controller/NVTSMicParamsForwarder.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"

NVTSMicSettingsReaderDelegate::NVTSMicSettingsReaderDelegate(
    std::shared_ptr<NVTSEngineConfigurationManager> configurationManager)
    : mForwarder(new NVTSMicParamsForwarder(this)), mConfigurationManager(std::move(configurationManager))
{
}

NVTSMicSettingsReaderDelegate::~NVTSMicSettingsReaderDelegate()
{
    // Deleted before the members go, because the forwarder keeps a raw pointer to this object.
    delete mForwarder;
}

void NVTSMicSettingsReaderDelegate::norvaneMicrophoneHardwareSettingDidChange(
    const std::string& deviceIdentifier, const NVTSNorvaneMicHardwareSettings& settings,
    const std::vector<std::string>& changedKeys)
{
    mForwarder->append({deviceIdentifier, settings, changedKeys});
}

void NVTSMicSettingsReaderDelegate::processSettingsChangeOnMainThread(const NVTSMicChangeParams& change)
{
    // Read at delivery, so a change queued before a configuration switch goes to the configuration
    // active now.
    const auto configuration = mConfigurationManager->GetActiveConfiguration();
    const std::string& deviceID = change.deviceIdentifier;
    if (!configuration || deviceID.empty())
        return;
    // An exact match wins: a containment match alone could name another microphone's channel.
    std::string exact;
    std::string contained;
    for (const auto& input : configuration->GetAllInputsDeep()) {
        const std::string inputID = input->GetIdentifier();
        // An empty string is found in every string, so an empty identifier would pass the
        // containment test below.
        if (inputID.empty())
            continue;
        if (inputID == deviceID) {
            exact = inputID;
            break;
        }
        // Only the first containment match is kept, and the search goes on for an exact one. For
        // device "mic-1" and inputs "mic-1-a", "mic-1", the first is noted but the second is
        // chosen.
        if (contained.empty() &&
            (inputID.find(deviceID) != std::string::npos || deviceID.find(inputID) != std::string::npos))
            contained = inputID;
    }
    const std::string& inputID = exact.empty() ? contained : exact;
    if (inputID.empty())
        return;
    mConfigurationManager->UpdateMicrophoneSettingsAfterUSBChange(inputID, change.hardwareSettings.GetMicrophoneSettings(),
                                                                  change.changedKeys);
}

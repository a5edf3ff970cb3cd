/*
 * Compares the serial numbers of configured microphone channels with those of connected
 * microphones, and swaps a missing one for a connected one. Two queries build the serial sets
 * afresh on each call, and the overlay decision is made from those sets alone. The replacement
 * works on the configuration manager in a fixed order: choose the new device, remove the old
 * channel, insert the new one, then move the monitor output.
 */
#include "config-manager/NVTSMicrophoneSetupChangeManager.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "devices/NVTSDeviceObserverUSB.h"
#include "devices/NVTSUSBMicrophone.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"
#include "portable-core/log/DebugPrint.h"

NPL_DBG_MODULE("NVTSMicrophoneSetupChangeManager");

NVTSMicrophoneSetupChangeManager::NVTSMicrophoneSetupChangeManager(
    std::shared_ptr<NVTSEngineConfigurationManager> manager)
    : configurationManager(std::move(manager))
{
}

std::set<std::string> NVTSMicrophoneSetupChangeManager::GetSerialNumbersOfConfiguredMicrophones()
{
    std::set<std::string> serials;
    if (!configurationManager)
        return serials;
    // The index runs over channels, and each lookup gives a weak pointer, so a group that is
    // already gone locks to null and is skipped together with channels that are no microphone of
    // ours.
    const uint64_t count = configurationManager->getInputCount();
    for (uint64_t i = 0; i < count; ++i) {
        auto group = configurationManager->getInputGroupAtIndex(size_t(i)).lock();
        if (!group || !group->GetIsTessaroMicrophoneGroup())
            continue;
        serials.insert(NVTSUSBMicrophone::GetSerialNumberFromHardwareID(group->GetExclusiveCirroMicInput()->GetIdentifier()));
    }
    return serials;
}

std::set<std::string> NVTSMicrophoneSetupChangeManager::GetSerialNumbersOfObservedMicrophones()
{
    std::set<std::string> serials;
    // Without an observer the set stays empty, which the queries below read as no microphone
    // connected.
    if (usbDeviceObserver)
        for (const std::string& serial : usbDeviceObserver->GetIDsOfConnectedNorvaneMicrophones())
            serials.insert(serial);
    return serials;
}

bool NVTSMicrophoneSetupChangeManager::SystemHasUnconfiguredNorvaneMics()
{
    const auto observed = GetSerialNumbersOfObservedMicrophones();
    if (observed.empty())
        return false;
    // One connected serial that the configuration lacks is enough. With A configured and A and B
    // connected, B makes this true.
    const auto configured = GetSerialNumbersOfConfiguredMicrophones();
    for (const auto& serial : observed)
        if (configured.count(serial) == 0)
            return true;
    return false;
}

bool NVTSMicrophoneSetupChangeManager::AllConfiguredNorvaneMicsAreDisconnected()
{
    const auto configured = GetSerialNumbersOfConfiguredMicrophones();
    // An empty set has to be caught here: the loop below would find nothing connected and report
    // true, although no microphone was ever set up.
    if (configured.empty())
        return false;
    const auto observed = GetSerialNumbersOfObservedMicrophones();
    for (const auto& serial : configured)
        if (observed.count(serial) != 0)
            return false;
    return true;
}

bool NVTSMicrophoneSetupChangeManager::ShouldShowMicReplacementOverlay()
{
    // With A configured and only B connected, both parts hold and the overlay is due. With A and B
    // configured and only B connected, the first part fails, since one configured microphone is
    // still there.
    return AllConfiguredNorvaneMicsAreDisconnected() && SystemHasUnconfiguredNorvaneMics();
}

bool NVTSMicrophoneSetupChangeManager::ShouldShowTooManyMicsOverlay() { return false; }

void NVTSMicrophoneSetupChangeManager::ReplaceFirstMissingMicWithConnectedMic()
{
    if (!configurationManager)
        return;
    // The new device is chosen before anything is changed, so that when there is none the
    // configuration stays as it was.
    std::shared_ptr<NVTSSystemInputDevice> device;
    for (const auto& input : configurationManager->GetUnconfiguredAudioInputs(NVTSEngineItemTypeSystemDevice))
        if (input && input->GetIsTessaroMicrophone()) {
            device = input;
            break;
        }
    if (!device)
        return;
    const std::string deviceID = device->mIdentifier;
    const std::string deviceName = device->mName;
    const std::string newSerial = NVTSUSBMicrophone::GetSerialNumberFromHardwareID(deviceID);

    // The channel of the first configured microphone that is not connected goes (channels are
    // named "Tessaro Mic In <n>", so they are found by their member's serial number).
    const auto observed = GetSerialNumbersOfObservedMicrophones();
    // Only the identifier is noted inside the loop, and the channel is removed after it, so the
    // indexes do not shift while they are being walked. The loop ends at the first match.
    std::string missingGroupID;
    const uint64_t count = configurationManager->getInputCount();
    for (uint64_t i = 0; i < count && missingGroupID.empty(); ++i) {
        auto group = configurationManager->getInputGroupAtIndex(size_t(i)).lock();
        if (!group || !group->GetIsTessaroMicrophoneGroup())
            continue;
        const std::string serial =
            NVTSUSBMicrophone::GetSerialNumberFromHardwareID(group->GetExclusiveCirroMicInput()->GetIdentifier());
        if (observed.count(serial) == 0)
            missingGroupID = group->GetIdentifier();
    }
    // When every configured microphone is connected nothing is removed, and the new channel is
    // still added below.
    if (!missingGroupID.empty()) {
        NPL_INF("replacing channel %s by one for %s", missingGroupID.c_str(), deviceName.c_str());
        configurationManager->removeInputWithID(missingGroupID);
    }
    NVTSEngineConfigurationTools::InsertInputConfigGroupForInitialDevice(deviceID, deviceName,
                                                                        NVTSEngineItemTypeSystemDevice, 0,
                                                                        configurationManager);

    // A monitor mix that played to a microphone of ours now plays to the new microphone's output.
    auto output = configurationManager->GetOutputForMixerID(NVTSSharedNames::kMixIDMonitor);
    // Headphones or another foreign output chosen for the monitor mix are left alone.
    if (!output || !output->GetDeviceType().GetIsTessaroMicrophone())
        return;
    NVTSSystemDeviceManager* devices = configurationManager->GetSystemDeviceManager();
    if (devices == nullptr)
        return;
    for (const auto& candidate : devices->GetAllUserVisibleAudioOutputs()) {
        if (!candidate || !candidate->GetIsTessaroMicrophone() ||
            NVTSUSBMicrophone::GetSerialNumberFromHardwareID(candidate->mIdentifier) != newSerial)
            continue;
        // The same microphone can come back under an unchanged output identifier. There is nothing
        // to switch to then, and only the displayed name is brought up to date.
        if (candidate->mIdentifier != output->GetIdentifier())
            configurationManager->ChangeOutputWithIDToID(output->GetIdentifier(), candidate->mIdentifier);
        else
            configurationManager->UpdateNameForOutputWithID(output->GetIdentifier(), candidate->mName);
        return;
    }
}

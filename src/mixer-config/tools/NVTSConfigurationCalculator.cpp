/*
 * Matches the configured inputs and outputs against the system's device lists by identifier and
 * writes the result into the configuration's own objects. Inputs and outputs are handled in two
 * independent passes. Group availability comes from a static getter shared by all callers, so it
 * has to be installed before the first pass that should use it. A null configuration makes either
 * pass return at once.
 */
#include "mixer-config/tools/NVTSConfigurationCalculator.h"

#include "devices-ace/NVTSACESDKChecker.h"
#include "portable-core/log/DebugPrint.h"

namespace {
NPL_DBG_MODULE("NVTSConfigurationCalculator");

// Works for both device lists. Null entries are skipped, the first match wins, and a null result
// means the device is not offered now.
template <typename DeviceList>
typename DeviceList::value_type findDevice(const DeviceList& devices, const std::string& identifier)
{
    for (const auto& device : devices)
        if (device && device->mIdentifier == identifier)
            return device;
    return nullptr;
}
}  // namespace

NVTSConfigurationCalculator::InputGroupAvailabilityGetter NVTSConfigurationCalculator::sInputGroupAvailabilityGetter;

void NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(InputGroupAvailabilityGetter getter)
{
    // Replaces the previous getter; an empty function brings back the default, where groups count
    // as available.
    sInputGroupAvailabilityGetter = std::move(getter);
}

void NVTSConfigurationCalculator::updateConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                                      const NVTSSystemInputDeviceList& inputDevices,
                                                      const NVTSSystemOutputDeviceList& outputDevices)
{
    updateInputsInConfiguration(configuration, inputDevices);
    updateOutputsInConfiguration(configuration, outputDevices);
}

void NVTSConfigurationCalculator::updateInputsInConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                                              const NVTSSystemInputDeviceList& inputDevices)
{
    if (!configuration)
        return;
    for (const auto& input : configuration->GetPlainInputsDeep()) {
        const std::string identifier = input->GetIdentifier();
        const bool available = findDevice(inputDevices, identifier) != nullptr;
        NPL_INF("updateInputsInConfiguration: setting isAvailable for input %s to %d", identifier.c_str(),
                available ? 1 : 0);
        input->SetIsAvailable(available);
        // Being in the device list is not enough for application audio: any ACE SDK status other
        // than 0 overrides the value set just above.
        if (input->GetItemType() == NVTSEngineItemTypeApplicationAudio && NVTSACESDKChecker::GetACESDKStatus() != 0) {
            input->SetIsAvailable(false);
            NPL_INF("updateInputsInConfiguration: setting isAvailable for input %s to false because ACE SDK is missing",
                    identifier.c_str());
        }
    }
    // Groups after their members, so a getter that looks at the members sees this pass.
    for (const auto& group : configuration->GetInputGroups()) {
        // The getter receives a raw pointer, while the configuration keeps ownership of the group.
        const bool available = !sInputGroupAvailabilityGetter || sInputGroupAvailabilityGetter(group.get());
        NPL_INF("updateInputsInConfiguration: setting isAvailable for input %s to %d", group->GetIdentifier().c_str(),
                available ? 1 : 0);
        group->SetIsAvailable(available);
    }
}

void NVTSConfigurationCalculator::updateOutputsInConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                                               const NVTSSystemOutputDeviceList& outputDevices)
{
    if (!configuration)
        return;
    for (const auto& output : configuration->GetOutputs()) {
        // Both flags start as true and are only cleared below, so an output that names no device
        // stays available and a flag from an earlier pass cannot linger.
        output->SetIsAvailable(true);
        output->mIsSecondaryOutputAvailable = true;
        const std::string identifier = output->GetIdentifier();
        if (!identifier.empty()) {
            // The path is refreshed only when the device is found; a missing device leaves the
            // last known path in place.
            if (auto device = findDevice(outputDevices, identifier))
                output->SetDevicePath(device->mDevicePath);
            else
                output->SetIsAvailable(false);
        }
        // An empty secondary ID means none is configured and leaves the flag true. Only a named
        // but absent device clears it.
        if (!output->mSecondaryOutputID.empty() && !findDevice(outputDevices, output->mSecondaryOutputID))
            output->mIsSecondaryOutputAvailable = false;
    }
}

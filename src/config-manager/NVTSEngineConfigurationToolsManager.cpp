// The configuration tools' operations that go through the configuration manager: defined
// here, with the manager they need, so the mixer configuration does not depend on it.
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"

#include "device-support/NVTSSharedNames.h"
#include "virtual-audio/NVTSVirtualDeviceNames.h"
#include "portable-core/log/DebugPrint.h"

// Builds the group against the active configuration, then hands it to the manager, whose
// insertInput refreshes, pushes and tells the observers before this returns.
std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationTools::InsertInputConfigGroupForInitialDevice(
    const std::string& identifier, const std::string& name, NVTSEngineItemType itemType, uint64_t index,
    std::shared_ptr<NVTSEngineConfigurationManager> manager)
{
    if (!manager) {
        dbgCheckAssertion(false, "InsertInputConfigGroupForInitialDevice", __FILE__, __LINE__);
        return {};
    }
    auto group = CreateInputConfigGroupForInitialDevice(identifier, name, itemType, manager->GetActiveConfiguration());
    // An index past the end leaves the configuration unchanged, and nothing here reports that to
    // the caller.
    if (group)
        manager->insertInput(group, index);
    // The result is weak and does not keep the group alive: callers must lock it and handle empty,
    // as when no group was created.
    return group;
}

std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationTools::AddInputConfigGroupForInitialDevice(
    const std::string& identifier, const std::string& name, NVTSEngineItemType itemType,
    std::shared_ptr<NVTSEngineConfigurationManager> manager)
{
    if (!manager) {
        dbgCheckAssertion(false, "AddInputConfigGroupForInitialDevice", __FILE__, __LINE__);
        return {};
    }
    // The count is the append position: with three entries the index is 3, just after the last one
    // at index 2.
    return InsertInputConfigGroupForInitialDevice(identifier, name, itemType, manager->getInputCount(), manager);
}

bool NVTSEngineConfigurationTools::IsAvailableForMicrophoneFX(std::shared_ptr<NVTSInputConfiguration> input,
                                                              std::shared_ptr<NVTSEngineConfigurationManager> manager)
{
    if (!input || !manager) {
        dbgCheckAssertion(false, "IsAvailableForMicrophoneFX", __FILE__, __LINE__);
        return false;
    }
    const std::string& sfx = NVTSVirtualDeviceNames::kChannelSFX;
    // Groups are inputs too, so they are tested first, and their answer is final: neither the
    // device type nor a parent is consulted.
    if (auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input))
        return group->GetIsTessaroMicrophoneGroup() || group->GetIdentifier() == sfx;
    if (input->GetDeviceType().GetIsTessaroMicrophone())
        return true;
    // A plain input that is no such microphone qualifies only through its parent, found by
    // identifier; without a parent the answer is false.
    auto holder = manager->GetInputGroupWithChildInputID(input->GetIdentifier()).lock();
    return holder && holder->GetIdentifier() == sfx;
}

/*
 * Sorts devices and configured inputs into groups by identifier and moves a device between the
 * manager's input groups. The overloads that take objects reject null and then hand their
 * identifiers to the string comparison, so the rule for belonging together stands in one place.
 * Grouping of lists goes through one template, which compares identifiers itself; a change of the
 * rule has to be made in both. The membership edit uses the comparison to find what to remove
 * before it adds anything.
 */
#include "app/controller/NVTSDeviceGroupingHelper.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>

NPL_DBG_MODULE("NVTSDeviceGroupingHelper");

namespace {

// Each round takes the first remaining item as head, moves its equals into the group and leaves
// the rest, in order, for the next round. The identifiers A, B, A, C give {A, A}, {B}, {C}. The
// head always leaves the list, so the loop ends, and an empty list gives an empty result.
template <typename T, typename IdentifierOf>
std::vector<std::vector<T>> GroupByIdentifier(const std::vector<T>& items, IdentifierOf identifierOf)
{
    std::vector<std::vector<T>> result;
    std::vector<T> working = items;
    while (!working.empty()) {
        std::vector<T> group{working.front()};
        const std::string head = identifierOf(working.front());
        std::vector<T> remainder;
        for (size_t i = 1; i < working.size(); ++i)
            (identifierOf(working[i]) == head ? group : remainder).push_back(working[i]);
        result.push_back(std::move(group));
        working = std::move(remainder);
    }
    return result;
}

// A null device counts as one with an empty identifier, so null entries end up together in one
// group instead of being dropped.
std::string IdentifierOfDevice(const std::shared_ptr<NVTSSystemDevice>& device)
{
    return device ? device->mIdentifier : std::string();
}

template <typename Item>
std::string IdentifierOfItem(const std::shared_ptr<Item>& item)
{
    return item ? item->GetIdentifier() : std::string();
}

}  // namespace

bool NVTSDeviceGroupingHelper::AreOfSameGroup(std::shared_ptr<NVTSSystemDevice> a,
                                              std::shared_ptr<NVTSSystemDevice> b) const
{
    // Null matches nothing here, not even another null, unlike in the list grouping.
    if (!a || !b)
        return false;
    return AreOfSameGroup(a->mIdentifier, b->mIdentifier, a->mItemType, b->mItemType);
}

bool NVTSDeviceGroupingHelper::AreOfSameGroup(const std::string& identifierA, const std::string& identifierB,
                                              NVTSEngineItemType, NVTSEngineItemType) const
{
    return identifierA == identifierB;
}

bool NVTSDeviceGroupingHelper::AreOfSameGroup(std::shared_ptr<NVTSEngineItemConfiguration> a,
                                              std::shared_ptr<NVTSEngineItemConfiguration> b) const
{
    if (!a || !b)
        return false;
    return AreOfSameGroup(a->GetIdentifier(), b->GetIdentifier(), a->GetItemType(), b->GetItemType());
}

bool NVTSDeviceGroupingHelper::AreOfSameGroup(std::shared_ptr<NVTSSystemDevice> device,
                                              std::shared_ptr<NVTSEngineItemConfiguration> item) const
{
    if (!device || !item)
        return false;
    return AreOfSameGroup(device->mIdentifier, item->GetIdentifier(), device->mItemType, item->GetItemType());
}

std::vector<NVTSDeviceGroupingHelper::DeviceList> NVTSDeviceGroupingHelper::GetGroupedDevices(
    const DeviceList& devices) const
{
    return GroupByIdentifier(devices, IdentifierOfDevice);
}

std::vector<NVTSDeviceGroupingHelper::ItemList> NVTSDeviceGroupingHelper::GetGroupedConfigs(
    const ItemList& items) const
{
    return GroupByIdentifier(items, IdentifierOfItem<NVTSEngineItemConfiguration>);
}

std::vector<NVTSDeviceGroupingHelper::InputList> NVTSDeviceGroupingHelper::GetGroupedConfigs(
    const InputList& inputs) const
{
    // The inputs are widened to items to reuse the item overload. The downcast below holds because
    // each item came from this list of inputs.
    ItemList items(inputs.begin(), inputs.end());
    std::vector<InputList> result;
    for (const auto& group : GetGroupedConfigs(items)) {
        InputList converted;
        for (const auto& item : group)
            converted.push_back(std::static_pointer_cast<NVTSInputConfiguration>(item));
        result.push_back(std::move(converted));
    }
    return result;
}

bool NVTSDeviceGroupingHelper::IsGroupSelected(DeviceList group, const std::set<std::string>& selected) const
{
    // An empty group is neither selected nor available, as any_of over nothing is false.
    return std::any_of(group.begin(), group.end(),
                       [&](const auto& device) { return selected.count(IdentifierOfDevice(device)) != 0; });
}

bool NVTSDeviceGroupingHelper::IsGroupAvailable(DeviceList group, const std::set<std::string>& selected) const
{
    // This is not the opposite of IsGroupSelected: members A and B with the set {A} make both
    // true. For a group from GetGroupedDevices, whose members share one identifier, exactly one of
    // the two holds.
    return std::any_of(group.begin(), group.end(),
                       [&](const auto& device) { return selected.count(IdentifierOfDevice(device)) == 0; });
}

bool NVTSDeviceGroupingHelper::IsGroupAvailable(ItemList group) const
{
    return std::any_of(group.begin(), group.end(), [](const auto& item) { return item && item->GetIsAvailable(); });
}

bool NVTSDeviceGroupingHelper::IsGroupAvailable(InputList group) const
{
    return std::any_of(group.begin(), group.end(), [](const auto& item) { return item && item->GetIsAvailable(); });
}

std::weak_ptr<NVTSInputConfiguration> NVTSDeviceGroupingHelper::SetIsInputDeviceSelectedInGroup(
    const std::string& groupIdentifier, const std::string& deviceIdentifier, bool selected,
    std::shared_ptr<NVTSEngineConfigurationManager> manager)
{
    if (!manager)
        return {};
    std::shared_ptr<NVTSSystemDevice> device;
    if (auto* devices = manager->GetSystemDeviceManager())
        device = devices->GetSystemAudioInputWithIdentifier(deviceIdentifier);
    // The configured input is looked up as well, so that a device that is no longer present can
    // still be taken out of its groups.
    std::shared_ptr<NVTSEngineItemConfiguration> configured = manager->getInputWithID(deviceIdentifier).lock();
    dbgCheckAssertion(device || configured, "SetIsInputDeviceSelectedInGroup",
                      "Logic/Services/NVTSDeviceGroupingHelper", 178);

    // Removal covers every group, the target included, and comes before the add, so the device
    // does not stay behind in its former group.
    for (uint64_t index = 0; index < manager->getInputCount(); ++index) {
        auto group = manager->getInputGroupAtIndex(size_t(index)).lock();
        if (!group)
            continue;
        const std::string groupID = group->GetIdentifier();
        for (const auto& member : group->GetInputs()) {
            // Either match is enough. With neither a device nor a configured input, nothing
            // matches and nothing is removed.
            const bool belongs = (device && AreOfSameGroup(device, member)) ||
                                 (configured && AreOfSameGroup(configured, member));
            if (belongs)
                manager->removeInputFromGroup(member->GetIdentifier(), groupID, false);
        }
    }
    if (!selected)
        return {};
    // The removals above stand even when the add is refused: selecting an absent but configured
    // device takes it out of its groups and returns an empty pointer, the same result as
    // deselecting it.
    if (!device) {
        NPL_WRN("no present device \"%s\" to add to group \"%s\"", deviceIdentifier.c_str(), groupIdentifier.c_str());
        return {};
    }
    return manager->AddInputToGroup(deviceIdentifier, device->mName, device->mItemType, groupIdentifier);
}

// Which system devices and configured inputs belong to one physical device, and the edits that
// move a device between input groups. Here one physical device is one identifier: items group
// exactly when their identifiers are equal byte for byte.
// Threads: GUI thread only (like the configuration manager); stateless.
#pragma once

#include "config-manager/NVTSDeviceGroupingDelegate.h"
#include "mixer-config/model/NVTSEngineItemType.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class NVTSEngineConfigurationManager;
class NVTSEngineItemConfiguration;
class NVTSInputConfiguration;
class NVTSSystemDevice;

class NVTSDeviceGroupingHelper : public NVTSDeviceGroupingDelegate {
public:
    using DeviceList = std::vector<std::shared_ptr<NVTSSystemDevice>>;
    using ItemList = std::vector<std::shared_ptr<NVTSEngineItemConfiguration>>;
    using InputList = std::vector<std::shared_ptr<NVTSInputConfiguration>>;

    NVTSDeviceGroupingHelper() = default;
    ~NVTSDeviceGroupingHelper() override = default;

    bool AreOfSameGroup(std::shared_ptr<NVTSSystemDevice> a, std::shared_ptr<NVTSSystemDevice> b) const;
    // The item types take no part.
    bool AreOfSameGroup(const std::string& identifierA, const std::string& identifierB, NVTSEngineItemType typeA,
                        NVTSEngineItemType typeB) const;
    bool AreOfSameGroup(std::shared_ptr<NVTSEngineItemConfiguration> a,
                        std::shared_ptr<NVTSEngineItemConfiguration> b) const;
    bool AreOfSameGroup(std::shared_ptr<NVTSSystemDevice> device,
                        std::shared_ptr<NVTSEngineItemConfiguration> item) const override;

    // Groups in order of each identifier's first appearance, members in input order.
    std::vector<DeviceList> GetGroupedDevices(const DeviceList& devices) const;
    std::vector<ItemList> GetGroupedConfigs(const ItemList& items) const;
    std::vector<InputList> GetGroupedConfigs(const InputList& inputs) const;

    // Some member's identifier is in the set.
    bool IsGroupSelected(DeviceList group, const std::set<std::string>& selectedIdentifiers) const;
    // Some member's identifier is not in the set.
    bool IsGroupAvailable(DeviceList group, const std::set<std::string>& selectedIdentifiers) const;
    // Some member's device is present.
    bool IsGroupAvailable(ItemList group) const;
    bool IsGroupAvailable(InputList group) const;

    // Removes the device from every input group it belongs to; when selected, adds it to the
    // group and returns the new member. A device that is not present cannot be added (its name
    // and type come from the system): the result is then empty.
    std::weak_ptr<NVTSInputConfiguration> SetIsInputDeviceSelectedInGroup(
        const std::string& groupIdentifier, const std::string& deviceIdentifier, bool selected,
        std::shared_ptr<NVTSEngineConfigurationManager> manager);
};

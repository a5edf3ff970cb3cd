// The orders in which the device picker shows its rows: the input picker, the monitor-mix
// outputs and the stream-mix outputs; and plain system devices in the same orders (through
// rows made up for them). Pure functions; the caller marks section boundaries.
// Threads: GUI thread (the rows hold QIcons).
#pragma once

#include "app/popovers/NVTSDeviceListItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class NVTSSystemDevice;

class NVTSDeviceListSorting {
public:
    using Items = std::vector<NVTSDeviceListItem>;

    static const std::vector<std::string> sortPriorityIdentifiers;

    // Whether a goes before b: listed identifiers first (in list order), then lower item types,
    // then names, then identifiers (both as UTF-8 bytes).
    static bool isOrderedBefore(const NVTSDeviceListItem& a, const NVTSDeviceListItem& b);

    static Items sortInputDeviceListItems(const Items& items);
    static Items sortLocalOutputDeviceListItems(const Items& items);
    // Always two groups: the item-type-0 entries in input order, then the rest by name.
    static std::vector<Items> groupedStreamOutputDeviceListItems(const Items& items);

    static std::vector<std::shared_ptr<NVTSSystemDevice>> sortDevices(
        const std::vector<std::shared_ptr<NVTSSystemDevice>>& devices, const std::function<Items(Items)>& sort);
    static std::vector<std::shared_ptr<NVTSSystemDevice>> sortLocalOutputDevices(
        const std::vector<std::shared_ptr<NVTSSystemDevice>>& devices);
    static NVTSDeviceListItem getDummyListItem(std::shared_ptr<NVTSSystemDevice> device);
};

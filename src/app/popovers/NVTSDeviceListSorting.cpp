/*
 * Decides the order in which device rows appear in the pickers. One comparator ranks fixed
 * identifiers first and then falls back to type, name and identifier; the list functions split
 * rows into groups and use it inside most of them. Devices are sorted by the same rules:
 * sortDevices wraps each in a temporary row, runs a row sort and maps the rows back to devices by
 * identifier. No state is kept between calls, and the caller's list is left unchanged.
 */
#include "app/popovers/NVTSDeviceListSorting.h"

#include "mixer-config/model/NVTSSystemDevice.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>

namespace {

using Items = NVTSDeviceListSorting::Items;

// The position in the list is the rank, so a smaller number sorts earlier, and -1 means the
// identifier has no rank.
int priorityOf(const std::string& identifier)
{
    const auto& list = NVTSDeviceListSorting::sortPriorityIdentifiers;
    const auto found = std::find(list.begin(), list.end(), identifier);
    return found == list.end() ? -1 : int(found - list.begin());
}

// Unsigned byte-wise comparison; std::string::compare uses char_traits<char>, which compares
// as unsigned char.
int compareBytes(const std::string& a, const std::string& b)
{
    return a.compare(b);
}

// Takes its argument by value, so callers move a finished group in and the sort works on that
// storage.
Items sorted(Items items)
{
    std::sort(items.begin(), items.end(), NVTSDeviceListSorting::isOrderedBefore);
    return items;
}

}  // namespace

// The order of the entries is their rank. NVTSAddInputViewController also passes this list when it
// asks for unconfigured groups, so a change here reaches that call too.
const std::vector<std::string> NVTSDeviceListSorting::sortPriorityIdentifiers = {
    "Tessaro System", "Tessaro Music", "Tessaro Browser", "Tessaro Voice Chat",
    "Tessaro SFX",    "Tessaro Game",  "Tessaro Aux 1",   "Tessaro Aux 2"};

// A strict ordering, as std::sort requires: comparing a row with itself gives false. "Tessaro
// Music" (rank 1) comes before "Tessaro Game" (rank 5), and both come before any unranked row.
bool NVTSDeviceListSorting::isOrderedBefore(const NVTSDeviceListItem& a, const NVTSDeviceListItem& b)
{
    const int pa = priorityOf(a.identifier);
    const int pb = priorityOf(b.identifier);
    if (pa >= 0)
        return pb < 0 || pa < pb;
    if (pb >= 0)
        return false;
    if (a.itemType != b.itemType)
        return a.itemType < b.itemType;
    // Names are compared as UTF-8 bytes, not by language rules: "Zoom" starts with 0x5A and so
    // sorts before "Éclair", which starts with 0xC3.
    const int names = compareBytes(a.displayName.toStdString(), b.displayName.toStdString());
    if (names != 0)
        return names < 0;
    // Separates rows with the same type and name, so that their order does not depend on the order
    // of the input.
    return compareBytes(a.identifier, b.identifier) < 0;
}

Items NVTSDeviceListSorting::sortInputDeviceListItems(const Items& items)
{
    using Predicate = std::function<bool(const NVTSDeviceListItem&)>;
    // The order of the predicates is the order of the sections: checked rows, available ones
    // first; then unchecked applications, those without a group first; input groups, those holding
    // an exclusive device last; system devices; and microphones at the end. An unchecked row that
    // meets none of the conditions is left out of the result.
    const std::vector<Predicate> groups = {
        [](const auto& i) { return i.checked && i.available; },
        [](const auto& i) { return i.checked && !i.available; },
        [](const auto& i) { return !i.checked && i.itemType == NVTSEngineItemTypeApplicationAudio && i.groupId.empty(); },
        [](const auto& i) { return !i.checked && i.itemType == NVTSEngineItemTypeApplicationAudio && !i.groupId.empty(); },
        [](const auto& i) { return !i.checked && i.itemType == NVTSEngineItemTypeInputGroup && !i.holdsExclusiveDevice; },
        [](const auto& i) { return !i.checked && i.itemType == NVTSEngineItemTypeInputGroup && i.holdsExclusiveDevice; },
        [](const auto& i) { return !i.checked && i.itemType == NVTSEngineItemTypeSystemDevice && !i.isTessaroMicrophone; },
        [](const auto& i) { return !i.checked && i.isTessaroMicrophone; },
    };
    Items result;
    for (const auto& inGroup : groups) {
        Items group;
        for (const auto& item : items)
            if (inGroup(item))
                group.push_back(item);
        for (auto& item : sorted(std::move(group)))
            result.push_back(std::move(item));
    }
    return result;
}

Items NVTSDeviceListSorting::sortLocalOutputDeviceListItems(const Items& items)
{
    Items microphones, defaults, rest;
    for (const auto& item : items) {
        // The default test comes first, so a microphone that is also the system default lands
        // among the defaults, after the other microphones.
        if (item.isSystemDefault)
            defaults.push_back(item);
        else if (item.isTessaroMicrophone)
            microphones.push_back(item);
        else
            rest.push_back(item);
    }
    Items result = sorted(std::move(microphones));
    // Defaults keep the order in which they came in; only the groups around them are sorted.
    result.insert(result.end(), defaults.begin(), defaults.end());
    for (auto& item : sorted(std::move(rest)))
        result.push_back(std::move(item));
    return result;
}

std::vector<Items> NVTSDeviceListSorting::groupedStreamOutputDeviceListItems(const Items& items)
{
    Items entries, devices;
    // Rows with item type 0 keep their incoming order; the others are sorted by name alone,
    // without the ranks. The result holds two groups even when one is empty.
    for (const auto& item : items)
        (item.itemType == NVTSEngineItemType(0) ? entries : devices).push_back(item);
    std::sort(devices.begin(), devices.end(), [](const NVTSDeviceListItem& a, const NVTSDeviceListItem& b) {
        return compareBytes(a.displayName.toStdString(), b.displayName.toStdString()) < 0;
    });
    return {entries, devices};
}

NVTSDeviceListItem NVTSDeviceListSorting::getDummyListItem(std::shared_ptr<NVTSSystemDevice> device)
{
    if (!device) {
        dbgCheckAssertion(false, "getDummyListItem", __FILE__, __LINE__);
        return NVTSDeviceListItem::sEmptyItem;
    }
    // The row is enabled, available, unchecked and without a group, so device sorting depends only
    // on type, names, identifier and the two device flags. The row constructor capitalises the
    // name, which therefore also affects the order.
    return NVTSDeviceListItem(QString::fromStdString(device->mName), false, QString(), device->mIdentifier,
                              device->mItemType, QIcon(), true, false, true, false, device->GetIsTessaroMicrophone(),
                              device->mIsSystemDefaultDevice, NVTSDeviceListItem::AdditionalInfoType::None, {});
}

std::vector<std::shared_ptr<NVTSSystemDevice>> NVTSDeviceListSorting::sortDevices(
    const std::vector<std::shared_ptr<NVTSSystemDevice>>& devices, const std::function<Items(Items)>& sort)
{
    Items rows;
    for (const auto& device : devices) {
        if (!device) {
            dbgCheckAssertion(false, "sortDevices", __FILE__, __LINE__);
            continue;
        }
        rows.push_back(getDummyListItem(device));
    }
    std::vector<std::shared_ptr<NVTSSystemDevice>> result;
    for (const auto& row : sort(rows)) {
        // Relies on identifiers being unique in the input, because the search stops at the first
        // match. A row that the sort function drops takes its device out of the result.
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const auto& d) { return d && d->mIdentifier == row.identifier; });
        if (found != devices.end())
            result.push_back(*found);
    }
    return result;
}

std::vector<std::shared_ptr<NVTSSystemDevice>> NVTSDeviceListSorting::sortLocalOutputDevices(
    const std::vector<std::shared_ptr<NVTSSystemDevice>>& devices)
{
    return sortDevices(devices, [](Items rows) { return sortLocalOutputDeviceListItems(rows); });
}

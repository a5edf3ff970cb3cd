/*
 * Collects usage counts and turns them into one line of key=value pairs.
 * incrementCountsForConfiguredInput and setNorvaneMicCounts add to the counters and come first;
 * machineString then rebuilds the entries through the append methods and joins them. The counters
 * are not reset here, so feeding in the same channel or manager twice counts it twice. Repeated
 * calls of machineString, in contrast, start from empty entries.
 */
#include "app-services/ApplicationSpecificData.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "portable-core/log/DebugPrint.h"

#include <regex>

NPL_DBG_MODULE("NVTSUsageTracking");

// Raises the counter for the channel's kind, then adds its active effects to the total of that
// kind. A null channel changes nothing.
void ApplicationSpecificData::incrementCountsForConfiguredInput(
    const std::shared_ptr<NVTSInputConfiguration>& channel, const std::shared_ptr<const NVTSAudioPluginManager>&)
{
    if (!channel)
        return;
    // A group (every channel is one) has no kind of its own: it takes its members' kind.
    std::shared_ptr<NVTSInputConfiguration> kindSource = channel;
    bool makerMicrophone = channel->GetDeviceType().GetIsTessaroMicrophone();
    if (auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(channel)) {
        const auto members = group->GetInputs();
        // The first member speaks for the whole group. An empty group, or a null first member,
        // leaves the group itself as the source.
        if (!members.empty() && members.front())
            kindSource = members.front();
        makerMicrophone = group->GetIsTessaroMicrophoneGroup() || kindSource->GetDeviceType().GetIsTessaroMicrophone();
    }
    if (makerMicrophone)
        ++norvaneMicChannels;
    // Stays for item type 0 and for types not listed; the latter raise no kind counter, but their
    // effects still go under this name.
    std::string kind = "unk";
    switch (static_cast<int>(kindSource->GetItemType())) {
    case 0: ++unknownChannels; break;
    case 1:
        ++hardwareChannels;
        kind = makerMicrophone ? "nm" : "phy";
        break;
    case 2:
        ++virtualChannels;
        kind = "vr";
        break;
    case 3:
        ++applicationChannels;
        kind = "app";
        break;
    default: break;
    }
    // The channel counters are already raised at this point; this return and the next skip only
    // the effect count.
    if (!channel->HasActiveFiltersIngoringFilterNames({NVTSSharedNames::kSampleRecorderName}))
        return;
    int counted = 0;
    for (const auto& filter : channel->GetFilterConfigurations()) {
        // An effect active in both mixes counts once.
        if (filter && (filter->mActiveMixerIDs.count(NVTSSharedNames::kMixIDStream) ||
                       filter->mActiveMixerIDs.count(NVTSSharedNames::kMixIDMonitor)))
            ++counted;
    }
    if (counted <= 0)
        return;
    // Channels of one kind add up.
    const std::string key = "plg_" + kind + "_cnt";
    const auto existing = effectCountsByKind.find(key);
    // The totals are kept as text: with "2" stored under plg_phy_cnt and 3 more effects counted,
    // the entry becomes "5".
    const int before = existing == effectCountsByKind.end() ? 0 : std::stoi(existing->second);
    effectCountsByKind[key] = std::to_string(before + counted);
}

void ApplicationSpecificData::setNorvaneMicCounts(const std::weak_ptr<NVTSEngineConfigurationManager>& weakManager)
{
    // The lock keeps the manager alive during the loop. When it has gone, the counts stay as they
    // are.
    auto manager = weakManager.lock();
    if (!manager || !manager->GetSystemDeviceManager())
        return;
    for (const auto& device : manager->GetSystemDeviceManager()->GetAllAudioInputs()) {
        if (!device)
            continue;
        // The first match wins, so a device raises at most one of the three counters.
        if (device->GetIsCirroSolo())
            ++cirroSoloCount;
        else if (device->GetIsCirroStudio())
            ++cirroStudioCount;
        else if (device->GetIsCirroInterface())
            ++cirroInterfaceCount;
    }
}

// Replaces the value of a key that is already there; canAppend tells beforehand whether it is.
void ApplicationSpecificData::append(const std::string& key, const std::string& value) { entries[key] = value; }

void ApplicationSpecificData::append(const std::string& key, int value) { entries[key] = std::to_string(value); }

bool ApplicationSpecificData::canAppend(const std::string& key) const { return entries.count(key) == 0; }

void ApplicationSpecificData::appendDevices()
{
    // Kinds with a count of zero get no key: two solo and one studio device give dev=3, dev_solo=2
    // and dev_studio=1, without dev_xlr.
    const int sum = cirroSoloCount + cirroStudioCount + cirroInterfaceCount;
    if (sum > 0)
        append("dev", sum);
    if (cirroSoloCount > 0)
        append("dev_solo", cirroSoloCount);
    if (cirroStudioCount > 0)
        append("dev_studio", cirroStudioCount);
    if (cirroInterfaceCount > 0)
        append("dev_xlr", cirroInterfaceCount);
}

void ApplicationSpecificData::appendOutput()
{
    // Kinds not listed, 3 among them, add no "out" entry at all.
    switch (outputKind) {
    case 0: append("out", "unk"); break;
    case 1: append("out", "phy"); break;
    case 2: append("out", "vr"); break;
    case 4: append("out", "int"); break;
    default: break;
    }
}

void ApplicationSpecificData::appendInput()
{
    const int sum = norvaneMicChannels + unknownChannels + virtualChannels + hardwareChannels + applicationChannels;
    // Without channels even the "in" key is left out, unlike "plg" and "bz_dc", which are written
    // with a zero too.
    if (sum <= 0)
        return;
    append("in", sum);
    if (norvaneMicChannels > 0)
        append("in_nm", norvaneMicChannels);
    if (unknownChannels > 0)
        append("in_unk", unknownChannels);
    if (virtualChannels > 0)
        append("in_vr", virtualChannels);
    if (hardwareChannels > 0)
        append("in_phy", hardwareChannels);
    if (applicationChannels > 0)
        append("in_app", applicationChannels);
}

void ApplicationSpecificData::appendFirmware() { append("fw", firmware); }

void ApplicationSpecificData::appendPluginsCount()
{
    // The number of available plug-ins, followed by the effect totals, whose keys were already
    // built during counting.
    append("plg", availablePlugins);
    for (const auto& [key, value] : effectCountsByKind)
        append(key, value);
}

void ApplicationSpecificData::appendBazaarData()
{
    append("bz_acc", storeSignedIn ? "1" : "0");
    bool recent = false;
    if (!latestStoreDownload.isEmpty()) {
        // Text that Qt cannot parse gives an invalid date, which reports "0" just as a missing one
        // does.
        const QDateTime latest = QDateTime::fromString(latestStoreDownload, Qt::TextDate);
        // Counts calendar days: a download 30 days ago still reports "1", one 31 days ago "0". A
        // valid now replaces the clock, which gives a repeatable result.
        recent = latest.isValid() && latest.daysTo(now.isValid() ? now : QDateTime::currentDateTime()) < 31;
    }
    append("bz_30", recent ? "1" : "0");
    append("bz_dc", storeDownloadCount);
    // Only when there are any, so that the description without them keeps its keys.
    if (storeNotInstalledCount > 0)
        append("bz_dni", storeNotInstalledCount);
}

std::string ApplicationSpecificData::machineString()
{
    // Drops what an earlier call left; otherwise an optional key could survive after its count had
    // gone to zero.
    entries.clear();
    appendDevices();
    appendOutput();
    appendInput();
    appendFirmware();
    appendPluginsCount();
    appendBazaarData();
    std::string text;
    for (const auto& [key, value] : entries) {
        // The separator goes between entries, not before the first or after the last: two entries
        // read a=1@@@b=2.
        if (!text.empty())
            text += "@@@";
        text += key + "=" + value;
    }
    NPL_INF("machine string: %s", text.c_str());
    return text;
}

std::string ApplicationSpecificData::cleanString(const std::string& text)
{
    // Replaces single characters, so "a=b,c@d" becomes "a_b_c_d" and "@@@" becomes "___". The text
    // can then no longer be mistaken for the = and @@@ of the machine string. The pattern is
    // compiled once, on first use.
    static const std::regex separators("[@=,]");
    return std::regex_replace(text, separators, "_");
}

std::string ApplicationSpecificData::filterString(const std::shared_ptr<const NVTSFilterConfiguration>& filter)
{
    // No filter gives an empty string rather than a placeholder.
    if (!filter)
        return {};
    return cleanString(NVTSAudioPluginManager::GetTrackingIDForIdentifier(filter->mPluginID));
}

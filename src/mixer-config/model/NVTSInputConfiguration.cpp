/*
 * Keeps one channel source's state in plain containers and edits it through small virtual methods,
 * many of which a group overrides to reach its members. Mutes and bypasses are lists of mix
 * identifiers where presence means on; volumes are a map. The effect chain is an ordered vector of
 * shared pointers, addressed by position or by mFilterConfigID, with the default effects in a
 * second list. InjectMixerSettings ties these together: it clears another input, then replays this
 * one's mixer settings through the target's setters.
 */
#include "mixer-config/model/NVTSInputConfiguration.h"

#include "device-support/NVTSSharedNames.h"
#include "portable-core/log/DebugPrint.h"

#include <algorithm>
#include <cmath>

namespace {
NPL_DBG_MODULE("NVTSEngineItemConfiguration");

// Adds or removes one entry of a list of mix identifiers, keeping each at most once.
void setListed(std::vector<std::string>& list, const std::string& mixerID, bool listed)
{
    // A removal erases just the first match, which is enough because an entry already present is
    // not added again. Repeating a call changes nothing.
    const auto found = std::find(list.begin(), list.end(), mixerID);
    if (listed && found == list.end())
        list.push_back(mixerID);
    else if (!listed && found != list.end())
        list.erase(found);
}
}  // namespace

NVTSInputConfiguration::NVTSInputConfiguration(const std::string& identifier, const std::string& name,
                                               NVTSEngineItemType itemType)
    : NVTSEngineItemConfiguration(identifier, name, itemType)
{
}

std::string NVTSInputConfiguration::DefaultImageName(bool withExtension) const
{
    return NVTSDeviceType::GetDefaultInputImageNameForType(GetItemType(), withExtension);
}

double NVTSInputConfiguration::GetVolumeForMixer(std::string mixerID) const
{
    const auto found = mVolumes.find(mixerID);
    // A mix without an entry and a mix set to 1.0 read the same here; only mVolumes itself tells
    // them apart.
    return found == mVolumes.end() ? 1.0 : found->second;
}

bool NVTSInputConfiguration::GetMutedForMixer(std::string mixerID) const
{
    return std::find(mMutedMixerIDs.begin(), mMutedMixerIDs.end(), mixerID) != mMutedMixerIDs.end();
}

void NVTSInputConfiguration::SetVolumeForMixer(double volume, std::string mixerID)
{
    // Not a number (or an infinity) is no volume: the last one stays.
    if (!std::isfinite(volume)) {
        NPL_WRN("refused volume %f of %s in %s", volume, GetIdentifier().c_str(), mixerID.c_str());
        return;
    }
    mVolumes[mixerID] = volume;
}

void NVTSInputConfiguration::SetMutedForMixer(bool muted, std::string mixerID)
{
    setListed(mMutedMixerIDs, mixerID, muted);
}

std::string NVTSInputConfiguration::GetDisplayName() const
{
    return mUserProvidedName.empty() ? GetNameByRemovingDuplicateTessaroString() : mUserProvidedName;
}

void NVTSInputConfiguration::SetMicrophoneSettings(std::shared_ptr<NVTSMicrophoneSettings> settings)
{
    mMicrophoneSettings = std::move(settings);
}

std::shared_ptr<NVTSMicrophoneSettings> NVTSInputConfiguration::GetMicrophoneSettings() const
{
    return mMicrophoneSettings;
}

void NVTSInputConfiguration::AddFilterConfiguration(std::shared_ptr<NVTSFilterConfiguration> filter)
{
    // There is no null check: a null pointer becomes an empty slot that counts as a position,
    // which is why the searches by identifier test each entry first.
    mFilterConfigurations.push_back(std::move(filter));
}

void NVTSInputConfiguration::InsertFilterConfigurationAtIndex(uint64_t index,
                                                              std::shared_ptr<NVTSFilterConfiguration> filter)
{
    // An index equal to the count passes and appends: with three effects, 3 adds at the end and 4
    // is refused.
    if (index > mFilterConfigurations.size()) {
        NPL_ERR("Channel \"%s\": filter index %lu out of range (%zu filters)", GetName().c_str(),
                static_cast<unsigned long>(index), mFilterConfigurations.size());
        return;
    }
    mFilterConfigurations.insert(mFilterConfigurations.begin() + static_cast<ptrdiff_t>(index), std::move(filter));
}

void NVTSInputConfiguration::SetFilterConfigurationAtIndex(uint64_t index,
                                                           std::shared_ptr<NVTSFilterConfiguration> filter)
{
    if (index > mFilterConfigurations.size()) {
        NPL_ERR("Channel \"%s\": filter index %lu out of range (%zu filters)", GetName().c_str(),
                static_cast<unsigned long>(index), mFilterConfigurations.size());
        return;
    }
    // Called on this class explicitly: a group must not pass the removal on to its members.
    if (index < mFilterConfigurations.size())
        mFilterConfigurations.erase(mFilterConfigurations.begin() + static_cast<ptrdiff_t>(index));
    // With effects A, B, C, index 1 and a new X, the erase leaves A, C and this insert gives A, X,
    // C. With index 3 nothing was erased and X goes to the end. begin() is taken anew because an
    // erase invalidates iterators.
    mFilterConfigurations.insert(mFilterConfigurations.begin() + static_cast<ptrdiff_t>(index), std::move(filter));
}

void NVTSInputConfiguration::SetFilterConfigurationWithID(const std::string& filterConfigID,
                                                          std::shared_ptr<NVTSFilterConfiguration> filter)
{
    for (auto& entry : mFilterConfigurations) {
        if (entry && entry->mFilterConfigID == filterConfigID) {
            // The entry keeps its place in the chain. The search must stop after this: filter has
            // been moved from, so a second match would receive a null pointer.
            entry = std::move(filter);
            return;
        }
    }
}

bool NVTSInputConfiguration::GetAllFiltersAreBypassedForMixer(const std::string& mixerID) const
{
    return std::find(mBypassedFiltersForMixerIDs.begin(), mBypassedFiltersForMixerIDs.end(), mixerID) !=
           mBypassedFiltersForMixerIDs.end();
}

void NVTSInputConfiguration::SetAllFiltersAreBypassedForMixer(const std::string& mixerID, bool bypassed)
{
    setListed(mBypassedFiltersForMixerIDs, mixerID, bypassed);
}

std::shared_ptr<NVTSFilterConfiguration> NVTSInputConfiguration::GetFilterConfigurationAtIndex(uint64_t index) const
{
    return index < mFilterConfigurations.size() ? mFilterConfigurations[index] : nullptr;
}

std::shared_ptr<NVTSFilterConfiguration> NVTSInputConfiguration::GetFilterConfigurationWithID(
    const std::string& filterConfigID) const
{
    for (const auto& entry : mFilterConfigurations)
        if (entry && entry->mFilterConfigID == filterConfigID)
            return entry;
    return nullptr;
}

void NVTSInputConfiguration::RemoveFilterConfigurationAtIndex(uint64_t index)
{
    if (index < mFilterConfigurations.size())
        mFilterConfigurations.erase(mFilterConfigurations.begin() + static_cast<ptrdiff_t>(index));
}

bool NVTSInputConfiguration::HasActiveFiltersIngoringFilterNames(std::vector<std::string> names) const
{
    const std::string& monitor = NVTSSharedNames::kMixIDMonitor;
    const std::string& stream = NVTSSharedNames::kMixIDStream;
    if (GetAllFiltersAreBypassedForMixer(monitor) && GetAllFiltersAreBypassedForMixer(stream))
        return false;
    for (const auto& filter : mFilterConfigurations) {
        // Names are compared exactly, and with the display name rather than the plug-in
        // identifier.
        if (!filter || std::find(names.begin(), names.end(), filter->mPluginDisplayName) != names.end())
            continue;
        if (filter->mActiveMixerIDs.count(monitor) || filter->mActiveMixerIDs.count(stream))
            return true;
    }
    return false;
}

void NVTSInputConfiguration::SetSettingsForFilterConfigWithID(const std::string& filterConfigID,
                                                              const std::vector<uint8_t>& settings)
{
    if (auto filter = GetFilterConfigurationWithID(filterConfigID))
        filter->mFilterSettings = settings;
}

void NVTSInputConfiguration::SetFilterConfigurations(NVTSFilterConfigurationList filters)
{
    mFilterConfigurations = std::move(filters);
}

std::shared_ptr<NVTSFilterConfiguration> NVTSInputConfiguration::GetDefaultFilterConfigurationWithID(
    const std::string& filterConfigID) const
{
    // Searches the default list alone. An effect of the active chain is not found here, and
    // ClearMixerSettings and InjectMixerSettings leave this list as it is.
    for (const auto& entry : mDefaultFilterConfigurations)
        if (entry && entry->mFilterConfigID == filterConfigID)
            return entry;
    return nullptr;
}

void NVTSInputConfiguration::AddDefaultFilterConfig(std::shared_ptr<NVTSFilterConfiguration> filter)
{
    mDefaultFilterConfigurations.push_back(std::move(filter));
}

void NVTSInputConfiguration::UpdateDefaultFilterConfigSettingsWithID(const std::string& filterConfigID,
                                                                     std::vector<uint8_t> settings)
{
    // Empty data neither overwrites stored settings nor creates an entry.
    if (settings.empty())
        return;
    if (auto existing = GetDefaultFilterConfigurationWithID(filterConfigID)) {
        existing->mFilterSettings = std::move(settings);
        return;
    }
    // The identifier also serves as plug-in ID and as both names of the new entry. The entry is
    // looked up again below because the add returns nothing; settings is still intact, since the
    // branch that moves it returns.
    AddDefaultFilterConfig(std::make_shared<NVTSFilterConfiguration>(filterConfigID, filterConfigID, filterConfigID,
                                                                     filterConfigID, "Fx", "Norvane", ""));
    if (auto added = GetDefaultFilterConfigurationWithID(filterConfigID))
        added->mFilterSettings = std::move(settings);
}

void NVTSInputConfiguration::MoveFilterConfigurationAtIndexToIndex(uint64_t from, uint64_t to)
{
    const uint64_t count = mFilterConfigurations.size();
    // Both must be existing positions: unlike an insert, a target equal to the count is refused,
    // and without a log line.
    if (from >= count || to >= count)
        return;
    if (const auto& filter = mFilterConfigurations[from])
        NPL_INF("Channel \"%s\": will move filter \"%s\" from (zero-based) position %lu to position %lu",
                GetName().c_str(), filter->mPluginOriginalName.c_str(), static_cast<unsigned long>(from),
                static_cast<unsigned long>(to));
    // Each rotation shifts only the effects between the two positions. With A, B, C, D, moving 0
    // to 2 rotates the first three and gives B, C, A, D; moving 3 to 1 rotates the last three and
    // gives A, D, B, C. Equal positions change nothing.
    auto first = mFilterConfigurations.begin();
    if (from < to)
        std::rotate(first + static_cast<ptrdiff_t>(from), first + static_cast<ptrdiff_t>(from) + 1,
                    first + static_cast<ptrdiff_t>(to) + 1);
    else if (from > to)
        std::rotate(first + static_cast<ptrdiff_t>(to), first + static_cast<ptrdiff_t>(from),
                    first + static_cast<ptrdiff_t>(from) + 1);
}

void NVTSInputConfiguration::RemoveAllFilterConfigurationsWithPluginIDs(std::vector<std::string> pluginIDs)
{
    // Compares the plug-in identifier, not the configuration identifier, so several effects of one
    // plug-in all go at once. The rest keep their order, and empty slots stay.
    std::erase_if(mFilterConfigurations, [&](const std::shared_ptr<NVTSFilterConfiguration>& filter) {
        return filter && std::find(pluginIDs.begin(), pluginIDs.end(), filter->mPluginID) != pluginIDs.end();
    });
}

std::set<std::string> NVTSInputConfiguration::GetDeviceIdentifiers() const
{
    return {GetIdentifier()};
}

void NVTSInputConfiguration::ClearMixerSettings()
{
    // The linked flag, the default effects, the user's name and the microphone settings survive a
    // clear. InjectMixerSettings therefore has to set the linked flag itself.
    mVolumes.clear();
    mMutedMixerIDs.clear();
    mBypassedFiltersForMixerIDs.clear();
    mFilterConfigurations.clear();
}

// The target must be another object than this one, because the clear would empty the very
// containers the loops read. Effects are handed over as shared pointers, not cloned, so a later
// edit of one shows in both inputs.
void NVTSInputConfiguration::InjectMixerSettings(std::shared_ptr<NVTSInputConfiguration> target) const
{
    if (!target) {
        dbgCheckAssertion(false, "InjectMixerSettings", __FILE__, __LINE__);
        return;
    }
    // Through the target's virtual table: a group clears and passes every value on to its
    // members, so each member ends with exactly these settings.
    target->ClearMixerSettings();
    // A mix without an entry here needs no call: the clear dropped the target's entry too, so it
    // reads 1.0 again.
    for (const auto& [mixerID, volume] : mVolumes)
        target->SetVolumeForMixer(volume, mixerID);
    target->SetVolumesLinked(mVolumesLinked);
    for (const auto& mixerID : mMutedMixerIDs)
        target->SetMutedForMixer(true, mixerID);
    for (const auto& mixerID : mBypassedFiltersForMixerIDs)
        target->SetAllFiltersAreBypassedForMixer(mixerID, true);
    for (const auto& filter : mFilterConfigurations)
        target->AddFilterConfiguration(filter);
}

/*
 * Makes several inputs behave as one channel by applying each mixer change first to the group's
 * own copy, through the base class, and then to every member. AddInput brings a new member to the
 * group's state, and the forwarding setters keep it there, which lets changes by chain position
 * hit the same effect everywhere. Names, image, path and microphone settings take another route:
 * the GetExclusive methods look at the current members on each call, and a group with exactly one
 * device answers for that device. Membership changes can therefore change those answers at once.
 */
#include "mixer-config/model/NVTSInputConfigurationGroup.h"

#include "portable-core/log/DebugPrint.h"

NVTSInputConfigurationGroup::NVTSInputConfigurationGroup(const std::string& identifier, const std::string& name)
    : NVTSInputConfiguration(identifier, name, NVTSEngineItemTypeInputGroup)
{
}

void NVTSInputConfigurationGroup::AddInput(std::shared_ptr<NVTSInputConfiguration> input)
{
    // A null member must not enter mInputs: the loops over the members dereference each one
    // without a check.
    if (!input) {
        dbgCheckAssertion(false, "AddInput", __FILE__, __LINE__);
        return;
    }
    input->SetIsMemberInGroup(true);
    // Replaces whatever mixer settings the input brought along with the group's own. Its effects
    // become the group's effect objects, shared rather than copied.
    InjectMixerSettings(input);
    // Has to come before the naming step below: GetUserProvidedName and SetUserProvidedName look
    // at the member list, and reach the new device only once it is the sole entry.
    mInputs.push_back(input);

    if (input->GetDeviceType().GetIsTessaroMicrophone() || input->GetItemType() == NVTSEngineItemTypeSystemDevice) {
        const std::string userName = GetUserProvidedName();
        if (userName.empty() || userName == GetDisplayName())
            SetUserProvidedName(input->GetName());
    }
}

void NVTSInputConfigurationGroup::removeInputWithID(const std::string& identifier)
{
    const uint64_t index = GetIndexOfInputWithID(identifier);
    // Also catches an unknown identifier, since UINT64_MAX is not below any possible size.
    if (index >= mInputs.size())
        return;
    // A reference into mInputs, valid only until the erase below, so the name has to be dealt with
    // first. While the device is still the sole member, clearing the name also clears the device's
    // own.
    const auto& member = mInputs[index];
    if (member->GetItemType() == NVTSEngineItemTypeSystemDevice && GetUserProvidedName() == member->GetName())
        SetUserProvidedName("");
    mInputs.erase(mInputs.begin() + static_cast<ptrdiff_t>(index));
}

uint64_t NVTSInputConfigurationGroup::GetIndexOfInputWithID(std::string identifier) const
{
    for (size_t i = 0; i < mInputs.size(); ++i)
        if (mInputs[i]->GetIdentifier() == identifier)
            return i;
    return UINT64_MAX;
}

std::weak_ptr<NVTSInputConfiguration> NVTSInputConfigurationGroup::getInputWithID(const std::string& identifier) const
{
    for (const auto& input : mInputs)
        if (input->GetIdentifier() == identifier)
            return input;
    // An empty weak pointer locks to null, which is what GetContainsInputWithID tests. A found
    // member is not kept alive by the result, so callers must lock it before use.
    return {};
}

bool NVTSInputConfigurationGroup::GetContainsInputWithID(const std::string& identifier) const
{
    return getInputWithID(identifier).lock() != nullptr;
}

std::shared_ptr<NVTSInputConfiguration> NVTSInputConfigurationGroup::GetExclusiveCirroMicInput() const
{
    // Zero members or a second one give null, even if a microphone is among them.
    if (mInputs.size() == 1 && mInputs.front()->GetDeviceType().GetIsTessaroMicrophone())
        return mInputs.front();
    return nullptr;
}

std::shared_ptr<NVTSInputConfiguration> NVTSInputConfigurationGroup::GetExclusiveExternalDeviceInput() const
{
    if (mInputs.size() == 1 && mInputs.front()->GetItemType() == NVTSEngineItemTypeSystemDevice &&
        !mInputs.front()->GetDeviceType().GetIsTessaroMicrophone())
        return mInputs.front();
    return nullptr;
}

std::shared_ptr<NVTSInputConfiguration> NVTSInputConfigurationGroup::GetExclusiveCirroMicOrExternalDeviceInput() const
{
    // At most one of the two can match, since the second demands that the device is not such a
    // microphone. Null means the group answers with its own values.
    if (auto mic = GetExclusiveCirroMicInput())
        return mic;
    return GetExclusiveExternalDeviceInput();
}

std::string NVTSInputConfigurationGroup::GetName() const
{
    auto member = GetExclusiveCirroMicOrExternalDeviceInput();
    // Decided anew on each call: a group around one device reports the device's name, and falls
    // back on mName as soon as a second member joins.
    return member ? member->GetName() : mName;
}

std::string NVTSInputConfigurationGroup::GetNameByRemovingDuplicateTessaroString() const
{
    auto member = GetExclusiveCirroMicOrExternalDeviceInput();
    // The class prefix is needed: a plain call would dispatch to this override again and never
    // end.
    return member ? member->GetNameByRemovingDuplicateTessaroString()
                  : NVTSInputConfiguration::GetNameByRemovingDuplicateTessaroString();
}

std::string NVTSInputConfigurationGroup::DefaultImageName(bool withExtension) const
{
    auto member = GetExclusiveCirroMicOrExternalDeviceInput();
    return member ? member->DefaultImageName(withExtension) : NVTSInputConfiguration::DefaultImageName(withExtension);
}

NVTSEngineItemType NVTSInputConfigurationGroup::GetNodeType() const
{
    auto member = GetExclusiveCirroMicOrExternalDeviceInput();
    return member ? member->GetNodeType() : mItemType;
}

bool NVTSInputConfigurationGroup::GetIsSystemDefaultDevice() const
{
    auto member = GetExclusiveCirroMicOrExternalDeviceInput();
    return member ? member->GetIsSystemDefaultDevice() : mIsSystemDefaultDevice;
}

std::string NVTSInputConfigurationGroup::GetDevicePath() const
{
    auto member = GetExclusiveCirroMicOrExternalDeviceInput();
    return member ? member->GetDevicePath() : mDevicePath;
}

std::string NVTSInputConfigurationGroup::GetUserProvidedName() const
{
    auto member = GetExclusiveCirroMicOrExternalDeviceInput();
    // A wrapped device's name is returned even when it is empty; the group's own name is not tried
    // here but in GetDisplayName.
    return member ? member->GetUserProvidedName() : mUserProvidedName;
}

bool NVTSInputConfigurationGroup::SupportsPersistentDeviceSettings() const
{
    auto mic = GetExclusiveCirroMicInput();
    return mic ? mic->SupportsPersistentDeviceSettings() : false;
}

void NVTSInputConfigurationGroup::SetMicrophoneSettings(std::shared_ptr<NVTSMicrophoneSettings> settings)
{
    // Without a sole microphone the settings are dropped, and the group's own mMicrophoneSettings
    // is not written in either case.
    if (auto mic = GetExclusiveCirroMicInput())
        mic->SetMicrophoneSettings(std::move(settings));
}

std::shared_ptr<NVTSMicrophoneSettings> NVTSInputConfigurationGroup::GetMicrophoneSettings() const
{
    auto mic = GetExclusiveCirroMicInput();
    return mic ? mic->GetMicrophoneSettings() : nullptr;
}

std::string NVTSInputConfigurationGroup::GetDisplayName() const
{
    // A name given to the wrapped device (its microphone settings rename it) names the channel.
    const std::string memberName = GetUserProvidedName();
    if (!memberName.empty())
        return memberName;
    // Reached with a stored name only if the wrapped device has none: a device without a name in a
    // group named "Desk" shows "Desk". Without a wrapped device the stored name was already tried
    // above, so the derived name is used.
    return mUserProvidedName.empty() ? GetNameByRemovingDuplicateTessaroString() : mUserProvidedName;
}

void NVTSInputConfigurationGroup::SetUserProvidedName(const std::string& name)
{
    // The group keeps a copy so that the name remains when it no longer wraps a single device.
    // With several members, their own names are left alone.
    mUserProvidedName = name;
    if (auto member = GetExclusiveCirroMicOrExternalDeviceInput())
        member->SetUserProvidedName(name);
}

void NVTSInputConfigurationGroup::SetIsImmutableDevice(bool immutable)
{
    for (const auto& input : mInputs)
        input->SetIsImmutableDevice(immutable);
    mIsImmutableDevice = immutable;
}

void NVTSInputConfigurationGroup::SetVolumesLinked(bool linked)
{
    mVolumesLinked = linked;
    for (const auto& input : mInputs)
        input->SetVolumesLinked(linked);
}

void NVTSInputConfigurationGroup::SetVolumeForMixer(double volume, std::string mixerID)
{
    // The base version is named explicitly to store the group's value without dispatching back
    // here. It refuses a value that is not finite, and each plain member then refuses it likewise.
    NVTSInputConfiguration::SetVolumeForMixer(volume, mixerID);
    for (const auto& input : mInputs)
        input->SetVolumeForMixer(volume, mixerID);
}

void NVTSInputConfigurationGroup::SetVolumeForMixerNonRecursive(double volume, std::string mixerID)
{
    // Lets the group's volume differ from its members' until the next SetVolumeForMixer for that
    // mix. An input added meanwhile receives the group's value.
    NVTSInputConfiguration::SetVolumeForMixer(volume, mixerID);
}

void NVTSInputConfigurationGroup::SetMutedForMixer(bool muted, std::string mixerID)
{
    NVTSInputConfiguration::SetMutedForMixer(muted, mixerID);
    for (const auto& input : mInputs)
        input->SetMutedForMixer(muted, mixerID);
}

void NVTSInputConfigurationGroup::SetAllFiltersAreBypassedForMixer(const std::string& mixerID, bool bypassed)
{
    NVTSInputConfiguration::SetAllFiltersAreBypassedForMixer(mixerID, bypassed);
    for (const auto& input : mInputs)
        input->SetAllFiltersAreBypassedForMixer(mixerID, bypassed);
}

void NVTSInputConfigurationGroup::AddFilterConfiguration(std::shared_ptr<NVTSFilterConfiguration> filter)
{
    // The pointer is passed as a copy, not moved, because the members need it as well. All of them
    // end up holding the same effect object.
    NVTSInputConfiguration::AddFilterConfiguration(filter);
    for (const auto& input : mInputs)
        input->AddFilterConfiguration(filter);
}

void NVTSInputConfigurationGroup::InsertFilterConfigurationAtIndex(uint64_t index,
                                                                   std::shared_ptr<NVTSFilterConfiguration> filter)
{
    // An index the group refuses (and logs) changes no member either, even one whose own
    // chain is longer.
    const bool refused = index > mFilterConfigurations.size();
    NVTSInputConfiguration::InsertFilterConfigurationAtIndex(index, filter);
    if (refused)
        return;
    // Each member still checks the index against its own chain and may refuse it there.
    for (const auto& input : mInputs)
        input->InsertFilterConfigurationAtIndex(index, filter);
}

void NVTSInputConfigurationGroup::SetFilterConfigurationAtIndex(uint64_t index,
                                                                std::shared_ptr<NVTSFilterConfiguration> filter)
{
    // As for inserts: an index the group refuses changes no member either.
    const bool refused = index > mFilterConfigurations.size();
    NVTSInputConfiguration::SetFilterConfigurationAtIndex(index, filter);
    if (refused)
        return;
    for (const auto& input : mInputs)
        input->SetFilterConfigurationAtIndex(index, filter);
}

void NVTSInputConfigurationGroup::SetFilterConfigurationWithID(const std::string& filterConfigID,
                                                               std::shared_ptr<NVTSFilterConfiguration> filter)
{
    // Goes by identifier, so each object finds its own position; one without a match stays
    // unchanged.
    NVTSInputConfiguration::SetFilterConfigurationWithID(filterConfigID, filter);
    for (const auto& input : mInputs)
        input->SetFilterConfigurationWithID(filterConfigID, filter);
}

void NVTSInputConfigurationGroup::RemoveFilterConfigurationAtIndex(uint64_t index)
{
    // Removal by position takes out the same effect everywhere only while the members' chains run
    // in the group's order. A change made on a member alone breaks this.
    NVTSInputConfiguration::RemoveFilterConfigurationAtIndex(index);
    for (const auto& input : mInputs)
        input->RemoveFilterConfigurationAtIndex(index);
}

void NVTSInputConfigurationGroup::MoveFilterConfigurationAtIndexToIndex(uint64_t from, uint64_t to)
{
    NVTSInputConfiguration::MoveFilterConfigurationAtIndexToIndex(from, to);
    for (const auto& input : mInputs)
        input->MoveFilterConfigurationAtIndexToIndex(from, to);
}

void NVTSInputConfigurationGroup::SetSettingsForFilterConfigWithID(const std::string& filterConfigID,
                                                                   const std::vector<uint8_t>& settings)
{
    // Where a member shares the group's effect object this call has already updated it; the loop
    // matters for a member holding a separate object with the same identifier.
    NVTSInputConfiguration::SetSettingsForFilterConfigWithID(filterConfigID, settings);
    for (const auto& input : mInputs)
        input->SetSettingsForFilterConfigWithID(filterConfigID, settings);
}

void NVTSInputConfigurationGroup::SetFilterConfigurations(NVTSFilterConfigurationList filters)
{
    // Each object receives its own vector, so later insertions stay separate, but the effects
    // inside are shared.
    NVTSInputConfiguration::SetFilterConfigurations(filters);
    for (const auto& input : mInputs)
        input->SetFilterConfigurations(filters);
}

void NVTSInputConfigurationGroup::RemoveAllFilterConfigurationsWithPluginIDs(std::vector<std::string> pluginIDs)
{
    NVTSInputConfiguration::RemoveAllFilterConfigurationsWithPluginIDs(pluginIDs);
    for (const auto& input : mInputs)
        input->RemoveAllFilterConfigurationsWithPluginIDs(pluginIDs);
}

bool NVTSInputConfigurationGroup::HasActiveFiltersIngoringFilterNames(std::vector<std::string> names) const
{
    // Each object judges by its own chain and bypass lists, so a member can still give true after
    // the group's own answer was no.
    if (NVTSInputConfiguration::HasActiveFiltersIngoringFilterNames(names))
        return true;
    for (const auto& input : mInputs)
        if (input->HasActiveFiltersIngoringFilterNames(names))
            return true;
    return false;
}

void NVTSInputConfigurationGroup::SetIsMemberInGroup(bool member)
{
    // Neither value is stored, so mIsMemberInGroup stays at its initial false here.
    if (member)
        dbgCheckAssertion(false, "SetIsMemberInGroup", __FILE__, __LINE__);
}

std::set<std::string> NVTSInputConfigurationGroup::GetDeviceIdentifiers() const
{
    // Holds the members' identifiers and not the group's own, unlike the base version; a group
    // without members gives an empty set.
    std::set<std::string> identifiers;
    for (const auto& input : mInputs)
        identifiers.insert(input->GetIdentifier());
    return identifiers;
}

void NVTSInputConfigurationGroup::ClearMixerSettings()
{
    NVTSInputConfiguration::ClearMixerSettings();
    for (const auto& input : mInputs)
        input->ClearMixerSettings();
}

bool NVTSInputConfigurationGroup::GetHasAvailabeInputs() const
{
    // One available member is enough; an empty group counts as having none.
    for (const auto& input : mInputs)
        if (input->GetIsAvailable())
            return true;
    return false;
}

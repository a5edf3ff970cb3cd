/*
 * Chooses and builds the input group for a device or application, and moves temporary groups onto
 * the same scheme. Creation goes from item type and device type to a group identifier, then to a
 * new group holding one input; the Insert and Add methods place that group in the configuration.
 * Nothing is reserved in between: an identifier counts as taken only once its group is in the
 * configuration, so one group must be inserted before the next is created. Broken preconditions
 * are reported through the debug assertion and give an empty result.
 */
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"

#include "device-support/NVTSSharedNames.h"
#include "virtual-audio/NVTSVirtualDeviceNames.h"
#include "portable-core/log/DebugPrint.h"

#include <map>

namespace {

const std::vector<std::string>& predefinedIDs()
{
    return NVTSSharedNames::PredefinedInputGroupIDs();
}

bool isPredefined(const std::string& identifier)
{
    return NVTSEngineConfigurationTools::listContainsElement(predefinedIDs(), identifier);
}

// The caller passes its own __LINE__, so the report points at the failed check and not at this
// helper.
void assertionFailed(const char* function, int line)
{
    dbgCheckAssertion(false, function, __FILE__, line);
}

}  // namespace

// Returns null for an identifier outside the predefined list, which callers use as the validity
// check. The identifier serves as the group's name too, and the new group has no inputs yet.
std::shared_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationTools::CreatePredefinedInputGroupForIdentifier(
    const std::string& identifier)
{
    if (!isPredefined(identifier))
        return nullptr;
    return std::make_shared<NVTSInputConfigurationGroup>(identifier, identifier);
}

// Maps a bundle identifier to its channel group by exact comparison, so com.spotify.client gives
// kChannelMusic. An unlisted application gives "", which callers read as no preference. It does
// not look at whether that group is already in use.
std::string NVTSEngineConfigurationTools::GetPredefinedInputGroupIdForApp(const std::string& bundleIdentifier)
{
    using namespace NVTSVirtualDeviceNames;
    static const std::vector<std::pair<std::string, std::vector<std::string>>> kApps = {
        {kChannelBrowser,
         {"com.apple.Safari", "org.mozilla.firefox", "com.brave.Browser", "com.microsoft.edgemac",
          "com.operasoftware.OperaGX", "com.google.Chrome"}},
        {kChannelMusic, {"com.apple.Music", "com.spotify.client", "com.tidal.desktop"}},
        {kChannelVoiceChat,
         {"com.tinyspeck.slackmacgap", "us.zoom.xos", "org.whispersystems.signal-desktop", "com.hnc.Discord",
          "com.microsoft.teams2", "com.apple.MobileSMS", "net.whatsapp.WhatsApp"}},
        {kChannelSFX, {kControlSurfaceBundleID}},
    };
    for (const auto& [group, bundles] : kApps)
        if (listContainsElement(bundles, bundleIdentifier))
            return group;
    return "";
}

// Finds the first predefined group that the configuration does not hold yet. An empty result means
// either that all of them are present or that the arguments were unusable; only the second case
// raises the assertion here.
std::string NVTSEngineConfigurationTools::GetUnconfiguredPredefinedInputGroupIdForType(
    NVTSEngineItemType itemType, std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    if (!configuration) {
        assertionFailed("GetUnconfiguredPredefinedInputGroupIdForType", __LINE__);
        return "";
    }
    std::vector<std::string> order = predefinedIDs();
    if (itemType == NVTSEngineItemTypeSystemDevice) {
        // System devices search the list from the back and applications from the front, so the two
        // kinds meet only when the free groups run out. With only the first group taken, an
        // application gets the second and a system device gets the last.
        order.assign(order.rbegin(), order.rend());
    } else if (itemType != NVTSEngineItemTypeApplicationAudio) {
        assertionFailed("GetUnconfiguredPredefinedInputGroupIdForType", __LINE__);
        return "";
    }
    for (const auto& identifier : order)
        if (!configuration->GetInputGroupWithID(identifier).lock())
            return identifier;
    return "";
}

std::string NVTSEngineConfigurationTools::GetCirroDeviceGroupIdentifierWithSuffix(const std::string& suffix)
{
    return std::string(NVTSSharedNames::kMicInPrefix) + " " + suffix;
}

bool NVTSEngineConfigurationTools::IsCirroDeviceGroupIdentifier(const std::string& identifier)
{
    // Only the prefix is compared, so what follows it need not be a number.
    return identifier.starts_with(NVTSSharedNames::kMicInPrefix);
}

bool NVTSEngineConfigurationTools::IsTemporaryGroupIdentifier(const std::string& identifier)
{
    // Temporary is defined by exclusion: neither a predefined channel nor a microphone group.
    // ReplaceTemporaryInputGroups relies on this to leave groups it has already converted alone.
    return !isPredefined(identifier) && !IsCirroDeviceGroupIdentifier(identifier);
}

// Builds an empty group with a numbered identifier and the device's name. The group is not
// inserted here, so a second call before insertion would return the same number again.
std::shared_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationTools::CreateInputGroupForCirroDevice(
    const std::string& name, std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    if (!configuration) {
        assertionFailed("CreateInputGroupForCirroDevice", __LINE__);
        return nullptr;
    }
    std::vector<std::string> taken;
    for (const auto& group : configuration->GetInputGroups())
        taken.push_back(group->GetIdentifier());
    // The lowest free number: numbers of removed microphones are used again.
    for (uint64_t n = 1;; ++n) {
        // With groups numbered 1 and 3 present, n = 1 is taken and n = 2 is chosen. The loop ends
        // because the list of taken identifiers is finite.
        const std::string identifier = GetCirroDeviceGroupIdentifierWithSuffix(std::to_string(n));
        if (!listContainsElement(taken, identifier))
            return std::make_shared<NVTSInputConfigurationGroup>(identifier, name);
    }
}

// Decides which group a new item gets and puts the item into it as first member. The configuration
// is only read; inserting the group is left to the caller.
std::shared_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationTools::CreateInputConfigGroupForInitialDevice(
    const std::string& identifier, const std::string& name, NVTSEngineItemType itemType,
    std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    // A request for a group itself needs no configuration and gets no member: the identifier must
    // be a predefined one and the bare group is returned.
    if (itemType == NVTSEngineItemTypeInputGroup) {
        auto group = CreatePredefinedInputGroupForIdentifier(identifier);
        if (!group)
            assertionFailed("CreateInputConfigGroupForInitialDevice", __LINE__);
        return group;
    }
    std::shared_ptr<NVTSInputConfigurationGroup> group;
    // The device type is tested before the item type, so our microphones get a numbered group
    // whatever item type they are given and do not use up a predefined channel.
    if (NVTSDeviceType(identifier, name).GetIsTessaroMicrophone()) {
        group = CreateInputGroupForCirroDevice(name, configuration);
    } else {
        if (itemType != NVTSEngineItemTypeSystemDevice && itemType != NVTSEngineItemTypeApplicationAudio) {
            assertionFailed("CreateInputConfigGroupForInitialDevice", __LINE__);
            return nullptr;
        }
        if (!configuration) {
            assertionFailed("CreateInputConfigGroupForInitialDevice", __LINE__);
            return nullptr;
        }
        std::string chosen;
        if (itemType == NVTSEngineItemTypeApplicationAudio) {
            // A listed application prefers its own category. If that group is already configured,
            // the choice is cleared and the general search below takes over: a second music player
            // lands in the first free group.
            chosen = GetPredefinedInputGroupIdForApp(identifier);
            if (!chosen.empty() && configuration->GetInputGroupWithID(chosen).lock())
                chosen.clear();
        }
        if (chosen.empty())
            chosen = GetUnconfiguredPredefinedInputGroupIdForType(itemType, configuration);
        // No predefined group is left, so the item cannot be placed. ReplaceTemporaryInputGroups
        // meets this as a null result and keeps the old group.
        if (chosen.empty()) {
            assertionFailed("CreateInputConfigGroupForInitialDevice", __LINE__);
            return nullptr;
        }
        group = CreatePredefinedInputGroupForIdentifier(chosen);
    }
    // The group can still be null here, for instance when a microphone arrives without a
    // configuration.
    if (group)
        group->AddInput(std::make_shared<NVTSInputConfiguration>(identifier, name, itemType));
    return group;
}

// Returns a weak pointer because the configuration is meant to own the group. It is empty when no
// group could be made, and callers must lock it before use.
std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationTools::InsertInputConfigGroupForInitialDevice(
    const std::string& identifier, const std::string& name, NVTSEngineItemType itemType, uint64_t index,
    std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    if (!configuration) {
        assertionFailed("InsertInputConfigGroupForInitialDevice", __LINE__);
        return {};
    }
    auto group = CreateInputConfigGroupForInitialDevice(identifier, name, itemType, configuration);
    if (group)
        configuration->insertInputGroup(group, index);
    return group;
}

std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfigurationTools::AddInputConfigGroupForInitialDevice(
    const std::string& identifier, const std::string& name, NVTSEngineItemType itemType,
    std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    if (!configuration) {
        assertionFailed("AddInputConfigGroupForInitialDevice", __LINE__);
        return {};
    }
    // The current input count as index appends the group after the existing inputs.
    return InsertInputConfigGroupForInitialDevice(identifier, name, itemType, configuration->getInputCount(),
                                                  configuration);
}

void NVTSEngineConfigurationTools::ReplaceTemporaryInputGroups(std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    if (!configuration) {
        assertionFailed("ReplaceTemporaryInputGroups", __LINE__);
        return;
    }
    // A snapshot of the groups: the configuration is changed further down, and the loops must not
    // run over a list that is being edited.
    const auto groups = configuration->GetInputGroups();
    // Groups of listed applications first, the first of each category before the others.
    NVTSInputConfigurationGroupList order;
    // Categories that already have their first group in order. Take groups for an unlisted
    // application, com.apple.Music and com.spotify.client, in that sequence. Music comes first and
    // gets the music channel, then the unlisted application takes the first free group, and
    // Spotify, whose category is now occupied, takes the next free one. Without the reordering the
    // unlisted application could occupy the music channel.
    std::vector<std::string> metCategories;
    for (const auto& group : groups) {
        const std::string category = GetPredefinedInputGroupIdForApp(group->GetIdentifier());
        if (!category.empty() && !listContainsElement(metCategories, category)) {
            order.push_back(group);
            metCategories.push_back(category);
        }
    }
    for (const auto& group : groups)
        if (!listContainsElement(order, group))
            order.push_back(group);

    for (const auto& oldGroup : order) {
        // Predefined and microphone groups take part in the ordering but are left unchanged, which
        // makes a second run harmless to them.
        if (!IsTemporaryGroupIdentifier(oldGroup->GetIdentifier()))
            continue;
        const auto members = oldGroup->GetInputs();
        // Only a group with exactly one member can be rebuilt, since the replacement is derived
        // from that single device.
        if (members.size() != 1) {
            assertionFailed("ReplaceTemporaryInputGroups", __LINE__);
            continue;
        }
        const auto& oldMember = members.front();
        // Fetched before the swap and handed to the new member at the end; stays null for devices
        // that are not our microphones.
        std::shared_ptr<NVTSMicrophoneSettings> keptSettings;
        if (oldMember->GetDeviceType().GetIsTessaroMicrophone())
            keptSettings = oldMember->GetMicrophoneSettings();

        // The replacement is made first; the old group goes only once there is one.
        auto newGroup = CreateInputConfigGroupForInitialDevice(oldMember->GetIdentifier(), oldMember->GetName(),
                                                               oldMember->GetItemType(), configuration);
        // The old group is still in the configuration at this point, so skipping loses nothing.
        if (!newGroup)
            continue;
        const uint64_t index = configuration->GetIndexOfInputWithID(oldGroup->GetIdentifier());
        // The lookup goes by identifier, so the object at that position is compared as well.
        // Without this, another input with the same identifier could be removed in its place.
        if (index == configuration->mInvalidIndex || configuration->GetInputs()[index] != oldGroup) {
            assertionFailed("ReplaceTemporaryInputGroups", __LINE__);
            continue;
        }
        // Removing first and inserting at the same index keeps the position of this group and of
        // its neighbours.
        configuration->removeInputAtIndex(index);
        configuration->insertInputGroup(newGroup, index);
        oldGroup->InjectMixerSettings(newGroup);
        const auto newMembers = newGroup->GetInputs();
        // The new group was built with the old member as its only input, so its front element is
        // the counterpart that receives the member's mixer settings.
        if (newMembers.size() == 1) {
            oldMember->InjectMixerSettings(newMembers.front());
            if (keptSettings)
                newMembers.front()->SetMicrophoneSettings(keptSettings);
        } else {
            assertionFailed("ReplaceTemporaryInputGroups", __LINE__);
        }
    }
}

std::string NVTSEngineConfigurationTools::GetIconNameForInputGroup(const std::string& groupIdentifier,
                                                                   bool withExtension)
{
    using namespace NVTSVirtualDeviceNames;
    static const std::map<std::string, std::string> kIcons = {
        {kChannelSystem, "inputs-system"}, {kChannelMusic, "inputs-music"},
        {kChannelBrowser, "inputs-browser"}, {kChannelVoiceChat, "inputs-voicechat"},
        {kChannelSFX, "inputs-soundeffect"}, {kChannelGame, "inputs-game"},
        {kChannelAux1, "inputs-aux"},        {kChannelAux2, "inputs-aux"},
    };
    const auto found = kIcons.find(groupIdentifier);
    // An identifier without an entry, such as a numbered microphone group, gets the microphone
    // icon. With the extension it becomes "inputs-mic.svg".
    std::string name = found == kIcons.end() ? "inputs-mic" : found->second;
    return withExtension ? name + ".svg" : name;
}

// Returns a colour key rather than a colour value. Unlike the icons, the two auxiliary channels
// have separate keys, and groups outside the table share the microphone one.
std::string NVTSEngineConfigurationTools::GetIconBackgroundColorForInputGroup(const std::string& groupIdentifier)
{
    using namespace NVTSVirtualDeviceNames;
    static const std::map<std::string, std::string> kColors = {
        {kChannelSystem, "CHANNEL_ICON_BACKGROUND_COLOR_SYSTEM"},
        {kChannelMusic, "CHANNEL_ICON_BACKGROUND_COLOR_MUSIC"},
        {kChannelBrowser, "CHANNEL_ICON_BACKGROUND_COLOR_BROWSER"},
        {kChannelVoiceChat, "CHANNEL_ICON_BACKGROUND_COLOR_VOICE_CHAT"},
        {kChannelSFX, "CHANNEL_ICON_BACKGROUND_COLOR_SFX"},
        {kChannelGame, "CHANNEL_ICON_BACKGROUND_COLOR_GAME"},
        {kChannelAux1, "CHANNEL_ICON_BACKGROUND_COLOR_AUX1"},
        {kChannelAux2, "CHANNEL_ICON_BACKGROUND_COLOR_AUX2"},
    };
    const auto found = kColors.find(groupIdentifier);
    return found == kColors.end() ? "CHANNEL_ICON_BACKGROUND_COLOR_CIRRO_DEVICE" : found->second;
}

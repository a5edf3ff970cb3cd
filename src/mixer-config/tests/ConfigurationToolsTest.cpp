// Predefined groups, microphone groups, temporary group replacement, icons and colours.
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/tests/ModelFixtures.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"

#include <gtest/gtest.h>

namespace {

using Tools = NVTSEngineConfigurationTools;

// Flattens the configuration to its top-level group identifiers in list order, leaving out the
// members inside each group, so one comparison checks both which groups exist and where they sit.
std::vector<std::string> topIds(const std::shared_ptr<NVTSEngineConfiguration>& config)
{
    std::vector<std::string> ids;
    for (const auto& input : config->GetInputs())
        ids.push_back(input->GetIdentifier());
    return ids;
}

using Ids = std::vector<std::string>;

// Fills one configuration step by step, because which group an item receives depends on the groups
// already taken. The calls therefore cannot be reordered without changing the expected list.
TEST(ConfigurationTools, DevicesAndApplicationsLandInPredefinedGroups)
{
    auto config = std::make_shared<NVTSEngineConfiguration>();
    // The add function hands back a weak reference, so the result has to be locked before use; a
    // null lock means no group was provided.
    auto music = Tools::AddInputConfigGroupForInitialDevice("com.spotify.client", "Spotify",
                                                            NVTSEngineItemTypeApplicationAudio, config)
                     .lock();
    // ASSERT rather than EXPECT here and on the member count, since the following lines
    // dereference the group and index its first member.
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->GetIdentifier(), "Tessaro Music");
    ASSERT_EQ(music->GetInputs().size(), 1u);
    EXPECT_EQ(music->GetInputs()[0]->GetIdentifier(), "com.spotify.client");
    // The name shown to the user differs from the identifier: "Tessaro Music" is displayed as
    // "Music".
    EXPECT_EQ(music->GetDisplayName(), "Music");

    // The Music group is already occupied by the first application, so this one falls through to
    // Tessaro System instead of joining it. The unlisted application after it finds both taken and
    // gets Tessaro Browser, while the two system devices end up in the Aux groups.
    Tools::AddInputConfigGroupForInitialDevice("com.apple.Music", "Music", NVTSEngineItemTypeApplicationAudio, config);
    Tools::AddInputConfigGroupForInitialDevice("org.other.app", "Other", NVTSEngineItemTypeApplicationAudio, config);
    Tools::AddInputConfigGroupForInitialDevice("usb-1", "Interface", NVTSEngineItemTypeSystemDevice, config);
    Tools::AddInputConfigGroupForInitialDevice("usb-2", "Interface 2", NVTSEngineItemTypeSystemDevice, config);
    // The list is compared in order, so this also pins the insert positions: Tessaro Aux 2 stands
    // ahead of Tessaro Aux 1.
    EXPECT_EQ(topIds(config),
              (Ids{"Tessaro Music", "Tessaro System", "Tessaro Browser", "Tessaro Aux 2", "Tessaro Aux 1"}));

    // Three more unlisted applications use up the remaining groups, taking the count from five to
    // eight.
    Tools::AddInputConfigGroupForInitialDevice("a", "A", NVTSEngineItemTypeApplicationAudio, config);  // Voice Chat
    Tools::AddInputConfigGroupForInitialDevice("b", "B", NVTSEngineItemTypeApplicationAudio, config);  // SFX
    Tools::AddInputConfigGroupForInitialDevice("c", "C", NVTSEngineItemTypeApplicationAudio, config);  // Game
    EXPECT_EQ(config->getInputCount(), 8u);
    // All eight taken: nothing more is made or inserted.
    EXPECT_EQ(Tools::AddInputConfigGroupForInitialDevice("d", "D", NVTSEngineItemTypeApplicationAudio, config).lock(),
              nullptr);
    // The limit holds for devices as well as applications, and the count check below shows that a
    // refused call leaves the configuration unchanged.
    EXPECT_EQ(Tools::AddInputConfigGroupForInitialDevice("e", "E", NVTSEngineItemTypeSystemDevice, config).lock(),
              nullptr);
    EXPECT_EQ(config->getInputCount(), 8u);
    EXPECT_EQ(Tools::CreateInputConfigGroupForInitialDevice("v", "V", NVTSEngineItemTypeVirtualDevice, config), nullptr);
}

TEST(ConfigurationTools, MicrophonesGetTheLowestFreeNumberedGroup)
{
    auto config = std::make_shared<NVTSEngineConfiguration>();
    // This has the same item type as "usb-1" in the test above, yet it receives a microphone group
    // instead of an Aux one, so the type alone does not decide the group.
    auto first = Tools::AddInputConfigGroupForInitialDevice("USB Norvane Cirro Studio 1", "Cirro Studio",
                                                            NVTSEngineItemTypeSystemDevice, config)
                     .lock();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetIdentifier(), "Tessaro Mic In 1");
    EXPECT_EQ(first->mName, "Cirro Studio");
    EXPECT_TRUE(first->GetIsTessaroMicrophoneGroup());

    // Leaves a gap on purpose: with numbers 1 and 3 in use, the next group must be 2. Counting the
    // groups would give 3, a duplicate, and taking the highest number plus one would give 4.
    config->insertInputGroup(std::make_shared<NVTSInputConfigurationGroup>("Tessaro Mic In 3", "x"), 1);
    auto second = Tools::CreateInputGroupForCirroDevice("Mini", config);
    EXPECT_EQ(second->GetIdentifier(), "Tessaro Mic In 2");
    // Built from a device name alone, the group starts without members; the caller has to add the
    // microphone.
    EXPECT_TRUE(second->GetInputs().empty());
    EXPECT_EQ(Tools::CreateInputGroupForCirroDevice("Mini", nullptr), nullptr);
}

TEST(ConfigurationTools, IdentifierRulesIconsAndColours)
{
    // Bundle identifiers are matched case-sensitively: the lower-case spelling finds no predefined
    // group, while the one with a capital C maps to Tessaro Browser.
    EXPECT_EQ(Tools::GetPredefinedInputGroupIdForApp("com.google.chrome"), "");
    EXPECT_EQ(Tools::GetPredefinedInputGroupIdForApp("com.google.Chrome"), "Tessaro Browser");
    EXPECT_EQ(Tools::GetPredefinedInputGroupIdForApp("com.norvane.Padlume"), "Tessaro SFX");
    // Predefined and numbered microphone identifiers both count as permanent. An application's own
    // identifier used as a group identifier marks the group as temporary.
    EXPECT_FALSE(Tools::IsTemporaryGroupIdentifier("Tessaro Music"));
    EXPECT_FALSE(Tools::IsTemporaryGroupIdentifier("Tessaro Mic In 2"));
    EXPECT_TRUE(Tools::IsTemporaryGroupIdentifier("com.spotify.client"));
    EXPECT_TRUE(Tools::IsTemporaryGroupIdentifier(""));
    // The match is on the start of the identifier and needs no number after it; the same words
    // further along do not count.
    EXPECT_TRUE(Tools::IsCirroDeviceGroupIdentifier("Tessaro Mic In"));
    EXPECT_FALSE(Tools::IsCirroDeviceGroupIdentifier("My Tessaro Mic In"));
    EXPECT_EQ(Tools::CreatePredefinedInputGroupForIdentifier("Tessaro Game")->mName, "Tessaro Game");
    EXPECT_EQ(Tools::CreatePredefinedInputGroupForIdentifier("Game"), nullptr);
    // The flag decides whether the file extension is part of the name. Numbered groups share one
    // icon, so Aux 2 yields the plain "inputs-aux" name.
    EXPECT_EQ(Tools::GetIconNameForInputGroup("Tessaro Aux 2", true), "inputs-aux.svg");
    EXPECT_EQ(Tools::GetIconNameForInputGroup("Tessaro Mic In 1", false), "inputs-mic");
    EXPECT_EQ(Tools::GetIconBackgroundColorForInputGroup("Tessaro SFX"), "CHANNEL_ICON_BACKGROUND_COLOR_SFX");
    // An unknown identifier gets the Cirro device colour as the fallback, not an empty result.
    EXPECT_EQ(Tools::GetIconBackgroundColorForInputGroup("x"), "CHANNEL_ICON_BACKGROUND_COLOR_CIRRO_DEVICE");
    EXPECT_TRUE(Tools::listContainsElement(std::vector<uint64_t>{1, 2}, uint64_t{2}));
}

// A temporary group as older configurations hold it: the application as its only member.
std::shared_ptr<NVTSInputConfigurationGroup> temporaryGroup(const std::string& bundle, double volume)
{
    auto group = std::make_shared<NVTSInputConfigurationGroup>(bundle, bundle);
    group->AddInput(makeInput(bundle, NVTSEngineItemTypeApplicationAudio));
    // Volume and mute are set on different mixers, so a replacement that mixes up the two or
    // carries over just one of them is noticed.
    group->SetVolumeForMixer(volume, kStream);
    group->SetMutedForMixer(true, kLocal);
    return group;
}

// Both applications prefer Tessaro Music. The group at position 0 gets it, and the one at position
// 1 falls back to Tessaro System, each keeping its place and its own volume (0.3 and 0.6).
TEST(ConfigurationTools, TemporaryGroupsAreReplacedInPlaceWithTheirSettings)
{
    auto config = std::make_shared<NVTSEngineConfiguration>();
    config->insertInputGroup(temporaryGroup("com.apple.Music", 0.3), 0);
    config->insertInputGroup(temporaryGroup("com.spotify.client", 0.6), 1);
    Tools::ReplaceTemporaryInputGroups(config);
    EXPECT_EQ(topIds(config), (Ids{"Tessaro Music", "Tessaro System"}));
    auto music = config->GetInputGroupWithID("Tessaro Music").lock();
    // Exact comparison of doubles works because the value is carried over without arithmetic.
    EXPECT_EQ(music->GetVolumeForMixer(kStream), 0.3);
    EXPECT_TRUE(music->GetMutedForMixer(kLocal));
    EXPECT_EQ(music->GetInputs()[0]->GetVolumeForMixer(kStream), 0.3);
    EXPECT_EQ(config->GetInputGroupWithID("Tessaro System").lock()->GetVolumeForMixer(kStream), 0.6);
}

// The unlisted application stands ahead of the listed one, yet the listed one still gets its
// preferred Tessaro Music and the other settles for Tessaro Browser. The order of choosing does
// not alter positions: each new group appears where its temporary one stood.
TEST(ConfigurationTools, ListedApplicationsAreReplacedFirst)
{
    auto config = std::make_shared<NVTSEngineConfiguration>();
    config->insertInputGroup(Tools::CreatePredefinedInputGroupForIdentifier("Tessaro System"), 0);
    config->insertInputGroup(temporaryGroup("org.unlisted.app", 1.0), 1);
    config->insertInputGroup(temporaryGroup("com.spotify.client", 1.0), 2);
    Tools::ReplaceTemporaryInputGroups(config);
    EXPECT_EQ(topIds(config), (Ids{"Tessaro System", "Tessaro Browser", "Tessaro Music"}));
}

TEST(ConfigurationTools, GroupsThatCannotBeReplacedStayAsTheyAre)
{
    auto config = std::make_shared<NVTSEngineConfiguration>();
    // Occupies every predefined group, inserting at the current count so that each one is
    // appended.
    for (const auto& id : NVTSSharedNames::PredefinedInputGroupIDs())
        config->insertInputGroup(Tools::CreatePredefinedInputGroupForIdentifier(id), config->getInputCount());
    auto stuck = temporaryGroup("org.unlisted.app", 0.4);
    auto effect = makeFilter("E");
    stuck->AddFilterConfiguration(effect);
    config->insertInputGroup(stuck, 3);
    auto twoMembers = std::make_shared<NVTSInputConfigurationGroup>("old", "old");
    twoMembers->AddInput(makeInput("x", NVTSEngineItemTypeApplicationAudio));
    twoMembers->AddInput(makeInput("y", NVTSEngineItemTypeApplicationAudio));
    // Inserting at 0 shifts everything down by one, which is why the group placed at 3 is expected
    // at index 4 below. The total is eight predefined groups plus these two.
    config->insertInputGroup(twoMembers, 0);

    Tools::ReplaceTemporaryInputGroups(config);
    EXPECT_EQ(config->getInputCount(), 10u);
    // Compares pointers, so an equal-looking rebuilt group would not pass; the original objects
    // must remain.
    EXPECT_EQ(config->GetInputs()[0], twoMembers);
    EXPECT_EQ(config->GetInputs()[4], stuck);
    EXPECT_EQ(stuck->GetFilterConfigurations(), (NVTSFilterConfigurationList{effect}));
    EXPECT_EQ(stuck->GetVolumeForMixer(kStream), 0.4);
}

TEST(ConfigurationTools, TemporaryMicrophoneGroupKeepsItsMicrophoneSettings)
{
    auto config = std::make_shared<NVTSEngineConfiguration>();
    auto old = std::make_shared<NVTSInputConfigurationGroup>("legacy-mic", "legacy");
    auto mic = makeInput("Norvane Cirro Mini 5", NVTSEngineItemTypeSystemDevice, "Cirro Mini");
    old->AddInput(mic);
    auto settings = std::make_shared<NVTSMicrophoneSettings>();
    // Settings and volume are placed on the member, not on the old group, so the replacement has
    // to take them from the microphone itself.
    mic->SetMicrophoneSettings(settings);
    mic->SetVolumeForMixer(0.2, kLocal);
    config->insertInputGroup(old, 0);
    Tools::ReplaceTemporaryInputGroups(config);
    auto replaced = config->GetInputGroupWithID("Tessaro Mic In 1").lock();
    ASSERT_NE(replaced, nullptr);
    // The same settings object must be reachable through the new group; a copy with equal contents
    // would fail this pointer comparison.
    EXPECT_EQ(replaced->GetMicrophoneSettings(), settings);
    EXPECT_EQ(replaced->GetInputs()[0]->GetVolumeForMixer(kLocal), 0.2);
}

}  // namespace

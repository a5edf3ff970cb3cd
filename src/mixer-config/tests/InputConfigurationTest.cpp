// Inputs and outputs: per-mix settings, effect chain edits, defaults, injection, copies.
#include "mixer-config/tests/ModelFixtures.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Checks how an input keeps its per-mix settings and its effect chain, and how an output takes
// over the data of a device. This helper turns a chain into a list of identifiers, so that the
// tests can compare order and content at once, and an empty entry shows up as "<empty>". The later
// tests turn on ownership: injection and copying hand on the same effect objects, while the lists
// that hold them are separate. An edit to an effect is therefore seen by each holder, and an edit
// to a list is not.
std::vector<std::string> ids(const NVTSFilterConfigurationList& list)
{
    std::vector<std::string> out;
    for (const auto& f : list)
        out.push_back(f ? f->mFilterConfigID : "<empty>");
    return out;
}

using Ids = std::vector<std::string>;

TEST(InputConfiguration, VolumesMutesAndBypasses)
{
    auto input = makeInput("in");
    // A mix without a volume of its own reads as 1.0, and setting one mix leaves the others at
    // that value.
    EXPECT_EQ(input->GetVolumeForMixer(kStream), 1.0);
    input->SetVolumeForMixer(0.25, kStream);
    EXPECT_EQ(input->GetVolumeForMixer(kStream), 0.25);
    EXPECT_EQ(input->GetVolumeForMixer(kLocal), 1.0);

    input->SetMutedForMixer(true, kLocal);
    input->SetMutedForMixer(true, kStream);
    // Muting the same mix again adds no second entry. The list keeps the order in which the mixes
    // were muted, so kLocal stays in front of kStream.
    input->SetMutedForMixer(true, kLocal);
    EXPECT_EQ(input->mMutedMixerIDs, (Ids{kLocal, kStream}));
    // kMicFX was not muted, and unmuting it changes nothing.
    input->SetMutedForMixer(false, kMicFX);
    input->SetMutedForMixer(false, kLocal);
    EXPECT_EQ(input->mMutedMixerIDs, (Ids{kStream}));

    input->SetAllFiltersAreBypassedForMixer(kLocal, true);
    input->SetAllFiltersAreBypassedForMixer(kLocal, true);
    EXPECT_EQ(input->mBypassedFiltersForMixerIDs, (Ids{kLocal}));
    EXPECT_TRUE(input->GetAllFiltersAreBypassedForMixer(kLocal));
}

TEST(InputConfiguration, EffectChainEditsAndMoves)
{
    auto e1 = makeFilter("E1"), e2 = makeFilter("E2"), e3 = makeFilter("E3"), x = makeFilter("X");
    auto input = makeInput("in");
    input->SetFilterConfigurations({e1, e2, e3});

    {
        LogCapture log;
        input->SetUserProvidedName("Shown");  // the line names the device, not the display name
        // The second index is the effect's position in the finished chain: taking E1 out leaves
        // E2, E3, and putting it at 2 gives E2, E3, E1.
        input->MoveFilterConfigurationAtIndexToIndex(0, 2);
        // The texts come from the builders: makeInput("in") names the device "in name", and
        // makeFilter gives the plug-in "plug" the name "plug original".
        EXPECT_EQ(log.count("Channel \"in name\": will move filter \"plug original\" from (zero-based) position 0 "
                            "to position 2"),
                  1);
    }
    EXPECT_EQ(ids(input->GetFilterConfigurations()), (Ids{"E2", "E3", "E1"}));
    input->SetFilterConfigurations({e1, e2, e3});
    input->MoveFilterConfigurationAtIndexToIndex(2, 0);
    EXPECT_EQ(ids(input->GetFilterConfigurations()), (Ids{"E3", "E1", "E2"}));
    {
        LogCapture log;
        // With three effects, 3 is no position to move to. Unlike inserting, where the count means
        // append, the move is dropped, and without a log line.
        input->MoveFilterConfigurationAtIndexToIndex(1, 3);
        EXPECT_TRUE(log.lines.empty());
    }
    EXPECT_EQ(ids(input->GetFilterConfigurations()), (Ids{"E3", "E1", "E2"}));

    input->SetFilterConfigurations({e1});
    input->SetFilterConfigurationAtIndex(1, e2);  // index == count appends
    EXPECT_EQ(ids(input->GetFilterConfigurations()), (Ids{"E1", "E2"}));
    input->SetFilterConfigurationAtIndex(0, x);
    EXPECT_EQ(ids(input->GetFilterConfigurations()), (Ids{"X", "E2"}));
    input->InsertFilterConfigurationAtIndex(2, e3);
    EXPECT_EQ(ids(input->GetFilterConfigurations()), (Ids{"X", "E2", "E3"}));
    // The entry is looked up by identifier and replaced as a whole, so the position now carries
    // the new effect's own identifier, E1.
    input->SetFilterConfigurationWithID("E2", e1);
    EXPECT_EQ(ids(input->GetFilterConfigurations()), (Ids{"X", "E1", "E3"}));
    // An index past the end removes nothing, and reading at the count, here 3, gives a null
    // pointer.
    input->RemoveFilterConfigurationAtIndex(7);
    EXPECT_EQ(input->GetFilterConfigurationAtIndex(3), nullptr);
    input->SetSettingsForFilterConfigWithID("E3", {1, 2});
    // The chain holds the same object as e3, so settings written through the input show up here.
    EXPECT_EQ(e3->mFilterSettings, (std::vector<uint8_t>{1, 2}));

    // This effect differs from the others by its plug-in ID, "gone" against "plug", and removal
    // goes by that ID and not by the effect's own.
    auto other = makeFilter("O", "gone");
    input->AddFilterConfiguration(other);
    input->RemoveAllFilterConfigurationsWithPluginIDs({"gone"});
    EXPECT_EQ(ids(input->GetFilterConfigurations()), (Ids{"X", "E1", "E3"}));
}

TEST(InputConfiguration, OutOfRangeInsertsAreRefusedWithALogLine)
{
    auto input = makeInput("in");
    input->AddFilterConfiguration(makeFilter("E1"));
    LogCapture log;
    // The chain has one effect, so index 1 would still append. Both 5 and 2 lie beyond that and
    // are refused, with one log line for each call.
    input->InsertFilterConfigurationAtIndex(5, makeFilter("X"));
    input->SetFilterConfigurationAtIndex(2, makeFilter("Y"));
    EXPECT_EQ(ids(input->GetFilterConfigurations()), (Ids{"E1"}));
    EXPECT_EQ(log.count("out of range"), 2);
}

TEST(InputConfiguration, ActiveFiltersIgnoreNamedEffectsAndBypassedMixes)
{
    auto recorder = makeFilter("R", "rec", {kLocal, kStream});
    // The ignored names are matched against the plug-in's display name, which makeFilter would
    // otherwise set to "rec display".
    recorder->mPluginDisplayName = "Norvane Sample Recorder";
    auto input = makeInput("in");
    input->SetFilterConfigurations({recorder});
    const std::vector<std::string> ignored{"Norvane Sample Recorder"};
    EXPECT_FALSE(input->HasActiveFiltersIngoringFilterNames(ignored));
    input->AddFilterConfiguration(makeFilter("S", "p", {kStream}));
    EXPECT_TRUE(input->HasActiveFiltersIngoringFilterNames(ignored));
    // This effect is active in kMicFX alone, which is not bypassed. The answer below is still
    // false, so activity in that mix does not count here.
    input->AddFilterConfiguration(makeFilter("F", "p", {kMicFX}));
    input->SetAllFiltersAreBypassedForMixer(kLocal, true);
    input->SetAllFiltersAreBypassedForMixer(kStream, true);
    EXPECT_FALSE(input->HasActiveFiltersIngoringFilterNames(ignored));
}

TEST(InputConfiguration, DefaultFilterStatesAreCreatedOnceAndUpdated)
{
    auto input = makeInput("in");
    // An empty state creates no entry, so a node without settings leaves no trace in the defaults.
    input->UpdateDefaultFilterConfigSettingsWithID("node", {});
    EXPECT_TRUE(input->GetDefaultFilterConfigurations().empty());
    input->UpdateDefaultFilterConfigSettingsWithID("node", {1});
    // The second call finds the entry made by the first and replaces its state, hence one entry
    // with {2, 3}.
    input->UpdateDefaultFilterConfigSettingsWithID("node", {2, 3});
    const auto defaults = input->GetDefaultFilterConfigurations();
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_EQ(defaults[0]->mPluginCategory, "Fx");
    EXPECT_EQ(defaults[0]->mPluginVendor, "Norvane");
    EXPECT_EQ(defaults[0]->mPluginID, "node");
    EXPECT_EQ(defaults[0]->mFilterSettings, (std::vector<uint8_t>{2, 3}));
}

TEST(InputConfiguration, InjectReplacesTheTargetsMixerSettings)
{
    auto source = makeInput("src");
    auto effect = makeFilter("E");
    source->SetVolumeForMixer(0.3, kStream);
    source->SetMutedForMixer(true, kLocal);
    source->SetAllFiltersAreBypassedForMixer(kStream, true);
    source->SetVolumesLinked(true);
    source->AddFilterConfiguration(effect);

    // The target gets values the source lacks, so anything merged instead of replaced would show
    // up below.
    auto target = makeInput("dst");
    target->SetVolumeForMixer(0.9, kLocal);
    target->SetMutedForMixer(true, kMicFX);
    target->AddFilterConfiguration(makeFilter("Old"));
    target->AddDefaultFilterConfig(makeFilter("D"));
    source->InjectMixerSettings(target);

    // The whole map is taken over: the target's 0.9 for kLocal is gone, and only the source's 0.3
    // for kStream is left.
    EXPECT_EQ(target->mVolumes, source->mVolumes);
    EXPECT_EQ(target->mMutedMixerIDs, (Ids{kLocal}));
    EXPECT_EQ(target->mBypassedFiltersForMixerIDs, (Ids{kStream}));
    EXPECT_TRUE(target->GetVolumesLinked());
    ASSERT_EQ(target->GetFilterCount(), 1u);
    // Source and target now hold the same effect object, not two equal ones.
    EXPECT_EQ(target->GetFilterConfigurationAtIndex(0), effect);
    // The target's default effect states are not part of the injected settings and stay.
    EXPECT_EQ(target->GetDefaultFilterConfigurations().size(), 1u);
    source->InjectMixerSettings(nullptr);  // refused without a crash
}

TEST(InputConfiguration, CopySharesEffectsButNotLists)
{
    auto input = makeInput("in");
    input->AddFilterConfiguration(makeFilter("E"));
    auto copy = std::make_shared<NVTSInputConfiguration>(*input);
    // The copy's list is its own but points to the same effect, so this change is visible in the
    // original too.
    copy->GetFilterConfigurationAtIndex(0)->mFilterSettings = {5};
    EXPECT_EQ(input->GetFilterConfigurationAtIndex(0)->mFilterSettings, (std::vector<uint8_t>{5}));
    copy->SetMutedForMixer(true, kLocal);
    EXPECT_FALSE(input->GetMutedForMixer(kLocal));
    // The copy must refer to itself. Carrying over the original's weak pointer would hand out the
    // wrong object wherever a shared pointer is made from it.
    EXPECT_EQ(copy->weak_from_this().lock(), copy);
}

TEST(OutputConfiguration, TerminalTypesAndUpdateFromDevice)
{
    NVTSOutputConfiguration output("A", "Speakers", NVTSEngineItemTypeSystemDevice, kLocal);
    // With false as second argument the terminal type is left alone; the same call with true
    // changes it.
    output.SetSecondaryTerminalType(NVTSAudioOutputTerminalTypeHeadphones, false);
    EXPECT_EQ(output.mTerminalType, NVTSAudioOutputTerminalTypeSpeaker);
    output.SetSecondaryTerminalType(NVTSAudioOutputTerminalTypeHeadphones, true);
    EXPECT_EQ(output.mTerminalType, NVTSAudioOutputTerminalTypeHeadphones);
    EXPECT_EQ(output.DefaultImageName(true), "icons-24-x-24-outputs-device.svg");

    // These values are set before the update to tell two groups apart. Volume, secondary output
    // and mix belong to the user's setup and stay, while identifier, type, path and default flag
    // come from the device, and the output becomes available again.
    output.SetIsAvailable(false);
    output.mVolume = 0.5;
    output.mSecondaryOutputID = "B";
    NVTSSystemOutputDevice device("NorvaneTessaroStreamOut", "Tessaro Stream", NVTSEngineItemTypeVirtualDevice, true,
                                  NVTSAudioOutputTerminalTypeSpeaker, "12");
    output.UpdateWithOutput(device);
    EXPECT_TRUE(output.GetIsAvailable());
    EXPECT_EQ(output.mVolume, 0.5);
    EXPECT_EQ(output.mSecondaryOutputID, "B");
    EXPECT_EQ(output.GetIdentifier(), "NorvaneTessaroStreamOut");
    EXPECT_EQ(output.GetItemType(), NVTSEngineItemTypeVirtualDevice);
    EXPECT_EQ(output.GetDevicePath(), "12");
    EXPECT_TRUE(output.GetIsSystemDefaultDevice());
    EXPECT_TRUE(output.GetIsStreamTessaroOutput());
    EXPECT_FALSE(output.GetIsAggreateOutput());
    EXPECT_EQ(output.mMixerID, kLocal);
}

}  // namespace

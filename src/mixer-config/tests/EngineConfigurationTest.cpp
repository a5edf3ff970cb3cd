// The whole configuration: deep lookups, first-match rules, edits and refused indexes.
#include "mixer-config/tests/ModelFixtures.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Provides a small configuration in which the identifier "dup" occurs twice, once at the top level
// and once inside a group, so that lookups have to choose.
class EngineConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = std::make_shared<NVTSEngineConfiguration>();
        // [plain "dup", group "G" with members "mic-1" and "dup", plain "p2"]
        plain = makeInput("dup");
        // Each insertion uses the current count as its index, which appends. A larger index would
        // be refused. The group must be in place before the two calls that add members, because
        // they find it by its identifier.
        config->insertInput(plain, 0);
        group = std::make_shared<NVTSInputConfigurationGroup>("G", "Group");
        config->insertInputGroup(group, 1);
        config->insertInput("p2", "P2", NVTSEngineItemTypeApplicationAudio, 2);
        config->AddInputToGroup("mic-1", "Mic", NVTSEngineItemTypeSystemDevice, "G");
        config->AddInputToGroup(NVTSSystemInputDevice("dup", "Dup", NVTSEngineItemTypeApplicationAudio, false,
                                                      NVTSAudioOutputTerminalTypeApplicationAudio, ""),
                                "G");
    }

    // Lists the top level only, in order; members of a group do not appear.
    std::vector<std::string> topIds() const
    {
        std::vector<std::string> out;
        for (const auto& input : config->GetInputs())
            out.push_back(input->GetIdentifier());
        return out;
    }

    std::shared_ptr<NVTSEngineConfiguration> config;
    // These are the same objects the configuration holds, so tests can compare addresses and look
    // at the effect of a call from both sides.
    std::shared_ptr<NVTSInputConfiguration> plain;
    std::shared_ptr<NVTSInputConfigurationGroup> group;
};

TEST(EngineConfiguration, NewConfigurationDefaults)
{
    NVTSEngineConfiguration config;
    EXPECT_EQ(config.getInputCount(), 0u);
    EXPECT_EQ(config.getOutputCount(), 0u);
    EXPECT_EQ(config.getInputBufferSizeMSec(), 30u);
    EXPECT_EQ(config.getOutputBufferSizeMSec(), 30u);
    EXPECT_EQ(config.getMixerBufferSizeMSec(), 30u);
    EXPECT_EQ(config.mBufferSetting->mAudioFilterBufferSizeMSec.count(), 10u);
    // The largest 64-bit value, 2^64 - 1, stands for "not found". It has to be compared before it
    // is used as an index.
    EXPECT_EQ(config.GetIndexOfInputWithID("x"), 18446744073709551615ull);
    LogCapture log;
    EXPECT_EQ(config.getInputAtIndex(0).lock(), nullptr);
    EXPECT_EQ(log.count("Index <0> for input out of range"), 1);
    // The output getter returns an empty pointer without logging, so the line from the input
    // getter remains the only one.
    EXPECT_EQ(config.getOutputAtIndex(0).lock(), nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(EngineConfigurationTest, DeepOrdersAndFirstMatchLookups)
{
    // In all five: dup, G, mic-1, the member dup and p2. The plain count leaves out the group
    // itself and gives four.
    EXPECT_EQ(config->GetAllInputsDeep().size(), 5u);
    EXPECT_EQ(config->GetPlainInputsDeep().size(), 4u);
    EXPECT_EQ(config->GetInputGroups().size(), 1u);

    // A member only: found deep, not at the top level.
    EXPECT_NE(config->getInputWithID("mic-1").lock(), nullptr);
    EXPECT_NE(config->GetChildInputWithID("mic-1").lock(), nullptr);
    // Index lookups cover the top level only, so a member has no index although it can be found by
    // identifier.
    EXPECT_EQ(config->GetIndexOfInputWithID("mic-1"), config->mInvalidIndex);
    EXPECT_EQ(config->GetInputGroupWithChildInputID("mic-1").lock(), group);
    // The group's own identifier.
    EXPECT_EQ(config->getInputWithID("G").lock(), group);
    EXPECT_EQ(config->GetInputGroupWithID("G").lock(), group);
    EXPECT_EQ(config->GetChildInputWithID("G").lock(), nullptr);
    EXPECT_EQ(config->GetInputGroupWithID("dup").lock(), nullptr);  // first match is plain
    // The plain entry before the group wins over the member with the same identifier.
    EXPECT_EQ(config->getInputWithID("dup").lock(), plain);
    EXPECT_EQ(config->getInputGroupAtIndex(1).lock(), group);
    EXPECT_EQ(config->getInputGroupAtIndex(0).lock(), nullptr);

    // This question ignores case, since the member is stored as "mic-1", and it also looks inside
    // groups.
    EXPECT_TRUE(config->GetHasAnyInputsWithIDs({"nothing", "MIC-1"}));
    EXPECT_FALSE(config->GetHasAnyInputsWithIDs({}));
    EXPECT_EQ(config->GetIndexOfInputWithID("MIC-1"), config->mInvalidIndex);
}

TEST_F(EngineConfigurationTest, OutputLookups)
{
    auto output = config->insertOutput("A", "Out", NVTSEngineItemTypeSystemDevice, kLocal,
                                       NVTSAudioOutputTerminalTypeHeadphones, 0)
                      .lock();
    ASSERT_NE(output, nullptr);
    output->mSecondaryOutputID = "B";
    // The second argument decides whether the secondary identifier may match as well; with false
    // only "A" would be found.
    EXPECT_EQ(config->getOutputWithID("B", false).lock(), nullptr);
    EXPECT_EQ(config->getOutputWithID("B", true).lock(), output);
    EXPECT_EQ(config->GetOutputIDForMixerID(kLocal), "A");
    EXPECT_EQ(config->GetSecondaryOutputIDForMixerID(kLocal), "B");
    EXPECT_EQ(config->GetOutputIDForMixerID(kStream), "");
    // An unavailable output drops out of the active count but stays in the list, as the full count
    // of 1 at the end shows.
    output->SetIsAvailable(false);
    EXPECT_EQ(config->getActiveOutputCount(), 0u);

    LogCapture log;
    // With one output the only valid index is 0, so an index equal to the count is refused and
    // logged.
    config->removeOutputAtIndex(1);
    EXPECT_EQ(log.count("Index <1> for output out of range"), 1);
    EXPECT_EQ(config->getOutputCount(), 1u);
}

TEST_F(EngineConfigurationTest, MovesAndRefusedIndexes)
{
    config->insertInput("p3", "P3", NVTSEngineItemTypeApplicationAudio, 3);
    // [dup, G, p2, p3] ~ [W, X, Y, Z]
    config->MoveInputAtIndexToIndex(0, 2);
    EXPECT_EQ(topIds(), (std::vector<std::string>{"G", "p2", "dup", "p3"}));
    config->MoveInputAtIndexToIndex(3, 1);
    EXPECT_EQ(topIds(), (std::vector<std::string>{"G", "p3", "p2", "dup"}));

    LogCapture log;
    // There are four inputs, so 4 is no valid target for a move, although an insertion at 4 would
    // append.
    config->MoveInputAtIndexToIndex(0, 4);
    EXPECT_EQ(config->insertInput("late", "L", NVTSEngineItemTypeApplicationAudio, 9).lock(), nullptr);
    config->insertInput(makeInput("late2"), 9);
    EXPECT_EQ(config->insertOutput("o", "O", NVTSEngineItemTypeSystemDevice, kLocal,
                                   NVTSAudioOutputTerminalTypeSpeaker, 1)
                  .lock(),
              nullptr);
    config->removeInputAtIndex(4);
    EXPECT_EQ(topIds(), (std::vector<std::string>{"G", "p3", "p2", "dup"}));
    EXPECT_EQ(config->getOutputCount(), 0u);
    // One line for each of the five refused calls: the move, two input insertions, the output
    // insertion and the removal. The move also used index 4 but is worded differently, so the
    // removal's message is counted once.
    EXPECT_EQ(log.lines.size(), 5u);
    EXPECT_EQ(log.count("Index <4> for input out of range"), 1);

    config->removeInputFromGroup("mic-1", "G");
    EXPECT_EQ(group->GetInputs().size(), 1u);
    // Removing the group takes its remaining member along, and the three plain entries are left.
    config->removeInputAtIndex(0);
    EXPECT_EQ(config->getInputCount(), 3u);
}

TEST_F(EngineConfigurationTest, EffectChainsAddressedByIdentifier)
{
    auto e1 = makeFilter("E1", "keep"), x = makeFilter("X", "gone");
    config->AddFilterConfigurationForInputWithID("G", e1);
    config->InsertFilterConfigurationAtIndexForInputWithID("G", 1, makeFilter("E2", "keep"));
    // Replaces E2, which the line before appended at index 1. Members then hold the same effect
    // object as the group, not a copy, so a change to it shows in every chain.
    config->SetFilterConfigurationAtIndexForInputWithID("G", 1, x);
    for (const auto& member : group->GetInputs())
        EXPECT_EQ(member->GetFilterConfigurationAtIndex(1), x);
    EXPECT_EQ(group->GetFilterConfigurationAtIndex(1), x);
    EXPECT_EQ(config->GetFilterCountForInputWithID("G"), 2u);
    EXPECT_EQ(config->GetFilterCountForInputWithID("none"), 0u);

    config->AddFilterConfigurationForInputWithID("p2", makeFilter("P", "keep"));
    // E1 and X from the group's chain and P from p2. Counting the members too would give seven.
    EXPECT_EQ(config->GetAllFilterConfigurations().size(), 3u);  // group chain + p2, no members

    // Goes by plug-in identifier, not effect identifier, so X leaves the group's members and E1
    // stays. Removing index 0 afterwards empties the chain, and a read at that index then gives a
    // null pointer.
    config->RemoveAllFilterConfigurationsWithPluginIDs({"gone"});
    for (const auto& member : group->GetInputs())
        EXPECT_EQ(member->GetFilterConfigurations(), (NVTSFilterConfigurationList{e1}));
    config->RemoveFilterConfigurationAtIndexForInputWithID("G", 0);
    EXPECT_EQ(config->GetFilterConfigurationAtIndexForInputWithID("G", 0), nullptr);
}

}  // namespace

// The sample-recorder controller against Loopkeep units found through the component registry,
// registered with the plug-in parameter service in the monitor and stream mixes as a graph
// registers them, over the real configuration manager and a recording engine.
#include "app/controller/NVTSDidodaZerazozaController.h"

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/Simulation.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "core-audio/Simulation.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace NVTSSharedNames;

// Type, subtype and manufacturer identify the unit. The zero flags and mask leave the component
// search unrestricted by flags.
const AudioComponentDescription kLoopkeep{kAudioUnitType_Effect, FourCC("Dado"), FourCC("Manu"), 0, 0};

// Both identifiers are needed: the controller is addressed with the group's, while the parameter
// service and the engine journal use the microphone's.
struct MicrophoneChannel {
    std::shared_ptr<NVTSInputConfigurationGroup> group;
    std::string microphoneID;
};

class DidodaZerazozaControllerTest : public ::testing::Test {
protected:
    // The simulations are reset before any unit is created, and the clock is driven so that
    // dispatched work does not depend on real time. The parameter service is one shared instance,
    // fetched here and deleted in TearDown so that no registration reaches the next test.
    void SetUp() override
    {
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        DispatchSimulation::useDrivenClock();
        engine->mixing = true;
        parameters = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();
    }
    // The order matters. The controller goes first because it works on the service, and the
    // service goes before the units because it was given the nodes that hold them. Pending work is
    // then drained while the driven clock is still in place, and only after that do the real clock
    // and a fresh toolbox state return.
    void TearDown() override
    {
        controller.reset();
        NVTSPluginParameterCommunication::deletePluginParameterCommunicationInstance();
        for (const auto& [key, nodes] : registered)
            for (const auto& node : nodes)
                AudioComponentInstanceDispose(node->mAudioUnit);
        DispatchSimulation::waitUntilIdle();
        DispatchSimulation::useRealClock();
        AudioToolboxSimulation::reset();
    }

    // A microphone channel whose chain is the recorder, "eq" (monitor and stream) and "comp"
    // (stream only), each a Loopkeep unit in both mixes.
    MicrophoneChannel AddMicrophoneChannel(int number)
    {
        // The number keeps channels apart: 1 gives group "Tessaro Mic In 1", microphone "Norvane
        // Cirro Solo 1001" and effects "rec1", "eq1" and "comp1".
        const std::string groupID = "Tessaro Mic In " + std::to_string(number);
        const std::string microphoneID = "Norvane Cirro Solo " + std::to_string(1000 + number);
        auto group = std::make_shared<NVTSInputConfigurationGroup>(groupID, groupID);
        group->AddInput(std::make_shared<NVTSInputConfiguration>(microphoneID, "Norvane Cirro Solo",
                                                                 NVTSEngineItemTypeSystemDevice));
        for (const auto& [id, mixes] : std::vector<std::pair<std::string, std::set<std::string>>>{
                 {"rec" + std::to_string(number), {kLocal, kStream}},
                 {"eq" + std::to_string(number), {kLocal, kStream, kMicFX}},
                 {"comp" + std::to_string(number), {kStream}}}) {
            // All three effects carry the same plug-in ID, so that ID does not single out the
            // recorder here. It is the effect at index 0 of the chain, the one SetPlaying and
            // Playing address.
            auto effect = std::make_shared<NVTSFilterConfiguration>(id, kSampleRecorderPluginID, id, id, "Fx",
                                                                    "Norvane", "");
            effect->mActiveMixerIDs = mixes;
            group->AddFilterConfiguration(effect);
        }
        configuration->insertInput(group, configuration->getInputCount());
        // Each mix gets its own node and unit for every effect, six units per channel. "comp" has
        // a unit in the monitor mix too, although that mix is not in its active set.
        for (const char* mix : {kMixIDMonitor, kMixIDStream}) {
            NVTSPluginParameterCommunication::NodeList nodes;
            for (const auto& effect : group->GetFilterConfigurations()) {
                auto node = std::make_shared<NVTSAudioEngineGraphNode>(effect->mPluginDisplayName);
                node->mFilterID = effect->mFilterConfigID;
                AudioComponent component = AudioComponentFindNext(nullptr, &kLoopkeep);
                // EXPECT instead of ASSERT, because ASSERT macros cannot be used in a function
                // that returns a value. The check below therefore guards the creation of the
                // instance.
                EXPECT_NE(component, nullptr) << "the built plug-in folder holds Loopkeep.component";
                if (component) {
                    EXPECT_EQ(AudioComponentInstanceNew(component, &node->mAudioUnit), noErr);
                }
                nodes.push_back(node);
            }
            // Registered under the microphone's identifier, not the group's, so parameter calls
            // must use the microphone's too.
            parameters->startListeningToParametersForFiltersFromInput(microphoneID, &nodes, mix);
            // Kept under mix plus microphone for two uses: Bypassed looks up the nodes here, and
            // TearDown disposes of the units through this map.
            registered[std::string(mix) + microphoneID] = nodes;
        }
        return {group, microphoneID};
    }
    // Bypass of each effect of the channel in the mix, in chain order.
    std::vector<bool> Bypassed(const MicrophoneChannel& channel, const std::string& mix)
    {
        // Reads the bypass state from the units themselves, not from the configuration, so it
        // shows what the controller really applied. The flag starts at 0 for each unit, so a read
        // that sets nothing counts as not bypassed.
        std::vector<bool> result;
        for (const auto& node : registered[mix + channel.microphoneID]) {
            UInt32 on = 0;
            UInt32 size = sizeof on;
            AudioUnitGetProperty(node->mAudioUnit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &on,
                                 &size);
            result.push_back(on != 0);
        }
        return result;
    }
    // No mix is named: the recorder is addressed by microphone, effect identifier and parameter
    // name. The switch is a float parameter, 1 for playing and 0 for stopped.
    void SetPlaying(const MicrophoneChannel& channel, bool playing)
    {
        parameters->setPluginParameterWithName(channel.microphoneID, channel.group->GetFilterConfigurationAtIndex(0)->mFilterConfigID,
                                               kSampleRecorderPlaying, playing ? 1.0f : 0.0f);
    }
    float Playing(const MicrophoneChannel& channel)
    {
        return parameters->getPluginParameterValueWithName(
            channel.microphoneID, channel.group->GetFilterConfigurationAtIndex(0)->mFilterConfigID,
            kSampleRecorderPlaying);
    }
    // Counts only unmutes of this microphone in the monitor mix, from the start of the test or the
    // last time the journal was cleared. An unmute in another mix does not match the text.
    int Unmutes(const std::string& microphoneID) const
    {
        return int(std::count(journal.begin(), journal.end(), "unmute " + kLocal + " " + microphoneID));
    }

    // The order of these members matters: the engine is built from the journal, the manager from
    // the engine, and the configuration comes from the manager.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    NVTSPluginParameterCommunication* parameters = nullptr;
    std::map<std::string, NVTSPluginParameterCommunication::NodeList> registered;
    // Left empty by SetUp. Each test creates it after adding its channels, because the constructor
    // already stops recorders and applies switches to the channels it finds.
    std::unique_ptr<NVTSDidodaZerazozaController> controller;
};

TEST_F(DidodaZerazozaControllerTest, StartUpStopsAndRewindsAndAppliesTheStoredSwitches)
{
    auto channel = AddMicrophoneChannel(1);
    // The switch is stored in the group before the controller exists, so only the controller's
    // start can carry it to the units.
    channel.group->SetAllFiltersAreBypassedForMixer(kStream, true);
    SetPlaying(channel, true);
    // Confirms that the recorder really plays beforehand. Without this, the 0 expected after
    // construction would prove nothing.
    ASSERT_EQ(Playing(channel), 1.0f);

    controller = std::make_unique<NVTSDidodaZerazozaController>(manager);
    EXPECT_EQ(Playing(channel), 0.0f);
    EXPECT_EQ(Bypassed(channel, kStream), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Bypassed(channel, kLocal), (std::vector<bool>{false, false, false}));
    // Stopping at start-up is not a restart, so the microphone is not unmuted.
    EXPECT_EQ(Unmutes(channel.microphoneID), 0);
}

TEST_F(DidodaZerazozaControllerTest, AllEffectsOffKeepsAPlayingRecorderAndTheMicrophoneAudible)
{
    auto channel = AddMicrophoneChannel(1);
    controller = std::make_unique<NVTSDidodaZerazozaController>(manager);
    const std::string groupID = channel.group->GetIdentifier();

    // Stopped: every effect bypassed in that mix, the recorder included.
    controller->didChangeFilterBypassStateForInputAndMixer(groupID, kStream, true);
    EXPECT_EQ(Bypassed(channel, kStream), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Bypassed(channel, kLocal), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(Unmutes(channel.microphoneID), 0);

    // On again: the monitor mix's membership decides ("comp" is not in it).
    controller->didChangeFilterBypassStateForInputAndMixer(groupID, kStream, false);
    // In chain order "rec1" and "eq1" come back. "comp1" stays bypassed even though the stream mix
    // is in its own set, because the monitor mix is not.
    EXPECT_EQ(Bypassed(channel, kStream), (std::vector<bool>{false, false, true}));

    // Playing: the recorder keeps running and the microphone is unmuted in the monitor mix.
    SetPlaying(channel, true);
    // Playback changes the outcome: the unit at index 0 stays active while the two behind it are
    // bypassed. With the recorder stopped, the same switch bypassed all three.
    controller->didChangeFilterBypassStateForInputAndMixer(groupID, kLocal, true);
    EXPECT_EQ(Bypassed(channel, kLocal), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(Unmutes(channel.microphoneID), 1);

    // Groups that are no microphone channels are left alone.
    controller->didChangeFilterBypassStateForInputAndMixer("Tessaro Music", kLocal, true);
    // The microphone's own identifier is not a channel group's, so this call is ignored as well
    // and the count stays at 1.
    controller->didChangeFilterBypassStateForInputAndMixer(channel.microphoneID, kLocal, true);
    EXPECT_EQ(Unmutes(channel.microphoneID), 1);
}

TEST_F(DidodaZerazozaControllerTest, OnlyTheMonitorOutputChangeRestartsAPlayingRecording)
{
    auto channel = AddMicrophoneChannel(1);
    controller = std::make_unique<NVTSDidodaZerazozaController>(manager);
    SetPlaying(channel, true);

    // Drops what was recorded during set-up, so the counts below come from the output changes
    // alone.
    journal.clear();
    manager->NotifyOutputSelectionChanged(AddOutput(*configuration, "stream out", kStream));
    EXPECT_EQ(Unmutes(channel.microphoneID), 0);

    manager->NotifyOutputSelectionChanged(AddOutput(*configuration, "headphones", kLocal));
    // This count is the evidence for the restart. The playing parameter is 1 before and after, so
    // on its own it could not tell a restart from no reaction.
    EXPECT_EQ(Unmutes(channel.microphoneID), 1);
    EXPECT_EQ(Playing(channel), 1.0f);  // started again from the beginning
}

TEST_F(DidodaZerazozaControllerTest, ReapplyingVisitsEveryMicrophoneChannel)
{
    auto first = AddMicrophoneChannel(1);
    auto second = AddMicrophoneChannel(2);
    controller = std::make_unique<NVTSDidodaZerazozaController>(manager);
    // The switches are set on the groups directly, without telling the controller. Both channels
    // are changed in both mixes, so a pass that stopped after the first channel or mix would leave
    // units active.
    for (const auto& channel : {first, second}) {
        channel.group->SetAllFiltersAreBypassedForMixer(kLocal, true);
        channel.group->SetAllFiltersAreBypassedForMixer(kStream, true);
    }
    // Called by hand, it takes the stored switches of all channels to their units in one go.
    controller->updateMixerBypassCallback();
    for (const auto& channel : {first, second})
        for (const std::string& mix : {kLocal, kStream})
            EXPECT_EQ(Bypassed(channel, mix), (std::vector<bool>{true, true, true})) << channel.microphoneID << mix;
}

TEST_F(DidodaZerazozaControllerTest, EffectSwitchedOffAndOnGetsBackExactlyItsMixes)
{
    auto channel = AddMicrophoneChannel(1);
    controller = std::make_unique<NVTSDidodaZerazozaController>(manager);
    const std::string groupID = channel.group->GetIdentifier();
    // Both effects are fetched before the switching, so the checks below look at these same
    // objects and would notice if they were replaced.
    auto comp = channel.group->GetFilterConfigurationWithID("comp1");
    auto eq = channel.group->GetFilterConfigurationWithID("eq1");

    // Cleared so that the "update" entries counted below come from the two switches and not from
    // building the channel.
    journal.clear();
    manager->ChangeStateForInputFilterConfig(groupID, "comp1", false, true);
    manager->ChangeStateForInputFilterConfig(groupID, "eq1", false, true);
    EXPECT_TRUE(comp->mActiveMixerIDs.empty());
    // Switching off takes away the monitor and stream mixes only. "eq1" keeps kMicFX, while
    // "comp1" had nothing but the stream mix and ends up with an empty set.
    EXPECT_EQ(eq->mActiveMixerIDs, (std::set<std::string>{kMicFX}));
    // The whole configuration went to the engine again.
    EXPECT_GE(std::count(journal.begin(), journal.end(), "update"), 2);

    // The reduced sets no longer tell which mixes to restore, so the earlier membership has to be
    // remembered while an effect is off. Adding both mixes to every effect would wrongly put
    // "comp1" into the monitor mix.
    manager->ChangeStateForInputFilterConfig(groupID, "comp1", true, true);
    manager->ChangeStateForInputFilterConfig(groupID, "eq1", true, true);
    EXPECT_EQ(comp->mActiveMixerIDs, (std::set<std::string>{kStream}));
    EXPECT_EQ(eq->mActiveMixerIDs, (std::set<std::string>{kLocal, kStream, kMicFX}));
    // The member holds the same effects.
    EXPECT_EQ(channel.group->GetInputs().at(0)->GetFilterConfigurationWithID("comp1"), comp);
}

}  // namespace

// Input volumes, mutes and levels: the linked-volume table, policy refusals, muted mixes,
// group mutes, the engine-only mute and the mix that stands for levels.
#include "config-manager/tests/ManagerTestSupport.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Drives the configuration manager's volume, mute and level calls against a fake engine, then
// checks the values stored in the configuration, the gains in the fake mixers and the journal.
// Engine and observer write to that one journal, so comparing it whole proves the order of engine
// calls and announcements and that nothing else happened. Tests prepare the input, call
// SetUpMixes, then make their changes through the manager.
class InputVolumes : public ::testing::Test {
protected:
    // One output per mix, in the given order; each mix's mixer plays the input "mic".
    void SetUpMixes(const std::vector<std::string>& mixes)
    {
        manager->setVolumePolicyDelegate(policy);
        manager->addConfigurationObserver(observer);
        for (const auto& mix : mixes) {
            AddOutput(*configuration, "out " + mix, mix);
            engine->AddMixer(mix)->AddInputWithID("mic");
        }
        // Index 0 is taken here, so tests that add a group insert it at 1.
        configuration->insertInput(input, 0);
        // Switched on last, once outputs, mixers and input exist. PolicyRefusals and
        // UnknownInputsWarnAndChangeNothing expect an empty journal without clearing it, so on a
        // fresh fixture this method must journal nothing.
        engine->mixing = true;
    }
    // Searching backwards from position 0 can match only at the start of a line, which makes this
    // a starts-with test. The prefix "A: " therefore selects the observer's announcements and
    // leaves out engine lines such as "gain ...".
    int CountJournal(const std::string& prefix) const
    {
        return int(std::count_if(journal.begin(), journal.end(),
                                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    }

    // Must stay the first member: members are built in declaration order and destroyed in reverse,
    // and the observer keeps a reference to the journal for its whole life.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager =
        std::make_shared<NVTSEngineConfigurationManager>(engine);
    // Fetched from the manager, so it has to be declared after it. Tests edit this object directly
    // and expect the manager to see the change.
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    std::shared_ptr<TestPolicyDelegate> policy = std::make_shared<TestPolicyDelegate>();
    std::shared_ptr<RecordingObserver> observer = std::make_shared<RecordingObserver>("A", journal);
    std::shared_ptr<NVTSInputConfiguration> input =
        std::make_shared<NVTSInputConfiguration>("mic", "Mic", NVTSEngineItemTypeSystemDevice);
};

// One row of the table. volumes and expected run parallel to mixes, so the three lists need the
// same length.
struct VolumeCase {
    const char* what;
    std::vector<std::string> mixes;
    std::vector<double> volumes;
    bool linked;
    bool forceLink;
    // Index into mixes, not a mixer ID.
    size_t requestMix;
    double request;
    std::vector<double> expected;
    // False when the requested mix could not reach the requested value. A clipped companion mix
    // does not make it false.
    bool result;
};

TEST_F(InputVolumes, VolumeChangesByTable)
{
    // A linked change moves the mixes by the same step. In the first row 0.5 to 1.0 asks for +0.5,
    // but the other mix has only 0.2 left below 1, so both move by 0.2 to 1.0 and 0.7. With
    // forceLink the step of +0.3 stays whole and 0.9 is clipped to 1.0. The effects mix never
    // shortens the step: 0.1 - 0.3 just ends at 0.0.
    const std::vector<VolumeCase> cases{
        {"linked, shrunk at the top", {kLocal, kStream}, {0.8, 0.5}, true, false, 1, 1.0, {1.0, 0.7}, false},
        {"linked, reached", {kLocal, kStream}, {0.8, 0.5}, true, false, 1, 0.6, {0.9, 0.6}, true},
        {"force link clips each mix", {kLocal, kStream}, {0.9, 0.2}, false, true, 1, 0.5, {1.0, 0.5}, true},
        {"linked, a mix at 0 stops a decrease", {kLocal, kStream}, {0.0, 0.5}, true, false, 1, 0.3, {0.0, 0.5},
         false},
        {"microphone-effects mix is kept above 0", {kLocal, kStream, kMicFX}, {0.5, 0.5, 0.1}, true, false, 0, 0.2,
         {0.2, 0.2, 0.0}, true},
        {"microphone-effects mix is kept below 1", {kLocal, kStream, kMicFX}, {0.5, 0.5, 0.9}, true, false, 0, 0.8,
         {0.8, 0.8, 1.0}, true},
        {"single mix is not clipped", {kLocal, kStream}, {0.8, 0.5}, false, false, 1, 1.3, {0.8, 1.3}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        journal.clear();
        // Each row gets a new configuration, new mixers and a new input, so volumes and the linked
        // flag of the previous row cannot leak into it.
        configuration = std::make_shared<NVTSEngineConfiguration>();
        engine->mixers.clear();
        manager->SetActiveConfiguration(configuration);
        input = std::make_shared<NVTSInputConfiguration>("mic", "Mic", NVTSEngineItemTypeSystemDevice);
        input->SetVolumesLinked(c.linked);
        for (size_t i = 0; i < c.mixes.size(); ++i)
            input->SetVolumeForMixer(c.volumes[i], c.mixes[i]);
        // Registers the same observer again on each pass, yet the count at the end of the loop
        // still expects one announcement per mix.
        SetUpMixes(c.mixes);
        journal.clear();

        EXPECT_EQ(manager->SetInputNodeVolumeForMixer("mic", c.mixes[c.requestMix], c.request, c.forceLink), c.result);
        const bool allMixes = c.linked || c.forceLink;
        for (size_t i = 0; i < c.mixes.size(); ++i) {
            EXPECT_NEAR(manager->GetInputNodeVolumeForMixer("mic", c.mixes[i]), c.expected[i], 1e-9) << c.mixes[i];
            // In an unlinked change only the requested mix has its gain checked; the others are
            // checked through their stored volume.
            if (allMixes || i == c.requestMix) {
                EXPECT_NEAR(engine->mixers[c.mixes[i]]->gains["mic"], c.expected[i], 1e-9) << c.mixes[i];
            }
        }
        // Announcements follow the mixes addressed, not the values changed: the row stopped at 0
        // leaves both volumes as they were and still expects two.
        EXPECT_EQ(CountJournal("A: volume mic "), allMixes ? int(c.mixes.size()) : 1);
    }
}

TEST_F(InputVolumes, PolicyRefusals)
{
    input->SetVolumeForMixer(0.5, kLocal);
    input->SetVolumeForMixer(0.5, kStream);
    SetUpMixes({kLocal, kStream});
    policy->refusedVolumeMixes = {kStream};
    // Refusing a single-mix change fails the call and leaves volume, engine and observers
    // untouched.
    EXPECT_FALSE(manager->SetInputNodeVolumeForMixer("mic", kStream, 0.7, false));
    EXPECT_DOUBLE_EQ(input->GetVolumeForMixer(kStream), 0.5);
    EXPECT_TRUE(journal.empty());

    // A linked change keeps the refused mix and still announces it.
    input->SetVolumesLinked(true);
    // Succeeds because the requested mix was allowed; the refusal of the companion mix does not
    // fail the call.
    EXPECT_TRUE(manager->SetInputNodeVolumeForMixer("mic", kLocal, 0.7, false));
    EXPECT_DOUBLE_EQ(input->GetVolumeForMixer(kLocal), 0.7);
    EXPECT_DOUBLE_EQ(input->GetVolumeForMixer(kStream), 0.5);
    EXPECT_EQ(CountJournal("A: volume mic "), 2);

    policy->allowMute = false;
    journal.clear();
    EXPECT_FALSE(manager->SetInputNodeMutedForMixer("mic", kLocal, true));
    EXPECT_FALSE(input->GetMutedForMixer(kLocal));
    EXPECT_TRUE(journal.empty());
}

TEST_F(InputVolumes, MutedMixKeepsItsSilentGain)
{
    input->SetVolumeForMixer(0.8, kStream);
    SetUpMixes({kLocal, kStream});
    ASSERT_TRUE(manager->SetInputNodeMutedForMixer("mic", kStream, true));
    EXPECT_DOUBLE_EQ(engine->mixers[kStream]->gains["mic"], 0.0);
    journal.clear();
    EXPECT_TRUE(manager->SetInputNodeVolumeForMixer("mic", kStream, 0.4, false));
    EXPECT_DOUBLE_EQ(input->GetVolumeForMixer(kStream), 0.4);
    EXPECT_DOUBLE_EQ(engine->mixers[kStream]->gains["mic"], 0.0);
    // Comparing the whole journal also shows that no "gain" line was written: while the mix is
    // muted, the new volume is stored and announced but not sent to the engine.
    EXPECT_EQ(journal, Journal{"A: volume mic " + kStream + " 0.400000"});
    // Unmuting restores the stored volume.
    ASSERT_TRUE(manager->SetInputNodeMutedForMixer("mic", kStream, false));
    // The value is 0.4, set during the mute, not the 0.8 from before it.
    EXPECT_DOUBLE_EQ(engine->mixers[kStream]->gains["mic"], 0.4);
}

TEST_F(InputVolumes, GroupMuteReachesEachMemberOnce)
{
    SetUpMixes({kLocal, kStream});
    auto group = std::make_shared<NVTSInputConfigurationGroup>("Group", "Group");
    group->AddInput(std::make_shared<NVTSInputConfiguration>("m1", "M1", NVTSEngineItemTypeSystemDevice));
    group->AddInput(std::make_shared<NVTSInputConfiguration>("m2", "M2", NVTSEngineItemTypeSystemDevice));
    configuration->insertInput(group, 1);
    journal.clear();
    EXPECT_TRUE(manager->SetInputNodeMutedForMixer("Group", kStream, true));
    // Members are handled one after the other, mute before gain, and the observer hears once about
    // the group, not about its members.
    EXPECT_EQ(journal, (Journal{"mute " + kStream + " m1", "gain " + kStream + " m1", "mute " + kStream + " m2",
                                "gain " + kStream + " m2", "A: muted Group " + kStream}));
    EXPECT_TRUE(manager->GetInputNodeMutedForMixer("Group", kStream));
    // The group's mute shows on its members too, but only in the mix it was set for.
    EXPECT_TRUE(manager->GetInputNodeMutedForMixer("m2", kStream));
    EXPECT_FALSE(manager->GetInputNodeMutedForMixer("m2", kLocal));

    // A group volume sets every member's gain, in member order.
    journal.clear();
    EXPECT_TRUE(manager->SetInputNodeVolumeForMixer("Group", kLocal, 0.3, false));
    EXPECT_EQ(journal, (Journal{"gain " + kLocal + " m1", "gain " + kLocal + " m2",
                                "A: volume Group " + kLocal + " 0.300000"}));
}

TEST_F(InputVolumes, MixWithoutTheInputIsSkippedByALinkedChange)
{
    input->SetVolumesLinked(true);
    SetUpMixes({kLocal, kStream});
    engine->AddMixer(kStream);  // a stream mixer that does not play "mic"
    journal.clear();
    EXPECT_TRUE(manager->SetInputNodeVolumeForMixer("mic", kLocal, 0.5, false));
    // 1.0 is what a mix reports when no volume was set. Had the link included this mix, the step
    // of -0.5 would have brought it to 0.5.
    EXPECT_DOUBLE_EQ(input->GetVolumeForMixer(kStream), 1.0);
    EXPECT_EQ(journal, (Journal{"gain " + kLocal + " mic", "A: volume mic " + kLocal + " 0.500000"}));
    // A single-mix change there still stores and announces.
    input->SetVolumesLinked(false);
    EXPECT_TRUE(manager->SetInputNodeVolumeForMixer("mic", kStream, 0.6, false));
    EXPECT_DOUBLE_EQ(input->GetVolumeForMixer(kStream), 0.6);
}

TEST_F(InputVolumes, EngineOnlyMuteRestoresTheConfiguredVolume)
{
    input->SetVolumeForMixer(0.4, kStream);
    SetUpMixes({kLocal, kStream});
    policy->allowMute = false;  // never asked
    // The mute goes to the engine alone: the policy is not asked, the stored mute flag stays false
    // and observers hear nothing. Unmuting can therefore take the gain of 0.4 back from the
    // configuration.
    manager->SetInputNodeMutedForMixerBypassDelegate("mic", kStream, true);
    EXPECT_DOUBLE_EQ(engine->mixers[kStream]->gains["mic"], 0.0);
    manager->SetInputNodeMutedForMixerBypassDelegate("mic", kStream, false);
    EXPECT_DOUBLE_EQ(engine->mixers[kStream]->gains["mic"], 0.4);
    EXPECT_EQ(policy->muteQuestions, 0);
    EXPECT_FALSE(input->GetMutedForMixer(kStream));
    EXPECT_DOUBLE_EQ(input->GetVolumeForMixer(kStream), 0.4);
    // The journal has not been cleared since the test began, so this covers both the mute and the
    // unmute.
    EXPECT_EQ(CountJournal("A: "), 0);

    // A microphone channel is muted through its microphone member.
    auto group = std::make_shared<NVTSInputConfigurationGroup>("Tessaro Mic In 1", "Mic");
    group->AddInput(std::make_shared<NVTSInputConfiguration>("Norvane Cirro Solo 1", "Solo",
                                                             NVTSEngineItemTypeSystemDevice));
    configuration->insertInput(group, 1);
    journal.clear();
    manager->SetInputNodeMutedForMixerBypassDelegate("Tessaro Mic In 1", kLocal, true);
    // The engine line names the member's identifier, not the group's.
    EXPECT_EQ(journal.front(), "mute " + kLocal + " Norvane Cirro Solo 1");
    journal.clear();
    manager->SetInputNodeMutedForMixerBypassDelegate("nobody", kLocal, true);
    EXPECT_TRUE(journal.empty());
}

TEST_F(InputVolumes, UnknownInputsWarnAndChangeNothing)
{
    SetUpMixes({kLocal});
    // Starts after the set-up, so its messages are not counted.
    LogCapture log;
    EXPECT_FALSE(manager->SetInputNodeVolumeForMixer("nobody", kLocal, 0.5, false));
    EXPECT_FALSE(manager->SetInputNodeMutedForMixer("nobody", kLocal, true));
    // The two setters share this wording; the getters below say "node" instead and fall back to
    // 0.0 and false.
    EXPECT_EQ(log.count("Couldn't get input <nobody> for mixer <" + kLocal + ">"), 2);
    EXPECT_EQ(manager->GetInputNodeVolumeForMixer("nobody", kLocal), 0.0);
    EXPECT_FALSE(manager->GetInputNodeMutedForMixer("nobody", kLocal));
    EXPECT_EQ(log.count("Couldn't get node <nobody> for mixer <" + kLocal + ">"), 2);
    EXPECT_TRUE(journal.empty());
}

TEST_F(InputVolumes, LevelsComeFromTheMonitorMixWhileItsDeviceIsPresent)
{
    // -1 is a marker the fake levels do not use, so an untouched value can be told from a written
    // one.
    double left = -1, right = -1;
    manager->GetCurrentSoundLevel("mic", left, right);  // no outputs: untouched
    EXPECT_EQ(left, -1);
    EXPECT_EQ(right, -1);
    SetUpMixes({kLocal, kStream});
    manager->GetCurrentSoundLevel("mic", left, right);
    EXPECT_EQ(left, 0.25);
    EXPECT_EQ(right, 0.5);
    // With the monitor output unavailable, levels of inputs are read from the stream mix instead.
    configuration->getOutputWithID("out " + kLocal, false).lock()->SetIsAvailable(false);
    manager->GetCombinedSoundLevelsOfInputs({"mic", "other"}, left, right);
    // Asking for an output by its own identifier still reads that output's mix, available or not.
    manager->GetCurrentOutputSoundLevel("out " + kLocal, left, right);
    manager->GetCurrentOutputSoundLevel("no such output", left, right);
    // Three requests for five calls: the one made without outputs and the one for an unknown
    // output never reach the engine.
    EXPECT_EQ(engine->levelRequests, (std::vector<std::string>{kLocal + " mic", kStream + " 2 inputs", kLocal}));
    EXPECT_EQ(left, 0.75);
}

}  // namespace

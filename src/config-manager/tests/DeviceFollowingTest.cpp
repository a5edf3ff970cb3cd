// Following system devices: what a device notice changes in the configuration, when the engine
// is pushed within a burst, microphone writes, and which channels and outputs are announced
// as enabled or disabled.
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "mixer-config/tools/NVTSConfigurationCalculator.h"

#include <gtest/gtest.h>

namespace {

// Plays device changes to the manager and checks what it does to the configuration, the engine,
// the microphones and the observers. A test first sets what the system lists, then calls a handler
// with the identifiers and the "more coming" flag, and compares the journal. Observer, engine and
// writer share that journal, so the expected lists also fix the order between them. An "enabled"
// or "disabled" entry stands for a change against the state before the notice, so results depend
// on earlier steps of the test.
class FollowingObserver : public NVTSConfigurationObserverInterface, public NVTSSystemAudioObserverInterface {
public:
    explicit FollowingObserver(Journal& journal) : mJournal(journal) {}
    void systemInputsChanged() override { mJournal.push_back("inputs changed"); }
    void systemOutputsChanged() override { mJournal.push_back("outputs changed"); }
    void didEnableInputWithIdentifier(const std::string& id) override { mJournal.push_back("enabled " + id); }
    void didDisableInputWithIdentifier(const std::string& id) override { mJournal.push_back("disabled " + id); }
    void didEnableOutputWithIdentifier(const std::string& id) override { mJournal.push_back("enabled output " + id); }
    void didDisableOutputWithIdentifier(const std::string& id) override
    {
        mJournal.push_back("disabled output " + id);
    }

private:
    Journal& mJournal;
};

// The identifier doubles as the name; the tests tell devices apart by it alone.
std::shared_ptr<NVTSSystemInputDevice> Input(const std::string& id)
{
    return std::make_shared<NVTSSystemInputDevice>(id, id, NVTSEngineItemTypeSystemDevice, false,
                                                   NVTSAudioOutputTerminalTypeMicrophone, "3");
}

std::shared_ptr<NVTSSystemOutputDevice> Output(const std::string& id)
{
    return std::make_shared<NVTSSystemOutputDevice>(id, id, NVTSEngineItemTypeSystemDevice, false,
                                                    NVTSAudioOutputTerminalTypeSpeaker, "4");
}

class DeviceFollowing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This hook is static and outlives the fixture, which is why TearDown resets it. A channel
        // counts as available when at least one of its inputs is.
        NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(
            [](const NVTSInputConfigurationGroup* group) { return group->GetHasAvailabeInputs(); });
        // List order zeta before alpha; the microphone's member holds stored settings.
        for (const auto& [group, member] : {std::pair{"zeta", "z-mic"}, {"alpha", "a-mic"}, {"mic", "Norvane Cirro Solo 1"}}) {
            auto channel = std::make_shared<NVTSInputConfigurationGroup>(group, group);
            auto input = std::make_shared<NVTSInputConfiguration>(member, member, NVTSEngineItemTypeSystemDevice);
            // The names are character pointers; the conversion makes this compare text and not
            // addresses.
            if (std::string(group) == "mic")
                input->SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
            channel->AddInput(input);
            configuration->insertInput(channel, configuration->getInputCount());
        }
        output = AddOutput(*configuration, "speakers", kLocal);
        // Before activation, so the configuration starts with zeta and alpha available and the
        // microphone channel missing.
        present({Input("z-mic"), Input("a-mic")}, {Output("speakers")});
        manager->SetActiveConfiguration(configuration);
        manager->addConfigurationObserver(observer);
        manager->addSystemAudioObserver(observer);
        manager->SetUSBSettingsWriter(writer);
        // Activation and setup are finished; from here the journal holds only what a test's own
        // notices cause.
        journal.clear();
    }
    void TearDown() override { NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(nullptr); }
    // What the system lists after the change (the device manager's caches went stale).
    void present(NVTSSystemInputDeviceList inputs, NVTSSystemOutputDeviceList outputs)
    {
        // Replaces both lists completely, so each call has to repeat the devices that are still
        // there.
        manager->GetSystemDeviceManager()->SetAvailableDevices(std::move(inputs), std::move(outputs));
    }

    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager =
        std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::shared_ptr<NVTSEngineConfiguration> configuration = std::make_shared<NVTSEngineConfiguration>();
    std::shared_ptr<FollowingObserver> observer = std::make_shared<FollowingObserver>(journal);
    std::shared_ptr<RecordingWriter> writer = std::make_shared<RecordingWriter>(journal);
    std::shared_ptr<NVTSOutputConfiguration> output;
};

TEST_F(DeviceFollowing, ABurstPushesOnceAtItsEnd)
{
    // List order, not alphabetical, and without "mic", whose device is not listed.
    ASSERT_EQ(manager->GetActiveInputIdentifiers(), (std::vector<std::string>{"zeta", "alpha"}));
    present({Input("a-mic")}, {Output("speakers")});
    manager->handleDisappearedSystemInputs({"z-mic"}, true);
    present({}, {Output("speakers")});
    manager->handleDisappearedSystemInputs({"a-mic"}, false);
    // Observers hear about each notice at once; only the engine push waits for the notice with
    // nothing more coming, so there is one "update" for two lost devices.
    EXPECT_EQ(journal, (Journal{"inputs changed", "disabled zeta", "update", "inputs changed", "disabled alpha"}));
    EXPECT_TRUE(manager->GetActiveInputIdentifiers().empty());
}

TEST_F(DeviceFollowing, GroupsGoingTogetherAreAnnouncedInAscendingOrder)
{
    // The notice comes before the listing changes: the given devices count as gone.
    manager->handleDisappearedSystemInputs({"z-mic", "a-mic"}, false);
    // Announced by identifier, although the list order is zeta before alpha. The microphone
    // channel was already unavailable, so it is not announced again.
    EXPECT_EQ(journal, (Journal{"update", "inputs changed", "disabled alpha", "disabled zeta"}));
}

TEST_F(DeviceFollowing, AnUnconfiguredInputOnlyChangesTheOfferedLists)
{
    present({Input("z-mic"), Input("a-mic"), Input("stranger")}, {Output("speakers")});
    manager->handleAppearedSystemInputs({"stranger"}, false);
    manager->handleDisappearedSystemInputs({"stranger"}, false);
    // No "update" even though nothing more is coming: a device that no channel uses does not
    // concern the engine.
    EXPECT_EQ(journal, (Journal{"inputs changed", "inputs changed"}));
}

TEST_F(DeviceFollowing, AReturningMicrophoneIsWrittenAndEnabledAfterThePush)
{
    ASSERT_FALSE(manager->GetInputGroupWithID("mic").lock()->GetIsAvailable());
    present({Input("z-mic"), Input("a-mic"), Input("Norvane Cirro Solo 1")}, {Output("speakers")});
    manager->handleAppearedSystemInputs({"Norvane Cirro Solo 1"}, true);  // more coming: writes, no push
    // The write does not wait for the end of the burst, unlike the push.
    EXPECT_EQ(journal, (Journal{"write Norvane Cirro Solo 1", "inputs changed", "enabled mic"}));
    journal.clear();
    manager->handleAppearedSystemInputs({"Norvane Cirro Solo 1"}, false);
    // With a push due, it comes before the write. The same device is written again, but "enabled"
    // is missing because the channel was already available.
    EXPECT_EQ(journal, (Journal{"update", "write Norvane Cirro Solo 1", "inputs changed"}));
}

TEST_F(DeviceFollowing, OutputsAreAlwaysBroughtUpToDate)
{
    // With the engine mixing, a push logs "update" without a following "start".
    engine->mixing = true;
    present({Input("z-mic"), Input("a-mic")}, {});
    manager->handleDisappearedSystemOutputs({"unrelated"}, true);
    // The notice named another device: outputs are checked against the current listing, not just
    // against the given identifiers.
    EXPECT_FALSE(output->GetIsAvailable());
    EXPECT_EQ(journal, (Journal{"outputs changed", "disabled output speakers"}));

    // An output whose secondary device is missing does not count as active.
    journal.clear();
    // The output now needs two devices, "speakers" and "loop", to be active.
    output->mSecondaryOutputID = "loop";
    present({Input("z-mic"), Input("a-mic")}, {Output("speakers")});
    manager->handleAppearedSystemOutputs({"speakers"}, false);
    // The main device is back but "loop" is not listed yet, so no "enabled output" follows.
    EXPECT_EQ(journal, (Journal{"update", "outputs changed"}));
    present({Input("z-mic"), Input("a-mic")}, {Output("speakers"), Output("loop")});
    journal.clear();
    manager->handleAppearedSystemOutputs({"loop"}, false);
    // The notice names "loop", while the announcement names the configured output that it
    // completes.
    EXPECT_EQ(journal, (Journal{"update", "outputs changed", "enabled output speakers"}));
}

}  // namespace

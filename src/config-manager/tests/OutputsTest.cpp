// Outputs and mix routing: each mix's device, secondary device and monitoring device change
// with the engine and the observers in step, the monitor mix follows the system default
// output, output volumes (linked) and mutes.
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Checks that changes made to outputs through the manager reach the output's configuration, the
// engine and the observers in step. The fixture lists four devices, puts an output on each of
// three mixes, registers an observer and clears the journal last, so a test sees only its own
// calls. Engine and observer write to the same journal, which makes each expected list a check of
// their order too, the engine's line ahead of the observer's. Some calls find the output by its
// device identifier and others by its mix, so after a device change the output has to be addressed
// by its new identifier.
class OutputsObserver : public NVTSConfigurationObserverInterface {
public:
    explicit OutputsObserver(Journal& journal) : mJournal(journal) {}
    void didAddOutputWithIdentifier(size_t index, const std::string& id) override
    {
        mJournal.push_back("added output " + std::to_string(index) + " " + id);
    }
    void didChangeMixerToOutputWithID(const std::string& mixerID, const std::string& outputID) override
    {
        mJournal.push_back("mix output " + mixerID + " " + outputID);
    }
    void didChangeVolumeForOutputWithID(const std::string& mixerID, const std::string& outputID,
                                        double volume) override
    {
        // Six decimals hide the rounding of double sums, so the tests also compare the stored
        // volumes as numbers.
        mJournal.push_back("volume " + mixerID + " " + outputID + " " + std::to_string(volume));
    }
    void didSetOutputNodeMutedForMixer(const std::string& mixerID, bool muted) override
    {
        // Worded differently from the engine's "unmute output" line, so the two can be told apart
        // in one journal.
        mJournal.push_back(std::string(muted ? "muted " : "unmuted ") + mixerID);
    }
    void didSetMonitorIdentifierForMixer(const std::string& mixerID, const std::string& monitorID) override
    {
        mJournal.push_back("monitor " + mixerID + " " + monitorID);
    }

private:
    Journal& mJournal;
};

std::shared_ptr<NVTSSystemOutputDevice> Device(const std::string& id, NVTSAudioOutputTerminalType terminal,
                                               bool isDefault = false)
{
    // The last argument is the device path, which the test for added outputs expects to find on
    // the output.
    return std::make_shared<NVTSSystemOutputDevice>(id, "Name of " + id, NVTSEngineItemTypeSystemDevice, isDefault,
                                                    terminal, "5");
}

class Outputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last device is the one that follows the system default: it has the default flag set
        // as well as the marker in its identifier.
        devices->SetAvailableDevices({}, {Device("speakers", NVTSAudioOutputTerminalTypeSpeaker),
                                          Device("phones", NVTSAudioOutputTerminalTypeHeadphones),
                                          Device("loop", NVTSAudioOutputTerminalTypeSpeaker),
                                          Device("speakers@@SystemDefaultDevice@@",
                                                 NVTSAudioOutputTerminalTypeSpeaker, true)});
        // The outputs take the indexes 0, 1 and 2 in this order, so the next one added is
        // announced at 3. The order also decides which linked output moves first.
        local = AddOutput(*configuration, "speakers", kLocal);
        stream = AddOutput(*configuration, "loop", kStream);
        microphoneFX = AddOutput(*configuration, "phones", kMicFX);
        manager->addConfigurationObserver(observer);
        journal.clear();
    }

    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    // Must be declared before the two members below, whose initial values are fetched from it.
    std::shared_ptr<NVTSEngineConfigurationManager> manager =
        std::make_shared<NVTSEngineConfigurationManager>(engine);
    // A plain pointer to an object reached through the manager; the fixture does not own it.
    NVTSSystemDeviceManager* devices = manager->GetSystemDeviceManager();
    // The configuration the manager starts with, so the outputs can be added to it without
    // activating another.
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    std::shared_ptr<OutputsObserver> observer = std::make_shared<OutputsObserver>(journal);
    std::shared_ptr<NVTSOutputConfiguration> local, stream, microphoneFX;
};

TEST_F(Outputs, EachMixMovesWithEngineAndObserversInStep)
{
    // The device of a mix: output takes the device's data, the engine and observers follow.
    EXPECT_FALSE(manager->ChangeOutputWithIDToID("speakers", "speakers"));
    // Neither the device already in use nor one missing from the list is accepted, and the refusal
    // comes before the engine or an observer hears of it.
    EXPECT_FALSE(manager->ChangeOutputWithIDToID("speakers", "not listed"));
    EXPECT_TRUE(journal.empty());
    // "phones" names the output on the microphone effects mix by its current device. From here on
    // that output has the default device's identifier.
    EXPECT_TRUE(manager->ChangeOutputWithIDToID("phones", "speakers@@SystemDefaultDevice@@"));
    EXPECT_TRUE(microphoneFX->GetIsSystemDefaultDevice());
    EXPECT_EQ(microphoneFX->GetName(), "Name of speakers@@SystemDefaultDevice@@");
    EXPECT_EQ(journal, (Journal{"output " + kMicFX + " speakers@@SystemDefaultDevice@@",
                                "mix output " + kMicFX + " speakers@@SystemDefaultDevice@@"}));

    // The secondary device of the stream output; the engine change runs with device notices
    // ignored, and only then.
    journal.clear();
    bool ignoredDuringChange = false;
    // Runs inside the engine's change and reads the flag at that moment; checking after the call
    // alone could not show that notices were ignored meanwhile. It refers to a local variable, so
    // the engine may not change a secondary output after this test body ends.
    engine->onSecondaryOutput = [&] { ignoredDuringChange = devices->GetIsIgnoringSystemDeviceChanges(); };
    // Set to false beforehand, so that finding it true afterwards proves the change set it.
    stream->mIsSecondaryOutputAvailable = false;
    EXPECT_TRUE(manager->ChangeSecondaryOutputOfOuputWithIDToID("loop", "phones", "Stream to phones"));
    EXPECT_TRUE(ignoredDuringChange);
    EXPECT_FALSE(devices->GetIsIgnoringSystemDeviceChanges());
    EXPECT_EQ(stream->mSecondaryOutputID, "phones");
    EXPECT_EQ(stream->GetName(), "Stream to phones");
    EXPECT_TRUE(stream->mIsSecondaryOutputAvailable);
    // The output's main terminal type follows the secondary device as well: "loop" is listed as a
    // speaker, yet the output now counts as headphones.
    EXPECT_EQ(stream->mTerminalType, NVTSAudioOutputTerminalTypeHeadphones);
    EXPECT_EQ(stream->mSecondaryTerminalType, NVTSAudioOutputTerminalTypeHeadphones);
    EXPECT_EQ(journal, (Journal{"secondary " + kStream + " phones", "mix output " + kStream + " phones"}));
    // Unchanged: refused; a device nobody lists: stored and announced, terminal types kept.
    journal.clear();
    // The name differs, but the device is the same, and the device alone decides: the call is
    // refused and the name is not taken.
    EXPECT_FALSE(manager->ChangeSecondaryOutputOfOuputWithIDToID("loop", "phones", "again"));
    EXPECT_FALSE(manager->ChangeSecondaryOutputOfOuputWithIDToID("nowhere", "phones", "again"));
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(manager->ChangeSecondaryOutputOfOuputWithIDToID("loop", "", "Stream"));
    EXPECT_EQ(stream->mTerminalType, NVTSAudioOutputTerminalTypeHeadphones);
    EXPECT_EQ(journal, (Journal{"secondary " + kStream + " ", "mix output " + kStream + " "}));

    // The monitoring device: stored, engine, observers; removing it only tells the engine.
    journal.clear();
    {
        LogCapture log;
        manager->SetMonitorDeviceIDForOutputWithID("nowhere", "phones");
        EXPECT_TRUE(log.contains("No output available for ID <nowhere>"));
    }
    // Set by the output's device identifier but read back by mix on the next lines.
    manager->SetMonitorDeviceIDForOutputWithID("speakers", "phones");
    EXPECT_EQ(local->mMonitorDeviceID, "phones");
    EXPECT_EQ(manager->GetMonitorDeviceIDForMixerID(kLocal), "phones");
    manager->RemoveMonitorDeviceForMixerWithID(kLocal);
    EXPECT_EQ(manager->GetMonitorDeviceIDForMixerID(kLocal), "");
    // The removal leaves the output's own field as it was, so that field tells which device was
    // last set, not whether one is in use.
    EXPECT_EQ(local->mMonitorDeviceID, "phones");
    EXPECT_EQ(journal, (Journal{"monitor " + kLocal + " phones"}));
    // The mute acts on the engine's mixer, so one has to exist first. For a mix the engine does
    // not have, the call passes without effect.
    auto mixer = engine->AddMixer(kLocal);
    manager->SetMonitorDeviceMutedForMixer(kLocal, true);
    manager->SetMonitorDeviceMutedForMixer("no such mix", true);
    EXPECT_TRUE(mixer->monitorMuted);

    // Renaming announces the mix's output again.
    journal.clear();
    EXPECT_FALSE(manager->UpdateNameForOutputWithID("nowhere", "X"));
    EXPECT_TRUE(manager->UpdateNameForOutputWithID("speakers", "Desk"));
    EXPECT_EQ(local->GetName(), "Desk");
    // Observers get the mix's unchanged device identifier as the cue to read the name again; the
    // engine has no line, since its routing stays the same.
    EXPECT_EQ(journal, (Journal{"mix output " + kLocal + " speakers"}));
}

TEST_F(Outputs, AddedOutputIsRefreshedPushedAndAnnounced)
{
    // The device already serves the microphone effects mix; a second output on it is accepted for
    // another mix.
    auto added = manager->addOutput("phones", "Phones", NVTSEngineItemTypeSystemDevice, "extra mix",
                                    NVTSAudioOutputTerminalTypeHeadphones).lock();
    ASSERT_TRUE(added);
    // The caller gave no path: it was filled in from the device list.
    EXPECT_EQ(added->GetDevicePath(), "5");
    // A device that is not listed is still inserted, only marked as unavailable.
    EXPECT_TRUE(manager->insertOutput("gone", "Gone", NVTSEngineItemTypeSystemDevice, "other mix",
                                      NVTSAudioOutputTerminalTypeSpeaker, 0).lock());
    EXPECT_FALSE(configuration->GetOutputs()[0]->GetIsAvailable());
    // There are five outputs by now, so index 9 is out of range: the result is an expired pointer
    // and the journal gets no entry.
    EXPECT_TRUE(manager->insertOutput("x", "X", NVTSEngineItemTypeSystemDevice, "m", NVTSAudioOutputTerminalTypeSpeaker,
                                      9).expired());
    // The engine is started with the first push only; the second is just an update. Each
    // announcement follows its push.
    EXPECT_EQ(journal, (Journal{"update", "start", "added output 3 phones", "update", "added output 0 gone"}));
}

TEST_F(Outputs, MonitorMixWithAPlainDevicePushesOnceTheBurstIsOver)
{
    // The first half depends on this: the mix has a fixed device and must keep it when the system
    // default changes.
    ASSERT_FALSE(local->GetIsSystemDefaultDevice());
    // With true, more changes are still to come, so the push is held back; the call with false
    // ends the burst and pushes once.
    manager->handleDefaultSystemOutChanged("", true);
    EXPECT_TRUE(journal.empty());
    manager->handleDefaultSystemOutChanged("", false);
    EXPECT_EQ(journal, (Journal{"update", "start"}));
    EXPECT_EQ(local->GetIdentifier(), "speakers");

    // Following the default: an unchanged default only enables the output again.
    ASSERT_TRUE(manager->ChangeOutputWithIDToID("speakers", "speakers@@SystemDefaultDevice@@"));
    // Switched off by hand, so that the call has something to restore.
    local->SetIsAvailable(false);
    journal.clear();
    LogCapture log;
    manager->handleDefaultSystemOutChanged("", false);
    EXPECT_TRUE(local->GetIsAvailable());
    EXPECT_TRUE(log.contains("system default id didn't change, exiting"));
    // Restoring availability is all that happens: no push to the engine and no notice to
    // observers.
    EXPECT_TRUE(journal.empty());
}

TEST_F(Outputs, LinkedVolumesMoveByTheDifferenceOrNotAtAll)
{
    // Chosen so that a rise of 0.2 fits the stream output but not the microphone effects output.
    local->mVolume = 0.6;
    stream->mVolume = 0.5;
    microphoneFX->mVolume = 0.9;
    // The difference is 0.8 - 0.6 = 0.2, so the stream goes from 0.5 to 0.7. An output that would
    // leave the range is not clamped to its limit but stays where it is.
    manager->SetVolumeForOutputWithID("speakers", 0.8, true);
    EXPECT_DOUBLE_EQ(local->mVolume, 0.8);
    // Compared with a tolerance because adding a difference of doubles need not give exactly 0.7.
    EXPECT_NEAR(stream->mVolume, 0.7, 1e-12);
    EXPECT_DOUBLE_EQ(microphoneFX->mVolume, 0.9);  // 1.1 would leave the window
    EXPECT_EQ(journal, (Journal{"output volume " + kLocal + " 0.800000", "volume " + kLocal + " speakers 0.800000",
                                "output volume " + kStream + " 0.700000", "volume " + kStream + " loop 0.700000"}));

    // A muted output moves silently: stored and announced, the engine level left alone, and
    // given to the engine when the output is unmuted.
    manager->SetOutputNodeMutedForMixer(kStream, true);
    journal.clear();
    // Now 0.8 - 0.9 = -0.1: the stream goes from 0.7 to 0.6 and the local output from 0.8 to 0.7.
    manager->SetVolumeForOutputWithID("phones", 0.8, true);
    EXPECT_NEAR(stream->mVolume, 0.6, 1e-12);
    EXPECT_NEAR(local->mVolume, 0.7, 1e-12);
    // The output addressed comes first, then the linked ones in configuration order. The muted
    // stream has only the observer's line.
    EXPECT_EQ(journal, (Journal{"output volume " + kMicFX + " 0.800000", "volume " + kMicFX + " phones 0.800000",
                                "output volume " + kLocal + " 0.700000", "volume " + kLocal + " speakers 0.700000",
                                "volume " + kStream + " loop 0.600000"}));
    journal.clear();
    manager->SetOutputNodeMutedForMixer(kStream, false);
    EXPECT_FALSE(stream->mMuted);
    // The engine is unmuted and given the level stored while muted before observers are told, so
    // they hear of it when the output is back in its final state.
    EXPECT_EQ(journal,
              (Journal{"unmute output " + kStream, "output volume " + kStream + " 0.600000", "unmuted " + kStream}));

    journal.clear();
    LogCapture log;
    // An unknown mix or output is only logged; in the linked call no other output moves either,
    // since there is no difference to apply.
    manager->SetOutputNodeMutedForMixer("no such mix", true);
    manager->SetVolumeForOutputWithID("nowhere", 0.5, true);
    EXPECT_TRUE(log.contains("Couldn't get output for mixer <no such mix>"));
    EXPECT_TRUE(log.contains("No output available for ID <nowhere>"));
    EXPECT_TRUE(journal.empty());
}

}  // namespace

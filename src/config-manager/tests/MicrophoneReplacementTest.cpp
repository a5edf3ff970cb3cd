// Replacing a missing microphone of ours by a newly connected one, over simulated microphones
// plugged with their audio devices.
#include "config-manager/NVTSMicrophoneSetupChangeManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/SimulatedMicrophoneTest.h"
#include "device-support/NVTSSharedNames.h"

#include <gtest/gtest.h>

namespace {

// Checks when a missing microphone may be replaced and what the replacement does to channels and
// monitor output. Tests plug simulated microphones, add channels that name them by audio
// identifier, activate the configuration and then question the setup change manager. That object
// compares the configured microphones with the connected ones, so the order of plugging and
// unplugging is part of each case.
class MicrophoneReplacement : public SimulatedMicrophoneTest {
protected:
    void SetUp() override
    {
        // The base goes first because the change manager is built from the manager and USB
        // observer it provides.
        SimulatedMicrophoneTest::SetUp();
        setup = std::make_shared<NVTSMicrophoneSetupChangeManager>(manager);
        setup->usbDeviceObserver = usbObserver;
    }
    void TearDown() override
    {
        // Released before the base takes down the manager it was built on.
        setup.reset();
        SimulatedMicrophoneTest::TearDown();
    }
    void unplug(PluggedMicrophone& m)
    {
        IOKitSimulation::unplugMicrophoneWithAudioDevice(m);
        // Leaves m.usb null, so a test must not read from the device after unplugging it.
        m.usb.reset();
        settle();
    }
    void activate(const std::string& monitorOutput)
    {
        AddOutput(*configuration, monitorOutput, kLocal);
        manager->SetActiveConfiguration(configuration);
    }
    // Lists one entry per input in configuration order: the microphone's identifier if the group
    // has one, otherwise the group's own identifier, and "?" for an input that is not a group.
    std::vector<std::string> GroupMembers()
    {
        std::vector<std::string> members;
        for (size_t i = 0; i < manager->getInputCount(); ++i) {
            auto group = manager->getInputGroupAtIndex(i).lock();
            auto member = group ? group->GetExclusiveCirroMicInput() : nullptr;
            members.push_back(member ? member->GetIdentifier() : group ? group->GetIdentifier() : "?");
        }
        return members;
    }
    // Gives the identifier without plugging anything, so a channel can name a microphone that is
    // absent.
    static std::string UID(uint16_t productID, const std::string& serial)
    {
        return IOKitSimulation::microphoneAudioUID(productID, serial);
    }

    std::shared_ptr<NVTSMicrophoneSetupChangeManager> setup;
};

TEST_F(MicrophoneReplacement, WhenTheOverlayIsDue)
{
    auto& a = plug(110, "A1");
    AddChannel("Tessaro Mic In 1", UID(110, "A1"));
    AddChannel("Tessaro SFX", "com.example.player");
    activate("BuiltInSpeakers");
    EXPECT_FALSE(setup->ShouldShowMicReplacementOverlay()) << "A connected";
    // The player channel contributes no serial number.
    EXPECT_EQ(setup->GetSerialNumbersOfConfiguredMicrophones(), (std::set<std::string>{"A1"}));

    unplug(a);
    // A missing microphone alone is not enough; there has to be another one to take its place.
    EXPECT_FALSE(setup->ShouldShowMicReplacementOverlay()) << "nothing connected";
    auto& b = plug(112, "B1");
    EXPECT_TRUE(setup->ShouldShowMicReplacementOverlay()) << "A gone, B connected";
    EXPECT_FALSE(setup->ShouldShowTooManyMicsOverlay());

    auto& back = plug(110, "A1");
    EXPECT_FALSE(setup->ShouldShowMicReplacementOverlay()) << "A back next to B";
    unplug(back);
    unplug(b);
    plug(113, "D1");  // an unconfigured microphone in DFU mode
    // Both earlier microphones are unplugged by now, so the observed set holds just the new one.
    EXPECT_EQ(setup->GetSerialNumbersOfObservedMicrophones(), (std::set<std::string>{"D1"}));
    EXPECT_TRUE(setup->ShouldShowMicReplacementOverlay()) << "DFU-mode microphones count";
}

TEST_F(MicrophoneReplacement, NoMicrophoneChannelsNeverDue)
{
    AddChannel("Tessaro SFX", "com.example.player");
    activate("BuiltInSpeakers");
    plug(110, "A1");
    plug(112, "B1");
    plug(125, "C1");
    // Three microphones are connected, but without a microphone channel none is missing, so
    // neither overlay applies.
    EXPECT_FALSE(setup->ShouldShowMicReplacementOverlay());
    EXPECT_FALSE(setup->ShouldShowTooManyMicsOverlay());
}

TEST_F(MicrophoneReplacement, OneOfTwoConfiguredStillThere)
{
    AddChannel("Tessaro Mic In 1", UID(110, "A1"));
    AddChannel("Tessaro Mic In 2", UID(112, "B1"));
    activate("BuiltInSpeakers");
    plug(112, "B1");
    plug(125, "C1");
    // A1 is missing and the unconfigured C1 is connected, yet one configured microphone that is
    // still present keeps the overlay away.
    EXPECT_FALSE(setup->ShouldShowMicReplacementOverlay());
}

TEST_F(MicrophoneReplacement, ReplacesTheMissingChannelAndKeepsSpeakers)
{
    AddChannel("Tessaro SFX", "com.example.player");
    AddChannel("Tessaro Mic In 1", UID(110, "A1"));
    activate("BuiltInSpeakers");
    plug(112, "B1");
    ASSERT_TRUE(setup->ShouldShowMicReplacementOverlay());

    setup->ReplaceFirstMissingMicWithConnectedMic();
    // The new microphone comes first although the player channel was added before the one it
    // replaces.
    EXPECT_EQ(GroupMembers(), (std::vector<std::string>{UID(112, "B1"), "Tessaro SFX"}));
    // The monitor mix played on the speakers, not on the missing microphone, so its output stays.
    EXPECT_EQ(manager->GetOutputForMixerID(kLocal)->GetIdentifier(), "BuiltInSpeakers");
    EXPECT_FALSE(setup->ShouldShowMicReplacementOverlay());

    // B1 now belongs to a channel, so a second call finds no candidate and must not add or drop a
    // channel.
    setup->ReplaceFirstMissingMicWithConnectedMic();
    EXPECT_EQ(GroupMembers().size(), 2u) << "nothing unconfigured left: no change";
}

TEST_F(MicrophoneReplacement, MonitorMixMovesToTheNewMicrophonesOutput)
{
    plug(125, "X1");  // another microphone of ours with an output, first in the system's list
    AddChannel("Tessaro Mic In 1", UID(110, "A1"));
    AddChannel("Tessaro Mic In 2", UID(125, "X1"));
    // The monitor mix plays on the output of the missing microphone itself, which is why it has to
    // move here.
    activate(UID(110, "A1"));
    plug(112, "B1");

    // Goes ahead although X1 is configured and connected; X1 keeps its channel and only the
    // missing A1 gives way.
    setup->ReplaceFirstMissingMicWithConnectedMic();
    EXPECT_EQ(GroupMembers(), (std::vector<std::string>{UID(112, "B1"), UID(125, "X1")}));
    EXPECT_EQ(manager->GetOutputForMixerID(kLocal)->GetIdentifier(), UID(112, "B1"))
        << "the new microphone's own output, not the first one of ours";
}

}  // namespace

// The configuration tools' operations that go through the configuration manager.
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"

#include <gtest/gtest.h>

namespace {

using Tools = NVTSEngineConfigurationTools;

// Runs the configuration tools against a real manager without an engine, to check how groups reach
// the configuration and which inputs qualify for microphone effects. The tools build a group
// around an initial device and insert it through the manager, which announces each insertion to
// its observers. This recorder keeps those announcements as index and identifier pairs, in order
// of arrival.
struct AddedInputRecorder : NVTSConfigurationObserverInterface {
    void didAddInputWithIdentifier(size_t index, const std::string& identifier) override
    {
        added.emplace_back(index, identifier);
    }
    std::vector<std::pair<size_t, std::string>> added;
};

TEST(ConfigurationToolsManager, GroupsAreInsertedThroughTheManager)
{
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
    auto observer = std::make_shared<AddedInputRecorder>();
    manager->addConfigurationObserver(observer);
    // Listed before the groups are inserted, because insertion refreshes availability from these
    // lists. The application is left out on purpose, so its input ends up unavailable.
    manager->GetSystemDeviceManager()->SetAvailableDevices(
        {std::make_shared<NVTSSystemInputDevice>("USB Norvane Cirro Solo 1", "Cirro Solo",
                                                 NVTSEngineItemTypeSystemDevice, false,
                                                 NVTSAudioOutputTerminalTypeMicrophone, "")},
        {});

    auto sfx = Tools::AddInputConfigGroupForInitialDevice("com.norvane.Padlume", "Padlume",
                                                          NVTSEngineItemTypeApplicationAudio, manager)
                   .lock();
    // The tools return a weak pointer, so lock() gives null if no group exists; stop here before
    // it is dereferenced.
    ASSERT_NE(sfx, nullptr);
    auto mic = Tools::InsertInputConfigGroupForInitialDevice("USB Norvane Cirro Solo 1", "Cirro Solo",
                                                             NVTSEngineItemTypeSystemDevice, 0, manager)
                   .lock();
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(manager->getInputCount(), 2u);
    // Index 0 puts the microphone group ahead of the one already there.
    EXPECT_EQ(manager->GetActiveConfiguration()->GetInputs()[0], mic);
    // Device refresh: the microphone is present, the application is not.
    EXPECT_TRUE(mic->GetInputs()[0]->GetIsAvailable());
    EXPECT_FALSE(sfx->GetInputs()[0]->GetIsAvailable());
    const std::vector<std::pair<size_t, std::string>> expected{
        {0, "Tessaro SFX"}, {0, "com.norvane.Padlume"}, {0, "Tessaro Mic In 1"}, {0, "USB Norvane Cirro Solo 1"}};
    // A group is announced before its first member. Every index is 0: the first group enters an
    // empty configuration, the second is inserted at 0, and a member's index counts within its own
    // group.
    EXPECT_EQ(observer->added, expected);
}

TEST(ConfigurationToolsManager, MicrophoneEffectsEligibility)
{
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
    auto sfx = Tools::AddInputConfigGroupForInitialDevice("com.norvane.Padlume", "Padlume",
                                                          NVTSEngineItemTypeApplicationAudio, manager)
                   .lock();
    // Also an application input, like the one above, so the differing answers below show that the
    // item type alone does not decide.
    auto music = Tools::AddInputConfigGroupForInitialDevice("com.spotify.client", "Spotify",
                                                            NVTSEngineItemTypeApplicationAudio, manager)
                     .lock();
    auto micGroup = Tools::AddInputConfigGroupForInitialDevice("Norvane Cirro Studio 2", "Studio",
                                                               NVTSEngineItemTypeSystemDevice, manager)
                        .lock();
    EXPECT_TRUE(Tools::IsAvailableForMicrophoneFX(sfx, manager));
    // A group and its single member give the same answer.
    EXPECT_TRUE(Tools::IsAvailableForMicrophoneFX(sfx->GetInputs()[0], manager));
    EXPECT_FALSE(Tools::IsAvailableForMicrophoneFX(music, manager));
    EXPECT_FALSE(Tools::IsAvailableForMicrophoneFX(music->GetInputs()[0], manager));
    EXPECT_TRUE(Tools::IsAvailableForMicrophoneFX(micGroup, manager));
    // Never added to the configuration: the input is judged by itself, without a group.
    auto looseMic = std::make_shared<NVTSInputConfiguration>("Norvane Cirro Mini 3", "Mini",
                                                             NVTSEngineItemTypeSystemDevice);
    EXPECT_TRUE(Tools::IsAvailableForMicrophoneFX(looseMic, manager));
    // Null is accepted and counts as not eligible.
    EXPECT_FALSE(Tools::IsAvailableForMicrophoneFX(nullptr, manager));
}

}  // namespace

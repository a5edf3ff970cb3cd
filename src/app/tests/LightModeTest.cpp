// The light mode: its configuration scan at start, its own data folder, and the light
// observer's settings for a newly added system input.
#include "app/controller/NVTSLightApplicationController.h"
#include "app/controller/NVTSLightConfigurationObserver.h"
#include "app/tests/UserInterfaceTestSupport.h"
#include "config-manager/NVTSLightEngineConfigurationManager.h"
#include "config-manager/tests/SimulatedMicrophoneTest.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSMicrophoneSettings.h"
#include "devices/NVTSUSBMicrophone.h"
#include "devices/NVTSUSBSettingsReader.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace NVTSSharedNames;

// Devices built here differ only in identifier and name; the remaining constructor arguments are
// the same for each, so a case in the scan test can turn on the identifier alone.
std::shared_ptr<NVTSSystemInputDevice> Device(const std::string& id, const std::string& name)
{
    return std::make_shared<NVTSSystemInputDevice>(id, name, NVTSEngineItemTypeSystemDevice, false,
                                                   NVTSAudioOutputTerminalType{}, std::string());
}

// The entries of the configuration: "group(member)" for a group, the identifier otherwise.
std::vector<std::string> Entries(const NVTSEngineConfiguration& configuration)
{
    std::vector<std::string> entries;
    // Positions matter to the callers, which compare the whole list in order. Both lookups hand
    // out weak pointers, so each is locked before it is read.
    for (uint64_t index = 0; index < configuration.getInputCount(); ++index) {
        const auto group = configuration.getInputGroupAtIndex(index).lock();
        const auto input = configuration.getInputAtIndex(index).lock();
        // A group without members falls through to the other branch and is printed by its bare
        // identifier, and "?" stands for a slot that gives no input at all. Only the front member
        // is printed, which is enough here because the helper lambdas below give each group
        // exactly one.
        if (group && !group->GetInputs().empty())
            entries.push_back(group->GetIdentifier() + "(" + group->GetInputs().front()->GetIdentifier() + ")");
        else
            entries.push_back(input ? input->GetIdentifier() : "?");
    }
    return entries;
}

// Each row feeds a prepared configuration and a device list to the static scan and compares the
// resulting entries in order. The scan runs twice on the same object to show that it settles after
// the first pass.
TEST(LightModeTest, TheScanKeepsOnlyMicrophoneGroupsAndAddsTheMissingOnes)
{
    // Both microphones have product 110 and the same display name, so only the serial part of the
    // identifier keeps them apart in the expected strings.
    const std::string solo = IOKitSimulation::microphoneAudioUID(110, "A1");
    const std::string second = IOKitSimulation::microphoneAudioUID(110, "B2");
    const auto soloDevice = Device(solo, "Norvane Cirro Solo");
    const auto secondDevice = Device(second, "Norvane Cirro Solo");
    // The headset appears in the device lists to show that a device which is not a microphone
    // neither triggers the clean-up nor receives a group of its own.
    const auto headset = Device("usb-headset", "USB Headset");

    // The settings object and the microphone's identifier on the member are what set this group
    // apart from the one appGroup builds.
    auto microphoneGroup = [](const std::string& groupID, const std::string& member) {
        auto group = std::make_shared<NVTSInputConfigurationGroup>(groupID, groupID);
        group->AddInput(std::make_shared<NVTSInputConfiguration>(member, "Norvane Cirro Solo",
                                                                 NVTSEngineItemTypeSystemDevice));
        group->SetMicrophoneSettings(std::make_shared<NVTSMicrophoneSettings>());
        return group;
    };
    auto plain = [](const std::string& id) {
        return std::make_shared<NVTSInputConfiguration>(id, id, NVTSEngineItemTypeSystemDevice);
    };
    // The member's identifier is the group's with "app." in front, so appGroup("Tessaro Music") is
    // printed as "Tessaro Music(app.Tessaro Music)".
    auto appGroup = [](const std::string& id) {
        auto group = std::make_shared<NVTSInputConfigurationGroup>(id, id);
        group->AddInput(std::make_shared<NVTSInputConfiguration>("app." + id, id, NVTSEngineItemTypeApplicationAudio));
        return group;
    };
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<NVTSInputConfiguration>> entries;
        std::vector<std::shared_ptr<NVTSSystemInputDevice>> devices;
        std::vector<std::string> expected;
    };
    // The third row puts two unwanted entries next to each other: a loop that removed index 0 and
    // then went on to index 1 would skip "Tessaro Music", which has just moved into slot 0. In the
    // fourth row the name "Tessaro Mic In 1" is taken, so the second microphone becomes number 2.
    const std::vector<Case> cases{
        {"no microphone connected: unchanged", {plain("line-in"), appGroup("Tessaro Music")}, {headset},
         {"line-in", "Tessaro Music(app.Tessaro Music)"}},
        {"a plain input before the microphone's group", {plain("line-in"), microphoneGroup("Tessaro Mic In 1", solo)},
         {soloDevice}, {"Tessaro Mic In 1(" + solo + ")"}},
        {"two entries that are not microphone groups", {plain("line-in"), appGroup("Tessaro Music"),
                                                         microphoneGroup("Tessaro Mic In 1", solo)},
         {soloDevice}, {"Tessaro Mic In 1(" + solo + ")"}},
        {"a missing group is appended", {microphoneGroup("Tessaro Mic In 1", solo)}, {soloDevice, secondDevice},
         {"Tessaro Mic In 1(" + solo + ")", "Tessaro Mic In 2(" + second + ")"}},
        {"an empty configuration gets one group per microphone", {}, {headset, soloDevice, secondDevice},
         {"Tessaro Mic In 1(" + solo + ")", "Tessaro Mic In 2(" + second + ")"}},
    };
    for (const Case& c : cases) {
        // A new configuration per row keeps one row's groups out of the next. Inserting at the
        // current count appends, so the entries keep the order of the table.
        auto configuration = std::make_shared<NVTSEngineConfiguration>();
        for (const auto& entry : c.entries)
            configuration->insertInput(entry, configuration->getInputCount());
        // The scan changes the configuration in place and the test reads the same object
        // afterwards. It needs no controller instance.
        NVTSLightApplicationController::AddUnconfiguredMicrophones(configuration, c.devices);
        EXPECT_EQ(Entries(*configuration), c.expected) << c.name;
        // A second start over the result adds nothing.
        NVTSLightApplicationController::AddUnconfiguredMicrophones(configuration, c.devices);
        EXPECT_EQ(Entries(*configuration), c.expected) << c.name << ", scanned again";
    }
}

// The using declarations make these start steps callable from a test, which can then run them one
// at a time and look at the state in between.
class LightController : public NVTSLightApplicationController {
public:
    using NVTSLightApplicationController::InitializePersistentEngineConfigurationManager;
    using NVTSLightApplicationController::LoadMixerConfiguration;
    using NVTSLightApplicationController::SetupConfigurationManager;
    using NVTSLightApplicationController::SetupConfigurationObserver;
};

TEST(LightModeTest, TheLightConfigurationLivesInItsOwnDataFolder)
{
    UiTest::StartApplication();
    // The names are set before the manager is fetched, so the path read from it belongs to the
    // full program whatever an earlier test left behind.
    auto* files = [] {
        NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
        return NVTSConfigurationFileManager::sharedManager();
    }();
    // Copied into a string now, because the next step changes the names that the path is built
    // from.
    const std::string full = files->GetPersistentConfigurationFilePath();
    // The controller is a temporary, but the names it sets stay in force after it is gone. That is
    // why the next line asks the shared manager again instead of using the earlier pointer.
    LightController().InitializePersistentEngineConfigurationManager();
    const std::string light = NVTSConfigurationFileManager::sharedManager()->GetPersistentConfigurationFilePath();
    // The application names are shared by the whole process, so they are put back for the tests
    // that follow.
    NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
    EXPECT_NE(light, full);
    EXPECT_NE(light.find("/Tessaro Light/"), std::string::npos) << light;
    // Compares from the last slash on: the file name is the same in both modes and only the folder
    // differs.
    EXPECT_EQ(light.substr(light.rfind('/')), full.substr(full.rfind('/')));
}

// Puts a light manager over the simulated devices and attaches the light observer to it, so
// additions and loads made through the manager reach the observer as they would in the program.
class LightObserverTest : public SimulatedMicrophoneTest {
protected:
    void SetUp() override
    {
        UiTest::StartApplication();
        SimulatedMicrophoneTest::SetUp();
        light = std::make_shared<NVTSLightEngineConfigurationManager>();
        // The monitor mix gets its output before the configuration is activated, so the tests
        // start from a configuration that already has that mix.
        AddOutput(*configuration, "builtin-speakers", kMixIDMonitor);
        light->SetActiveConfiguration(configuration);
        // The observer is registered after the first activation. What the tests see therefore
        // comes from their own additions and loads.
        observer = std::make_shared<NVTSLightConfigurationObserver>(light);
        light->addConfigurationObserver(observer);
    }
    void TearDown() override
    {
        // Lets go of the manager before the base fixture takes the simulated devices down.
        light.reset();
        SimulatedMicrophoneTest::TearDown();
    }
    std::shared_ptr<NVTSLightEngineConfigurationManager> light;
    std::shared_ptr<NVTSLightConfigurationObserver> observer;
};

TEST_F(LightObserverTest, AnAddedSystemInputIsMutedAtHalfInTheMonitorMixAnApplicationIsLeftAlone)
{
    // The returned weak pointer is expired when nothing was added, so this stops the test before
    // it reads settings of an input that does not exist.
    ASSERT_FALSE(light->addInput("builtin-speakers-in", "Line In", NVTSEngineItemTypeSystemDevice).expired());
    const auto input = light->getInputWithID("builtin-speakers-in").lock();
    ASSERT_NE(input, nullptr);
    EXPECT_DOUBLE_EQ(input->GetVolumeForMixer(kMixIDMonitor), 0.5);
    EXPECT_TRUE(input->GetMutedForMixer(kMixIDMonitor));

    ASSERT_FALSE(light->addInput("app.music", "Music", NVTSEngineItemTypeApplicationAudio).expired());
    const auto app = light->getInputWithID("app.music").lock();
    ASSERT_NE(app, nullptr);
    // Same manager and same observer as above, so the item type alone accounts for full volume and
    // no mute here against 0.5 and muted there.
    EXPECT_DOUBLE_EQ(app->GetVolumeForMixer(kMixIDMonitor), 1.0);
    EXPECT_FALSE(app->GetMutedForMixer(kMixIDMonitor));
}

TEST_F(LightObserverTest, TheReadersMicrophonesFollowAdditionsAndLoadsNotRemovals)
{
    const std::string microphone = plug(110, "A1").uid;
    // The reader needs a callback, but this test looks only at its microphone list, so the
    // callback does nothing.
    auto reader = std::make_shared<NVTSUSBSettingsReader>([](uint32_t) {});
    reader->SetUSBDeviceObserver(usbObserver);
    observer->SetUSBSettingsReader(reader);
    EXPECT_TRUE(reader->connectedMicrophones().empty()) << "no microphone channel yet";
    // Pins the starting value, so that the true read further down is a change made by adding the
    // channel.
    ASSERT_FALSE(usbObserver->GetMicrophoneInterfaceWithHardwareID(microphone)->GetInitialSettingsWritten());

    // The microphone's channel added: the reader follows, and its settings count as written.
    NVTSEngineConfigurationTools::AddInputConfigGroupForInitialDevice(microphone, "Norvane Cirro Solo",
                                                                      NVTSEngineItemTypeSystemDevice, light);
    // Asserted fatally because the later check for an unchanged size of 1 means something only if
    // the list was filled here.
    ASSERT_EQ(reader->connectedMicrophones().size(), 1u);
    EXPECT_TRUE(usbObserver->GetMicrophoneInterfaceWithHardwareID(microphone)->GetInitialSettingsWritten());

    // Removed: the reader keeps its list until the next load.
    light->removeInputWithID("Tessaro Mic In 1");
    EXPECT_EQ(reader->connectedMicrophones().size(), 1u);
    // Loading a configuration without microphone channels is what empties the reader's list.
    light->SetActiveConfiguration(std::make_shared<NVTSEngineConfiguration>());
    EXPECT_TRUE(reader->connectedMicrophones().empty());
}

TEST_F(LightObserverTest, AtStartTheConnectedMicrophoneGetsItsChannelInTheLightConfiguration)
{
    const std::string microphone = plug(110, "A1").uid;
    auto controller = std::make_shared<LightController>();
    // Has to come before the path is read: it switches the names to the light ones, and without it
    // the removal below would hit the full program's file.
    controller->InitializePersistentEngineConfigurationManager();
    const std::string file = NVTSConfigurationFileManager::sharedManager()->GetPersistentConfigurationFilePath();
    std::remove(file.c_str());  // no light file: an empty configuration is filled
    // The order is that of a start: the manager first, then the observer that attaches to it, then
    // the load that both take part in.
    controller->SetupConfigurationManager();
    controller->SetupConfigurationObserver();
    controller->LoadMixerConfiguration(true);  // the argument is ignored
    // Put back only after the load, which still needs the light folder's names.
    NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");

    auto lightManager = controller->ConfigurationManager();
    // The controller hands out its manager through a general type, so the cast checks that the
    // light kind was really created.
    ASSERT_NE(std::dynamic_pointer_cast<NVTSLightEngineConfigurationManager>(lightManager), nullptr);
    EXPECT_EQ(lightManager->GetAudioEngine(), nullptr);
    EXPECT_EQ(Entries(*lightManager->GetActiveConfiguration()),
              (std::vector<std::string>{"Tessaro Mic In 1(" + microphone + ")"}));
    EXPECT_NE(controller->LightConfigurationObserver(), nullptr);
    // The light mode runs without a main window, and as checked above without an audio engine.
    EXPECT_EQ(controller->MainWindow(), nullptr);
}

}  // namespace

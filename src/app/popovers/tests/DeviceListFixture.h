// The device picker's fixture: simulated devices and applications (a configured maker
// microphone and a free one, headphones, built-in speakers, an interface of another maker in an
// external-device channel, a free interface, the virtual devices, three applications of which
// one is not routable, one used by another channel) under the real configuration manager.
#pragma once

#include "app/controller/NVTSDeviceGroupingHelper.h"
#include "app/popovers/NVTSDeviceListModel.h"
#include "app/popovers/NVTSDeviceListView.h"
#include "app/popovers/NVTSDeviceListViewController.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "appkit/Simulation.h"
#include "capture-kit/Simulation.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "core-audio/Simulation.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/tools/NVTSEngineConfigurationTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Sets up a simulated machine, then a configuration on top of it, and offers helpers that turn a
// picker configuration into comparable text. SetUp adds devices and applications first, then
// channels and mixes to the manager's active configuration. A test takes one of the config
// builders, passes it to Controller() and compares Rows() of the resulting model with the expected
// lines. The manager, the configuration and the three outputs are shared members, so a test can
// change them before it creates its controller.
inline const std::string kSolo = "USBAudio:Norvane:Norvane Cirro Solo:NCS0001:1";
// Gets no channel in SetUp, unlike kSolo, which is why the list for adding an input offers this
// microphone and not the other.
inline const std::string kMini = "USBAudio:Norvane:Norvane Cirro Mini:NCM0002:1";

class DeviceListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace audio = CoreAudioSimulation;
        AppWidgetsTest::start();
        AppKitSimulation::reset();
        CaptureKitSimulation::reset();
        audio::reset();
        // Runs work left on the main queue now, after the resets and before the first device is
        // added, so that it cannot act on this test's devices.
        DispatchSimulation::drainMainQueue();
        AppKitSimulation::setMainBundle("/opt/Tessaro.app");
        audio::addDevice(audio::norvaneMicrophone("Norvane Cirro Solo", kSolo));
        audio::addDevice(audio::norvaneMicrophone("Norvane Cirro Mini", kMini));
        audio::addDevice(audio::usbMicrophone("Line Interface", "line-in"));
        audio::addDevice(audio::usbMicrophone("USB Audio", "usb-audio"));
        audio::addDevice(audio::headphones("Studio Phones", "phones"));
        const auto speakers = audio::addDevice(audio::builtInSpeakers("Built-in Speakers", "speakers"));
        audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, speakers);
        // The identifiers here must equal those given to AddOutput below, which ties the stream
        // and microphone-effects mixes to these devices.
        audio::addDevice(audio::virtualDevice("Tessaro Stream", "NorvaneTessaroStreamOut"));
        audio::addDevice(audio::virtualDevice("Tessaro MicrophoneFX", "NorvaneTessaroMicrophoneFXOut"));
        AppKitSimulation::launchApplication({"com.example.Player", "Player"});
        AppKitSimulation::launchApplication({"com.example.Chat", "Chat"});
        AppKitSimulation::launchApplication({"com.example.Meet", "Meet"});
        // The manager was constructed together with the fixture, before these devices existed;
        // work queued by the additions runs here, before the manager is used.
        DispatchSimulation::drainMainQueue();

        manager->setDeviceGroupingDelegate(grouping);
        configuration = manager->GetActiveConfiguration();
        // Channels: the maker microphone, the other maker's interface (external device), the music
        // channel with the player and the game channel with the chat application.
        NVTSEngineConfigurationTools::AddInputConfigGroupForInitialDevice(kSolo, "Norvane Cirro Solo",
                                                                          NVTSEngineItemTypeSystemDevice, configuration);
        // The tests address this channel as "Tessaro Aux 2"; "Aux 1" therefore still shows up
        // among the channels that can be added.
        NVTSEngineConfigurationTools::AddInputConfigGroupForInitialDevice("line-in", "Line Interface",
                                                                          NVTSEngineItemTypeSystemDevice, configuration);
        // The first entry spells out std::tuple because the element type is deduced from it; the
        // second pair of braces then converts to that type.
        for (const auto& [groupID, app, name] :
             {std::tuple{"Tessaro Music", "com.example.Player", "Player"}, {"Tessaro Game", "com.example.Chat", "Chat"}}) {
            auto group = NVTSEngineConfigurationTools::CreatePredefinedInputGroupForIdentifier(groupID);
            group->AddInput(std::make_shared<NVTSInputConfiguration>(app, name, NVTSEngineItemTypeApplicationAudio));
            configuration->insertInputGroup(group, configuration->getInputCount());
        }
        local = AddOutput(*configuration, "phones", kLocal);
        stream = AddOutput(*configuration, "NorvaneTessaroStreamOut", kStream);
        // Makes the speakers the checked row of the stream mix and a disabled "(Stream Submix)"
        // row in the monitor mix. The phones behave the other way round, as the monitor mix's
        // output.
        stream->mSecondaryOutputID = "speakers";
        microphoneFX = AddOutput(*configuration, "NorvaneTessaroMicrophoneFXOut", kMicFX);
        routingFile = dir.filePath(QStringLiteral("AppRoutingInfo.json"));
        // Upper case while the application is called "Meet": the expected row "Meet (not
        // routable)" shows that the match ignores case.
        WriteRouting(R"({"NotRoutableApps": {"list": ["MEET"]}})");
    }
    // Controllers are locals of the tests and already gone here. The fixture gives up its manager
    // before the simulated devices and applications disappear, and the last drain runs what the
    // resets queued.
    void TearDown() override
    {
        manager.reset();
        CoreAudioSimulation::reset();
        AppKitSimulation::reset();
        DispatchSimulation::drainMainQueue();
    }

    void WriteRouting(const char* text)
    {
        // ASSERT_TRUE leaves this function alone, so a caller continues after a failed open. The
        // file is closed by its destructor, which puts the text on disk before the function
        // returns.
        QFile file(routingFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    std::unique_ptr<NVTSDeviceListViewController> Controller(const NVTSDeviceListConfig& config)
    {
        auto controller = std::make_unique<NVTSDeviceListViewController>(manager, config);
        // The order matters: the path must be set before the list is loaded, and the list loaded
        // before updateUI builds the rows that carry the not-routable mark. The model belongs to
        // the controller, so keep the returned pointer while using it.
        controller->setAppRoutingInfoPath(routingFile.toStdString());
        controller->loadNotRoutableApps();
        controller->updateUI();
        return controller;
    }

    // One line per row: "---" before a row with a separator, then the name and its flags.
    static std::vector<std::string> Rows(const NVTSDeviceListModel& model)
    {
        std::vector<std::string> rows;
        for (const auto& item : model.items()) {
            if (item.separatorAbove)
                rows.push_back("---");
            // Flags are appended in a fixed order, and expected lines must follow it, as in "Gone
            // [x] (absent)". Parentheses can also belong to the display name: in "Line Interface
            // (Line Interface) (disabled)" only the last pair is a flag.
            std::string line = item.displayName.toStdString();
            if (item.checked)
                line += " [x]";
            if (!item.enabled)
                line += " (disabled)";
            if (!item.available)
                line += " (absent)";
            if (item.additionalInfo == NVTSDeviceListItem::AdditionalInfoType::UsedInOtherInputGroup)
                line += " (in " + item.groupId + ")";
            if (item.additionalInfo == NVTSDeviceListItem::AdditionalInfoType::NonRoutableApp)
                line += " (not routable)";
            rows.push_back(line);
        }
        return rows;
    }

    static NVTSDeviceListConfig AddInputConfig()
    {
        NVTSDeviceListConfig config;
        config.listUnconfiguredTessaroMicrophones = config.listInputGroups = config.listUnconfiguredSystemInputs = true;
        config.selectionMode = 1;
        config.selectionIconMode = 1;
        return config;
    }
    static NVTSDeviceListConfig GroupConfig(const std::string& group, bool external)
    {
        NVTSDeviceListConfig config;
        config.listSystemInputs = external;
        config.listAppAudioInputs = !external;
        config.sortOnSelectionChange = config.showSelectionIcon = true;
        config.inputGroupID = group;
        // Mode 1 keeps a single row checked, so a new choice replaces the old one; mode 2 lets
        // application rows be checked and unchecked independently.
        config.selectionMode = external ? 1 : 2;
        return config;
    }
    static NVTSDeviceListConfig OutputConfig(const std::string& mix)
    {
        NVTSDeviceListConfig config;
        config.listOutputs = config.showSelectionIcon = true;
        // The comparison is evaluated first and its result goes to both flags, so the default and
        // internal outputs are asked for in the monitor mix alone.
        config.includeDefaultOutput = config.includeInternalOutputs = mix == kLocal;
        config.appendAddAdditionalOutput = mix == kStream;
        config.mixerID = mix;
        config.selectionMode = 1;
        config.selectionIconMode = 1;
        return config;
    }

    // Must stay above the engine: members are initialised in declaration order, and the engine's
    // initialiser uses the journal.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::shared_ptr<NVTSDeviceGroupingHelper> grouping = std::make_shared<NVTSDeviceGroupingHelper>();
    std::shared_ptr<NVTSEngineConfiguration> configuration;
    std::shared_ptr<NVTSOutputConfiguration> local, stream, microphoneFX;
    // Deletes its directory on destruction; as each test gets a new fixture, no routing file
    // carries over to the next test.
    QTemporaryDir dir;
    QString routingFile;
};

// The channel-strip fixture: the offscreen application with the style engine, a private data
// folder, the real configuration manager with the grouping helper, the devices of the fixture
// configuration (the maker microphone, the line input and four of the five applications; the
// "tracker" is not running) and the configuration read from tests/data.
#pragma once

#include "app/controller/NVTSDeviceGroupingHelper.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "appkit/Simulation.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/FakeAudioEngine.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/file/NVTSJSONConfigurationConverter.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/model/NVTSSystemDevice.h"
#include "portable-core/tests/SourceTree.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#ifndef TESSARO_STRIP_TEST_DATA
#error "TESSARO_STRIP_TEST_DATA names the folder of the fixture configuration (from the source root)"
#endif

namespace StripTest {

inline const char* kMicGroup = "Tessaro Mic In 1";
// The device identifier under which SetUp registers the microphone; a group is looked up by its
// own identifier instead.
inline const char* kMicMember = "Norvane Cirro Solo:SIM0001";
inline const char* kAppGroup = "Tessaro Game";
// Serves as the identifier of the line input device in SetUp as well.
inline const char* kLineGroup = "usb-line-in";

// The data folder lives for the whole program: the file manager is process-wide.
inline const std::string& DataFolder()
{
    // Static, so the folder is created on the first call and removed when the program ends, not
    // between tests.
    static QTemporaryDir folder;
    // Runs once. The environment variable and the application names have to be set before the file
    // manager is asked for its path; later calls just return the stored string.
    static const std::string path = [] {
        ::setenv("XDG_DATA_HOME", folder.path().toStdString().c_str(), 1);
        NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
        return NVTSConfigurationFileManager::sharedManager()->GetAppDataDirectoryPath();
    }();
    return path;
}

// Goes through DataFolder(), so even a first call from here sets up the private folder before a
// path is formed.
inline std::string AppRoutingFile()
{
    return DataFolder() + "/" + NVTSSharedNames::kAppRoutingInfoFileName;
}

// Each call replaces the whole file. The temporary stream closes at the end of the statement, so
// the text is on disk when the function returns.
inline void WriteAppRoutingFile(const std::string& text)
{
    std::ofstream(AppRoutingFile(), std::ios::binary | std::ios::trunc) << text;
}

// Varies only what the tests care about; the remaining constructor arguments are the same for each
// input device.
inline std::shared_ptr<NVTSSystemInputDevice> Device(const std::string& id, const std::string& name,
                                                     NVTSEngineItemType type)
{
    return std::make_shared<NVTSSystemInputDevice>(id, name, type, false, NVTSAudioOutputTerminalTypeSpeaker, "");
}

class StripFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppWidgetsTest::start();
        // Called for its effect: the private data folder must be in place before the managers
        // below are created.
        DataFolder();
        AppKitSimulation::reset();
        // The prefix "com.example." has 12 characters, so substr(12) turns "com.example.arena"
        // into "arena". The tracker is installed here but missing from the devices below, while
        // Chat is a device without being installed.
        for (const char* id : {"com.example.arena", "com.example.streamer", "com.example.tracker", "com.example.radio"})
            AppKitSimulation::installApplication({id, std::string(id).substr(12)});
        engine = std::make_shared<FakeAudioEngine>(journal);
        manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
        // Both delegates are set before devices and configuration arrive, so the manager already
        // has them while it takes those in.
        manager->setDeviceGroupingDelegate(grouping);
        manager->setVolumePolicyDelegate(policy);
        manager->GetSystemDeviceManager()->SetAvailableDevices(
            {Device(kMicMember, "Cirro Solo", NVTSEngineItemTypeSystemDevice),
             Device(kLineGroup, "Line In", NVTSEngineItemTypeSystemDevice),
             Device("com.example.arena", "arena", NVTSEngineItemTypeApplicationAudio),
             Device("com.example.chat", "Chat", NVTSEngineItemTypeApplicationAudio),
             Device("com.example.streamer", "Streamer", NVTSEngineItemTypeApplicationAudio),
             Device("com.example.radio", "Radio", NVTSEngineItemTypeApplicationAudio)},
            {std::make_shared<NVTSSystemOutputDevice>("speakers", "Speakers", NVTSEngineItemTypeSystemDevice, false,
                                                      NVTSAudioOutputTerminalTypeSpeaker, ""),
             std::make_shared<NVTSSystemOutputDevice>("stream-out", "Stream", NVTSEngineItemTypeVirtualDevice, false,
                                                      NVTSAudioOutputTerminalTypeSpeaker, "")});
        // The folder macro is joined to the file name as adjacent string literals, so it must be
        // defined as a quoted string.
        auto configuration = NVTSJSONConfigurationConverter::sharedConverter().readConfigurationFromPath(
            SourceTreePath(TESSARO_STRIP_TEST_DATA "/ChannelStripConfiguration.json"));
        // Ends the setup when the file cannot be read, so a null configuration is never made
        // active.
        ASSERT_TRUE(configuration);
        manager->SetActiveConfiguration(configuration);
        ASSERT_EQ(manager->getInputCount(), 3u);
    }
    void TearDown() override
    {
        // The simulation and the routing file are shared by the whole process and would otherwise
        // reach the next test. Removing a routing file that was never written simply fails, and
        // the result is ignored.
        AppKitSimulation::reset();
        std::remove(AppRoutingFile().c_str());
    }

    // The manager hands out a weak reference; locking it gives the caller shared ownership, or
    // null when there is no such group, so check the result before use.
    std::shared_ptr<NVTSInputConfigurationGroup> Group(const std::string& id)
    {
        return manager->GetInputGroupWithID(id).lock();
    }

    // Declared ahead of the engine, which writes to it, so it is built first and destroyed last.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine;
    std::shared_ptr<NVTSEngineConfigurationManager> manager;
    // Held by the fixture so that tests can reach both delegates and they stay alive until the
    // test ends.
    std::shared_ptr<NVTSDeviceGroupingHelper> grouping = std::make_shared<NVTSDeviceGroupingHelper>();
    std::shared_ptr<TestPolicyDelegate> policy = std::make_shared<TestPolicyDelegate>();
};

}  // namespace StripTest

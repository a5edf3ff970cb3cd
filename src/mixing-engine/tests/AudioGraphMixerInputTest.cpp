// The mix's input object: snapshots independent of the live configuration, start, and the
// application capture stopped with the last input that carries the application.

#include "mixing-engine/NVTSAudioGraphMixerInput.h"

#include "appkit/NSWorkspace.h"
#include "appkit/Simulation.h"
#include "capture-kit/Simulation.h"
#include "core-audio/Simulation.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using AppAudio = NVTSDeviceObserverAppAudio;

std::shared_ptr<NVTSFilterConfiguration> config(const std::string& id, const std::string& plugin)
{
    return std::make_shared<NVTSFilterConfiguration>(id, plugin, "Name", "Name", "Effect", "Maker", "");
}

TEST(AudioGraphMixerInput, SnapshotsAreCopies) {
    NVTSAudioGraphMixerInput input(NVTSEngineItemTypeSystemDevice, "Mic");
    EXPECT_TRUE(input.mFilterConfigs.empty());
    EXPECT_EQ(input.AudioUnitStart(NVAVTimestamp{}), NVAVResult(NVAVResult::Ok));
    EXPECT_TRUE(input.IsAudioUnitRunning());

    auto live = std::vector{config("f1", "p.gain"), config("f2", "p.eq")};
    input.SetFilterConfigurations(live);
    input.SetDefaultFilterConfigurations({config("d1", "p.eq")});
    ASSERT_EQ(input.mFilterConfigs.size(), 2u);
    EXPECT_NE(input.mFilterConfigs[0], live[0]);
    EXPECT_EQ(input.mFilterConfigs[1]->mFilterConfigID, "f2");
    EXPECT_EQ(input.mDefaultFilterConfigs.at(0)->mPluginID, "p.eq");
    EXPECT_TRUE(NVTSFilterConfiguration::GetFilterConfigsAreEqual(input.mFilterConfigs, live));

    live[0]->mFilterSettings = {1, 2, 3};  // an edit of the live configuration
    EXPECT_TRUE(input.mFilterConfigs[0]->mFilterSettings.empty());
    EXPECT_NE(NVTSFilterConfiguration::GetFilterConfigChangeType(input.mFilterConfigs, live), 0);

    input.SetFilterConfigurations({});
    EXPECT_TRUE(input.mFilterConfigs.empty());
}

class AppInputCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppKitSimulation::reset();
        CaptureKitSimulation::reset();
        CoreAudioSimulation::reset();
        DispatchSimulation::drainMainQueue();
        AppKitSimulation::setMainBundle("/opt/Tessaro.app");
        AppKitSimulation::launchApplication({"com.example.Player", "Player"});
        DispatchSimulation::drainMainQueue();
        ASSERT_EQ(AppAudio::ActivateAppAudioDevice("com.example.Player", nullptr, nullptr, "mixA"), "9999");
        source = AppAudio::AppAudioForBundleIdentifier("com.example.Player");
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->GetIsActive());
    }
    void TearDown() override
    {
        AppAudio::DeactiveAllAppAudioDevices();
        AppAudio cleaner;
        cleaner.Init();
        for (auto& app : NSWorkspace::sharedWorkspace().runningApplications())
            if (app->processIdentifier() != getpid()) AppKitSimulation::terminateApplication(app->processIdentifier());
        DispatchSimulation::drainMainQueue();
        AppKitSimulation::reset();
        CaptureKitSimulation::reset();
    }
    static std::unique_ptr<NVTSAudioGraphMixerInput> input(NVTSEngineItemType type, const std::string& id)
    {
        auto result = std::make_unique<NVTSAudioGraphMixerInput>(type, "Player");
        result->SetIdentifier(id);
        return result;
    }

    std::shared_ptr<NVTSARKAudioSource> source;
};

TEST_F(AppInputCapture, StopsWithTheLastInputOfTheApplication) {
    auto device = input(NVTSEngineItemTypeSystemDevice, "com.example.Player");  // same text, not an application
    auto mixA = input(NVTSEngineItemTypeApplicationAudio, "com.example.Player");
    auto mixB = input(NVTSEngineItemTypeApplicationAudio, "com.example.Player");
    auto other = input(NVTSEngineItemTypeApplicationAudio, "com.example.Other");

    device.reset();
    other.reset();
    mixA.reset();
    EXPECT_TRUE(source->GetIsActive());  // mix B still plays it
    mixB.reset();
    EXPECT_FALSE(source->GetIsActive());
}

}  // namespace

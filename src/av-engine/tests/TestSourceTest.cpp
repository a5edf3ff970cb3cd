// The test source over small generators registered through the platform source maker.
#include "ManagerTestUnits.h"

#include "av-engine/NVAVSourceTest.h"
#include "av-engine/tests/TestSignalGenerator.h"

#include <cmath>

using namespace testunits;

namespace {

// Makes the test source build TestSignalGenerator objects for types 6 and 7. Other types get null
// from the maker, so nothing else can be created through it.
class TestSourceTest : public ManagerFixture {
protected:
    void SetUp() override
    {
        ManagerFixture::SetUp();
        SetPlatformSourceMaker([](const NVAVSourceConfig& config) -> std::shared_ptr<NVAVSource> {
            if (config.sourceType == 6 || config.sourceType == 7)
                return std::make_shared<TestSignalGenerator>(config);
            return nullptr;
        });
    }
};

}  // namespace

// The tone is shared by the whole class, not held per source: each construction raises it, and it
// outlasts the source.
TEST_F(TestSourceTest, EnumeratesTwoDevicesAndRaisesTheToneByAThirdUpTo20kHz)
{
    const auto devices = NVAVSourceTest::EnumDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, "A/V Test Generator");
    EXPECT_EQ(devices[0].devicePath, "NVAV\\NVAVSourceTest");
    EXPECT_EQ(devices[1].devicePath, "NVAV\\NVAVSourceTest(2)");
    EXPECT_EQ(devices[0].sourceType, kNVAVSourceTypeAVTestGenerator);
    EXPECT_EQ(devices[0].usage, 4);
    // The two devices share an identifier, so the path is what tells them apart.
    EXPECT_EQ(devices[1].identifier, devices[0].identifier);

    // Other tests also construct test sources, so the starting tone is read and not assumed.
    double previous = NVAVSourceTest::GetCurrentTestSineHz();
    bool wrapped = false;
    // Three steps double the tone, so twelve multiply it by 16: 1108 becomes about 17700, and a
    // thirteenth would pass 20000. Twenty constructions therefore include a restart.
    for (int i = 0; i < 20; ++i) {
        NVAVSourceTest source{NVAVSourceConfig{}};
        const double now = NVAVSourceTest::GetCurrentTestSineHz();
        EXPECT_LE(now, 20000.0);
        if (now < previous) {
            EXPECT_EQ(int64_t(now), 1108) << "starts again at the first step";
            wrapped = true;
        } else {
            EXPECT_NEAR(now / previous, 1.259921, 1e-9);
        }
        previous = now;
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(TestSourceTest, ServesAudioFromItsGeneratorAndShowsItsSettings)
{
    auto source = std::make_shared<NVAVSourceTest>(NVAVSourceConfig{});
    NVAVAudioBufferPtr buffer;
    // Until InitSource there is no generator to ask, so the pull is refused and the frequency
    // reads 0.
    EXPECT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, NVAVDuration(10000), 1), NVAVResult::ErrNotInitialized);
    EXPECT_EQ(source->GetTestSignalFrequencyHz(), 0);
    EXPECT_EQ(source->GetDevicePath(), "NVAV\\NVAVSourceTest");
    ASSERT_EQ(source->InitSource(PinTypePull), NVAVResult::Ok);
    EXPECT_EQ(source->GetUnitState(), NVAVUnitStatePaused);
    auto audio = source->GetAudioGenerator();
    ASSERT_TRUE(audio);
    // The tone is a double but the property is an integer, so the fraction is cut off before
    // comparing.
    EXPECT_EQ(source->GetIntProperty(kNVAVPropTestSignalFrequencyHz),
              int64_t(NVAVSourceTest::GetCurrentTestSineHz()));
    EXPECT_EQ(source->GetDoubleProperty(kNVAVPropVideoFramerateFps), 30.0);
    EXPECT_EQ(source->GetSizeProperty(kNVAVPropVideoSize).width, 1280);
    source->SetIntProperty(kNVAVPropTestSignalFrequencyHz, 440);
    // Reads the generator itself, to show that the write was passed on and not just remembered by
    // the test source.
    EXPECT_EQ(std::dynamic_pointer_cast<TestSignalGenerator>(audio)->GetHz(), 440);
    EXPECT_EQ(manager->GetActiveSources(source).size(), 2u);

    // Mute flags go to the generators; the test source keeps its own.
    source->SetBoolProperty(kNVAVPropSourceMuteAudio, true);
    EXPECT_TRUE(audio->GetAudioMute());
    EXPECT_FALSE(source->GetAudioMute());
    source->SetIntProperty(kNVAVPropAudioBufferSizeMs, 40);
    EXPECT_EQ(audio->GetAudioBufferSizeMsec(), 40);

    // Pulls reach the generator (which refuses while Paused).
    EXPECT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, NVAVDuration(10000), 1), NVAVResult::ErrInvalidState);
    ASSERT_EQ(source->SetUnitState(NVAVUnitStateRunning), NVAVResult::Ok);
    EXPECT_EQ(audio->GetUnitState(), NVAVUnitStateRunning);
    // The generator is now Running, but TestSignalGenerator produces no sound, so the pull gets
    // through and finds nothing queued.
    EXPECT_EQ(source->PullAudioFrame(NVAVTimestamp(0), &buffer, NVAVDuration(10000), 1), NVAVResult::ErrNoData);

    // Destroyed while initialised: the generators leave the manager.
    source.reset();
    EXPECT_TRUE(manager->GetActiveSources(std::shared_ptr<NVAVUnit>()).empty());
    // The test's own reference keeps the generator alive after its source, so it can be seen that
    // the source deinitialised it and did not simply let go of it.
    EXPECT_FALSE(audio->IsInitialized());
}

// Availability of inputs, groups and outputs following the present devices.
#include "appkit/Simulation.h"
#include "capture-kit/Simulation.h"
#include "mixer-config/tests/ModelFixtures.h"
#include "mixer-config/tools/NVTSConfigurationCalculator.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Uses the identifier as the name too. The type can be chosen because application audio has an
// extra condition that plain devices lack.
std::shared_ptr<NVTSSystemInputDevice> inputDevice(const std::string& id,
                                                   NVTSEngineItemType type = NVTSEngineItemTypeSystemDevice)
{
    return std::make_shared<NVTSSystemInputDevice>(id, id, type, false, NVTSAudioOutputTerminalTypeMicrophone, "");
}

// The path is a parameter because an update is expected to copy it into the matching output.
std::shared_ptr<NVTSSystemOutputDevice> outputDevice(const std::string& id, const std::string& path)
{
    return std::make_shared<NVTSSystemOutputDevice>(id, id, NVTSEngineItemTypeSystemDevice, false,
                                                    NVTSAudioOutputTerminalTypeSpeaker, path);
}

// Holds two channels, a plain microphone and a group with one application, and two outputs, the
// first of which names a secondary device. The tests pass in device lists and read the
// availability flags back from these same objects.
class ConfigurationCalculatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = std::make_shared<NVTSEngineConfiguration>();
        plain = makeInput("mic");
        config->insertInput(plain, 0);
        group = std::make_shared<NVTSInputConfigurationGroup>("Tessaro Music", "Tessaro Music");
        app = makeInput("com.spotify.client", NVTSEngineItemTypeApplicationAudio);
        group->AddInput(app);
        config->insertInputGroup(group, 1);
        // insertOutput returns a weak pointer, since the configuration owns the output; lock()
        // gives the fixture a share of it.
        output = config->insertOutput("out", "Out", NVTSEngineItemTypeSystemDevice, kLocal,
                                      NVTSAudioOutputTerminalTypeSpeaker, 0)
                     .lock();
        output->mSecondaryOutputID = "second";
        unnamed = config->insertOutput("", "None", NVTSEngineItemTypeSystemDevice, kStream,
                                       NVTSAudioOutputTerminalTypeSpeaker, 1)
                      .lock();
    }
    void TearDown() override
    {
        // The getter and both simulations are process-wide. Without this reset, a getter set in
        // one test would still decide about groups in the next.
        NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(nullptr);
        AppKitSimulation::reset();
        CaptureKitSimulation::reset();
    }

    std::shared_ptr<NVTSEngineConfiguration> config;
    std::shared_ptr<NVTSInputConfiguration> plain, app;
    std::shared_ptr<NVTSInputConfigurationGroup> group;
    std::shared_ptr<NVTSOutputConfiguration> output, unnamed;
};

TEST_F(ConfigurationCalculatorTest, InputsFollowTheDeviceListAndGroupsTheGetter)
{
    // Only "mic" is present, so the application inside the group is marked unavailable, although
    // the group itself stays available.
    NVTSConfigurationCalculator::updateInputsInConfiguration(config, {inputDevice("mic")});
    EXPECT_TRUE(plain->GetIsAvailable());
    EXPECT_FALSE(app->GetIsAvailable());
    EXPECT_TRUE(group->GetIsAvailable());  // no getter: every group is available
    // Unavailable inputs are kept in the configuration. The count covers the top level, the
    // microphone and the group, and leaves out the application inside the group.
    EXPECT_EQ(config->getInputCount(), 2u);

    NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(
        [](const NVTSInputConfigurationGroup* g) { return g->GetHasAvailabeInputs(); });
    // The first pass left the application unavailable. If the group were judged before its members
    // were updated, the getter would still see that old value and answer false.
    NVTSConfigurationCalculator::updateInputsInConfiguration(
        config, {inputDevice("com.spotify.client", NVTSEngineItemTypeApplicationAudio)});
    EXPECT_FALSE(plain->GetIsAvailable());
    EXPECT_TRUE(app->GetIsAvailable());
    EXPECT_TRUE(group->GetIsAvailable());  // the getter sees this pass's member values
}

TEST_F(ConfigurationCalculatorTest, ApplicationAudioNeedsTheCaptureComponent)
{
    // Authorization is required and missing in both rounds, so the capture component counts as
    // missing whichever installed version is set.
    for (const char* installed : {"", "1.0"}) {
        AppKitSimulation::setOperatingSystemVersion(NSOperatingSystemVersion{14, 2, 0});
        CaptureKitSimulation::ACEState state;
        state.installedVersion = installed;
        state.authorizationRequired = true;
        state.installedVersionAuthorized = false;
        CaptureKitSimulation::setACEState(state);
        LogCapture log;
        // The application is in the device list, so the list alone would make it available; only
        // the capture component can turn the answer to false.
        NVTSConfigurationCalculator::updateInputsInConfiguration(
            config, {inputDevice("com.spotify.client", NVTSEngineItemTypeApplicationAudio)});
        EXPECT_FALSE(app->GetIsAvailable());
        ASSERT_GE(log.lines.size(), 2u);
        const auto first = log.count("setting isAvailable for input com.spotify.client to 1");
        EXPECT_EQ(first, 1);
        EXPECT_EQ(log.count("com.spotify.client to false because ACE SDK is missing"), 1);
        // First the device list's answer, then the capture component's.
        size_t available = log.lines.size(), missing = 0;
        // The start values make the comparison below fail when a line is not found: available
        // starts at the number of lines, which no index reaches, and missing starts at 0, which no
        // index is below.
        for (size_t i = 0; i < log.lines.size(); ++i) {
            if (log.lines[i].find("updateInputsInConfiguration: setting isAvailable for input com.spotify.client to 1") !=
                std::string::npos)
                available = i;
            if (log.lines[i].find("updateInputsInConfiguration: setting isAvailable for input com.spotify.client to "
                                  "false because ACE SDK is missing") != std::string::npos)
                missing = i;
        }
        EXPECT_LT(available, missing);
    }
}

TEST_F(ConfigurationCalculatorTest, OutputsTakePathsAndSecondaryAvailability)
{
    // Starts from false, so that the true below can only come from the update.
    output->SetIsAvailable(false);
    NVTSConfigurationCalculator::updateOutputsInConfiguration(config, {outputDevice("out", "/dev/out")});
    EXPECT_TRUE(output->GetIsAvailable());
    EXPECT_EQ(output->GetDevicePath(), "/dev/out");
    // The output names "second" as its secondary device, and the list holds only "out".
    EXPECT_FALSE(output->mIsSecondaryOutputAvailable);
    // This output matches no device in the list and stays available all the same, here and with
    // the empty lists below.
    EXPECT_TRUE(unnamed->GetIsAvailable());

    // updateConfiguration runs the input and the output pass together: with nothing present, both
    // the microphone and the named output become unavailable.
    NVTSConfigurationCalculator::updateConfiguration(config, {}, {});
    EXPECT_FALSE(output->GetIsAvailable());
    EXPECT_TRUE(unnamed->GetIsAvailable());
    EXPECT_FALSE(plain->GetIsAvailable());

    // The secondary device stands before the main one here, so it has to be searched for in the
    // whole list, whatever the order.
    NVTSConfigurationCalculator::updateOutputsInConfiguration(config,
                                                              {outputDevice("second", "2"), outputDevice("out", "1")});
    EXPECT_TRUE(output->mIsSecondaryOutputAvailable);
}

}  // namespace

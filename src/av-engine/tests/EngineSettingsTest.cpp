#include "av-engine/NVAVEngineSettings.h"
#include "device-support/tests/LogCapture.h"
#include "portable-core/files/PortableFileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class EngineSettingsTest : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        char pattern[] = "/tmp/av-engine-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/Settings.json";
    }
    void TearDown() override
    {
        std::system(("rm -rf '" + folder + "'").c_str());
        LogCapture::TearDown();
    }
    void write(const std::string& text) { std::ofstream(path) << text; }
    std::string read() const
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The Python program's output for the settings file.
    std::string python(const std::string& program) const
    {
        const std::string command = "python3 -c '" + program + "' '" + path + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string out;
        char line[4096];
        while (pipe && std::fgets(line, sizeof(line), pipe))
            out += line;
        EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0);
        return out;
    }

    std::string folder;
    std::string path;
};

struct Handler : NVAVSettingsNotificationInterface {
    void NotifySettingsChanged(const NVAVEngineSettings&) override
    {
        ++calls;
        if (onCall)
            onCall();
    }
    int calls = 0;
    std::function<void()> onCall;
};

}  // namespace

TEST_F(EngineSettingsTest, SavedFileIsTheTableAndReloads)
{
    NVAVEngineSettings settings;
    settings.primarySource.devicePath = "usb:1";
    settings.activateSidevoxFeature = false;
    settings.autoRestartAudio = true;
    settings.liveCommentaryAudioGain = 0.5;
    NVAVEngineSourceSettings source;
    source.pictureSettings.hue = 7;
    settings.SetSourceSettings("usb:1", source);
    ASSERT_EQ(settings.SaveSettings(path), NVAVResult::Ok);

    const std::string text = read();
    // Tab indentation; the core's JSON writer orders members by name.
    EXPECT_EQ(text.rfind("{\n\t\"activateNewLibraryStructure\":true,\n\t\"activateSidevoxFeature\":false,", 0), 0u)
        << text;
    EXPECT_NE(text.find("\n\t\t\t\"activateDeviceHDRToneMappingOnClose\":true,"), std::string::npos) << text;
    EXPECT_EQ(python("import json,sys; d=json.load(open(sys.argv[1])); print(sorted(d.keys())); "
                     "print(d[\"primarySource\"], sorted(d[\"sources\"][0].keys())[:3], d[\"sources\"][0][\"pictureSettings\"]); "
                     "print(d[\"activateSidevoxFeature\"], d[\"castlane\"], d[\"camera\"])"),
              "['activateNewLibraryStructure', 'activateSidevoxFeature', 'audioMute', 'autoDefaultAudioSelection', "
              "'autoRestartAudio', 'camera', 'captureCardAdditionalDelayMs', 'castlane', 'createProjectFile', "
              "'dbgWorkaroundRingBufferFlush', 'enableAudioProcessing', 'encoderVideoScaler', 'encoderVideoScalerInfo', "
              "'isSidevoxActivated', 'liveCommentaryAudioGain', 'maxNumberLogFiles', 'micSource', "
              "'previewPageSelected', 'primarySource', 'processorAdditionalDelayMs', 'processorJitterCompensation', "
              "'screenshotFolder', 'sidevoxEnableMonitoring', 'sidevoxForceMono', 'sourceVideoScaler', "
              "'sourceVideoScalerInfo', 'sources', 'version', 'virtualCameraSettings']\n"
              "{'sourceDevicePath': 'usb:1', 'sourceDeviceType': 1, 'sourceUsageType': 1} "
              "['activateDeviceHDRToneMappingOnClose', 'audioInput', 'audioInputVolumeHDMI'] "
              "{'pictureBrightness': 0, 'pictureContrast': 0, 'pictureHue': 7, 'pictureSaturation': 0}\n"
              "False {'enabled': False, 'maxFramerateFps': 60.0, 'maxResolution': {'height': 1080, 'width': 1920}, "
              "'useGPUConversion': False} {'digitalWindowAlgorithm': 0}\n");

    NVAVEngineSettings reloaded;
    ASSERT_EQ(reloaded.LoadSettings(path), NVAVResult::Ok);
    EXPECT_FALSE(reloaded.activateSidevoxFeature) << "a switched-off feature stays off";
    EXPECT_TRUE(reloaded.autoRestartAudio);
    EXPECT_EQ(reloaded.sources.size(), 1u);
    EXPECT_EQ(reloaded.GetSourceSettings("usb:1").pictureSettings.hue, 7);
    ASSERT_EQ(reloaded.LoadSettings(path), NVAVResult::Ok);
    EXPECT_EQ(reloaded.sources.size(), 1u) << "a reload duplicates nothing";
    EXPECT_EQ(reloaded.dataFolder, folder);
    EXPECT_TRUE(reloaded == settings || reloaded.screenshotFolder != settings.screenshotFolder ||
                reloaded.dataFolder != settings.dataFolder);
}

TEST_F(EngineSettingsTest, LoadingAppliesTheReadingRules)
{
    struct Case {
        const char* members;
        int32_t encoder;
        int32_t sourceScaler;
    } scalers[] = {{"\"encoderVideoScaler\": 0", 2, 3},  {"\"encoderVideoScaler\": 1", 2, 3},
                   {"\"encoderVideoScaler\": -1", -1, 3}, {"\"encoderVideoScaler\": 7", 7, 3},
                   {"\"encoderVideoScaler\": 3, \"sourceVideoScaler\": 1", 2, 1}};
    for (const auto& c : scalers) {
        write(std::string("{") + c.members + "}");
        NVAVEngineSettings settings;
        ASSERT_EQ(settings.LoadSettings(path), NVAVResult::Ok);
        EXPECT_EQ(settings.encoderVideoScaler, c.encoder) << c.members;
        EXPECT_EQ(settings.sourceVideoScaler, c.sourceScaler) << c.members;
    }

    write("{\"castlane\": {}, \"activateSidevoxFeature\": false, \"isSidevoxActivated\": true,"
          " \"primarySource\": {\"sourceDeviceType\": -5, \"sourceDevicePath\": \"p\"},"
          " \"virtualCameraSettings\": {\"enabled\": false}}");
    NVAVEngineSettings settings;
    ASSERT_EQ(settings.LoadSettings(path), NVAVResult::Ok);
    EXPECT_TRUE(settings.castlane.enabled);
    EXPECT_TRUE(settings.castlane.useGPUConversion);
    EXPECT_EQ(settings.castlane.maxWidth, 1920);
    EXPECT_FALSE(settings.isSidevoxActivated);
    EXPECT_EQ(settings.primarySource.deviceType, 1);
    EXPECT_EQ(settings.primarySource.devicePath, "p");
    EXPECT_FALSE(settings.virtualCameraSettings.enabled);

    const auto castlane = NVAVCastlaneSettings::FromJSONInternal(
        "{\"maxFramerateFps\": 59.94, \"maxResolution\": {\"width\": 1280.5, \"height\": 720}}");
    EXPECT_EQ(castlane.maxFramerateFps, 59.939998626708984);
    EXPECT_EQ(castlane.maxWidth, 1920);
    EXPECT_EQ(castlane.maxHeight, 720);
    settings.castlane = castlane;
    ASSERT_EQ(settings.SaveSettings(path), NVAVResult::Ok);
    EXPECT_EQ(python("import json,sys; print(json.load(open(sys.argv[1]))[\"castlane\"][\"maxFramerateFps\"])"),
              "59.939998626708984\n");
}

TEST_F(EngineSettingsTest, MissingFileKeepsDefaultsAndCreatesFoldersEmptyFileIsNoData)
{
    NVAVEngineSettings settings;
    const NVAVEngineSettings defaults;
    EXPECT_EQ(settings.LoadSettings(path), NVAVResult::OkFileNotFound);
    EXPECT_EQ(count("Settings file not found <" + path + ">", eDbgPrintLevelWarning), 1);
    for (const char* name : {"Overrides", "Log", "EDID", "Tmp"})
        EXPECT_TRUE(NplFile_FolderExists(folder + "/" + name)) << name;
    EXPECT_EQ(settings.tempFolder, folder + "/Tmp");
    EXPECT_EQ(settings.maxNumberLogFiles, defaults.maxNumberLogFiles);

    const std::string other = folder + "/other";
    NplFile_CreateFolder(other, true);
    path = other + "/Settings.json";
    write("");
    NVAVEngineSettings empty;
    EXPECT_EQ(empty.LoadSettings(path), NVAVResult::ErrNoData);
    EXPECT_FALSE(NplFile_FolderExists(other + "/Tmp"));
}

TEST_F(EngineSettingsTest, HandlerRules)
{
    NVAVEngineSettings settings;
    auto twice = std::make_shared<Handler>();
    auto late = std::make_shared<Handler>();
    settings.RegisterNotificationHandler(twice);
    settings.RegisterNotificationHandler(twice);
    twice->onCall = [&] { settings.RegisterNotificationHandler(late); twice->onCall = nullptr; };

    NVAVEngineSettings changed = settings;
    EXPECT_EQ(changed.GetNumNotificationHandlers(), 0);
    changed.autoRestartAudio = !changed.autoRestartAudio;
    EXPECT_TRUE(settings.UpdateSettings(changed, false)) << "every saved field counts";
    EXPECT_EQ(twice->calls, 2);
    EXPECT_EQ(late->calls, 0) << "added during the notification: reached from the next one";
    EXPECT_EQ(settings.GetNumNotificationHandlers(), 3) << "assigning keeps the handlers";
    EXPECT_FALSE(settings.UpdateSettings(changed, false));

    settings.UnregisterNotificationHandler(twice);
    NVAVEngineSettings fresh;
    fresh.dataFolder = settings.dataFolder;
    fresh.activateSidevoxFeature = false;
    EXPECT_TRUE(settings.UpdateSettings(fresh, false));
    EXPECT_EQ(twice->calls, 2);
    EXPECT_EQ(late->calls, 1);
}

TEST(EngineSourceSettings, EdidFileNames)
{
    using S = NVAVEngineSourceSettings;
    EXPECT_EQ(S::GetEDIDFileName("Custom_EDID_1_HDR.bin", true, false, false, false), "Custom_EDID_1.bin");
    EXPECT_EQ(S::GetEDIDFileName("Custom_EDID_1_HDR.bin", true, true, false, false), "Custom_EDID_1_HDR.bin");
    EXPECT_EQ(S::GetEDIDFileName("Custom_EDID_1_HDR.bin", false, false, false, true), "Custom_EDID_1_VRR.bin");
    EXPECT_EQ(S::GetEDIDFileName("Custom_EDID_1_VRR.bin", false, false, false, true), "Custom_EDID_1_VRR_VRR.bin");
    EXPECT_EQ(S::GetEDIDFileName("Custom_EDID_1.bin", false, false, true, false), "Custom_EDID_1_Interlaced.bin");
}

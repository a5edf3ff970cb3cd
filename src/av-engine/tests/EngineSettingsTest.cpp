/*
 * Exercises the engine settings through real files: they are saved, loaded, compared and watched
 * for changes. Each fixture test works in its own temporary folder, where write() prepares input
 * for LoadSettings, and read() or a Python process inspects what SaveSettings left behind. Python
 * serves as a second JSON parser, so the file is not judged only by the code that wrote it. Other
 * tests cover change notification, EDID file names, sizes in JSON objects and the conversions of
 * the smaller settings types. Many expectations fix how odd input is read, so changing a reading
 * rule means changing them too.
 */
#include "av-engine/NVAVEngineSettings.h"
#include "device-support/geometry/NVCGeometryTypes.h"
#include "device-support/tests/LogCapture.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/json/TJSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Builds on LogCapture so that tests can also count log messages. SetUp runs the base first and
// TearDown runs it last, which keeps the capture active while the folder is created and removed.
class EngineSettingsTest : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        // Has to be a writable array: mkdtemp replaces the X characters in place with the unique
        // name.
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
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // following LoadSettings. Earlier content is replaced.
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
        // The program stands between single quotes in the shell command, so its own strings must
        // use double quotes.
        const std::string command = "python3 -c '" + program + "' '" + path + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string out;
        char line[4096];
        while (pipe && std::fgets(line, sizeof(line), pipe))
            out += line;
        // pclose returns the exit status, so a Python error, such as JSON that does not parse,
        // fails the test here. A pipe that did not open counts as -1. EXPECT is used because
        // ASSERT cannot return from a function with a result.
        EXPECT_EQ(pipe ? ::pclose(pipe) : -1, 0);
        return out;
    }

    std::string folder;
    std::string path;
};

// Counts its notifications and can run a test's own action in the middle of one, which lets
// HandlerRules change the handler list while it is being notified.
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
    // Tab indentation; members in the order the file has always had, also inside a source entry.
    EXPECT_EQ(text.rfind("{\n\t\"version\":3,\n\t\"primarySource\":\n\t{", 0), 0u) << text;
    // Follows the nesting down to the source entry: one more tab per level, with the id as its
    // first member.
    EXPECT_NE(text.find("\n\t[\n\t\t{\n\t\t\t\"id\":\"usb:1\",\n\t\t\t\"useCustomEDID\":false,"), std::string::npos) << text;
    // Python dictionaries keep the order of the file, so list(d) shows the order of the members as
    // well as their names. The castlane object comes out alphabetically, unlike the top level.
    // Members not set above appear with their default values, for example castlane enabled as
    // False.
    EXPECT_EQ(python("import json,sys; d=json.load(open(sys.argv[1])); print(list(d)); "
                     "print(d[\"primarySource\"], list(d[\"sources\"][0]), d[\"sources\"][0][\"pictureSettings\"]); "
                     "print(d[\"activateSidevoxFeature\"], d[\"castlane\"], d[\"camera\"])"),
              "['version', 'primarySource', 'micSource', 'sources', 'maxNumberLogFiles', 'enableAudioProcessing', "
              "'audioMute', 'autoDefaultAudioSelection', 'autoRestartAudio', 'previewPageSelected', 'screenshotFolder', "
              "'castlane', 'encoderVideoScaler', 'sourceVideoScaler', 'encoderVideoScalerInfo', 'sourceVideoScalerInfo', "
              "'processorAdditionalDelayMs', 'processorJitterCompensation', 'captureCardAdditionalDelayMs', "
              "'activateNewLibraryStructure', 'createProjectFile', 'activateSidevoxFeature', 'sidevoxEnableMonitoring', "
              "'liveCommentaryAudioGain', 'isSidevoxActivated', 'sidevoxForceMono', 'dbgWorkaroundRingBufferFlush', "
              "'virtualCameraSettings', 'camera']\n"
              "{'sourceDevicePath': 'usb:1', 'sourceDeviceType': 1, 'sourceUsageType': 1} "
              "['id', 'useCustomEDID', 'customEDIDFilePath', 'edidMode', 'enableHDR', 'videoColorRange', 'audioInput', "
              "'audioInputVolumeLineIn', 'audioInputVolumeHDMI', 'pictureSettings', 'activateDeviceHDRToneMappingOnClose', "
              "'automaticUSBPipeMode', 'ledBrightness', 'ledMode'] "
              "{'pictureBrightness': 0, 'pictureContrast': 0, 'pictureSaturation': 0, 'pictureHue': 7}\n"
              "False {'enabled': False, 'maxFramerateFps': 60.0, 'maxResolution': {'height': 1080, 'width': 1920}, "
              "'useGPUConversion': False} {'digitalWindowAlgorithm': 0}\n");

    NVAVEngineSettings reloaded;
    ASSERT_EQ(reloaded.LoadSettings(path), NVAVResult::Ok);
    EXPECT_FALSE(reloaded.activateSidevoxFeature) << "a switched-off feature stays off";
    EXPECT_TRUE(reloaded.autoRestartAudio);
    EXPECT_EQ(reloaded.sources.size(), 1u);
    EXPECT_EQ(reloaded.GetSourceSettings("usb:1").pictureSettings.hue, 7);
    // Loads a second time into the same object: the list of sources must be replaced or merged by
    // id, not appended to.
    ASSERT_EQ(reloaded.LoadSettings(path), NVAVResult::Ok);
    EXPECT_EQ(reloaded.sources.size(), 1u) << "a reload duplicates nothing";
    // The data folder is derived from the path of the loaded file.
    EXPECT_EQ(reloaded.dataFolder, folder);
    // Loading sets folders that the saved object need not share, so inequality is accepted only
    // when one of these two folders differs.
    EXPECT_TRUE(reloaded == settings || reloaded.screenshotFolder != settings.screenshotFolder ||
                reloaded.dataFolder != settings.dataFolder);
}

TEST_F(EngineSettingsTest, LoadingAppliesTheReadingRules)
{
    // Each case writes a file with just these members. The encoder values 0 and 1 are read as 2,
    // and so is 3, here next to a source scaler of 1, while -1 and 7 pass unchanged. A missing
    // source scaler gives 3, and a given 1 is kept.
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

    // One file with several rules at once: an empty object, a flag that depends on another, and a
    // device type below zero.
    write("{\"castlane\": {}, \"activateSidevoxFeature\": false, \"isSidevoxActivated\": true,"
          " \"primarySource\": {\"sourceDeviceType\": -5, \"sourceDevicePath\": \"p\"},"
          " \"virtualCameraSettings\": {\"enabled\": false}}");
    NVAVEngineSettings settings;
    ASSERT_EQ(settings.LoadSettings(path), NVAVResult::Ok);
    // An empty castlane object is not the same as an absent one: enabled and useGPUConversion read
    // as true here, while settings that were never loaded save both as false.
    EXPECT_TRUE(settings.castlane.enabled);
    EXPECT_TRUE(settings.castlane.useGPUConversion);
    EXPECT_EQ(settings.castlane.maxWidth, 1920);
    // The file says true, but the feature itself is switched off, and that wins.
    EXPECT_FALSE(settings.isSidevoxActivated);
    // The -5 is not taken over, while the path in the same object is.
    EXPECT_EQ(settings.primarySource.deviceType, 1);
    EXPECT_EQ(settings.primarySource.devicePath, "p");
    EXPECT_FALSE(settings.virtualCameraSettings.enabled);

    const auto castlane = NVAVCastlaneSettings::FromJSONInternal(
        "{\"maxFramerateFps\": 59.94, \"maxResolution\": {\"width\": 1280.5, \"height\": 720}}");
    // The rate passes through single precision: 59.94 becomes the nearest float, and widening it
    // back to double shows the difference.
    EXPECT_EQ(castlane.maxFramerateFps, 59.939998626708984);
    // 1280.5 is not an integer, so the width stays at its default, while the valid height beside
    // it is still read. SizeFromJSON, tested further down, cuts fractions off instead.
    EXPECT_EQ(castlane.maxWidth, 1920);
    EXPECT_EQ(castlane.maxHeight, 720);
    settings.castlane = castlane;
    ASSERT_EQ(settings.SaveSettings(path), NVAVResult::Ok);
    EXPECT_EQ(python("import json,sys; print(json.load(open(sys.argv[1]))[\"castlane\"][\"maxFramerateFps\"])"),
              "59.939998626708984\n");
}

// A rate beyond single precision once became infinity in memory, was saved as null and came back
// as 60; sizes beyond 32 bits wrapped. Both are now no value from the start.
TEST_F(EngineSettingsTest, NumbersBeyondTheirTypeReadAsTheDefault)
{
    // The cases sit on both sides of the limits. The largest float is about 3.4028e38, so 3.4e38
    // is kept and 3.5e38 is not. 18446744073709551615 is a valid rate, rounded to the nearest
    // float, but too large for a width. -2147483649 is one below the 32-bit range, and 2147483647
    // is its upper end.
    const struct {
        const char* castlane;
        double rate;
        int32_t width;
    } cases[] = {
        {R"({"maxFramerateFps": 1e300})", 60.0, 1920},
        {R"({"maxFramerateFps": -1e300})", 60.0, 1920},
        {R"({"maxFramerateFps": 3.5e38})", 60.0, 1920},
        {R"({"maxFramerateFps": 3.4e38})", static_cast<double>(3.4e38f), 1920},
        {R"({"maxFramerateFps": 18446744073709551615})", static_cast<double>(1.8446744073709552e19f), 1920},
        {R"({"maxResolution": {"width": 10000000000}})", 60.0, 1920},
        {R"({"maxResolution": {"width": -2147483649}})", 60.0, 1920},
        {R"({"maxResolution": {"width": 18446744073709551615}})", 60.0, 1920},
        {R"({"maxResolution": {"width": 2147483647}})", 60.0, 2147483647},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.castlane);
        write(std::string(R"({"castlane": )") + c.castlane + "}");
        NVAVEngineSettings settings;
        ASSERT_EQ(settings.LoadSettings(path), NVAVResult::Ok);
        EXPECT_EQ(settings.castlane.maxFramerateFps, c.rate);
        EXPECT_EQ(settings.castlane.maxWidth, c.width);
        // What was loaded is what is saved and read again.
        ASSERT_EQ(settings.SaveSettings(path), NVAVResult::Ok);
        NVAVEngineSettings reloaded;
        ASSERT_EQ(reloaded.LoadSettings(path), NVAVResult::Ok);
        EXPECT_EQ(reloaded.castlane.maxFramerateFps, c.rate);
        EXPECT_EQ(reloaded.castlane.maxWidth, c.width);
    }
    // Reads the file left by the last case, which gave only a width, so the rate is the default
    // written as a number.
    EXPECT_EQ(python("import json,sys; print(json.load(open(sys.argv[1]))[\"castlane\"][\"maxFramerateFps\"])"),
              "60.0\n");
}

TEST_F(EngineSettingsTest, MissingFileKeepsDefaultsAndCreatesFoldersEmptyFileIsNoData)
{
    NVAVEngineSettings settings;
    const NVAVEngineSettings defaults;
    // A missing file is a kind of success: one warning is logged, the working folders are created
    // and the settings keep their defaults.
    EXPECT_EQ(settings.LoadSettings(path), NVAVResult::OkFileNotFound);
    EXPECT_EQ(count("Settings file not found <" + path + ">", eDbgPrintLevelWarning), 1);
    for (const char* name : {"Overrides", "Log", "EDID", "Tmp"})
        EXPECT_TRUE(NplFile_FolderExists(folder + "/" + name)) << name;
    EXPECT_EQ(settings.tempFolder, folder + "/Tmp");
    EXPECT_EQ(settings.maxNumberLogFiles, defaults.maxNumberLogFiles);

    // A second folder is needed because the load above has already created Tmp in the first one,
    // and the check below is that an empty file creates nothing.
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
    // Registering twice is not merged: the handler is called twice per change and counts as two.
    settings.RegisterNotificationHandler(twice);
    // The action clears itself on the first of the two calls, so late is registered once and the
    // count below is 2 + 1 = 3.
    twice->onCall = [&] { settings.RegisterNotificationHandler(late); twice->onCall = nullptr; };

    // A copy takes the values but not the handlers.
    NVAVEngineSettings changed = settings;
    EXPECT_EQ(changed.GetNumNotificationHandlers(), 0);
    changed.autoRestartAudio = !changed.autoRestartAudio;
    EXPECT_TRUE(settings.UpdateSettings(changed, false)) << "every saved field counts";
    EXPECT_EQ(twice->calls, 2);
    EXPECT_EQ(late->calls, 0) << "added during the notification: reached from the next one";
    EXPECT_EQ(settings.GetNumNotificationHandlers(), 3) << "assigning keeps the handlers";
    // The settings now equal the argument, so there is no change to report.
    EXPECT_FALSE(settings.UpdateSettings(changed, false));

    // One call removes both registrations: the count of calls stays at 2 after the next change.
    settings.UnregisterNotificationHandler(twice);
    NVAVEngineSettings fresh;
    // Keeps the data folder equal, so the reported change comes from the other fields.
    fresh.dataFolder = settings.dataFolder;
    fresh.activateSidevoxFeature = false;
    EXPECT_TRUE(settings.UpdateSettings(fresh, false));
    EXPECT_EQ(twice->calls, 2);
    EXPECT_EQ(late->calls, 1);
}

TEST(EngineSourceSettings, EdidFileNames)
{
    using S = NVAVEngineSourceSettings;
    // With just the first flag set the _HDR part is taken out of the name; with the second set as
    // well, in the next line, it stays.
    EXPECT_EQ(S::GetEDIDFileName("Custom_EDID_1_HDR.bin", true, false, false, false), "Custom_EDID_1.bin");
    EXPECT_EQ(S::GetEDIDFileName("Custom_EDID_1_HDR.bin", true, true, false, false), "Custom_EDID_1_HDR.bin");
    EXPECT_EQ(S::GetEDIDFileName("Custom_EDID_1_HDR.bin", false, false, false, true), "Custom_EDID_1_VRR.bin");
    // Only _HDR is taken out before a suffix is added. A _VRR already in the name stays, and the
    // new one follows it.
    EXPECT_EQ(S::GetEDIDFileName("Custom_EDID_1_VRR.bin", false, false, false, true), "Custom_EDID_1_VRR_VRR.bin");
    EXPECT_EQ(S::GetEDIDFileName("Custom_EDID_1.bin", false, false, true, false), "Custom_EDID_1_Interlaced.bin");
}

TEST_F(EngineSettingsTest, SizesInJsonObjects)
{
    TJSON object = TJSON::TJSONObject(R"({"ok": {"width": 1920.7, "height": 1080},
        "zero": {"width": 0, "height": 720}, "negative": {"width": 640, "height": -1},
        "text": {"width": "640", "height": 480}, "half": {"width": 640}, "null": null,
        "huge": {"width": 4294967297, "height": 1}})");
    struct Case {
        const char* key;
        NVAVResult result;
        int32_t width, height;
    } cases[] = {{"ok", NVAVResult::Ok, 1920, 1080},      {"zero", NVAVResult::ErrNotFound, 7, 7},
                 {"negative", NVAVResult::ErrNotFound, 7, 7}, {"half", NVAVResult::ErrNotFound, 7, 7},
                 {"null", NVAVResult::ErrNotFound, 7, 7},     {"missing", NVAVResult::ErrNotFound, 7, 7},
                 {"huge", NVAVResult::Ok, 1, 1}};  // each side cut to 32 bits
    for (const auto& c : cases) {
        // The 7s are markers: after ErrNotFound both must still be there, so a failed read leaves
        // the caller's size alone, even if one side was valid.
        NVCSizeInteger size{7, 7};
        // Both sides must be present and above zero. Fractions are cut off, 1920.7 to 1920, and
        // 4294967297, which is 2^32 + 1, keeps its low 32 bits and becomes 1.
        EXPECT_EQ(NVAVEngineSettings::SizeFromJSON(object, c.key, size), c.result) << c.key;
        EXPECT_EQ(size.width, c.width) << c.key;
        EXPECT_EQ(size.height, c.height) << c.key;
    }

    TJSON written = TJSON::TJSONObject();
    EXPECT_EQ(NVAVEngineSettings::SizeToJSON(written, "size", NVCSizeInteger{1280, 720}), NVAVResult::Ok);
    NVCSizeInteger back;
    ASSERT_EQ(NVAVEngineSettings::SizeFromJSON(written, "size", back), NVAVResult::Ok);
    EXPECT_EQ(back.width, 1280);
    EXPECT_EQ(back.height, 720);

    NVAVEngineSettings settings;
    // Reports success for this object yet leaves every compared setting at its default.
    EXPECT_EQ(settings.LoadSettingsFromV2(object), NVAVResult::Ok);
    EXPECT_TRUE(settings == NVAVEngineSettings());
    EXPECT_TRUE(settings.AreSettingsValid());
}

TEST_F(EngineSettingsTest, DecoderSelectorAndNlohmannForms)
{
    NVAVVideoDecoderSelector selector;
    selector.decoderTypeH264 = NVAVVideoDecoderTypeIntel;
    selector.decoderAutomaticHEVC = false;
    // The type is stored as a number, and the info text lists the names in that order from 0, so
    // Intel is 2 and FFmpeg is 6.
    EXPECT_EQ(selector.ToJSON(),
              R"({"decoderTypeH264":2,"decoderAutomaticH264":true,"decoderTypeHEVC":0,"decoderAutomaticHEVC":false,)"
              R"("decoderTypeInfo":"NVAVVideoDecoderType { Unknown, MainConcept, Intel, NVIDIA, AMD, LAV, FFmpeg }"})");
    NVAVVideoDecoderSelector read;
    EXPECT_EQ(read.FromJSON(selector.ToJSON()), NVAVResult::Ok);
    EXPECT_EQ(read.decoderTypeH264, NVAVVideoDecoderTypeIntel);
    EXPECT_FALSE(read.decoderAutomaticHEVC);
    // The selector is reused on purpose: the -1 must leave the Intel value from the previous read,
    // not reset it to a default.
    EXPECT_EQ(read.FromJSON(R"({"decoderTypeH264": -1, "decoderTypeHEVC": 6})"), NVAVResult::Ok);
    EXPECT_EQ(read.decoderTypeH264, NVAVVideoDecoderTypeIntel) << "a negative type is not read";
    EXPECT_EQ(read.decoderTypeHEVC, NVAVVideoDecoderTypeFFmpeg);
    // Text that does not parse still returns Ok, so callers cannot use the result to detect bad
    // JSON.
    EXPECT_EQ(read.FromJSON("not json"), NVAVResult::Ok);

    // The free nlohmann forms, which ToJSON and FromJSONInternal use.
    NVAVCastlaneSettings castlane;
    castlane.maxWidth = 1280;
    const nlohmann::json j = castlane;
    EXPECT_EQ(j.dump(), R"({"enabled":false,"maxFramerateFps":60.0,"maxResolution":{"height":1080,"width":1280},"useGPUConversion":false})");
    EXPECT_TRUE(j.get<NVAVCastlaneSettings>() == castlane);
    // ToJSON gives the same object as dump() above, but indented by four spaces.
    EXPECT_EQ(castlane.ToJSON(), j.dump(4));
    const auto camera = nlohmann::json::parse(R"({"digitalWindowAlgorithm": 4294967295})").get<NVAVCameraSettings>();
    EXPECT_EQ(camera.digitalWindowAlgorithm, -1) << "a 32-bit value, sign-extended";
    EXPECT_EQ(nlohmann::json(camera).dump(), R"({"digitalWindowAlgorithm":-1})");
    EXPECT_FALSE(nlohmann::json::parse(R"({"enabled": false})").get<NVAVVirtualCameraSettings>().enabled);
    // The number 0 is not a JSON boolean, so it is not taken as false and enabled stays true.
    EXPECT_TRUE(nlohmann::json::parse(R"({"enabled": 0})").get<NVAVVirtualCameraSettings>().enabled);
    // Unlike the selector's FromJSON, this form lets the parser's exception through to the caller.
    EXPECT_THROW(NVAVCameraSettings::FromJSONInternal("{"), nlohmann::json::parse_error);
}

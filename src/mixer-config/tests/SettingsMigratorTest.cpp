// Migration of an older settings file (fixture written from the older format's description).
#include "mixer-config/tests/ModelFixtures.h"
#include "mixer-config/tests/TempFolder.h"
#include "mixer-config/tools/NVTSSettingsMigrator.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Builds a settings file in the older format, writes it to a temporary folder, imports it and
// checks the resulting model, the log and what became of the file. Tests start from the complete
// file of olderFile() and change or remove one part of it, so a result can be traced to that part.
// In that format an input is stored twice, once in the local and once in the stream list, and the
// import joins the two records at the same position. This helper builds the local record, which
// also carries name and type.
json inputPair(const std::string& id, int type, double localGain, bool localMute)
{
    return {{"inputHardwareId", id},    {"inputName", id + " name"},       {"inputType", type},
            {"inputCustomName", "Mine"}, {"inputMixerNodeGain", localGain}, {"inputMixerNodeMute", localMute}};
}

// The stream records are incomplete on purpose: "mic" has no mute, "app" has no gain, and the
// middle pair carries two different identifiers. The gains mix 0.5 with the integers 1 and 0,
// since a JSON file may hold either form.
json olderFile()
{
    json local = json::array({inputPair("mic", 4, 0.5, false), inputPair("x-local", 1, 1, false),
                              inputPair("app", 5, 0, false)});
    local[0]["inputLinked"] = true;
    json stream = json::array({{{"inputHardwareId", "mic"}, {"inputMixerNodeGain", 0.25}},
                               {{"inputHardwareId", "x-stream"}},
                               {{"inputHardwareId", "app"}, {"inputMixerNodeMute", false}}});
    return {
        {"Tessaro Application Settings",
         {{"Application AutoOpenLogin", false}, {"Application LevelMeterDecayAnimationDelay", 250},
          {"Application UpdateSkipVersion", "1.9"}, {"Application CheckForUpdate", 1}}},
        {"Tessaro Engine Settings",
         {{"Mixer Output Local",
           {{"outputHardwareId", "BuiltInSpeakers"}, {"outputType", 2}, {"outputLevel", 0.75},
            {"outputMute", true}, {"outputTerminalType", 2}}},
          {"Mixer Output Stream", {{"outputHardwareId", "NorvaneTessaroStreamOut"}, {"outputType", 1},
                                   {"outputTerminalType", 5}}},
          {"Mixer Inputs Local", local},
          {"Mixer Inputs Stream", stream},
          {"Mixer Buffer Frame Count", 512}}},
    };
}

class SettingsMigratorTest : public ::testing::Test {
protected:
    // Overwrites the file at the same path, so one test can import several variants in turn. The
    // file is renamed only on request.
    std::shared_ptr<NVTSMigratedSettings> import(const json& root, bool rename = false)
    {
        writeText(path, root.dump(2));
        return NVTSSettingsMigrator::importSettings(path, rename);
    }

    TempFolder folder;
    std::string path = folder.file("Settings.json");
    // Collects lines for the whole test, so a check for a text covers all imports made before it.
    LogCapture log;
};

TEST_F(SettingsMigratorTest, OlderFileBecomesTheCurrentModel)
{
    auto migrated = import(olderFile());
    ASSERT_NE(migrated, nullptr);
    auto config = migrated->mEngineConfiguration;
    ASSERT_NE(config, nullptr);

    // Outputs: monitor first with its placeholder name, then the stream output.
    ASSERT_EQ(config->getOutputCount(), 2u);
    auto monitor = config->mOutputs[0];
    // The older file has no name for the monitor output. This placeholder marks it for
    // UpdateUnConfiguredOutputNames, tested further down.
    EXPECT_EQ(monitor->GetName(), "@@Tessaro Monitor@@");
    EXPECT_EQ(monitor->mMixerID, kLocal);
    EXPECT_EQ(monitor->GetItemType(), NVTSEngineItemTypeSystemDevice);
    EXPECT_EQ(monitor->mVolume, 0.75);
    EXPECT_TRUE(monitor->mMuted);
    EXPECT_EQ(monitor->mTerminalType, NVTSAudioOutputTerminalTypeHeadphones);
    auto stream = config->mOutputs[1];
    EXPECT_EQ(stream->GetName(), "Tessaro Stream");
    EXPECT_EQ(stream->GetItemType(), NVTSEngineItemTypeVirtualDevice);
    EXPECT_EQ(stream->mTerminalType, NVTSAudioOutputTerminalTypeSpeaker);  // 5 keeps the constructor's
    // The stream record has no "outputLevel", which leaves full volume.
    EXPECT_EQ(stream->mVolume, 1.0);

    // Inputs: the pair with differing identifiers is left out.
    ASSERT_EQ(config->getInputCount(), 2u);
    auto mic = config->mInputs[0];
    EXPECT_EQ(mic->GetIdentifier(), "mic");
    EXPECT_EQ(mic->GetItemType(), NVTSEngineItemTypeSystemDevice);
    EXPECT_EQ(mic->GetUserProvidedName(), "Mine");
    EXPECT_TRUE(mic->GetVolumesLinked());
    // The two gains come from different lists: 0.5 from the local record and 0.25 from the stream
    // record at the same position.
    EXPECT_EQ(mic->GetVolumeForMixer(kLocal), 0.5);
    EXPECT_EQ(mic->GetVolumeForMixer(kStream), 0.25);
    EXPECT_FALSE(mic->GetMutedForMixer(kLocal));
    EXPECT_TRUE(mic->GetMutedForMixer(kStream));  // no "inputMixerNodeMute": muted
    EXPECT_EQ(mic->GetMicrophoneSettings(), nullptr);
    auto app = config->mInputs[1];
    EXPECT_EQ(app->GetItemType(), NVTSEngineItemTypeApplicationAudio);
    // A number without a fraction must be read as a volume too. Were it taken for a missing value,
    // a silenced application would come back at another level.
    EXPECT_EQ(app->GetVolumeForMixer(kLocal), 0.0);  // integer 0
    EXPECT_FALSE(app->GetMutedForMixer(kStream));
    EXPECT_TRUE(log.contains("Hardware ID should be the same for stream (x-stream) and local (x-local)"));

    EXPECT_FALSE(migrated->mApplicationSettings->mAutoOpenLogin);
    EXPECT_TRUE(migrated->mApplicationSettings->mCheckForUpdate);  // 1 is not a boolean
    EXPECT_EQ(migrated->mApplicationSettings->mLevelMeterDecayAnimationDelay, 250);
    EXPECT_EQ(migrated->mApplicationSettings->mUpdateSkipVersion, "1.9");
    EXPECT_EQ(migrated->mEngineEnvironment->mMixerBufferFrameCount, 512);
    // Not calculated from the frame count: 512 frames would give 10 milliseconds by the conversion
    // tested at the end.
    EXPECT_EQ(migrated->mEngineEnvironment->mMixerInputBufferSizeMSec, 20);
    EXPECT_TRUE(NplFile_FileExists(path));  // no rename asked
}

TEST_F(SettingsMigratorTest, TypeTables)
{
    // The older number is on the left and the current type on the right. Numbers outside the older
    // range, such as 5 and -1, give 0 and do not fail the import.
    const int outputTypes[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 4}, {4, 0}, {5, 0}, {-1, 0}};
    for (const auto& [older, type] : outputTypes)
        EXPECT_EQ(outputTypeFromSettingsJSON({{"outputType", older}}), type) << older;
    const int inputTypes[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 1}, {5, 3}, {6, 0}};
    for (const auto& [older, type] : inputTypes)
        EXPECT_EQ(inputTypeFromSettingsJSON({{"inputType", older}}), type) << older;
    // A record without the member gives 0 as well.
    EXPECT_EQ(outputTypeFromSettingsJSON(json::object()), 0);
    const int terminals[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 3}, {4, 4}, {5, 0}, {-1, 0}};
    for (const auto& [older, terminal] : terminals) {
        auto output = NVTSSettingsMigrator::importOutputConfiguration({{"outputTerminalType", older}}, "n", kLocal);
        EXPECT_EQ(output->mTerminalType, terminal) << older;
    }
}

TEST_F(SettingsMigratorTest, VersionsAndRefusedFiles)
{
    json root = olderFile();
    // Accepted although written as a fraction. A file without any version, as olderFile() builds
    // it, is accepted too.
    root["Tessaro Settings Version"] = 1.0;
    EXPECT_NE(import(root), nullptr);
    root["Tessaro Settings Version"] = 2;
    // Renaming was requested here, but a refused file stays under its name, so nothing is lost
    // when the import fails.
    EXPECT_EQ(import(root, true), nullptr);
    EXPECT_TRUE(log.contains("has wrong version 2"));
    EXPECT_TRUE(NplFile_FileExists(path));

    // Missing or mistyped required members fail the import instead of escaping as errors.
    for (const char* member : {"Mixer Output Local", "Mixer Inputs Stream"}) {
        // Starts from a complete file in each round, so exactly one member is missing.
        json broken = olderFile();
        broken["Tessaro Engine Settings"].erase(member);
        EXPECT_EQ(import(broken, true), nullptr) << member;
        EXPECT_TRUE(NplFile_FileExists(path));
    }
    json notArray = olderFile();
    // The member exists but is a text and not a list, which fails the import just as a missing one
    // does.
    notArray["Tessaro Engine Settings"]["Mixer Inputs Local"] = "none";
    EXPECT_EQ(import(notArray), nullptr);
    json noApplication = olderFile();
    noApplication.erase("Tessaro Application Settings");
    EXPECT_EQ(import(noApplication), nullptr);

    writeText(path, "{ not json");
    EXPECT_EQ(NVTSSettingsMigrator::importSettings(path, false), nullptr);
    EXPECT_TRUE(log.contains("Parsing settings file at"));
    // A file that does not exist gives null, like one that cannot be read as JSON.
    EXPECT_EQ(NVTSSettingsMigrator::importSettings(folder.file("none.json"), false), nullptr);
}

TEST_F(SettingsMigratorTest, UnequalListsStillGiveTheOtherRecordsAndRename)
{
    json root = olderFile();
    // Takes out the first stream record, leaving two against three local ones. Joining by position
    // would then pair "mic" with "x-stream", so no engine configuration is made at all.
    root["Tessaro Engine Settings"]["Mixer Inputs Stream"].erase(0);
    auto migrated = import(root, true);
    ASSERT_NE(migrated, nullptr);
    // The import as a whole still counts as done: the other two records are filled, and the file
    // is renamed as asked.
    EXPECT_EQ(migrated->mEngineConfiguration, nullptr);
    EXPECT_NE(migrated->mApplicationSettings, nullptr);
    EXPECT_NE(migrated->mEngineEnvironment, nullptr);
    EXPECT_TRUE(log.contains("Count of stream inputs (2) must match count of local inputs (3)"));
    // The file has moved: nothing is left under the old name, and the content is found under
    // ".bak".
    EXPECT_FALSE(NplFile_ItemExists(path));
    EXPECT_TRUE(NplFile_FileExists(path + ".bak"));

    json empty = olderFile();
    // Two empty lists have equal counts, so this is a valid file without inputs, and the outputs
    // are still imported.
    empty["Tessaro Engine Settings"]["Mixer Inputs Local"] = json::array();
    empty["Tessaro Engine Settings"]["Mixer Inputs Stream"] = json::array();
    auto onlyOutputs = import(empty);
    EXPECT_EQ(onlyOutputs->mEngineConfiguration->getInputCount(), 0u);
    EXPECT_EQ(onlyOutputs->mEngineConfiguration->getOutputCount(), 2u);
}

TEST_F(SettingsMigratorTest, PlaceholderOutputNamesAreRepaired)
{
    auto config = import(olderFile())->mEngineConfiguration;
    // The matching device stands second, so taking the first in the list would give "Other". The
    // match goes by the identifier "BuiltInSpeakers".
    auto devices = NVTSSystemOutputDeviceList{
        std::make_shared<NVTSSystemOutputDevice>("other", "Other", NVTSEngineItemTypeSystemDevice, false,
                                                 NVTSAudioOutputTerminalTypeSpeaker, ""),
        std::make_shared<NVTSSystemOutputDevice>("BuiltInSpeakers", "MacBook Speakers",
                                                 NVTSEngineItemTypeSystemDevice, false,
                                                 NVTSAudioOutputTerminalTypeSpeaker, "")};
    NVTSSettingsMigrator::UpdateUnConfiguredOutputNames(config, devices, "Unknown Output Device");
    EXPECT_EQ(config->mOutputs[0]->GetName(), "MacBook Speakers");
    // This output already had a real name and not the placeholder, so it is left alone.
    EXPECT_EQ(config->mOutputs[1]->GetName(), "Tessaro Stream");
    // No device matches now, but the name is no longer the placeholder, so the fallback text must
    // not replace it.
    NVTSSettingsMigrator::UpdateUnConfiguredOutputNames(config, {}, "Unknown Output Device");
    EXPECT_EQ(config->mOutputs[0]->GetName(), "MacBook Speakers");

    // A new import brings the placeholder back. With no device to take a name from, the fallback
    // text is used.
    auto again = import(olderFile())->mEngineConfiguration;
    NVTSSettingsMigrator::UpdateUnConfiguredOutputNames(again, {}, "Unknown Output Device");
    EXPECT_EQ(again->mOutputs[0]->GetName(), "Unknown Output Device");
}

TEST_F(SettingsMigratorTest, DeeplyNestedFileIsRefusedNotFollowed)
{
    std::string text = olderFile().dump();
    const std::string key = "\"Mixer Inputs Local\":";
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    // Adds a further member to the engine settings, with 200000 lists nested in each other. The
    // text stays well-formed JSON, so the depth is the one reason to refuse it. Code that went one
    // call deeper for each level could run out of stack.
    text.insert(at, "\"deep\":" + std::string(200000, '[') + std::string(200000, ']') + ",");
    writeText(path, text);
    // The refusal is reported as a parsing error, and the file keeps its name although renaming
    // was asked for.
    EXPECT_EQ(NVTSSettingsMigrator::importSettings(path, true), nullptr);
    EXPECT_TRUE(log.contains("Parsing settings file at"));
    EXPECT_TRUE(NplFile_FileExists(path));
}

TEST(SettingsMigratorBuffers, FrameCountsGiveSaneMilliseconds)
{
    // The rows fit 48 frames to a millisecond, rounded down: 1000 / 48 is 20.8 and gives 20, 512 /
    // 48 is 10.7 and gives 10. Results are held between 1 and 1000, so zero and negative counts
    // give 1. The largest count multiplied by 1000 would not fit into 32 bits.
    const int32_t cases[][2] = {{1000, 20}, {512, 10}, {48000, 1000}, {0, 1}, {-5, 1}, {1000000000, 1000}};
    for (const auto& [frames, milliseconds] : cases)
        EXPECT_EQ(NVTSSettingsMigrator::BufferMillisecondsForFrameCount(frames), static_cast<uint32_t>(milliseconds))
            << frames;
}

}  // namespace

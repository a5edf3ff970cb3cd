// "MixerConfiguration.json": writing, reading, refused versions and malformed members.
#include "mixer-config/file/NVTSJSONConfigurationConverter.h"
#include "mixer-config/file/NVTSJSONConfigurationMappings.h"
#include "mixer-config/file/NVTSJSONReading.h"
#include "mixer-config/tests/ModelFixtures.h"
#include "mixer-config/tests/TempFolder.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sstream>

namespace {

using nlohmann::json;

// All tests share this one converter, so what a test checks has to come from the file or the
// configuration and not from a fresh converter.
NVTSJSONConfigurationConverter& converter()
{
    return NVTSJSONConfigurationConverter::sharedConverter();
}

// One microphone channel with an effect and one output: the shape of a typical file.
std::shared_ptr<NVTSEngineConfiguration> smallConfiguration()
{
    // The order of the steps below matters to the expected text: the group gets its volumes, mute
    // and effect first, then the microphone joins it. In the text both carry the same volumes,
    // mute and effect.
    auto config = std::make_shared<NVTSEngineConfiguration>();
    auto group = std::make_shared<NVTSInputConfigurationGroup>("Tessaro Mic In 1", "Tessaro Mic In 1");
    group->SetVolumeForMixer(0.8, kLocal);
    group->SetVolumeForMixer(1.0, kStream);
    group->SetMutedForMixer(true, kStream);
    auto effect = makeFilter("6F1C0D3A-0000-4000-8000-000000000001", "com.vendor.eq", {kLocal, kStream});
    // The bytes are written as Base64: 0, 1, 2 give "AAEC", and the single byte 250 that is left
    // over gives "+g==".
    effect->mFilterSettings = {0, 1, 2, 250};
    group->AddFilterConfiguration(effect);
    auto mic = makeInput("Norvane Cirro Studio 42", NVTSEngineItemTypeSystemDevice, "Cirro Studio Küche");
    group->AddInput(mic);
    auto settings = std::make_shared<NVTSMicrophoneSettings>();
    settings->mGain = 0.5;
    // The only colour that is set. The other two stay at -1, -1, -1, and their keys are missing
    // from the expected text.
    settings->mMuteColor = {255, 0, 0};
    mic->SetMicrophoneSettings(settings);
    config->insertInputGroup(group, 0);
    auto output = config->insertOutput("BuiltIn", "Speakers", NVTSEngineItemTypeSystemDevice, kLocal,
                                       NVTSAudioOutputTerminalTypeHeadphones, 0)
                      .lock();
    output->SetIsSystemDefaultDevice(true);
    return config;
}

// json.dumps(json.load(file), indent=4, sort_keys=True, ensure_ascii=False) of the file
// written for smallConfiguration().
const char* const kSmallConfigurationText = R"({
    "configuration": {
        "bufferSetting": {
            "audioFilterBuffer": 10,
            "inputBuffer": 30,
            "mixerBuffer": 30,
            "outputBuffer": 30
        },
        "inputs": [
            {
                "filterConfigurations": [
                    {
                        "activeMixerIDs": [
                            "com.norvane.mix.local",
                            "com.norvane.mix.stream"
                        ],
                        "filterConfigID": "6F1C0D3A-0000-4000-8000-000000000001",
                        "filterSettings": "AAEC+g==",
                        "pluginCategory": "Fx",
                        "pluginDisplayName": "com.vendor.eq display",
                        "pluginID": "com.vendor.eq",
                        "pluginOriginalName": "com.vendor.eq original",
                        "pluginURL": "",
                        "pluginVendor": "Vendor"
                    }
                ],
                "identifier": "Tessaro Mic In 1",
                "inputs": [
                    {
                        "filterConfigurations": [
                            {
                                "activeMixerIDs": [
                                    "com.norvane.mix.local",
                                    "com.norvane.mix.stream"
                                ],
                                "filterConfigID": "6F1C0D3A-0000-4000-8000-000000000001",
                                "filterSettings": "AAEC+g==",
                                "pluginCategory": "Fx",
                                "pluginDisplayName": "com.vendor.eq display",
                                "pluginID": "com.vendor.eq",
                                "pluginOriginalName": "com.vendor.eq original",
                                "pluginURL": "",
                                "pluginVendor": "Vendor"
                            }
                        ],
                        "identifier": "Norvane Cirro Studio 42",
                        "microphoneSettings": {
                            "Microphone Dial Function": 2,
                            "Microphone DirectMonitor Volume": 0.0,
                            "Microphone Gain": 0.5,
                            "Microphone GainLock": false,
                            "Microphone LED Brightness": 0,
                            "Microphone Led Flipped": false,
                            "Microphone LowCut": false,
                            "Microphone Mute": false,
                            "Microphone Output Mute": false,
                            "Microphone Output Volume": 0.0,
                            "Microphone Peakveil": false,
                            "Microphone Phantom Power": false,
                            "Microphone Polarization": 0.0,
                            "XLR Gain Reduction LED": false,
                            "XLR Headphone Impedance": false,
                            "XLR Low Cut Type": 1,
                            "XLR Mute Color": [
                                255,
                                0,
                                0
                            ]
                        },
                        "mutedMixerIDs": [
                            "com.norvane.mix.stream"
                        ],
                        "name": "Cirro Studio Küche",
                        "nodeType": 1,
                        "userProvidedName": "Cirro Studio Küche",
                        "volumes": {
                            "com.norvane.mix.local": 0.8,
                            "com.norvane.mix.stream": 1.0
                        }
                    }
                ],
                "mutedMixerIDs": [
                    "com.norvane.mix.stream"
                ],
                "name": "Cirro Studio Küche",
                "nodeType": 1,
                "userProvidedName": "Cirro Studio Küche",
                "volumes": {
                    "com.norvane.mix.local": 0.8,
                    "com.norvane.mix.stream": 1.0
                }
            }
        ],
        "outputs": [
            {
                "identifier": "BuiltIn",
                "mixerID": "com.norvane.mix.local",
                "muted": false,
                "name": "Speakers",
                "nodeType": 1,
                "systemDefaultDevice": true,
                "terminalType": 1,
                "volume": 1.0
            }
        ]
    },
    "version": 3
})";

// Each test has its own folder and file. The log capture lives as long as the test and collects
// the lines of all its reads, so tests that look for the same message twice clear it in between.
class ConfigurationFileTest : public ::testing::Test {
protected:
    // Reads a file holding text; the log lines of the read are kept in log.
    std::shared_ptr<NVTSEngineConfiguration> readText(const std::string& text)
    {
        // Goes through a real file, so opening, parsing and converting are all covered. The text
        // stays on disk afterwards, and a test can read the same file again through path.
        writeText(path, text);
        return converter().readConfigurationFromPath(path);
    }
    // A file with one channel element and no outputs.
    std::shared_ptr<NVTSEngineConfiguration> readChannel(const json& channel)
    {
        // json::array keeps the one element a list; with plain braces the library would decide by
        // itself between an array and an object.
        json root = {{"version", 3}, {"configuration", {{"inputs", json::array({channel})}, {"outputs", json::array()}}}};
        return readText(root.dump());
    }
    // The counterpart of readChannel: one output element and no channels, so a refused file can
    // only be due to that output.
    std::shared_ptr<NVTSEngineConfiguration> readOutput(const json& output)
    {
        json root = {{"version", 3}, {"configuration", {{"inputs", json::array()}, {"outputs", json::array({output})}}}};
        return readText(root.dump());
    }

    TempFolder folder;
    // Initialised from folder, which therefore has to be declared before it.
    std::string path = folder.file("MixerConfiguration.json");
    LogCapture log;
};

// The least a channel needs to load. The node type 1 stands for a system device and 2 for a
// virtual one; tests change or add single members to see what the reader makes of them.
json channelElement(int nodeType = 1)
{
    return {{"identifier", "dev"}, {"name", "Device"}, {"nodeType", nodeType},
            {"volumes", {{"com.norvane.mix.local", 0.5}}}, {"mutedMixerIDs", json::array()}};
}

TEST_F(ConfigurationFileTest, WrittenTextMatchesTheReferenceFormatAndRoundTrips)
{
    auto config = smallConfiguration();
    ASSERT_TRUE(converter().saveConfigurationToPath(config, path, true));
    // The leading :: picks the free function that returns the text of a file. The fixture's method
    // of the same name hides it and does something else: it writes its argument and loads it.
    EXPECT_EQ(::readText(path), kSmallConfigurationText);
    // A new configuration has version 0; a successful save stamps it with the version of the file
    // format.
    EXPECT_EQ(config->mVersion, 3);

    auto loaded = converter().readConfigurationFromPath(path);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mVersion, 3);
    // The group is written with node type 1, like a plain device, yet it comes back as a group
    // with its member.
    auto group = loaded->GetInputGroupWithID("Tessaro Mic In 1").lock();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetInputs().size(), 1u);
    EXPECT_TRUE(group->GetIsTessaroMicrophoneGroup());
    EXPECT_EQ(group->GetMicrophoneSettings()->mMuteColor, (NVTSMicrophoneColor{255, 0, 0}));
    // The text "AAEC+g==" is decoded back to the four original bytes.
    EXPECT_EQ(group->GetFilterConfigurationAtIndex(0)->mFilterSettings, (std::vector<uint8_t>{0, 1, 2, 250}));
    EXPECT_TRUE(loaded->mOutputs[0]->GetIsSystemDefaultDevice());

    const std::string other = folder.file("again.json");
    // Saving the loaded object gives the same text again, so the load neither lost nor added
    // anything. The last argument was true above and is false here, which makes no difference to
    // the text.
    ASSERT_TRUE(converter().saveConfigurationToPath(loaded, other, false));
    EXPECT_EQ(::readText(other), kSmallConfigurationText);
}

// A NaN or an infinity would be written as null, which the reader refuses with the whole file.
// The setter keeps the last finite volume; values set directly are written finite.
TEST_F(ConfigurationFileTest, ValuesThatAreNotFiniteAreWrittenSoThatTheFileReadsBack)
{
    auto config = smallConfiguration();
    auto group = config->GetInputGroupWithID("Tessaro Mic In 1").lock();
    ASSERT_NE(group, nullptr);
    // Neither value is taken: the local mix keeps 0.8 and the stream mix 1.0, in the group as well
    // as in its member.
    group->SetVolumeForMixer(std::nan(""), kLocal);
    group->SetVolumeForMixer(-INFINITY, kStream);
    EXPECT_EQ(group->GetVolumeForMixer(kLocal), 0.8);
    EXPECT_EQ(group->GetInputs()[0]->GetVolumeForMixer(kStream), 1.0);

    // Writing to the members directly goes around the setter's check, so only the writer is left
    // to deal with these values.
    group->mVolumes[kLocal] = std::nan("");
    group->mVolumes[kStream] = INFINITY;
    auto settings = group->GetInputs()[0]->GetMicrophoneSettings();
    settings->mGain = std::nan("");
    settings->mOutputVolume = INFINITY;
    settings->mDirectMonitorVolume = -INFINITY;
    settings->mPolarization = std::nan("");
    config->mOutputs[0]->mVolume = std::nan("");
    ASSERT_TRUE(converter().saveConfigurationToPath(config, path, true));
    const std::string text = ::readText(path);
    // The JSON library writes NaN and infinities as null, so the word must not appear anywhere in
    // the text.
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    const json written = json::parse(text);
    const json& settingsWritten = written["configuration"]["inputs"][0]["inputs"][0]["microphoneSettings"];
    EXPECT_EQ(settingsWritten["Microphone Gain"], 0.0);
    // Plus infinity becomes 1, the full volume, while NaN and minus infinity become 0.
    EXPECT_EQ(settingsWritten["Microphone Output Volume"], 1.0);
    EXPECT_EQ(settingsWritten["Microphone DirectMonitor Volume"], 0.0);
    EXPECT_EQ(settingsWritten["Microphone Polarization"], 0.0);

    auto loaded = converter().readConfigurationFromPath(path);
    ASSERT_NE(loaded, nullptr);
    auto group2 = loaded->GetInputGroupWithID("Tessaro Mic In 1").lock();
    ASSERT_NE(group2, nullptr);
    // The volumes of a mix follow the same rule: the NaN of the local mix reads back as 0, the
    // infinity of the stream mix as 1.
    EXPECT_EQ(group2->GetVolumeForMixer(kLocal), 0.0);
    EXPECT_EQ(group2->GetVolumeForMixer(kStream), 1.0);
    EXPECT_EQ(loaded->mOutputs[0]->mVolume, 0.0);
    EXPECT_TRUE(log.contains("not a number that can be stored"));
}

TEST_F(ConfigurationFileTest, EmptyConfigurationAndFailedWrites)
{
    auto empty = std::make_shared<NVTSEngineConfiguration>();
    ASSERT_TRUE(converter().saveConfigurationToPath(empty, path, true));
    auto loaded = converter().readConfigurationFromPath(path);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getInputCount(), 0u);
    // An empty list is written as a list and not left out; the reader refuses a configuration in
    // which "outputs" is missing.
    EXPECT_NE(::readText(path).find("\"inputs\": []"), std::string::npos);

    EXPECT_FALSE(converter().saveConfigurationToPath(nullptr, path, true));
    EXPECT_TRUE(log.contains("Error: configuration object empty"));

    auto bad = std::make_shared<NVTSEngineConfiguration>();
    // A lone 0xff is not valid UTF-8, so the text cannot be made. The file still has its former
    // content afterwards, because the text has to exist before the file is replaced.
    bad->insertInput("id", std::string("bad \xff name"), NVTSEngineItemTypeSystemDevice, 0);
    const std::string before = ::readText(path);
    EXPECT_FALSE(converter().saveConfigurationToPath(bad, path, true));
    EXPECT_TRUE(log.contains("Creating JSON object/content failed"));
    EXPECT_EQ(::readText(path), before);
    EXPECT_EQ(bad->mVersion, 0);  // stays until a write succeeds
}

TEST_F(ConfigurationFileTest, VersionsAndDocumentLevelFailures)
{
    const json configuration = {{"inputs", json::array()}, {"outputs", json::array()}};
    // Only a whole number counts as a version. A missing one, the float 3.0 and the text "3" are
    // all stored as 0 and load; -2 is kept as it is; 4 is above the current 3 and refuses the
    // file.
    const struct {
        json version;  // null: no "version" member
        bool loads;
        int stored;
    } cases[] = {{4, false, 0}, {nullptr, true, 0}, {3.0, true, 0}, {"3", true, 0}, {-2, true, -2}, {3, true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.dump());
        json root = {{"configuration", configuration}};
        // A null in the table means that the member is left out, not that it is written as null.
        if (!c.version.is_null())
            root["version"] = c.version;
        // Drops the lines of the earlier rounds, which could otherwise satisfy the check for the
        // refusal messages.
        log.lines.clear();
        auto loaded = readText(root.dump());
        ASSERT_EQ(loaded != nullptr, c.loads);
        if (loaded)
            EXPECT_EQ(loaded->mVersion, c.stored);
        else
            EXPECT_TRUE(log.contains("Can not load settings from newer version") &&
                        log.contains("Can not load settings from file, incompatible version"));
    }

    // Valid JSON without a "configuration" member gets past the parser and fails one step later,
    // hence a message of its own.
    EXPECT_EQ(readText("{}"), nullptr);
    EXPECT_TRUE(log.contains("Loading engine settings failed"));
    log.lines.clear();
    EXPECT_EQ(readText(""), nullptr);
    EXPECT_TRUE(log.contains("Parsing settings file failed"));
    log.lines.clear();
    // The reader takes the first value from the stream and ignores what follows it.
    EXPECT_EQ(readText("{} and more words"), nullptr);  // parses as {}: no configuration
    EXPECT_TRUE(log.contains("Loading engine settings failed"));
    // A missing file fails on opening, before any parsing, and has a message of its own too.
    EXPECT_EQ(converter().readConfigurationFromPath(folder.file("none.json")), nullptr);
    EXPECT_TRUE(log.contains("Opening settings file failed"));
}

TEST_F(ConfigurationFileTest, PlainInputsBecomeGroups)
{
    // A system device is wrapped in a group with the same identifier and becomes its only member,
    // with the volumes of the element passed on to it.
    auto hardware = readChannel(channelElement(1));
    ASSERT_NE(hardware, nullptr);
    auto group = hardware->GetInputGroupWithID("dev").lock();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetInputs().size(), 1u);
    EXPECT_EQ(group->GetInputs()[0]->GetVolumeForMixer(kLocal), 0.5);
    EXPECT_TRUE(group->GetInputs()[0]->GetIsMemberInGroup());

    // A virtual device turns into a group as well, but into one without members.
    auto virtualDevice = readChannel(channelElement(2));
    ASSERT_NE(virtualDevice, nullptr);
    EXPECT_TRUE(virtualDevice->GetInputGroupWithID("dev").lock()->GetInputs().empty());

    // A group without members is written without "inputs" and reads back as one.
    ASSERT_TRUE(converter().saveConfigurationToPath(virtualDevice, path, false));
    EXPECT_FALSE(json::parse(::readText(path))["configuration"]["inputs"][0].contains("inputs"));
    auto again = converter().readConfigurationFromPath(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetInputGroupWithID("dev").lock()->GetNodeType(), NVTSEngineItemTypeInputGroup);
}

TEST_F(ConfigurationFileTest, ChannelMembersRequiredAndLenient)
{
    // One bad element refuses the whole file. The exception is "volumesLinked", where a value that
    // is no boolean is read as false, while "lowLatencyMonitoring" with the same value 1 is an
    // error.
    const struct {
        const char* what;
        json patch;  // merged into the channel element; null values remove the key
        bool loads;
    } cases[] = {
        {"no volumes", {{"volumes", nullptr}}, false},
        {"no mutedMixerIDs", {{"mutedMixerIDs", nullptr}}, false},
        {"volumes not numbers", {{"volumes", {{"a", "x"}}}}, false},
        {"volumesLinked 1", {{"volumesLinked", 1}}, true},
        {"lowLatencyMonitoring 1", {{"lowLatencyMonitoring", 1}}, false},
        {"filterConfigurations not an array", {{"filterConfigurations", {{"a", 1}}}}, false},
        {"microphone without gain", {{"microphoneSettings", {{"Microphone Peakveil", true}}}}, false},
        {"nodeType text", {{"nodeType", "1"}}, false},
        {"element not an object", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null patch marks the case in which the element is no object at all but the number 7.
        json element = c.patch.is_null() ? json(7) : channelElement();
        if (!c.patch.is_null())
            element.merge_patch(c.patch);
        auto loaded = readChannel(element);
        EXPECT_EQ(loaded != nullptr, c.loads);
        if (loaded) {
            // Reached only in the "volumesLinked" case, where the number 1 must not count as true.
            EXPECT_FALSE(loaded->GetInputGroupWithID("dev").lock()->GetVolumesLinked());
        }
    }
}

TEST_F(ConfigurationFileTest, EffectElements)
{
    json element = channelElement(5);
    // Five elements go in and three come out: the one without "pluginID" and the one that is not
    // an object are dropped without harm to the others or to the file.
    element["filterConfigurations"] = json::array({
        {{"pluginID", "a"}, {"activeMixerIDs", {"com.norvane.mix.local", "com.norvane.mix.local"}}},
        {{"pluginName", "no plugin id"}},
        "not an object",
        {{"pluginID", "b"}, {"filterSettings", 5}},
        {{"pluginID", "c"}, {"filterSettings", ""}, {"activeMixerIDs", json::array()}},
    });
    auto first = readChannel(element);
    ASSERT_NE(first, nullptr);
    auto chain = first->GetInputGroupWithID("dev").lock()->GetFilterConfigurations();
    ASSERT_EQ(chain.size(), 3u);  // elements without "pluginID" are dropped
    // The same mix is named twice in the file and kept once, since the IDs are held in a set.
    EXPECT_EQ(chain[0]->mActiveMixerIDs, (std::set<std::string>{kLocal}));
    EXPECT_TRUE(chain[1]->mActiveMixerIDs.empty());  // missing set reads as none
    // The settings are the number 5 where text is expected; the effect stays and only its settings
    // are empty.
    EXPECT_TRUE(chain[1]->mFilterSettings.empty());
    EXPECT_TRUE(chain[2]->mFilterSettings.empty());
    // The element has no ID, so the reader makes one: 36 characters, the length of a UUID in text
    // form with 32 digits and 4 hyphens.
    EXPECT_EQ(chain[0]->mFilterConfigID.size(), 36u);

    // Reads the same file a second time. The made-up ID was not stored there, so the effect gets a
    // different one, and IDs from separate reads must not be compared.
    auto second = converter().readConfigurationFromPath(path);
    EXPECT_NE(second->GetInputGroupWithID("dev").lock()->GetFilterConfigurationAtIndex(0)->mFilterConfigID,
              chain[0]->mFilterConfigID);

    // A missing list of mixes is accepted, but one of the wrong type refuses the whole file.
    element["filterConfigurations"] = json::array({{{"pluginID", "a"}, {"activeMixerIDs", "local"}}});
    EXPECT_EQ(readChannel(element), nullptr);
}

// The mixes read the members' chains: a group's chain reaches its members whatever their
// elements hold (none, another, or the same without identifiers, which each read makes anew).
TEST_F(ConfigurationFileTest, AGroupsEffectChainIsItsMembersChain)
{
    const json groupEffect = {{"filterConfigID", "fx-group"}, {"pluginID", "a"}, {"activeMixerIDs", {kLocal}}};
    // Whether the member brings no chain, a different one or an empty one, the result has to be
    // the same: exactly the group's effect.
    const struct {
        const char* what;
        json memberChain;  // null: the member's element has none
    } cases[] = {
        {"member without a chain", nullptr},
        {"member with another chain", json::array({{{"filterConfigID", "fx-member"}, {"pluginID", "b"}}})},
        {"member with an empty chain", json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json member = channelElement(1);
        // The member gets an identifier of its own, since channelElement gives both elements
        // "dev".
        member["identifier"] = "mic";
        if (!c.memberChain.is_null())
            member["filterConfigurations"] = c.memberChain;
        json element = channelElement(5);
        element["filterConfigurations"] = json::array({groupEffect});
        element["inputs"] = json::array({member});
        auto loaded = readChannel(element);
        ASSERT_NE(loaded, nullptr);
        auto group = loaded->GetInputGroupWithID("dev").lock();
        ASSERT_EQ(group->GetInputs().size(), 1u);
        const auto chain = group->GetInputs()[0]->GetFilterConfigurations();
        ASSERT_EQ(chain.size(), 1u);
        EXPECT_EQ(chain[0]->mFilterConfigID, "fx-group");
        EXPECT_EQ(chain[0]->mPluginID, "a");
        // Checks the way the mixes take: the list of plain inputs reaches into the group, and the
        // member found there carries the effect too.
        EXPECT_EQ(loaded->GetPlainInputsDeep().at(0)->GetFilterCount(), 1u);
    }

    // A group without a chain: its members run none either.
    json member = channelElement(1);
    member["identifier"] = "mic";
    // The member's element has an effect while the group's has no chain at all. The missing chain
    // counts as an empty one and replaces the member's.
    member["filterConfigurations"] = json::array({groupEffect});
    json element = channelElement(5);
    element["inputs"] = json::array({member});
    auto loaded = readChannel(element);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInputGroupWithID("dev").lock()->GetInputs()[0]->GetFilterCount(), 0u);
}

TEST_F(ConfigurationFileTest, DevicesThatKeepTheirOwnSettingsIgnoreTheStoredRecord)
{
    // A complete record with the same six keys as the minimal one in the MicrophoneSettingsJSON
    // tests, so the member's missing settings are not due to a record that cannot be read.
    const json record = {{"Microphone Gain", 0.7},        {"Microphone Output Volume", 0.5},
                         {"Microphone DirectMonitor Volume", 1}, {"Microphone Peakveil", true},
                         {"Microphone LowCut", false},    {"Microphone Polarization", 0.5}};
    json element = channelElement(1);
    // The identifier decides this case: by it the device is recognised as one that keeps its
    // settings itself.
    element["identifier"] = "Norvane Cirro Interface 9";
    element["microphoneSettings"] = record;
    auto loaded = readChannel(element);
    ASSERT_NE(loaded, nullptr);
    // Looks at the stored fields themselves instead of the getters, because the question is which
    // of the two objects holds a record.
    auto group = std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(loaded->mInputs[0]);
    EXPECT_NE(group->mMicrophoneSettings, nullptr);           // the group takes the record
    EXPECT_EQ(group->GetInputs()[0]->mMicrophoneSettings, nullptr);  // the interface member does not
}

TEST_F(ConfigurationFileTest, OutputMembers)
{
    // Has no "terminalType", "systemDefaultDevice" or "secondaryOutput". It loads all the same,
    // and the terminal type falls back to the speaker.
    const json output = {{"identifier", "o"}, {"name", "Out"}, {"nodeType", 1},
                         {"mixerID", kStream}, {"volume", 0.5},  {"muted", true}};
    auto loaded = readOutput(output);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mOutputs[0]->mTerminalType, NVTSAudioOutputTerminalTypeSpeaker);
    EXPECT_TRUE(loaded->mOutputs[0]->mMuted);
    json bad = output;
    // The secondary output may be missing, but when present it has to be text.
    bad["secondaryOutput"] = 7;
    EXPECT_EQ(readOutput(bad), nullptr);
    bad = output;
    bad.erase("muted");
    EXPECT_EQ(readOutput(bad), nullptr);

    // Numbers are taken loosely and booleans strictly: 2.7 is accepted as a type and cut to a
    // whole number, while 1 or 0 in place of true or false refuses the file.
    const struct {
        const char* what;
        json patch;
        bool loads;
    } cases[] = {
        {"terminal type truncated", {{"terminalType", 2.7}}, true},
        {"node type truncated", {{"nodeType", 1.9}}, true},
        {"default device 1", {{"systemDefaultDevice", 1}}, false},
        {"default device true", {{"systemDefaultDevice", true}}, true},
        {"volume text", {{"volume", "0.5"}}, false},
        {"no mixerID", {{"mixerID", nullptr}}, false},
        {"muted 0", {{"muted", 0}}, false},
        {"terminal type text", {{"terminalType", "1"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json element = output;
        // A null in the patch removes the key, which is how the case without "mixerID" comes
        // about.
        element.merge_patch(c.patch);
        auto read = readOutput(element);
        ASSERT_EQ(read != nullptr, c.loads);
    }
    // Repeats the accepted cases in one element to see the values: 2.7 becomes 2, the microphone,
    // and 1.9 becomes 1, the system device. Rounding would have given 3 and 2.
    json truncated = output;
    truncated["terminalType"] = 2.7;
    truncated["nodeType"] = 1.9;
    truncated["systemDefaultDevice"] = true;
    auto read = readOutput(truncated);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->mOutputs[0]->mTerminalType, NVTSAudioOutputTerminalTypeMicrophone);
    EXPECT_EQ(read->mOutputs[0]->GetItemType(), NVTSEngineItemTypeSystemDevice);
    EXPECT_TRUE(read->mOutputs[0]->GetIsSystemDefaultDevice());
}

TEST_F(ConfigurationFileTest, OptionalMembersAreWrittenUnderTheirKeysAndReadBack)
{
    auto config = std::make_shared<NVTSEngineConfiguration>();
    auto input = std::make_shared<NVTSInputConfiguration>("dev", "Device", NVTSEngineItemTypeSystemDevice);
    // This name is written to the file but does not survive the read; the check after the load
    // expects "Device".
    input->SetUserProvidedName("Mine");
    input->SetVolumesLinked(true);
    input->mLowLatencyMonitoring = true;
    input->SetAllFiltersAreBypassedForMixer(kStream, true);
    // Goes into the default chain, which is stored under a key of its own. The normal chain stays
    // empty, so its key is missing from the file.
    input->AddDefaultFilterConfig(makeFilter("node", "node"));
    auto settings = std::make_shared<NVTSMicrophoneSettings>();
    settings->mGeneralColor = {255, 255, 255};
    settings->mGainReductionColor = {255, 55, 0};
    input->SetMicrophoneSettings(settings);
    config->insertInput(input, 0);
    auto output = config->insertOutput("o", "Out", NVTSEngineItemTypeVirtualDevice, kStream,
                                       NVTSAudioOutputTerminalTypeApplicationAudio, 0)
                      .lock();
    output->mSecondaryOutputID = "second";
    output->mVolume = 0.25;
    output->mMuted = true;
    // Only one of the four buffers is changed; the other three must appear with their defaults 30,
    // 30 and 10.
    config->mBufferSetting->mInputBufferSizeMSec = NVTSMilliseconds(40);
    ASSERT_TRUE(converter().saveConfigurationToPath(config, path, false));

    const json written = json::parse(::readText(path))["configuration"];
    const json& channel = written["inputs"][0];
    EXPECT_EQ(channel["userProvidedName"], "Mine");
    // The type is checked along with the value, because the reader does not accept the number 1 in
    // place of true.
    EXPECT_TRUE(channel["volumesLinked"].is_boolean() && channel["volumesLinked"].get<bool>());
    EXPECT_TRUE(channel["lowLatencyMonitoring"].is_boolean() && channel["lowLatencyMonitoring"].get<bool>());
    EXPECT_EQ(channel["bypassedFiltersForMixerIDs"], json::array({kStream}));
    EXPECT_EQ(channel["defaultFilterConfigurations"][0]["filterConfigID"], "node");
    EXPECT_FALSE(channel.contains("filterConfigurations"));  // empty chain: left out
    EXPECT_FALSE(channel.contains("inputs"));                // plain form

    std::set<std::string> microphoneKeys;
    for (const auto& [key, value] : channel["microphoneSettings"].items())
        microphoneKeys.insert(key);
    // Compares the complete set, so an additional key fails as well as a missing one. It has 18
    // entries: 16 plain settings and two colours. The states of the struct that are never stored
    // must not show up here.
    const std::set<std::string> expectedMicrophoneKeys{
        "Microphone Dial Function", "Microphone DirectMonitor Volume", "Microphone Gain", "Microphone GainLock",
        "Microphone LED Brightness", "Microphone Led Flipped",   "Microphone LowCut",  "Microphone Mute",
        "Microphone Output Mute",   "Microphone Output Volume", "Microphone Peakveil", "Microphone Phantom Power",
        "Microphone Polarization",  "XLR Gain Reduction LED",   "XLR Headphone Impedance", "XLR Low Cut Type",
        "XLR General Color",        "XLR Gain Reduction Color"};
    EXPECT_EQ(microphoneKeys, expectedMicrophoneKeys);  // the unset mute colour is left out
    EXPECT_EQ(channel["microphoneSettings"]["XLR Gain Reduction Color"], json::array({255, 55, 0}));
    // The brightness is held in an 8-bit type and has to be written as a number; the gain has to
    // be a float even where its value is whole.
    EXPECT_TRUE(channel["microphoneSettings"]["Microphone LED Brightness"].is_number_unsigned());
    EXPECT_TRUE(channel["microphoneSettings"]["Microphone Gain"].is_number_float());

    const json& out = written["outputs"][0];
    std::set<std::string> outputKeys;
    for (const auto& [key, value] : out.items())
        outputKeys.insert(key);
    EXPECT_EQ(outputKeys, (std::set<std::string>{"identifier", "mixerID", "muted", "name", "nodeType",
                                                  "secondaryOutput", "systemDefaultDevice", "terminalType", "volume"}));
    EXPECT_EQ(out["secondaryOutput"], "second");
    // The types are written as their enum numbers: 4 is application audio as a terminal type, and
    // 2 below is a virtual device as a node type.
    EXPECT_EQ(out["terminalType"], 4);
    EXPECT_EQ(out["nodeType"], 2);
    EXPECT_EQ(out["volume"], 0.25);
    EXPECT_EQ(out["muted"], true);
    EXPECT_EQ(out["systemDefaultDevice"], false);
    EXPECT_EQ(written["bufferSetting"],
              (json{{"inputBuffer", 40}, {"outputBuffer", 30}, {"mixerBuffer", 30}, {"audioFilterBuffer", 10}}));
    // Numbers of different JSON types compare equal when their values are, so the comparison above
    // does not show whether the value was stored as unsigned.
    EXPECT_TRUE(written["bufferSetting"]["inputBuffer"].is_number_unsigned());

    auto loaded = converter().readConfigurationFromPath(path);
    ASSERT_NE(loaded, nullptr);
    auto group = loaded->GetInputGroupWithID("dev").lock();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetInputs().size(), 1u);
    // The plain input comes back as a group with one member, and each setting must be in both. The
    // group is converted to the input's pointer type so that the list has a single element type.
    for (const auto& holder : {std::shared_ptr<NVTSInputConfiguration>(group), group->GetInputs()[0]}) {
        // Wrapping a plain hardware input in its group lends the channel the device's name.
        EXPECT_EQ(holder->mUserProvidedName, "Device");
        EXPECT_TRUE(holder->mVolumesLinked);
        EXPECT_TRUE(holder->mLowLatencyMonitoring);
        EXPECT_EQ(holder->mBypassedFiltersForMixerIDs, (std::vector<std::string>{kStream}));
        ASSERT_EQ(holder->mDefaultFilterConfigurations.size(), 1u);
        EXPECT_EQ(holder->mDefaultFilterConfigurations[0]->mFilterConfigID, "node");
    }
    // The microphone record is checked on the member, the object that stands for the real device.
    EXPECT_EQ(group->GetInputs()[0]->mMicrophoneSettings->mGainReductionColor, (NVTSMicrophoneColor{255, 55, 0}));
    const auto& outputRead = loaded->mOutputs[0];
    EXPECT_EQ(outputRead->mSecondaryOutputID, "second");
    EXPECT_EQ(outputRead->mTerminalType, NVTSAudioOutputTerminalTypeApplicationAudio);
    EXPECT_EQ(outputRead->GetItemType(), NVTSEngineItemTypeVirtualDevice);
    EXPECT_EQ(outputRead->mVolume, 0.25);
    EXPECT_EQ(loaded->getInputBufferSizeMSec(), 40u);
}

TEST_F(ConfigurationFileTest, BufferSettingValues)
{
    const struct {
        const char* what;
        // Tells a missing "bufferSetting" from one that is there but null; both load with the
        // defaults.
        bool present;
        json value;
        bool loads;
        // The expected sizes in milliseconds. They are not looked at when the file is refused,
        // hence the zeros in those rows.
        uint32_t input, output, mixer, audioFilter;
    } cases[] = {
        {"absent", false, nullptr, true, 30, 30, 30, 10},
        {"null", true, nullptr, true, 30, 30, 30, 10},
        {"not an object", true, 5, true, 30, 30, 30, 10},
        {"one key", true, {{"inputBuffer", 40}}, true, 40, 30, 30, 10},
        {"all keys",
         true,
         {{"inputBuffer", 1}, {"outputBuffer", 2}, {"mixerBuffer", 3}, {"audioFilterBuffer", 4}},
         true, 1, 2, 3, 4},
        {"boolean and float", true, {{"outputBuffer", true}, {"mixerBuffer", 12.9}}, true, 30, 1, 12, 10},
        {"text", true, {{"mixerBuffer", "20"}}, false, 0, 0, 0, 0},
        {"array", true, {{"audioFilterBuffer", json::array({1})}}, false, 0, 0, 0, 0},
    };
    // A setting that is not an object is ignored as a whole. Inside an object, keys that are
    // missing keep their defaults, true counts as 1 and 12.9 is cut to 12, but text or an array
    // refuses the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json configuration = {{"inputs", json::array()}, {"outputs", json::array()}};
        if (c.present)
            configuration["bufferSetting"] = c.value;
        auto loaded = readText(json{{"version", 3}, {"configuration", configuration}}.dump());
        ASSERT_EQ(loaded != nullptr, c.loads);
        if (!loaded)
            continue;
        const auto& setting = *loaded->mBufferSetting;
        EXPECT_EQ(setting.mInputBufferSizeMSec.count(), c.input);
        EXPECT_EQ(setting.mOutputBufferSizeMSec.count(), c.output);
        EXPECT_EQ(setting.mMixerBufferSizeMSec.count(), c.mixer);
        EXPECT_EQ(setting.mAudioFilterBufferSizeMSec.count(), c.audioFilter);
    }
}

TEST_F(ConfigurationFileTest, ChannelAndOutputListsAreTakenAsTheLibraryIteratesThem)
{
    // The identifiers show the order: "a" is stored under "z" and "b" under "y", so "b" has to
    // come first.
    json a = channelElement(5), b = channelElement(5);
    a["identifier"] = "a";
    b["identifier"] = "b";
    // An object gives its member values in key order; null gives nothing.
    json root = {{"version", 3},
                 {"configuration", {{"inputs", {{"z", a}, {"y", b}}}, {"outputs", nullptr}}}};
    auto loaded = readText(root.dump());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getInputCount(), 2u);
    EXPECT_EQ(loaded->mInputs[0]->GetIdentifier(), "b");
    EXPECT_EQ(loaded->mInputs[1]->GetIdentifier(), "a");
    EXPECT_EQ(loaded->getOutputCount(), 0u);
    // A null list counts as empty, but the key itself has to be there.
    root["configuration"].erase("outputs");
    EXPECT_EQ(readText(root.dump()), nullptr);  // "outputs" is required
}

// Makes arrays within arrays, as deep as asked for: a depth of 3 gives [[[]]].
std::string nested(size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(JSONReading, NestingIsLimitedAndTrailingTextFollowsTheReader)
{
    // The limit is inclusive: the greatest depth is read and one level more is refused. An object
    // counts as a level too, so the greatest depth inside an object is already one too many. With
    // trailing words the two functions differ: the stream reader stops after the first value, the
    // text parser wants the whole text to be that value.
    const struct {
        std::string text;
        bool stream, parse;
    } cases[] = {
        {nested(kJSONMaximumNestingDepth), true, true},
        {nested(kJSONMaximumNestingDepth + 1), false, false},
        {"{\"a\": " + nested(kJSONMaximumNestingDepth) + "}", false, false},
        {"{} and more words", true, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        // Shortened, since a deeply nested text would swamp the message of a failing case.
        SCOPED_TRACE(c.text.substr(0, 40));
        std::istringstream stream(c.text);
        json value;
        bool read = true;
        // Only parse errors are caught. The nesting limit has to be reported as one too, because
        // any other exception would end the test as a failure.
        try {
            NVTSReadJSONValue(stream, value);
        } catch (const json::parse_error&) {
            read = false;
        }
        EXPECT_EQ(read, c.stream);
        bool parsed = true;
        try {
            value = NVTSParseJSONText(c.text);
        } catch (const json::parse_error&) {
            parsed = false;
        }
        EXPECT_EQ(parsed, c.parse);
    }
}

TEST_F(ConfigurationFileTest, DeeplyNestedFileIsUnreadableNotACrash)
{
    json root = {{"version", 3}, {"configuration", {{"inputs", json::array()}, {"outputs", json::array()}}}};
    std::string text = root.dump();
    // Replaces the first empty list, which is that of "inputs", as keys are written in sorted
    // order. 200000 opening and as many closing brackets make the 400 KB.
    text.replace(text.find("[]"), 2, nested(200000));  // a 400 KB file
    EXPECT_EQ(readText(text), nullptr);
    // The nesting limit shows up as an ordinary parse error, so callers need no separate handling
    // for such a file.
    EXPECT_TRUE(log.contains("Parsing settings file failed"));
}

// Repeats the texts literally because they are part of the file format: a changed constant would
// compile and still round-trip, but files already written would no longer be understood.
TEST(ConfigurationFileKeys, SharedKeyTexts)
{
    EXPECT_EQ(kJSONKey_inputs, "inputs");
    EXPECT_EQ(kJSONKey_outputs, "outputs");
    EXPECT_EQ(kJSONKey_identifier, "identifier");
    EXPECT_EQ(kJSONKey_name, "name");
    EXPECT_EQ(kJSONKey_nodeType, "nodeType");
    EXPECT_EQ(kJSONKey_mixerID, "mixerID");
    EXPECT_EQ(kJSONKey_volume, "volume");
    EXPECT_EQ(kJSONKey_muted, "muted");
    EXPECT_EQ(kJSONKey_mutedMixerIDs, "mutedMixerIDs");
    // Here the constant's name and its text differ; the text is what stands in the file.
    EXPECT_EQ(kJSONKey_defaultDevice, "systemDefaultDevice");
    EXPECT_EQ(kJSONKey_volumesLinked, "volumesLinked");
    EXPECT_EQ(kJSONKey_volumes, "volumes");
    EXPECT_EQ(NVTSJSONConfigurationConverter::kSettingsFileVersion_Current, 3);
}

TEST(MicrophoneSettingsJSON, ReadingRules)
{
    // The smallest record used here; the cases below change it one key at a time. Whole numbers
    // are fine for the volumes and are read as floating-point values.
    const json required = {{"Microphone Gain", 0.25},        {"Microphone Output Volume", 1},
                           {"Microphone DirectMonitor Volume", 0}, {"Microphone Peakveil", true},
                           {"Microphone LowCut", false},     {"Microphone Polarization", 0.5}};
    std::shared_ptr<NVTSMicrophoneSettings> s;
    from_json(required, s);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mGain, 0.25);
    EXPECT_EQ(s->mOutputVolume, 1.0);
    EXPECT_TRUE(s->mPeakveil);
    EXPECT_EQ(s->mDialFunction, 2);
    // The reader's default for a missing brightness is 20, while a newly made struct starts with
    // 0.
    EXPECT_EQ(s->mLedBrightness, 20);
    EXPECT_EQ(s->mXLRLowCutType, 1);
    EXPECT_FALSE(s->mGeneralColor.IsValid());

    const struct {
        const char* what;
        json patch;
        bool reads;
        // Left null for the cases that must fail, as there is no record to look at then.
        std::function<bool(const NVTSMicrophoneSettings&)> check;
    } cases[] = {
        {"no gain", {{"Microphone Gain", nullptr}}, false, nullptr},
        {"peakveil 1", {{"Microphone Peakveil", 1}}, false, nullptr},
        {"dial 1.0", {{"Microphone Dial Function", 1.0}}, true, [](auto& m) { return m.mDialFunction == 2; }},
        {"brightness 256", {{"Microphone LED Brightness", 256}}, true, [](auto& m) { return m.mLedBrightness == 0; }},
        {"brightness 300", {{"Microphone LED Brightness", 300}}, true, [](auto& m) { return m.mLedBrightness == 44; }},
        {"brightness -1", {{"Microphone LED Brightness", -1}}, true, [](auto& m) { return m.mLedBrightness == 255; }},
        {"short colour", {{"XLR Mute Color", {255, 0}}}, false, nullptr},
        {"long colour", {{"XLR Mute Color", {255, 0, 0, 9}}}, true,
         [](auto& m) { return m.mMuteColor == NVTSMicrophoneColor{255, 0, 0}; }},
        {"colour 256", {{"XLR Mute Color", {256, 0, 0}}}, true, [](auto& m) { return !m.mMuteColor.IsValid(); }},
        {"colour -1", {{"XLR Mute Color", {-1, 0, 0}}}, true, [](auto& m) { return !m.mMuteColor.IsValid(); }},
        {"colour text", {{"XLR Mute Color", "red"}}, true, [](auto& m) { return !m.mMuteColor.IsValid(); }},
        {"colour mixed", {{"XLR Mute Color", {true, false, 0.9}}}, true,
         [](auto& m) { return m.mMuteColor == NVTSMicrophoneColor{1, 0, 0}; }},
        {"colour huge float", {{"XLR Mute Color", {1e300, 0, 0}}}, true, [](auto& m) { return !m.mMuteColor.IsValid(); }},
        {"colour null element", {{"XLR Mute Color", {nullptr, 0, 0}}}, false, nullptr},
    };
    // Brightness is cut to 8 bits: 256 gives 0, 300 gives 44 and -1 gives 255. A dial function of
    // 1.0 is no whole number, so the default 2 stays. A colour needs at least three elements, and
    // a fourth is ignored; true, false, 0.9 become 1, 0, 0. Values out of range leave a colour
    // that is not valid, and only a short list or a null element makes the read fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        json object = required;
        object.merge_patch(c.patch);
        std::shared_ptr<NVTSMicrophoneSettings> read;
        bool ok = true;
        // Catches the library's base exception, because a missing key and a value of the wrong
        // type throw different classes derived from it.
        try {
            from_json(object, read);
        } catch (const json::exception&) {
            ok = false;
        }
        EXPECT_EQ(ok, c.reads);
        if (ok && c.check) {
            EXPECT_TRUE(c.check(*read));
        }
    }
}

TEST(MicrophoneSettingsJSON, InvalidColoursAreLeftOutAndRecordsRoundTrip)
{
    auto s = std::make_shared<NVTSMicrophoneSettings>();
    // One component above 255 makes the whole colour invalid, so its key is not written and the
    // colour reads back as not set.
    s->mMuteColor = {255, 300, 0};
    s->mGeneralColor = {1, 2, 3};
    // Belongs to the device and not to the file, so it comes back with its default, false.
    s->mAllLEDOff = true;
    s->mLedBrightness = 200;
    // Lies outside the functions listed at the field and still passes through both directions
    // unchanged; neither the writer nor the reader limits this value.
    s->mDialFunction = 7;
    json object;
    to_json(object, s);
    EXPECT_FALSE(object.contains("XLR Mute Color"));
    std::shared_ptr<NVTSMicrophoneSettings> back;
    from_json(object, back);
    EXPECT_FALSE(back->mMuteColor.IsValid());
    EXPECT_EQ(back->mGeneralColor, (NVTSMicrophoneColor{1, 2, 3}));
    EXPECT_FALSE(back->mAllLEDOff);
    EXPECT_EQ(back->mLedBrightness, 200);
    EXPECT_EQ(back->mDialFunction, 7);

    // Without a record the JSON value stays null, and no object with default settings is made up.
    json null;
    to_json(null, std::shared_ptr<NVTSMicrophoneSettings>());
    EXPECT_TRUE(null.is_null());
}

}  // namespace

// Effect presets and settings exports: documents, checks in their order, missing plug-ins,
// and imports treated as outside input.
#include "mixer-config/model/NVTSAudioPluginListInterface.h"
#include "mixer-config/tests/ModelFixtures.h"
#include "mixer-config/tests/TempFolder.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace {

using Manager = NVTSFilterConfigurationManager;
using nlohmann::json;

// GoogleTest builds a new fixture for each test, so every test starts with its own folder object,
// a chain holding one known effect, no configuration and a new log capture.
class EffectPresetsTest : public ::testing::Test {
protected:
    // Writes the text to the preset path and reads it into the fixture's chain. The chain is both
    // input and output: a successful read with a payload replaces it, and a refused one has to
    // leave it as it was.
    Manager::FilterConfigReadError readPreset(const std::string& text)
    {
        writeText(path, text);
        return Manager::ReadFilterConfigurationsFromFile(chain, path);
    }
    // The same for a settings export, with the configuration pointer as the value that is replaced
    // or kept.
    Manager::FilterConfigReadError readSettings(const std::string& text)
    {
        writeText(path, text);
        return Manager::ReadTessaroSettingsFromFile(path, configuration);
    }

    TempFolder folder;
    // Initialised from the folder, so it must stay declared after it; members are initialised in
    // declaration order.
    std::string path = folder.file("preset.tessaro");
    // Starts with one effect rather than empty, so that "left alone" and "cleared" can be told
    // apart after a read.
    NVTSFilterConfigurationList chain{makeFilter("keep")};
    std::shared_ptr<NVTSEngineConfiguration> configuration;
    LogCapture log;
};

TEST_F(EffectPresetsTest, PresetRoundTripAndDocumentForm)
{
    auto effect = makeFilter("E1", "com.vendor.eq", {kLocal});
    // The effect's own settings are raw bytes and have to survive the way through the JSON text
    // unchanged.
    effect->mFilterSettings = {9, 8, 7};
    std::string error;
    ASSERT_TRUE(Manager::SaveFilterConfigurationsToFile({effect}, path, "2.1.0", error));
    const json document = json::parse(readText(path));
    EXPECT_EQ(document["type"], "InputConfiguration");
    EXPECT_EQ(document["format"], 2);
    EXPECT_EQ(document["appVersion"], "2.1.0");
    EXPECT_EQ(document["platform"], "Mac");
    // The JSON library keeps object keys sorted, so "appVersion" comes first, indented by four
    // spaces. The 20 characters are the brace, the line break, the indent, the quoted key, the
    // colon and a space.
    EXPECT_EQ(readText(path).substr(0, 20), "{\n    \"appVersion\": ");

    EXPECT_EQ(Manager::ReadFilterConfigurationsFromFile(chain, path), Manager::FilterConfigReadErrorNone);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0]->mFilterSettings, effect->mFilterSettings);

    // An empty list is still written as a payload, so reading it back clears the chain. That
    // differs from a file with no payload at all, which leaves the chain untouched.
    ASSERT_TRUE(Manager::SaveFilterConfigurationsToFile({}, path, "2.1.0", error));
    EXPECT_EQ(Manager::ReadFilterConfigurationsFromFile(chain, path), Manager::FilterConfigReadErrorNone);
    EXPECT_TRUE(chain.empty());
}

TEST_F(EffectPresetsTest, ChecksRunInTheirOrderWithTheirMessages)
{
    // Several failures share a code: 1 covers a file that can't be opened and bad JSON, 4 both
    // type problems, 2 both platform problems. Only the logged message separates them, so each row
    // checks both.
    const char* const unableToOpen = "Import Error: Unable to open file.";
    const char* const invalid = "Import Error: Invalid JSON file.";
    const char* const noType = "Import Error: The file could not be imported. Missing file type information.";
    const char* const wrongType =
        "Import Error: The file could not be imported because it does not contain a Tessaro filter configuration.";
    const char* const noPlatform = "Import Error: The file could not be imported. Missing platform information.";
    const char* const otherPlatform =
        "Import Error: The file could not be imported because it originated on a different platform.";
    const char* const newer =
        "Import Error: The file could not be imported because it was exported by a newer version of Tessaro.";
    // The order is type, platform, format. A document with neither type nor platform gives 4 and
    // not 2. The number 42 is valid JSON and so gets past the parser, then fails for want of a
    // type. The platform comparison is case-sensitive, and an array with no "Mac" entry is
    // reported as invalid JSON.
    const struct {
        const char* what;
        std::string text;
        int code;
        const char* message;
    } cases[] = {
        {"empty file", "", 1, invalid},
        {"not JSON", "{ nope", 1, invalid},
        {"no type, no platform", R"({"format": 2})", 4, noType},
        {"a number", "42", 4, noType},
        {"settings export", R"({"type": "TessaroSettings", "platform": "Mac"})", 4, wrongType},
        {"no platform", R"({"type": "InputConfiguration"})", 2, noPlatform},
        {"lower-case platform", R"({"type": "InputConfiguration", "platform": "mac"})", 2, otherPlatform},
        {"format 3", R"({"type": "InputConfiguration", "platform": "Mac", "format": 3})", 3, newer},
        {"array without Mac", R"([{"platform": "Win"}])", 1, invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, a message logged for an earlier row could satisfy the check for the
        // current one.
        log.lines.clear();
        EXPECT_EQ(readPreset(c.text), c.code);
        EXPECT_TRUE(log.contains(c.message));
        ASSERT_EQ(chain.size(), 1u);  // untouched on failure
    }
    log.lines.clear();
    // Nothing has written to this path, so opening it fails. The code equals the one for invalid
    // JSON.
    EXPECT_EQ(Manager::ReadFilterConfigurationsFromFile(chain, folder.file("missing")), 1);
    EXPECT_TRUE(log.contains(unableToOpen));
}

TEST_F(EffectPresetsTest, AcceptedVariants)
{
    const std::string effects = R"("filterConfigurations": [{"pluginID": "x", "activeMixerIDs": []}])";
    // Format 3 is refused, yet 2.5 passes, and so does "7" in quotes although the number in it is
    // larger. Zero and negative values pass too.
    for (const std::string format : {"2.5", "\"7\"", "0", "-4"}) {
        SCOPED_TRACE(format);
        EXPECT_EQ(readPreset(R"({"type": "InputConfiguration", "platform": "Mac", "format": )" + format + "}"), 0);
    }
    EXPECT_EQ(readPreset(R"({"type": "InputConfiguration", "platform": "Mac"})"), 0);
    EXPECT_EQ(chain.size(), 1u);  // no payload: the caller's chain stays
    // A payload of the wrong kind is ignored and not treated as an error: the result is 0 and the
    // chain still holds its first effect.
    EXPECT_EQ(readPreset(R"({"type": "InputConfiguration", "platform": "Mac", "filterConfigurations": 5})"), 0);
    EXPECT_EQ(chain[0]->mFilterConfigID, "keep");

    // In an array the entry for "Mac" is used, wherever it stands. Had the first entry been taken,
    // its type "x" would have given 4.
    const std::string arrayFile = R"([{"platform": "Win", "type": "x"}, {"type": "InputConfiguration", "platform": "Mac", )" +
                                  effects + "}]";
    EXPECT_EQ(readPreset(arrayFile), 0);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0]->mPluginID, "x");

    const std::string document = R"({"type": "InputConfiguration", "platform": "Mac", )" + effects + "}";
    // The file reader accepts text after the end of the document, but the string reader refuses
    // the same text and returns an empty list.
    EXPECT_EQ(readPreset(document + " trailing words"), 0);
    EXPECT_TRUE(Manager::GetFilterConfigurationsFromJsonString(document + " trailing words").empty());
    EXPECT_EQ(Manager::GetFilterConfigurationsFromJsonString(document).size(), 1u);
    EXPECT_TRUE(Manager::GetFilterConfigurationsFromJsonString("[1, 2]").empty());
}

TEST_F(EffectPresetsTest, SettingsExportRoundTripAndWrongPayloads)
{
    auto config = std::make_shared<NVTSEngineConfiguration>();
    config->insertInput("app", "App", NVTSEngineItemTypeApplicationAudio, 0);
    std::string error;
    ASSERT_TRUE(Manager::SaveTessaroSettingsToFile(config, path, "2.1.0", error));
    // Keys sort by byte value, so the capital T puts the payload before "appVersion".
    EXPECT_EQ(readText(path).substr(0, 25), "{\n    \"TessaroSettings\": ");
    const json exported = json::parse(readText(path));
    EXPECT_EQ(exported["type"], "TessaroSettings");
    EXPECT_EQ(exported["format"], 2);
    EXPECT_EQ(exported["appVersion"], "2.1.0");
    EXPECT_EQ(exported["platform"], "Mac");
    // The four header fields and the payload, nothing else.
    EXPECT_EQ(exported.size(), 5u);
    EXPECT_TRUE(exported["TessaroSettings"].contains("inputs") && exported["TessaroSettings"].contains("outputs") &&
                exported["TessaroSettings"].contains("bufferSetting"));
    EXPECT_EQ(Manager::ReadTessaroSettingsFromFile(path, configuration), 0);
    ASSERT_NE(configuration, nullptr);
    // The input was inserted as a plain one, yet it is found here as a group, so reading a
    // settings export back yields a group under the same identifier. A plain input would give an
    // empty pointer from this lookup.
    EXPECT_NE(configuration->GetInputGroupWithID("app").lock(), nullptr);

    // Shared pointers compare by address, so the checks below also notice a configuration that was
    // replaced by an equal one.
    auto kept = configuration;
    EXPECT_EQ(readSettings(R"({"type": "InputConfiguration", "platform": "Mac"})"), 4);
    EXPECT_TRUE(log.contains("does not contain a Tessaro filter configuration"));
    // The settings reader runs the same checks in the same order.
    const struct {
        std::string text;
        int code;
        const char* message;
    } checks[] = {
        {R"({"platform": "Win"})", 4, "Import Error: The file could not be imported. Missing file type information."},
        {R"({"type": "TessaroSettings"})", 2,
         "Import Error: The file could not be imported. Missing platform information."},
        {R"({"type": "TessaroSettings", "platform": "Win", "format": 9})", 2,
         "Import Error: The file could not be imported because it originated on a different platform."},
        {R"({"type": "TessaroSettings", "platform": "Mac", "format": 3})", 3,
         "Import Error: The file could not be imported because it was exported by a newer version of Tessaro."},
        {"[]", 1, "Import Error: Invalid JSON file."},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.text);
        log.lines.clear();
        EXPECT_EQ(readSettings(c.text), c.code);
        EXPECT_TRUE(log.contains(c.message));
        EXPECT_EQ(configuration, kept);
    }
    // A payload the conversion rejects is a generic failure, the caller's value untouched.
    EXPECT_EQ(readSettings(R"({"type": "TessaroSettings", "platform": "Mac", "TessaroSettings": {"inputs": []}})"), 1);
    EXPECT_EQ(readSettings(R"({"type": "TessaroSettings", "platform": "Mac", "TessaroSettings": [1]})"), 0);
    EXPECT_EQ(configuration, kept);
}

TEST_F(EffectPresetsTest, FailedExportsLeaveTheFileAlone)
{
    writeText(path, "before");
    auto bad = makeFilter("E", "p");
    // A lone 0xC3 byte is the start of a two-byte UTF-8 sequence with no second byte. The JSON
    // library refuses to write such a string, so the export fails while its text is being built.
    bad->mPluginDisplayName = "bad \xc3";
    std::string error;
    EXPECT_FALSE(Manager::SaveFilterConfigurationsToFile({bad}, path, "1", error));
    EXPECT_EQ(error, "Settings empty.");
    EXPECT_TRUE(log.contains("Creating JSON object/content failed"));
    // Holds only if the text is complete before the file is opened for writing; opening first
    // would already have emptied it.
    EXPECT_EQ(readText(path), "before");
}

TEST_F(EffectPresetsTest, OversizedImportsAreRefused)
{
    std::string big = R"({"type": "InputConfiguration", "platform": "Mac", "pad": ")";
    // The padding alone is as long as the limit, so the whole document is above it. Everything
    // else in it is valid, which leaves size as the reason for the refusal.
    big.append(Manager::kMaximumImportSize, 'a');
    big += "\"}";
    EXPECT_EQ(readPreset(big), 1);
    EXPECT_TRUE(log.contains("Import Error: The file is too large."));
    EXPECT_EQ(chain.size(), 1u);
    EXPECT_TRUE(Manager::GetFilterConfigurationsFromJsonString(big).empty());
}

TEST_F(EffectPresetsTest, DeeplyNestedImportsAreRefusedNotFollowed)
{
    // 200000 arrays inside each other are well-formed JSON of modest size, so neither the syntax
    // nor the size limit stops them. Code that recursed once per level could exhaust the stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    const std::string preset = R"({"type": "InputConfiguration", "platform": "Mac", "filterConfigurations": )" + deep + "}";
    EXPECT_EQ(readPreset(preset), 1);
    EXPECT_TRUE(log.contains("Import Error: Invalid JSON file."));
    EXPECT_EQ(chain.size(), 1u);
    EXPECT_TRUE(Manager::GetFilterConfigurationsFromJsonString(R"({"filterConfigurations": )" + deep + "}").empty());
    // The depth check must also cover the settings reader and, on the last line, a preset wrapped
    // in an array, where an entry has to be picked first.
    EXPECT_EQ(readSettings(R"({"type": "TessaroSettings", "platform": "Mac", "TessaroSettings": {"a": )" + deep + "}}"),
              1);
    EXPECT_EQ(readPreset("[" + preset + "]"), 1);
}

// The installed plug-ins as the engine would list them.
class ListedPlugins : public NVTSAudioPluginListInterface {
public:
    explicit ListedPlugins(std::set<std::string> identifiers) : mIdentifiers(std::move(identifiers)) {}
    // Exact, case-sensitive lookup in the set given to the constructor.
    bool HasPluginForIdentifier(const std::string& identifier) const override { return mIdentifiers.count(identifier) > 0; }

private:
    std::set<std::string> mIdentifiers;
};

TEST(MissingPlugins, ListedOncePerEffect)
{
    const auto plugins = std::make_shared<ListedPlugins>(std::set<std::string>{"have"});
    // Two effects need the same absent plug-in and both are reported, in chain order. The result
    // is not reduced to distinct identifiers.
    const NVTSFilterConfigurationList chain{makeFilter("1", "gone"), makeFilter("2", "have"), makeFilter("3", "gone")};
    EXPECT_EQ(Manager::MissingPluginIDsFromFilterConfigs(chain, plugins), (std::vector<std::string>{"gone", "gone"}));

    auto config = std::make_shared<NVTSEngineConfiguration>();
    auto group = std::make_shared<NVTSInputConfigurationGroup>("g", "G");
    group->AddInput(makeInput("m", NVTSEngineItemTypeApplicationAudio));
    config->insertInputGroup(group, 0);
    config->insertInput("p", "P", NVTSEngineItemTypeApplicationAudio, 1);
    // The order matters: the member is already in the group, so the effect is added to its chain
    // as well. A walk over all inputs at every depth would report "lost" twice.
    group->AddFilterConfiguration(makeFilter("a", "lost"));  // reaches the member too: counted once
    config->AddFilterConfigurationForInputWithID("p", makeFilter("b", "have"));
    config->AddFilterConfigurationForInputWithID("p", makeFilter("c", "other"));
    EXPECT_EQ(Manager::MissingPluginIDsFromTessaroSettings(config, plugins), (std::vector<std::string>{"lost", "other"}));
}

}  // namespace

// The plug-in manager over test components and the Loopkeep bundle: what is listed and how,
// identifiers turned back into codes, tracking ids and units, the rescan flag, and the clean-up
// of a loaded configuration.

#include "mixing-engine/NVTSAudioPluginManager.h"

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/Simulation.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixing-engine/NVTSAudioPluginInstance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <filesystem>

namespace {

constexpr char kLoopkeepID[] = "/audiounit/aufx/Dado/Manu/Norvane: Norvane Sample Recorder";

AudioComponentDescription describe(const char (&type)[5], const char (&subtype)[5], const char (&manufacturer)[5]) {
    return {FourCC(type), FourCC(subtype), FourCC(manufacturer), 0, 0};
}

class AudioPluginManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioToolboxSimulation::reset();
        AudioToolboxSimulation::registerComponent(describe("aufx", "greq", "appl"), "Apple: AUGraphicEQ");
        AudioToolboxSimulation::registerComponent(describe("aumu", "syn1", "Tess"), "Tessaro: Synth");
        AudioToolboxSimulation::registerComponent(describe("aumf", "mfx1", "Tess"), "Tessaro: Music FX");
        AudioToolboxSimulation::registerComponent(describe("augn", "gen1", "Tess"), "Tessaro: Generator");
        AudioToolboxSimulation::registerComponent(describe("aufx", "bare", "Tess"), "NoSeparator");
        AudioToolboxSimulation::registerComponent(describe("aufx", "nbeq", "appl"), "Apple: AUNBandEQ");
        AudioToolboxSimulation::registerComponent(describe("aufx", "inau", "appl"), "Apple: MyAUThing");
    }
    void TearDown() override { AudioToolboxSimulation::reset(); }

    std::shared_ptr<NVTSAudioPlugin> find(const NVTSAudioPluginManager::PluginList& list, const std::string& id) {
        for (const auto& plugin : list)
            if (plugin->GetIdentifier() == id) return plugin;
        return nullptr;
    }
};

TEST_F(AudioPluginManagerTest, ListsOnlyEffectsWithIdentifierNameAndCategory) {
    NVTSAudioPluginManager manager;
    EXPECT_TRUE(manager.NeedsRescan());
    const auto list = manager.GetAvailablePlugins();
    EXPECT_FALSE(manager.NeedsRescan());
    for (const auto& plugin : list) {
        const std::string type = plugin->GetIdentifier().substr(0, 15);
        EXPECT_TRUE(type == "/audiounit/aufx" || type == "/audiounit/aumf") << plugin->GetIdentifier();
        EXPECT_EQ(plugin->GetVendor(), "");
        EXPECT_EQ(plugin->GetFormatName(), "");
        EXPECT_EQ(plugin->GetFilePath(), "");
    }
    const struct {
        const char* identifier;
        const char* name;
        const char* category;
    } expected[] = {
        {"/audiounit/aufx/greq/appl/Apple: AUGraphicEQ", "Graphic EQ", "Apple"},
        {"/audiounit/aumf/mfx1/Tess/Tessaro: Music FX", "Music FX", "Tessaro"},
        {"/audiounit/aufx/bare/Tess/NoSeparator", "NoSeparator", ""},
        {"/audiounit/aufx/nbeq/appl/Apple: AUNBandEQ", "N Band EQ", "Apple"},
        // Only a leading "AU" is Apple's prefix.
        {"/audiounit/aufx/inau/appl/Apple: MyAUThing", "My AUThing", "Apple"},
        {kLoopkeepID, "Norvane Sample Recorder", "Norvane"},
    };
    for (const auto& e : expected) {
        const auto plugin = find(list, e.identifier);
        ASSERT_TRUE(plugin) << e.identifier;
        EXPECT_EQ(plugin->GetName(), e.name);
        EXPECT_EQ(plugin->GetCategory(), e.category);
        EXPECT_EQ(manager.GetPluginForIdentifier(e.identifier), plugin);
    }
    EXPECT_FALSE(find(list, "/audiounit/aumu/syn1/Tess/Tessaro: Synth"));
    EXPECT_FALSE(find(list, "/audiounit/augn/gen1/Tess/Tessaro: Generator"));
    // Registry order: the in-process components before the bundle.
    EXPECT_EQ(list.front()->GetIdentifier(), expected[0].identifier);
    EXPECT_EQ(manager.GetAvailablePlugins(), list);  // no rescan: the same records
}

TEST_F(AudioPluginManagerTest, ScanningOnlyWhenDueAndNeverForLookups) {
    NVTSAudioPluginManager manager;
    EXPECT_FALSE(manager.GetPluginForIdentifier(kLoopkeepID));  // never scanned
    manager.SetPluginDirectoryPath("");
    EXPECT_TRUE(manager.NeedsRescan());
    manager.GetAvailablePlugins();
    manager.SetPluginDirectoryPath("");  // the same path
    EXPECT_FALSE(manager.NeedsRescan());
    manager.SetPluginDirectoryPath("/somewhere");
    EXPECT_TRUE(manager.NeedsRescan());
    EXPECT_EQ(manager.GetPluginDirectoryPath(), "/somewhere");

    AudioToolboxSimulation::registerComponent(describe("aufx", "late", "Tess"), "Tessaro: Late");
    EXPECT_FALSE(manager.GetPluginForIdentifier("/audiounit/aufx/late/Tess/Tessaro: Late"));
    manager.GetAvailablePlugins();
    EXPECT_TRUE(manager.GetPluginForIdentifier("/audiounit/aufx/late/Tess/Tessaro: Late"));

    NVTSAudioPluginManagerBase base;  // no platform: folders only, and they hold nothing here
    base.RescanPlugins(true);
    EXPECT_TRUE(base.GetAvailablePlugins().empty());
    EXPECT_TRUE(base.NeedsRescan());
}

// One plug-in installed as LV2 and as VST3: each entry's name tells its format, its identifier
// (the registry name) stays as it was; a plug-in of one format only keeps its plain name.
TEST(AudioPluginNames, TheTwoBuildsOfOnePlugInAreToldApart) {
    namespace fs = std::filesystem;
    if (!fs::exists("/usr/lib/lv2/ZamComp.lv2") || !fs::exists("/usr/lib/vst3/ZamComp.vst3") ||
        !fs::exists("/usr/lib/lv2/ZamGate.lv2"))
        GTEST_SKIP() << "zam-plugins is not installed";
    AudioToolboxSimulation::reset();
    std::string pattern = (fs::temp_directory_path() / "tessaro-names-XXXXXX").string();
    const fs::path folder = mkdtemp(pattern.data());
    fs::create_directories(folder / "lv2");
    fs::create_directories(folder / "vst3");
    fs::create_directory_symlink("/usr/lib/lv2/ZamComp.lv2", folder / "lv2" / "ZamComp.lv2");
    fs::create_directory_symlink("/usr/lib/lv2/ZamGate.lv2", folder / "lv2" / "ZamGate.lv2");
    fs::create_directory_symlink("/usr/lib/vst3/ZamComp.vst3", folder / "vst3" / "ZamComp.vst3");
    setenv("LV2_PATH", (folder / "lv2").c_str(), 1);
    setenv("VST3_PATH", (folder / "vst3").c_str(), 1);
    NVTSAudioPluginManager manager;
    std::map<std::string, std::string> names;  // identifier's registry name to shown name
    for (const auto& plugin : manager.GetAvailablePlugins()) {
        const std::string& id = plugin->GetIdentifier();
        if (id.find("Zam") != std::string::npos) names[plugin->GetName()] = id.substr(id.rfind('/') + 1);
    }
    setenv("LV2_PATH", "", 1);
    setenv("VST3_PATH", "", 1);
    fs::remove_all(folder);
    AudioToolboxSimulation::reset();
    ASSERT_EQ(names.size(), 3u);
    ASSERT_TRUE(names.count("ZamComp (LV2)"));
    ASSERT_TRUE(names.count("ZamComp (VST3)"));
    EXPECT_TRUE(names.count("ZamGate")) << "only one format: no suffix";
    EXPECT_EQ(names["ZamComp (LV2)"].substr(names["ZamComp (LV2)"].size() - 9), ": ZamComp") << "identifiers unchanged";
    EXPECT_EQ(names["ZamComp (VST3)"].substr(names["ZamComp (VST3)"].size() - 9), ": ZamComp");
}

TEST(AudioPluginIdentifiers, CodesAndTrackingIDs) {
    const struct {
        std::string identifier;
        UInt32 type, subtype, manufacturer;
        std::string tracking;
    } cases[] = {
        {kLoopkeepID, 0x61756678, 0x4461646F, FourCC("Manu"), "Norvane:Norvane Sample Recorder"},
        {"/audiounit/aufx", 0, 0, 0, ""},
        {"/audiounit/aufx/Dado/Manu", 0, 0, 0, ""},
        {"/audiounit/aufx/Da/M/NoSeparator", FourCC("aufx"), 0x44610000, 0x4D000000, ":NoSeparator"},
        {"/audiounit/aufx/Dado/Manu/Maker: Name/With Slash", FourCC("aufx"), FourCC("Dado"), FourCC("Manu"),
         "Maker:Name"},
        {"", 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NVTSAudioPluginManager::GetComponentTypeCodeForIdentifier(c.identifier), c.type) << c.identifier;
        EXPECT_EQ(NVTSAudioPluginManager::GetEffectTypeCodeForIdentifier(c.identifier), c.subtype) << c.identifier;
        EXPECT_EQ(NVTSAudioPluginManager::GetManufacturerCodeForIdentifier(c.identifier), c.manufacturer)
            << c.identifier;
        EXPECT_EQ(NVTSAudioPluginManager::GetTrackingIDForIdentifier(c.identifier), c.tracking) << c.identifier;
    }
}

TEST_F(AudioPluginManagerTest, UnitsForIdentifiersMatchCodesAndName) {
    // Another maker's component under the sample recorder's registry name comes first.
    AudioToolboxSimulation::registerComponent(describe("aufx", "Dado", "Othr"), "Norvane: Norvane Sample Recorder");
    AudioUnit unit = NVTSAudioPluginManager::GetAudioUnitForIdentifier(kLoopkeepID);
    ASSERT_NE(unit, nullptr);
    AudioComponentDescription description{};
    AudioComponentGetDescription(AudioComponentInstanceGetComponent(unit), &description);
    EXPECT_EQ(description.componentManufacturer, FourCC("Manu"));
    AudioComponentInstanceDispose(unit);

    for (const char* none : {"/audiounit/aufx/Dado/Manu/Norvane: Other", "/audiounit/aufx/Dado/Manu",
                             "/audiounit/aufx/Dado/Manu/Norvane: Norvane Sample Recorder/x",
                             "/audiounit/aumu/Dado/Manu/Norvane: Norvane Sample Recorder"})
        EXPECT_EQ(NVTSAudioPluginManager::GetAudioUnitForIdentifier(none), nullptr) << none;

    NVTSAudioPluginInstance instance("?");
    EXPECT_EQ(instance.mIdentifier, "?");
    EXPECT_EQ(instance.mAudioUnit, nullptr);
    EXPECT_TRUE(instance.mSettings.empty());
}

std::shared_ptr<NVTSFilterConfiguration> effect(const std::string& id, const std::string& plugin,
                                                const std::string& originalName = "") {
    return std::make_shared<NVTSFilterConfiguration>(id, plugin, originalName, id + " display", "", "", "");
}

TEST_F(AudioPluginManagerTest, LoadedConfigurationLosesMissingEffectsAndGainsOriginalNames) {
    NVTSAudioPluginManager manager;
    manager.GetAvailablePlugins();
    EXPECT_TRUE(manager.IsListComplete()) << "the tests' walks wait for the scan they start";
    const std::string eq = "/audiounit/aufx/greq/appl/Apple: AUGraphicEQ";
    auto configuration = std::make_shared<NVTSEngineConfiguration>();
    auto group = std::make_shared<NVTSInputConfigurationGroup>("g", "G");
    configuration->insertInputGroup(group, 0);
    configuration->insertInput("p", "P", NVTSEngineItemTypeApplicationAudio, 1);
    group->SetFilterConfigurations({effect("g1", "/audiounit/aufx/gone/Tess/Tessaro: Gone"), effect("g2", kLoopkeepID),
                                    effect("g3", eq, "Kept name")});
    configuration->AddFilterConfigurationForInputWithID("p", effect("p1", eq));
    configuration->AddFilterConfigurationForInputWithID("p", effect("p2", "/audiounit/aufx/lost/Tess/Tessaro: Lost"));

    EXPECT_TRUE(NVTSAudioPluginManagerBase::IsPluginUsedByAnyInput(eq, configuration));
    EXPECT_TRUE(NVTSAudioPluginManagerBase::IsPluginUsedByAnyInput(kLoopkeepID, configuration));
    EXPECT_FALSE(NVTSAudioPluginManagerBase::IsPluginUsedByAnyInput("/audiounit/aufx/x/y/z", configuration));
    EXPECT_FALSE(NVTSAudioPluginManagerBase::IsPluginUsedByAnyInput(eq, nullptr));

    manager.AddMissingOriginalPluginNamesToFilterConfigs(configuration);
    const auto removed = manager.RemoveMissingAudioPluginsFromInputConfigurations(configuration);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0]->mFilterConfigID, "g1");
    EXPECT_EQ(removed[1]->mFilterConfigID, "p2");
    EXPECT_TRUE(removed[0]->mPluginOriginalName.empty());  // a missing plug-in has no name to give

    const auto groupChain = group->GetFilterConfigurations();
    ASSERT_EQ(groupChain.size(), 2u);
    EXPECT_EQ(groupChain[0]->mFilterConfigID, "g2");
    EXPECT_EQ(groupChain[0]->mPluginOriginalName, "Norvane Sample Recorder");
    EXPECT_EQ(groupChain[1]->mPluginOriginalName, "Kept name");
    ASSERT_EQ(configuration->GetFilterCountForInputWithID("p"), 1u);
    const auto kept = configuration->GetFilterConfigurationAtIndexForInputWithID("p", 0);
    EXPECT_EQ(kept->mFilterConfigID, "p1");
    EXPECT_EQ(kept->mPluginOriginalName, "Graphic EQ");

    // Never scanned, the list is not complete: nothing counts as missing.
    NVTSAudioPluginManager empty;
    EXPECT_FALSE(empty.IsListComplete());
    EXPECT_TRUE(empty.RemoveMissingAudioPluginsFromInputConfigurations(configuration).empty());
    EXPECT_EQ(configuration->GetFilterCountForInputWithID("p"), 1u);
}

}  // namespace

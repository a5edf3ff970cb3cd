// Costs of the configuration layer on the GUI thread: converting and saving a configuration
// of 50 channels (goal: a save well under 5 ms), reading it back, the display-name rule that
// views call per channel and refresh, and the deep lookup by identifier.
#include "mixer-config/file/NVTSFileWriter.h"
#include "mixer-config/file/NVTSJSONConfigurationConverter.h"
#include "mixer-config/file/NVTSJSONConfigurationMappings.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <regex>
#include <unistd.h>

namespace {

// Builds one synthetic configuration in memory and times its conversion to JSON text, its save to
// disk, its parsing and a lookup in it; two further benchmarks time the display-name rule on a
// single string. fiftyChannels supplies the data for the four configuration benchmarks, and
// documentOf is both the work measured in one of them and the setup for the parsing one. The
// fixtures are made before each timed loop, so only the operation under test is counted.
std::shared_ptr<NVTSEngineConfiguration> fiftyChannels()
{
    auto config = std::make_shared<NVTSEngineConfiguration>();
    for (int i = 0; i < 50; ++i) {
        const std::string id = "channel-" + std::to_string(i);
        auto group = std::make_shared<NVTSInputConfigurationGroup>(id, "Tessaro Channel " + std::to_string(i));
        group->AddInput(std::make_shared<NVTSInputConfiguration>(id + "-device", "Device", NVTSEngineItemTypeSystemDevice));
        group->SetVolumeForMixer(0.5, "com.norvane.mix.local");
        group->SetVolumeForMixer(0.8, "com.norvane.mix.stream");
        for (int e = 0; e < 3; ++e) {
            auto effect = std::make_shared<NVTSFilterConfiguration>(id + "-fx-" + std::to_string(e), "com.vendor.fx",
                                                                    "FX", "FX", "Fx", "Vendor", "");
            effect->mActiveMixerIDs = {"com.norvane.mix.local", "com.norvane.mix.stream"};
            // Each effect carries 512 bytes of settings, so the 150 effects add 76,800 bytes that
            // every conversion has to encode.
            effect->mFilterSettings.assign(512, static_cast<uint8_t>(e));
            group->AddFilterConfiguration(effect);
        }
        // The current count as position puts each group behind the earlier ones, so channel-49
        // comes last, which the deep lookup below relies on.
        config->insertInputGroup(group, config->getInputCount());
    }
    config->insertOutput("out", "Speakers", NVTSEngineItemTypeSystemDevice, "com.norvane.mix.local",
                         NVTSAudioOutputTerminalTypeSpeaker, 0);
    return config;
}

std::string documentOf(const std::shared_ptr<NVTSEngineConfiguration>& config)
{
    // The configuration sits under its own key beside the version number; BM_TextToConfiguration
    // reads it back through the same key, so both must change together.
    nlohmann::json root;
    root["version"] = 3;
    to_json(root["configuration"], config);
    return NVTSJSONConfigurationConverter::DocumentText(root);
}

void BM_ConfigurationToText(benchmark::State& state)
{
    const auto config = fiftyChannels();
    for (auto _ : state)
        benchmark::DoNotOptimize(documentOf(config));
}
BENCHMARK(BM_ConfigurationToText)->Unit(benchmark::kMicrosecond);

// The whole save as the file manager does it: text, temporary file, flush, backup, rename.
void BM_SaveConfigurationFile(benchmark::State& state)
{
    const auto config = fiftyChannels();
    // mkdtemp writes the generated name over the six X characters, so this has to be a writable
    // array and not a pointer to a literal.
    char folder[] = "/tmp/mixer-config-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    // The file and its .bak sibling are both unlinked after the loop, because rmdir removes only
    // an empty folder.
    const std::string path = std::string(folder) + "/MixerConfiguration.json";
    for (auto _ : state)
        NVTSJSONConfigurationConverter::sharedConverter().saveConfigurationToPath(config, path, true);
    ::unlink(path.c_str());
    ::unlink((path + ".bak").c_str());
    ::rmdir(folder);
}
BENCHMARK(BM_SaveConfigurationFile)->Unit(benchmark::kMicrosecond);

void BM_TextToConfiguration(benchmark::State& state)
{
    const std::string text = documentOf(fiftyChannels());
    for (auto _ : state) {
        // A fresh pointer on each pass means that freeing the configuration just read is part of
        // the measured time too.
        std::shared_ptr<NVTSEngineConfiguration> config;
        // The parsed temporary lives until the end of this statement, so the reference from at()
        // stays valid during from_json; at() throws if the key is missing.
        from_json(nlohmann::json::parse(text).at("configuration"), config);
        benchmark::DoNotOptimize(config);
    }
}
BENCHMARK(BM_TextToConfiguration)->Unit(benchmark::kMicrosecond);

void BM_DisplayName(benchmark::State& state)
{
    const NVTSDeviceType type("id", "Tessaro Mic In (Cirro Studio)");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            type.GetNameByRemovingDuplicateTessaroStringFromString(NVTSEngineItemTypeInputGroup, "Tessaro Mic In (Cirro Studio)"));
}
BENCHMARK(BM_DisplayName);

// The same rule with the expressions compiled on every call, for comparison.
void BM_DisplayNameCompiledPerCall(benchmark::State& state)
{
    const std::string name = "Tessaro Mic In (Cirro Studio)";
    for (auto _ : state) {
        std::string result = name;
        std::smatch match;
        // str() copies the capture before the assignment overwrites the string that the match
        // points into. The first search turns the name into "Mic In (Cirro Studio)", the second
        // leaves "Mic In".
        if (std::regex_search(result, match, std::regex("Tessaro (.+)")))
            result = match[1].str();
        if (std::regex_search(result, match, std::regex("(.+) \\((.+)\\)")))
            result = match[1].str();
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_DisplayNameCompiledPerCall);

void BM_DeepLookupOfLastMember(benchmark::State& state)
{
    const auto config = fiftyChannels();
    for (auto _ : state)
        benchmark::DoNotOptimize(config->getInputWithID("channel-49-device"));
}
BENCHMARK(BM_DeepLookupOfLastMember);

}  // namespace

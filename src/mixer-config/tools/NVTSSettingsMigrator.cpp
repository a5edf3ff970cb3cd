/*
 * Turns one parsed settings document into application settings, an engine configuration and buffer
 * sizes, each through its own import function. importSettings drives the work: it parses, checks
 * the version, imports the three parts and only then renames the file. Optional members go through
 * the JSON lookups with a fallback; required ones are fetched with at(), whose exception
 * importSettings turns into a logged null, while a direct caller of importEngineConfiguration has
 * to catch it. UpdateUnConfiguredOutputNames belongs after the import, once the system's output
 * devices are known, and replaces the placeholder name that the monitor output was given.
 */
#include "mixer-config/tools/NVTSSettingsMigrator.h"

#include "device-support/NVTSSharedNames.h"
#include "mixer-config/file/NVTSJSONConfigurationMappings.h"
#include "mixer-config/file/NVTSJSONLookups.h"
#include "mixer-config/file/NVTSJSONReading.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"

#include <cmath>
#include <fstream>

using nlohmann::json;

namespace {
NPL_DBG_MODULE("NVTSSettingsMigrator");

// The keys are function-local statics, built on the first call: kSettingsKeyProductName is defined
// further down, so a namespace-level string here would be built before it. "engine" gives "Tessaro
// Engine Settings"; a suffix other than "version" and "engine" gives the application key.
const std::string& settingsKey(const char* suffix)
{
    static const std::string version = kSettingsKeyProductName + " Settings Version";
    static const std::string engine = kSettingsKeyProductName + " Engine Settings";
    static const std::string application = kSettingsKeyProductName + " Application Settings";
    const std::string s(suffix);
    return s == "version" ? version : s == "engine" ? engine : application;
}

// Outputs and inputs number their types differently, so the two tables can't be shared: 1 is a
// virtual device for an output but a system device for an input, and 3 is an internal device here
// but a virtual one there. A missing or unknown number ends as type 0.
NVTSEngineItemType outputTypeFor(int32_t value)
{
    switch (value) {
    case 1: return NVTSEngineItemTypeVirtualDevice;
    case 2: return NVTSEngineItemTypeSystemDevice;
    case 3: return NVTSEngineItemTypeInternalDevice;
    default: return NVTSEngineItemType(0);
    }
}

// Several stored numbers fold into one type: 1, 2 and 4 all become a system device, so the stored
// number can't be recovered from the result.
NVTSEngineItemType inputTypeFor(int32_t value)
{
    switch (value) {
    case 1:
    case 2:
    case 4: return NVTSEngineItemTypeSystemDevice;
    case 3: return NVTSEngineItemTypeVirtualDevice;
    case 5: return NVTSEngineItemTypeApplicationAudio;
    default: return NVTSEngineItemType(0);
    }
}
}  // namespace

const std::string kSettingsKeyProductName = "Tessaro";
const std::string kUnconfiguredMonitorOutputName = "@@Tessaro Monitor@@";
const std::string kStreamOutputName = "Tessaro Stream";

std::shared_ptr<NVTSApplicationSettings> importApplicationSettings(const json& settings)
{
    // The record starts with the defaults of its declaration, and each lookup passes the member's
    // present value as the fallback. A file without "Application LevelMeterDecayAnimationDelay"
    // therefore keeps 1000, and a default needs changing in the struct only.
    auto result = std::make_shared<NVTSApplicationSettings>();
    NVTSApplicationSettings& s = *result;
    s.mAutoOpenLogin = JSONBoolForKey(settings, "Application AutoOpenLogin", s.mAutoOpenLogin);
    s.mCheckForUpdate = JSONBoolForKey(settings, "Application CheckForUpdate", s.mCheckForUpdate);
    s.mDontShowAlertOnLocalMicChannelUnmute = JSONBoolForKey(
        settings, "Application DontShowAlertOnLocalMicChannelUnmute", s.mDontShowAlertOnLocalMicChannelUnmute);
    s.mDontShowAlertOnQuit = JSONBoolForKey(settings, "Application DontShowAlertOnQuit", s.mDontShowAlertOnQuit);
    s.mHasRunElevated = JSONBoolForKey(settings, "Application Has Run Elevated", s.mHasRunElevated);
    s.mShowSampleRateInMicSettings =
        JSONBoolForKey(settings, "Application Show Sample Rate In Mic Settings", s.mShowSampleRateInMicSettings);
    s.mLevelMeterDecayAnimationDelay =
        JSONIntForKey(settings, "Application LevelMeterDecayAnimationDelay", s.mLevelMeterDecayAnimationDelay);
    s.mUpdateSkipVersion = JSONStringForKey(settings, "Application UpdateSkipVersion", s.mUpdateSkipVersion);
    return result;
}

std::shared_ptr<NVTSEngineEnvironment> importEngineEnvironment(const json& settings)
{
    auto result = std::make_shared<NVTSEngineEnvironment>();
    result->mMixerBufferFrameCount = JSONIntForKey(settings, "Mixer Buffer Frame Count", result->mMixerBufferFrameCount);
    result->mMixerInputBufferSizeMSec =
        JSONIntForKey(settings, "Mixer Input Buffer Size MSec", result->mMixerInputBufferSizeMSec);
    // Only the key ending in "V2" is read; a file that has just the name without it keeps the
    // default of 60 ms.
    result->mMixerOutputBufferSizeMSec =
        JSONIntForKey(settings, "Mixer Output Buffer Size MSec V2", result->mMixerOutputBufferSizeMSec);
    return result;
}

NVTSEngineItemType outputTypeFromSettingsJSON(const json& output)
{
    return outputTypeFor(JSONIntForKey(output, "outputType", 0));
}

NVTSEngineItemType inputTypeFromSettingsJSON(const json& input)
{
    return inputTypeFor(JSONIntForKey(input, "inputType", 0));
}

std::shared_ptr<NVTSMigratedSettings> NVTSSettingsMigrator::importSettings(const std::string& path,
                                                                           bool renameToBackup)
{
    json root;
    {
        // The stream lives in its own block so that the file is closed again before it may be
        // renamed below.
        std::ifstream stream(path, std::ios::in | std::ios::binary);
        if (!stream.is_open()) {
            NPL_INF("Opening settings file at %s failed", path.c_str());
            return nullptr;
        }
        try {
            NVTSReadJSONValue(stream, root);
        } catch (const std::exception& error) {
            dbgCheckAssertion(false, "importSettings", __FILE__, __LINE__);
            NPL_ERR("Parsing settings file at %s failed: %s", path.c_str(), error.what());
            return nullptr;
        }
    }
    // A file without a version entry counts as version 1, the only version accepted.
    const int32_t version = JSONIntForKey(root, settingsKey("version"), 1);
    if (version != 1) {
        NPL_INF("Settings file at %s has wrong version %d", path.c_str(), version);
        return nullptr;
    }
    auto result = std::make_shared<NVTSMigratedSettings>();
    // A missing or mistyped required member is a failed import, never an escaping exception.
    try {
        result->mApplicationSettings = importApplicationSettings(root.at(settingsKey("application")));
        // The configuration and the buffer sizes come from the same engine object; the application
        // settings sit beside it under the root.
        const json engine = root.at(settingsKey("engine"));
        result->mEngineConfiguration = importEngineConfiguration(engine);
        result->mEngineEnvironment = importEngineEnvironment(engine);
    } catch (const std::exception& error) {
        NPL_ERR("Importing settings file at %s failed: %s", path.c_str(), error.what());
        return nullptr;
    }
    // Comes after the steps that can fail, so a failed import leaves the file under its own name
    // and can be repeated. The outcome of the rename doesn't alter the result.
    if (renameToBackup)
        NplFile_Rename(path, path + ".bak", true);
    return result;
}

std::shared_ptr<NVTSEngineConfiguration> NVTSSettingsMigrator::importEngineConfiguration(const json& engineSettings)
{
    auto configuration = std::make_shared<NVTSEngineConfiguration>();
    // The monitor output goes in first and the stream output second, each tied to its mix ID.
    // Neither name is read from the file: the monitor output gets a placeholder that
    // UpdateUnConfiguredOutputNames looks for later, the stream output its final name.
    configuration->mOutputs.push_back(importOutputConfiguration(
        engineSettings.at("Mixer Output Local"), kUnconfiguredMonitorOutputName, NVTSSharedNames::kMixIDMonitor));
    configuration->mOutputs.push_back(importOutputConfiguration(engineSettings.at("Mixer Output Stream"),
                                                                kStreamOutputName, NVTSSharedNames::kMixIDStream));
    // get raises a type error when the member is not an array, which fails the import just as a
    // missing member does.
    const json local = engineSettings.at("Mixer Inputs Local").get<json::array_t>();
    const json stream = engineSettings.at("Mixer Inputs Stream").get<json::array_t>();
    // Inputs are paired by position, so lists of different lengths can't be matched. Null here is
    // no exception: importSettings still returns a result, with mEngineConfiguration empty, and
    // its callers have to test for that.
    if (local.size() != stream.size()) {
        NPL_INF("Count of stream inputs (%zd) must match count of local inputs (%zd)", stream.size(), local.size());
        return nullptr;
    }
    std::shared_ptr<NVTSInputConfiguration> microphoneInput;
    for (size_t j = 0; j < local.size(); ++j) {
        const json& l = local[j];
        const json& s = stream[j];
        const std::string identifier = JSONStringForKey(l, "inputHardwareId", "");
        const std::string streamIdentifier = JSONStringForKey(s, "inputHardwareId", "");
        // A pair that disagrees is dropped alone and the loop goes on. Local IDs A, B against
        // stream IDs A, C keep only A; A, B against B, A keep none, as no search for the partner
        // is made.
        if (identifier != streamIdentifier) {
            NPL_INF("Hardware ID should be the same for stream (%s) and local (%s) should be equal",
                    streamIdentifier.c_str(), identifier.c_str());
            continue;
        }
        // Identifier, name, type, custom name and link state come from the local entry alone; only
        // gain and mute differ per mix and are read from both entries.
        auto input = std::make_shared<NVTSInputConfiguration>(identifier, JSONStringForKey(l, "inputName", ""),
                                                              inputTypeFromSettingsJSON(l));
        input->SetUserProvidedName(JSONStringForKey(l, "inputCustomName", ""));
        input->SetVolumesLinked(JSONBoolForKey(l, "inputLinked", false));
        input->SetVolumeForMixer(JSONFloatForKey(l, "inputMixerNodeGain", 1.0f), NVTSSharedNames::kMixIDMonitor);
        input->SetVolumeForMixer(JSONFloatForKey(s, "inputMixerNodeGain", 1.0f), NVTSSharedNames::kMixIDStream);
        // A missing mute entry leaves the input muted in that mix, whereas a missing "outputMute"
        // leaves an output audible.
        input->SetMutedForMixer(JSONBoolForKey(l, "inputMixerNodeMute", true), NVTSSharedNames::kMixIDMonitor);
        input->SetMutedForMixer(JSONBoolForKey(s, "inputMixerNodeMute", true), NVTSSharedNames::kMixIDStream);
        configuration->mInputs.push_back(input);
        if (input->GetItemType() == NVTSEngineItemTypeInternalDevice && !microphoneInput)
            microphoneInput = input;
    }
    if (microphoneInput)
        applyMicrophoneSettings(engineSettings.at("Microphone Settings"), microphoneInput);
    return configuration;
}

std::shared_ptr<NVTSOutputConfiguration> NVTSSettingsMigrator::importOutputConfiguration(const json& output,
                                                                                         const std::string& name,
                                                                                         const std::string& mixerID)
{
    auto result = std::make_shared<NVTSOutputConfiguration>(JSONStringForKey(output, "outputHardwareId", ""), name,
                                                            outputTypeFromSettingsJSON(output), mixerID);
    result->mVolume = JSONFloatForKey(output, "outputLevel", 1.0f);
    result->mMuted = JSONBoolForKey(output, "outputMute", false);
    // These numbers are separate from the "outputType" ones. A missing entry reads as 0 and so
    // becomes a speaker, while an unknown one such as 9 doesn't.
    switch (JSONIntForKey(output, "outputTerminalType", 0)) {
    case 0:
    case 1: result->mTerminalType = NVTSAudioOutputTerminalTypeSpeaker; break;
    case 2: result->mTerminalType = NVTSAudioOutputTerminalTypeHeadphones; break;
    case 3: result->mTerminalType = NVTSAudioOutputTerminalTypeMicrophoneHeadphones; break;
    case 4: result->mTerminalType = NVTSAudioOutputTerminalTypeApplicationAudio; break;
    default: break;  // the constructor's terminal type stays
    }
    return result;
}

void NVTSSettingsMigrator::applyMicrophoneSettings(const json& settings, std::shared_ptr<NVTSInputConfiguration> input)
{
    // Tested before the settings are read, so without an input even malformed settings raise
    // nothing.
    if (!input)
        return;
    std::shared_ptr<NVTSMicrophoneSettings> record;
    from_json(settings, record);
    input->SetMicrophoneSettings(record);
}

uint32_t NVTSSettingsMigrator::BufferMillisecondsForFrameCount(int32_t frameCount)
{
    // Rounds down to whole milliseconds: 1000 frames are 20.83 ms and give 20, 512 frames are
    // 10.67 ms and give 10.
    const double milliseconds = std::floor(static_cast<double>(frameCount) / 48000.0 * 1000.0);
    // The limits are applied while the value is still a double, because converting a negative one
    // to uint32_t is undefined. Zero and negative counts give 1; 96000 frames, 2000 ms, give 1000.
    if (milliseconds < 1.0)
        return 1;
    if (milliseconds > 1000.0)
        return 1000;
    return static_cast<uint32_t>(milliseconds);
}

void NVTSSettingsMigrator::UpdateUnConfiguredMicSerialNumber(const std::shared_ptr<NVTSEngineConfiguration>&,
                                                             const NVTSSystemInputDeviceList&)
{
}

void NVTSSettingsMigrator::UpdateUnConfiguredOutputNames(const std::shared_ptr<NVTSEngineConfiguration>& configuration,
                                                         const NVTSSystemOutputDeviceList& outputDevices,
                                                         const std::string& fallbackName)
{
    if (!configuration)
        return;
    for (const auto& output : configuration->GetOutputs()) {
        // Only the placeholder marks an output as unnamed; outputs with another name, such as the
        // migrated stream output, are left alone.
        if (output->GetName() != kUnconfiguredMonitorOutputName)
            continue;
        std::string name = fallbackName;
        // The first device with the output's identifier wins, and empty list entries are skipped.
        // When no device matches, because it is unplugged for instance, the fallback set above
        // stays.
        for (const auto& device : outputDevices) {
            if (device && device->mIdentifier == output->GetIdentifier()) {
                name = device->mName;
                break;
            }
        }
        output->SetName(name);
    }
}

// Reads a settings file of the older generation (two mixes, every input listed once per
// mix) into the current model, and repairs placeholders that migrated configurations carry.
// Threads: GUI thread only; keeps no state.
#pragma once

#include "mixer-config/model/NVTSEngineConfiguration.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

extern const std::string kSettingsKeyProductName;         // "Tessaro"
extern const std::string kUnconfiguredMonitorOutputName;  // "@@Tessaro Monitor@@"
extern const std::string kStreamOutputName;               // "Tessaro Stream"

struct NVTSApplicationSettings {
    bool mAutoOpenLogin = true;
    bool mCheckForUpdate = true;
    bool mDontShowAlertOnLocalMicChannelUnmute = false;
    bool mDontShowAlertOnQuit = false;
    bool mHasRunElevated = false;
    bool mShowSampleRateInMicSettings = false;
    int32_t mLevelMeterDecayAnimationDelay = 1000;
    std::string mUpdateSkipVersion;
};

struct NVTSEngineEnvironment {
    int32_t mMixerBufferFrameCount = 1000;
    int32_t mMixerInputBufferSizeMSec = 20;
    int32_t mMixerOutputBufferSizeMSec = 60;
};

struct NVTSMigratedSettings {
    std::shared_ptr<NVTSEngineConfiguration> mEngineConfiguration;  // empty when the input lists differ
    std::shared_ptr<NVTSApplicationSettings> mApplicationSettings;
    std::shared_ptr<NVTSEngineEnvironment> mEngineEnvironment;
};

std::shared_ptr<NVTSApplicationSettings> importApplicationSettings(const nlohmann::json& settings);
std::shared_ptr<NVTSEngineEnvironment> importEngineEnvironment(const nlohmann::json& settings);
NVTSEngineItemType outputTypeFromSettingsJSON(const nlohmann::json& output);
NVTSEngineItemType inputTypeFromSettingsJSON(const nlohmann::json& input);

class NVTSSettingsMigrator {
public:
    // Empty on every failure (missing file, not JSON, other version, a required member
    // missing or of the wrong type); the failure is logged. With renameToBackup the file is
    // renamed to path + ".bak" once its members were read.
    static std::shared_ptr<NVTSMigratedSettings> importSettings(const std::string& path, bool renameToBackup);
    // Raise the JSON library's errors for missing required members (importSettings catches them).
    static std::shared_ptr<NVTSEngineConfiguration> importEngineConfiguration(const nlohmann::json& engineSettings);
    static std::shared_ptr<NVTSOutputConfiguration> importOutputConfiguration(const nlohmann::json& output,
                                                                              const std::string& name,
                                                                              const std::string& mixerID);
    static void applyMicrophoneSettings(const nlohmann::json& settings, std::shared_ptr<NVTSInputConfiguration> input);

    // The buffer length of the older mixer's frame count at 48 kHz, kept to 1-1000 ms.
    static uint32_t BufferMillisecondsForFrameCount(int32_t frameCount);

    static void UpdateUnConfiguredMicSerialNumber(const std::shared_ptr<NVTSEngineConfiguration>& configuration,
                                                  const NVTSSystemInputDeviceList& inputDevices);
    // Gives outputs still named kUnconfiguredMonitorOutputName the name of the system output
    // device with their identifier, or fallbackName.
    static void UpdateUnConfiguredOutputNames(const std::shared_ptr<NVTSEngineConfiguration>& configuration,
                                              const NVTSSystemOutputDeviceList& outputDevices,
                                              const std::string& fallbackName);
};

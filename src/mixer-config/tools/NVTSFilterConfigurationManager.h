// Effect presets (one channel's effect chain) and settings exports (a whole configuration)
// as ".tessaro" documents, the plug-ins they need that are not installed, and backups of
// the configuration as settings exports in the application-data folder.
// Threads: GUI thread only; keeps no state.
#pragma once

#include "mixer-config/model/NVTSEngineConfiguration.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class NVTSAudioPluginListInterface;

using NVAVUTF8String = std::string;
// Returns the text to use for an English text (the folder names of the backups).
using NVTSLocalizer = std::function<std::string(const std::string&)>;

class NVTSFilterConfigurationManager {
public:
    enum FilterConfigReadError : int32_t {
        FilterConfigReadErrorNone = 0,
        FilterConfigReadErrorGeneric = 1,
        FilterConfigReadErrorPlatform = 2,
        FilterConfigReadErrorFormatVersion = 3,
        FilterConfigReadErrorFileType = 4,
    };

    // Imported files and pasted texts are outside input: larger ones are refused.
    static constexpr uint64_t kMaximumImportSize = 16u * 1024u * 1024u;

    static NVAVUTF8String JSONStringFromFilterConfigurations(NVTSFilterConfigurationList chain,
                                                             const std::string& appVersion);
    static bool SaveFilterConfigurationsToFile(NVTSFilterConfigurationList chain, const std::string& path,
                                               const std::string& appVersion, std::string& error);
    // Replaces chain only when the document was read and holds an array of effects.
    static FilterConfigReadError ReadFilterConfigurationsFromFile(NVTSFilterConfigurationList& chain,
                                                                  const std::string& path);
    static NVTSFilterConfigurationList GetFilterConfigurationsFromJsonString(const std::string& text);
    // One entry per effect whose plug-in is not installed, in chain order.
    static std::vector<std::string> MissingPluginIDsFromFilterConfigs(
        NVTSFilterConfigurationList chain, std::shared_ptr<const NVTSAudioPluginListInterface> plugins);

    static NVAVUTF8String JSONStringFromTessaroSettings(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                                        const std::string& appVersion);
    static bool SaveTessaroSettingsToFile(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                          const std::string& path, const std::string& appVersion, std::string& error);
    // Replaces configuration only when the document was read and holds a configuration.
    static FilterConfigReadError ReadTessaroSettingsFromFile(const std::string& path,
                                                             std::shared_ptr<NVTSEngineConfiguration>& configuration);
    // Effects of the top-level channels' own chains (group members are not visited).
    static std::vector<std::string> MissingPluginIDsFromTessaroSettings(
        std::shared_ptr<NVTSEngineConfiguration> configuration,
        std::shared_ptr<const NVTSAudioPluginListInterface> plugins);

    // Backups. The folders are made (with missing parents) whenever asked for; a folder that
    // cannot be made gives an empty text, and a backup into it fails.
    static std::string GetAppDataDirectoryPath();
    static std::string GetBackupDirectoryPath();
    static std::string GetManualBackupDirectoryPath(NVTSLocalizer localizer);
    static std::string GetAutomaticBackupDirectoryPath(NVTSLocalizer localizer);
    // The title made a valid file name ("/" and ":" replaced) with ".tessaro" appended when
    // missing, inside the manual-backup folder; empty when there is no such folder.
    static std::string GetManualBackupFilePathForFileName(const std::string& fileName, NVTSLocalizer localizer);
    static bool CreateManualBackupForConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                                   std::string fileName, const std::string& appVersion,
                                                   std::string& error, NVTSLocalizer localizer);
    static bool CreateAutomaticBackupForConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                                      const std::string& fileName, const std::string& appVersion,
                                                      NVTSLocalizer localizer);
};

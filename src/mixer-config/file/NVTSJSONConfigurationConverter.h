// Converts a whole mixer configuration to and from the text of "MixerConfiguration.json"
// (root object with "configuration" and "version" 3) and writes it through the safe writer.
// Threads: GUI thread; keeps no state between calls.
#pragma once

#include "mixer-config/model/NVTSEngineConfiguration.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

// How a read ended; lets the file manager tell a first start from a file it must not lose.
enum class NVTSConfigurationReadStatus {
    Loaded,
    Missing,       // nothing at the path
    Unreadable,    // exists but cannot be opened, parsed or converted
    NewerVersion,  // written by a newer version of the program
};

class NVTSJSONConfigurationConverter {
public:
    static NVTSJSONConfigurationConverter& sharedConverter();

    static const int kSettingsFileVersion_Current;

    // Sets the configuration's version to 3 once the file was written.
    bool saveConfigurationToPath(std::shared_ptr<NVTSEngineConfiguration> configuration, const std::string& path,
                                 const bool keepBackup);
    // Empty on every failure; the failure is logged.
    std::shared_ptr<NVTSEngineConfiguration> readConfigurationFromPath(const std::string& path);
    std::shared_ptr<NVTSEngineConfiguration> readConfigurationFromPath(const std::string& path,
                                                                       NVTSConfigurationReadStatus& status);
    bool canImportSettingsFromFileWithVersion(int version);

    // The text of a JSON document as every file of the configuration layer is written:
    // indent 4, keys in byte order, UTF-8 unescaped and checked (invalid UTF-8 throws).
    static std::string DocumentText(const nlohmann::json& document);
};

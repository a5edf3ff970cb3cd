/*
 * Wraps a configuration in a root object with a version number and turns it into text, and does
 * the reverse when reading. The field-by-field work lies in the to_json and from_json functions of
 * the mappings. Saving builds the whole text before the file writer touches the disk; reading
 * checks the version before it converts the configuration. Standard exceptions from building,
 * parsing or converting end here as false or a null result, and the read status tells the caller
 * what went wrong.
 */
#include "mixer-config/file/NVTSJSONConfigurationConverter.h"

#include "mixer-config/file/NVTSFileWriter.h"
#include "mixer-config/file/NVTSJSONConfigurationMappings.h"
#include "mixer-config/file/NVTSJSONLookups.h"
#include "mixer-config/file/NVTSJSONReading.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"

#include <fstream>

namespace {
NPL_DBG_MODULE("NVTSJSONConfigurationConverter");

const std::string kJSONKey_version = "version";
const std::string kJSONKey_configuration = "configuration";
}  // namespace

const int NVTSJSONConfigurationConverter::kSettingsFileVersion_Current = 3;

NVTSJSONConfigurationConverter& NVTSJSONConfigurationConverter::sharedConverter()
{
    static NVTSJSONConfigurationConverter converter;
    return converter;
}

std::string NVTSJSONConfigurationConverter::DocumentText(const nlohmann::json& document)
{
    return document.dump(4, ' ', false, nlohmann::json::error_handler_t::strict);
}

bool NVTSJSONConfigurationConverter::saveConfigurationToPath(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                                             const std::string& path, const bool keepBackup)
{
    NPL_INF("Saving configuration");
    if (!configuration) {
        NPL_ERR("Error: configuration object empty");
        return false;
    }
    // The text is complete before the writer is called, so a throw, for example on invalid UTF-8,
    // leaves the file on disk as it was.
    std::string text;
    try {
        nlohmann::json root = nlohmann::json::object();
        root[kJSONKey_version] = kSettingsFileVersion_Current;
        to_json(root[kJSONKey_configuration], configuration);
        text = DocumentText(root);
    } catch (const std::exception& error) {
        dbgCheckAssertion(false, "saveConfigurationToPath", __FILE__, __LINE__);
        NPL_ERR("Creating JSON object/content failed: %s", error.what());
        return false;
    }
    std::string errorText;
    if (!NVTSFileWriter::OverwriteFile(path, text, keepBackup, errorText))
        return false;
    // Only now does the configuration match a file of the current version.
    configuration->mVersion = kSettingsFileVersion_Current;
    return true;
}

bool NVTSJSONConfigurationConverter::canImportSettingsFromFileWithVersion(int version)
{
    // Older versions pass: with 3 as the current one, a file of version 2 is read and one of
    // version 4 is refused.
    if (version > kSettingsFileVersion_Current) {
        NPL_ERR("Can not load settings from newer version");
        return false;
    }
    return true;
}

std::shared_ptr<NVTSEngineConfiguration> NVTSJSONConfigurationConverter::readConfigurationFromPath(
    const std::string& path)
{
    NVTSConfigurationReadStatus status;
    return readConfigurationFromPath(path, status);
}

std::shared_ptr<NVTSEngineConfiguration> NVTSJSONConfigurationConverter::readConfigurationFromPath(
    const std::string& path, NVTSConfigurationReadStatus& status)
{
    nlohmann::json root;
    {
        std::ifstream stream(path, std::ios::in | std::ios::binary);
        if (!stream.is_open()) {
            NPL_INF("Opening settings file failed");
            // A file that exists but cannot be opened, say for lack of rights, must not look like
            // a first start: the file manager keeps aside only what is reported as Unreadable or
            // NewerVersion.
            status = NplFile_ItemExists(path) ? NVTSConfigurationReadStatus::Unreadable
                                              : NVTSConfigurationReadStatus::Missing;
            return nullptr;
        }
        try {
            NVTSReadJSONValue(stream, root);  // text after the first complete value is not examined
        } catch (const std::exception& error) {
            dbgCheckAssertion(false, "readConfigurationFromPath", __FILE__, __LINE__);
            NPL_ERR("Parsing settings file failed: %s", error.what());
            status = NVTSConfigurationReadStatus::Unreadable;
            return nullptr;
        }
    }

    // A file without a version reads as 0 and so passes as an old one.
    const int version = JSONIntForKey(root, kJSONKey_version, 0);
    if (!canImportSettingsFromFileWithVersion(version)) {
        NPL_ERR("Can not load settings from file, incompatible version");
        status = NVTSConfigurationReadStatus::NewerVersion;
        return nullptr;
    }
    try {
        // Starts null and is assigned once the whole conversion worked. A missing "configuration"
        // key throws from at() and ends as Unreadable.
        std::shared_ptr<NVTSEngineConfiguration> configuration;
        from_json(root.at(kJSONKey_configuration), configuration);
        // Keeps the file's own number, for example 2, until a successful save sets it to 3.
        configuration->mVersion = version;
        status = NVTSConfigurationReadStatus::Loaded;
        return configuration;
    } catch (const std::exception& error) {
        dbgCheckAssertion(false, "readConfigurationFromPath", __FILE__, __LINE__);
        NPL_ERR("Loading engine settings failed: %s", error.what());
        status = NVTSConfigurationReadStatus::Unreadable;
        return nullptr;
    }
}

/*
 * Turns effect chains and whole mixer settings into JSON documents and back, and writes backups of
 * the settings into folders below the app data directory. Both kinds of document share an envelope
 * of type, format, app version and platform, which readDocument checks before either reader looks
 * at the payload. Text to be saved goes through saveText, where an empty string stands for a
 * failed conversion. The file readers build their result in a local object and hand it over only
 * after parsing and the size checks, so a failed import leaves the caller's data as it was.
 */
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"

#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/file/NVTSFileWriter.h"
#include "mixer-config/file/NVTSJSONConfigurationConverter.h"
#include "mixer-config/file/NVTSJSONConfigurationMappings.h"
#include "mixer-config/file/NVTSJSONLookups.h"
#include "mixer-config/file/NVTSJSONReading.h"
#include "mixer-config/model/NVTSAudioPluginListInterface.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"

#include <fstream>

using nlohmann::json;

namespace {
NPL_DBG_MODULE("NVTSFilterConfigurationManager");

const char* const kTypeKey = "type";
const char* const kFormatKey = "format";
const char* const kAppVersionKey = "appVersion";
const char* const kPlatformKey = "platform";
const char* const kFilterConfigurationsKey = "filterConfigurations";
// The settings key and the type value below have the same text but different roles: one names the
// payload element, the other identifies the kind of document.
const char* const kTessaroSettingsKey = "TessaroSettings";
const char* const kTypeInputConfiguration = "InputConfiguration";
const char* const kTypeTessaroSettings = "TessaroSettings";
const char* const kPlatform = "Mac";  // the value peers' files carry; kept for compatibility
// Written into each exported document. readDocument refuses 3 and above, so raising this number
// means raising that limit too, or the program would reject its own files.
const int kFormat = 2;
const char* const kBackupFolderName = "Backups";
const char* const kBackupExtension = ".tessaro";

using ReadError = NVTSFilterConfigurationManager::FilterConfigReadError;

// Logs the reason and passes the code through, so a check can fail in one return statement. The
// message reaches only the log; callers see just the code.
ReadError fail(ReadError code, const char* message)
{
    NPL_WRN("%s", message);
    return code;
}

// Converts the document to text and turns an exception into "". Callers must therefore treat empty
// text as a failure, as saveText does.
std::string documentText(json document)
{
    try {
        return NVTSJSONConfigurationConverter::DocumentText(document);
    } catch (const std::exception& error) {
        dbgCheckAssertion(false, "documentText", __FILE__, __LINE__);
        NPL_ERR("Creating JSON object/content failed: %s", error.what());
        return "";
    }
}

bool saveText(const std::string& text, const std::string& path, std::string& error)
{
    // Stops a failed conversion from replacing an existing file with an empty one.
    if (text.empty()) {
        error = "Settings empty.";
        return false;
    }
    return NVTSFileWriter::WriteFile(path, text, error);
}

// Steps common to both readers: open, size, parse, platform element, type, platform, format.
ReadError readDocument(const std::string& path, const char* expectedType, json& document)
{
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    if (!stream.is_open())
        return fail(ReadError::FilterConfigReadErrorGeneric, "Import Error: Unable to open file.");
    // Tested before parsing, so an oversized file is refused without its content being loaded. A
    // file of exactly the maximum size is still accepted.
    if (NplFile_GetFileSize(path) > NVTSFilterConfigurationManager::kMaximumImportSize)
        return fail(ReadError::FilterConfigReadErrorGeneric, "Import Error: The file is too large.");
    json root;
    try {
        NVTSReadJSONValue(stream, root);  // text after the first value is ignored
    } catch (const std::exception&) {
        return fail(ReadError::FilterConfigReadErrorGeneric, "Import Error: Invalid JSON file.");
    }
    stream.close();

    // A file may hold an array with one document per platform. The first element whose platform is
    // "Mac" is used: in an array with a "Windows" and a "Mac" element the second is read. An array
    // without a match is reported as invalid JSON, not as a platform error.
    if (root.is_array()) {
        const json* chosen = nullptr;
        for (const auto& element : root) {
            if (JSONStringForKey(element, kPlatformKey, "") == kPlatform) {
                chosen = &element;
                break;
            }
        }
        if (!chosen)
            return fail(ReadError::FilterConfigReadErrorGeneric, "Import Error: Invalid JSON file.");
        document = *chosen;
    } else {
        document = std::move(root);
    }

    // The order of the checks decides which error the user gets: a file of the wrong type reports
    // that, even if its platform or format would fail as well.
    const std::string type = JSONStringForKey(document, kTypeKey, "");
    if (type.empty())
        return fail(ReadError::FilterConfigReadErrorFileType,
                    "Import Error: The file could not be imported. Missing file type information.");
    // Keeps the two kinds of document apart, so a settings file cannot be imported as an effect
    // chain or the other way round.
    if (type != expectedType)
        return fail(ReadError::FilterConfigReadErrorFileType,
                    "Import Error: The file could not be imported because it does not contain a Tessaro filter "
                    "configuration.");
    // Matters for a file with a single document; an element picked from an array has already
    // matched the platform.
    const std::string platform = JSONStringForKey(document, kPlatformKey, "");
    if (platform.empty())
        return fail(ReadError::FilterConfigReadErrorPlatform,
                    "Import Error: The file could not be imported. Missing platform information.");
    if (platform != kPlatform)
        return fail(ReadError::FilterConfigReadErrorPlatform,
                    "Import Error: The file could not be imported because it originated on a different platform.");
    // A missing format reads as 0 and is accepted, as are 1 and 2; 3 is the first value refused.
    if (JSONIntForKey(document, kFormatKey, 0) >= 3)
        return fail(ReadError::FilterConfigReadErrorFormatVersion,
                    "Import Error: The file could not be imported because it was exported by a newer version of "
                    "Tessaro.");
    return ReadError::FilterConfigReadErrorNone;
}

// The limit applies to each filter's state separately, not to their sum. Null entries pass.
bool statesWithinLimit(const NVTSFilterConfigurationList& chain)
{
    for (const auto& filter : chain)
        if (filter && filter->mFilterSettings.size() > NVTSFilterConfigurationManager::kMaximumImportSize)
            return false;
    return true;
}

// Covers nested inputs as well, and for each one both the current and the default chain.
bool statesWithinLimit(const NVTSEngineConfiguration& configuration)
{
    for (const auto& input : configuration.GetAllInputsDeep())
        if (!statesWithinLimit(input->mFilterConfigurations) || !statesWithinLimit(input->mDefaultFilterConfigurations))
            return false;
    return true;
}

// Collects the plugin IDs that the list does not know, in chain order. An ID used by two filters
// appears twice, and without a plugin list every non-null filter counts as missing.
std::vector<std::string> missingPlugins(const NVTSFilterConfigurationList& chain,
                                        const std::shared_ptr<const NVTSAudioPluginListInterface>& plugins)
{
    std::vector<std::string> missing;
    for (const auto& filter : chain)
        if (filter && (!plugins || !plugins->HasPluginForIdentifier(filter->mPluginID)))
            missing.push_back(filter->mPluginID);
    return missing;
}

// A folder inside parent, made when missing; empty when parent is empty or it cannot be made.
std::string folderInside(const std::string& parent, const std::string& name)
{
    // The name must be a single path component, because it may come from a translation. "Backups"
    // passes, while an empty name, "..", or a name with a slash gives "" and creates nothing.
    if (parent.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return "";
    const std::string path = NplFile_AddPathComponent(parent, name);
    // The result of the creation is not looked at here; the check on the next line decides whether
    // there is a usable folder.
    if (!NplFile_FolderExists(path))
        NplFile_CreateFolder(path, true);
    return NplFile_FolderExists(path) ? path : "";  // something else in its place is no folder
}

}  // namespace

// An empty chain still gives a complete document with an empty array, so it can be saved and read
// back. Only a failed conversion returns "".
NVAVUTF8String NVTSFilterConfigurationManager::JSONStringFromFilterConfigurations(NVTSFilterConfigurationList chain,
                                                                                  const std::string& appVersion)
{
    try {
        json document = json::object();
        document[kTypeKey] = kTypeInputConfiguration;
        document[kFormatKey] = kFormat;
        json effects = json::array();
        for (const auto& filter : chain) {
            json element;
            to_json(element, filter);
            effects.push_back(std::move(element));
        }
        document[kFilterConfigurationsKey] = std::move(effects);
        document[kAppVersionKey] = appVersion;
        document[kPlatformKey] = kPlatform;
        return documentText(std::move(document));
    } catch (const std::exception& error) {
        dbgCheckAssertion(false, "JSONStringFromFilterConfigurations", __FILE__, __LINE__);
        NPL_ERR("Creating JSON object/content failed: %s", error.what());
        return "";
    }
}

bool NVTSFilterConfigurationManager::SaveFilterConfigurationsToFile(NVTSFilterConfigurationList chain,
                                                                    const std::string& path,
                                                                    const std::string& appVersion, std::string& error)
{
    // Both failures arrive in error the same way: a conversion that gave no text and a file that
    // could not be written.
    return saveText(JSONStringFromFilterConfigurations(std::move(chain), appVersion), path, error);
}

// Replaces chain only on full success. A valid document without the effects array also returns no
// error and leaves chain unchanged, so callers should not take success as proof that something was
// read.
NVTSFilterConfigurationManager::FilterConfigReadError NVTSFilterConfigurationManager::ReadFilterConfigurationsFromFile(
    NVTSFilterConfigurationList& chain, const std::string& path)
{
    json document;
    const ReadError result = readDocument(path, kTypeInputConfiguration, document);
    if (result != FilterConfigReadErrorNone)
        return result;
    json effects;
    if (JSONArrayForKey(document, kFilterConfigurationsKey, effects)) {
        // Parsed into a local list first; an exception halfway through would otherwise leave the
        // caller with part of a chain.
        NVTSFilterConfigurationList read;
        try {
            read = NVTSFilterConfigurationListFromJSON(effects);
        } catch (const std::exception&) {
            return fail(FilterConfigReadErrorGeneric, "Import Error: Invalid JSON file.");
        }
        // Needed besides the file size check in readDocument, as it looks at the states after they
        // have been read from the JSON.
        if (!statesWithinLimit(read))
            return fail(FilterConfigReadErrorGeneric, "Import Error: The file is too large.");
        chain = std::move(read);
    }
    return FilterConfigReadErrorNone;
}

// Reads a chain from text already in memory. Only the effects array is looked at: type, platform
// and format are not checked here, unlike in the file reader. Failures give an empty list, which
// callers cannot tell from an empty chain.
NVTSFilterConfigurationList NVTSFilterConfigurationManager::GetFilterConfigurationsFromJsonString(
    const std::string& text)
{
    // Comes before the parser so that oversized text costs no parsing time or memory.
    if (text.size() > kMaximumImportSize)
        return {};
    try {
        const json root = NVTSParseJSONText(text);  // text after the value is an error here
        json effects;
        if (!JSONArrayForKey(root, kFilterConfigurationsKey, effects))
            return {};
        auto chain = NVTSFilterConfigurationListFromJSON(effects);
        return statesWithinLimit(chain) ? chain : NVTSFilterConfigurationList{};
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> NVTSFilterConfigurationManager::MissingPluginIDsFromFilterConfigs(
    NVTSFilterConfigurationList chain, std::shared_ptr<const NVTSAudioPluginListInterface> plugins)
{
    return missingPlugins(chain, plugins);
}

// Uses the same envelope as the effect-chain export, with the settings object as payload. An
// exception during conversion gives "", which saveText later reports as an error.
NVAVUTF8String NVTSFilterConfigurationManager::JSONStringFromTessaroSettings(
    std::shared_ptr<NVTSEngineConfiguration> configuration, const std::string& appVersion)
{
    try {
        json document = json::object();
        document[kTypeKey] = kTypeTessaroSettings;
        document[kFormatKey] = kFormat;
        // The index operator creates the element, and to_json fills it in place.
        to_json(document[kTessaroSettingsKey], configuration);
        document[kAppVersionKey] = appVersion;
        document[kPlatformKey] = kPlatform;
        return documentText(std::move(document));
    } catch (const std::exception& error) {
        dbgCheckAssertion(false, "JSONStringFromTessaroSettings", __FILE__, __LINE__);
        NPL_ERR("Creating JSON object/content failed: %s", error.what());
        return "";
    }
}

bool NVTSFilterConfigurationManager::SaveTessaroSettingsToFile(std::shared_ptr<NVTSEngineConfiguration> configuration,
                                                               const std::string& path, const std::string& appVersion,
                                                               std::string& error)
{
    return saveText(JSONStringFromTessaroSettings(std::move(configuration), appVersion), path, error);
}

// Follows the same rules as the effect-chain reader: the caller's pointer changes only when the
// whole import succeeds, and a document without a settings object returns no error and leaves the
// pointer alone.
NVTSFilterConfigurationManager::FilterConfigReadError NVTSFilterConfigurationManager::ReadTessaroSettingsFromFile(
    const std::string& path, std::shared_ptr<NVTSEngineConfiguration>& configuration)
{
    json document;
    const ReadError result = readDocument(path, kTypeTessaroSettings, document);
    if (result != FilterConfigReadErrorNone)
        return result;
    json settings;
    if (JSONObjectForKey(document, kTessaroSettingsKey, settings)) {
        std::shared_ptr<NVTSEngineConfiguration> read;
        try {
            from_json(settings, read);
        } catch (const std::exception&) {
            return fail(FilterConfigReadErrorGeneric, "Import Error: Invalid JSON file.");
        }
        // Checked while the new configuration is still local, so one with an oversized state is
        // dropped and the current one stays in use.
        if (!statesWithinLimit(*read))
            return fail(FilterConfigReadErrorGeneric, "Import Error: The file is too large.");
        configuration = std::move(read);
    }
    return FilterConfigReadErrorNone;
}

// Gathers the missing plugin IDs input by input, in the order of GetInputs. IDs are not merged, so
// a plugin missing from two inputs is listed twice. A null configuration gives an empty list.
std::vector<std::string> NVTSFilterConfigurationManager::MissingPluginIDsFromTessaroSettings(
    std::shared_ptr<NVTSEngineConfiguration> configuration, std::shared_ptr<const NVTSAudioPluginListInterface> plugins)
{
    std::vector<std::string> missing;
    if (!configuration)
        return missing;
    for (const auto& input : configuration->GetInputs()) {
        const std::string identifier = input->GetIdentifier();
        NVTSFilterConfigurationList chain;
        // The chain is fetched through the configuration by input identifier and index; the count
        // is read once because nothing changes the chain during the loop.
        const uint64_t count = configuration->GetFilterCountForInputWithID(identifier);
        for (uint64_t i = 0; i < count; ++i)
            chain.push_back(configuration->GetFilterConfigurationAtIndexForInputWithID(identifier, i));
        const auto found = missingPlugins(chain, plugins);
        missing.insert(missing.end(), found.begin(), found.end());
    }
    return missing;
}

std::string NVTSFilterConfigurationManager::GetAppDataDirectoryPath()
{
    auto* manager = NVTSConfigurationFileManager::sharedManager();
    // Without a file manager the path is empty, and folderInside passes that on as "" through the
    // backup paths built on it.
    return manager ? manager->GetAppDataDirectoryPath() : "";
}

// Asking for the path also creates the folder when it is missing. An empty result means there is
// no usable backup folder.
std::string NVTSFilterConfigurationManager::GetBackupDirectoryPath()
{
    return folderInside(GetAppDataDirectoryPath(), kBackupFolderName);
}

std::string NVTSFilterConfigurationManager::GetManualBackupDirectoryPath(NVTSLocalizer localizer)
{
    // The folder name comes from the localizer, so without one there is no name to use. The folder
    // depends on the language: after a language change, new backups may go to a differently named
    // one.
    if (!localizer)
        return "";
    return folderInside(GetBackupDirectoryPath(), localizer("Manual Backups"));
}

std::string NVTSFilterConfigurationManager::GetAutomaticBackupDirectoryPath(NVTSLocalizer localizer)
{
    if (!localizer)
        return "";
    // Kept apart from the manual backups as long as the two texts are translated differently.
    return folderInside(GetBackupDirectoryPath(), localizer("Automatic Backups"));
}

std::string NVTSFilterConfigurationManager::GetManualBackupFilePathForFileName(const std::string& fileName,
                                                                               NVTSLocalizer localizer)
{
    // The title is the user's: it names one file inside the manual-backup folder, nothing else.
    std::string name = fileName;
    // Cleaned before the extension is tested and added, so the test sees the name that will be
    // used. A title "Stream" becomes "Stream.tessaro", and one that already ends in ".tessaro" is
    // not extended again.
    NplFile_MakeValidFilename(name);
    if (!name.ends_with(kBackupExtension))
        name += kBackupExtension;
    const std::string folder = GetManualBackupDirectoryPath(std::move(localizer));
    // An empty folder must not be joined with the name, since the result would look like a usable
    // path. The empty string tells CreateManualBackupForConfiguration to stop.
    return folder.empty() ? "" : NplFile_AddPathComponent(folder, name);
}

// Saves the full settings under the user's title. Failures come back in error so that the caller
// can show them, whereas the automatic backup only logs them.
bool NVTSFilterConfigurationManager::CreateManualBackupForConfiguration(
    std::shared_ptr<NVTSEngineConfiguration> configuration, std::string fileName, const std::string& appVersion,
    std::string& error, NVTSLocalizer localizer)
{
    const std::string path = GetManualBackupFilePathForFileName(fileName, std::move(localizer));
    if (path.empty()) {
        error = "The backup folder could not be created.";
        return false;
    }
    return SaveTessaroSettingsToFile(std::move(configuration), path, appVersion, error);
}

// Takes no error argument: the reason goes to the log and the caller learns only success or
// failure.
bool NVTSFilterConfigurationManager::CreateAutomaticBackupForConfiguration(
    std::shared_ptr<NVTSEngineConfiguration> configuration, const std::string& fileName,
    const std::string& appVersion, NVTSLocalizer localizer)
{
    std::string error;
    const std::string folder = GetAutomaticBackupDirectoryPath(std::move(localizer));
    if (folder.empty()) {
        error = "The backup folder could not be created.";
    } else if (SaveTessaroSettingsToFile(std::move(configuration), NplFile_AddPathComponent(folder, fileName),
                                         appVersion, error)) {
        return true;
    }
    // Reached both when the folder is unavailable and when saving failed; error holds the matching
    // text in either case.
    NPL_ERR("%s", error.c_str());
    return false;
}

/*
 * Decides where the configuration is loaded from and saved to, and leaves the JSON work to
 * NVTSJSONConfigurationConverter. Loading records in mUnloadableFilePending and mSetAsideReason
 * that a file was there but could not be used; the next ordinary save first moves that file to a
 * side name. If the move fails, the save is refused and the record stays, so a later save tries
 * again. The record exists only after a load, so loading has to come before the first save.
 * Application names are set before all this, since sharedManager returns null until then.
 */
#include "mixer-config/file/NVTSConfigurationFileManager.h"

#include "mixer-config/file/NVTSJSONConfigurationConverter.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
NPL_DBG_MODULE("NVTSPersistentEngineConfigurationManager");

const char* const kConfigurationFileName = "MixerConfiguration.json";
const char* const kOlderSettingsFileName = "Settings.json";
const char* const kDefaultSettingsRunFileName = "MixerConfiguration-default_settings.json";
}  // namespace

bool NVTSConfigurationFileManager::mAppNamesInitialized = false;

void NVTSConfigurationFileManager::SetApplicationNames(const std::string& longName, const std::string& shortName,
                                                       const std::string& compactName)
{
    PRODUCT_NAME_LONG = longName;
    PRODUCT_NAME_SHORT = shortName;
    PRODUCT_NAME_COMPACT = compactName;
    mAppNamesInitialized = true;
}

NVTSConfigurationFileManager* NVTSConfigurationFileManager::sharedManager()
{
    // The check stands before the static, so an early call creates nothing and a later one, after
    // the names are set, still gets a manager.
    if (!mAppNamesInitialized)
        return nullptr;
    static NVTSConfigurationFileManager* manager = new NVTSConfigurationFileManager();  // lives until exit
    return manager;
}

std::string NVTSConfigurationFileManager::GetAppDataDirectoryPath() const
{
    return NVAVGetAppDataDirectory(true);
}

std::string NVTSConfigurationFileManager::GetPersistentConfigurationFilePath() const
{
    const std::string folder = GetAppDataDirectoryPath();
    // An unknown folder gives an empty path, not a bare file name, which would point into the
    // current working directory.
    return folder.empty() ? "" : NplFile_AddPathComponent(folder, kConfigurationFileName);
}

std::string NVTSConfigurationFileManager::GetDefaultSettingsRunFilePath() const
{
    const std::string folder = GetAppDataDirectoryPath();
    return folder.empty() ? "" : NplFile_AddPathComponent(folder, kDefaultSettingsRunFileName);
}

std::shared_ptr<NVTSEngineConfiguration> NVTSConfigurationFileManager::LoadPersistentConfiguration()
{
    const std::string path = GetPersistentConfigurationFilePath();
    if (path.empty())
        return nullptr;
    NVTSConfigurationReadStatus status = NVTSConfigurationReadStatus::Missing;
    auto configuration = NVTSJSONConfigurationConverter::sharedConverter().readConfigurationFromPath(path, status);
    // Missing does not count, because on a first start there is nothing to keep. The flag is
    // assigned on each load that has a path, so a later successful load clears it.
    mUnloadableFilePending = status == NVTSConfigurationReadStatus::Unreadable ||
                             status == NVTSConfigurationReadStatus::NewerVersion;
    if (mUnloadableFilePending) {
        mSetAsideReason = status == NVTSConfigurationReadStatus::NewerVersion ? "newer-version" : "unreadable";
        NPL_WRN("Configuration file %s could not be loaded (%s); it will be kept aside before the next save",
                path.c_str(), mSetAsideReason.c_str());
    }
    return configuration;
}

bool NVTSConfigurationFileManager::setAsideUnloadableFile(const std::string& path)
{
    struct stat status {};
    // lstat() looks at the entry itself, so a symbolic link whose target is gone still counts as
    // present.
    if (::lstat(path.c_str(), &status) != 0)
        return errno == ENOENT;  // gone meanwhile: nothing to protect
    for (int n = 1; n < 1000; ++n) {
        // With the reason "unreadable" the first name tried ends in ".json.unreadable-1"; if it is
        // taken, "-2" follows, up to "-999".
        const std::string aside = path + "." + mSetAsideReason + "-" + std::to_string(n);
        // link() never replaces an existing file, so no earlier copy is lost.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            NPL_WRN("Kept configuration file that could not be loaded as %s", aside.c_str());
            return true;
        }
        // Only a taken name is worth another number. After a different error one rename is tried
        // and the loop ends.
        if (errno == EEXIST)
            continue;
        // No hard links here: rename into a name that does not exist yet.
        if (::lstat(aside.c_str(), &status) != 0 && errno == ENOENT && ::rename(path.c_str(), aside.c_str()) == 0) {
            NPL_WRN("Kept configuration file that could not be loaded as %s", aside.c_str());
            return true;
        }
        break;
    }
    NPL_ERR("Could not keep configuration file %s aside: %s", path.c_str(), std::strerror(errno));
    return false;
}

bool NVTSConfigurationFileManager::SavePersistentConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration)
{
    if (!mSavingEnabled)
        return false;
    // The empty path is never used: the converter refuses a null configuration first, logs it and
    // returns false.
    if (!configuration)
        return NVTSJSONConfigurationConverter::sharedConverter().saveConfigurationToPath(configuration, "", true);
    // Stands before the pending check, so a run that saves beside neither moves nor replaces the
    // user's file.
    if (mSavingBeside) {
        const std::string beside = GetDefaultSettingsRunFilePath();
        return !beside.empty() &&
               NVTSJSONConfigurationConverter::sharedConverter().saveConfigurationToPath(configuration, beside, true);
    }
    const std::string path = GetPersistentConfigurationFilePath();
    if (path.empty())
        return false;
    if (mUnloadableFilePending) {
        if (!setAsideUnloadableFile(path))
            return false;  // never save over a file the user may still need
        // Cleared only once the move worked; otherwise the next save would set aside the good file
        // written below.
        mUnloadableFilePending = false;
    }
    return NVTSJSONConfigurationConverter::sharedConverter().saveConfigurationToPath(configuration, path, true);
}

bool NVTSConfigurationFileManager::SettingsFileExists()
{
    const std::string path = GetPersistentConfigurationFilePath();
    if (path.empty())
        return false;
    if (NplFile_ItemExists(path))
        return true;
    return NplFile_ItemExists(NplFile_AddPathComponent(GetAppDataDirectoryPath(), kOlderSettingsFileName));
}

// The process-wide owner of "MixerConfiguration.json" in the application-data folder: loads
// and saves the configuration, can suspend saving, and keeps a file that exists but could
// not be loaded from being saved over.
// Threads: GUI thread only; no locks.
#pragma once

#include "av-engine/AppDataDirectory.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"

#include <memory>
#include <string>

class NVTSConfigurationFileManager {
public:
    virtual ~NVTSConfigurationFileManager() = default;

    // Sets PRODUCT_NAME_LONG, _SHORT and _COMPACT; call once at start-up before sharedManager.
    static void SetApplicationNames(const std::string& longName, const std::string& shortName,
                                    const std::string& compactName);
    // Null until SetApplicationNames has run.
    static NVTSConfigurationFileManager* sharedManager();

    std::string GetAppDataDirectoryPath() const;
    std::string GetPersistentConfigurationFilePath() const;
    // Empty when the file is missing, unreadable or from a newer version. A file that exists
    // but failed to load is set aside under a distinct name before the next save.
    std::shared_ptr<NVTSEngineConfiguration> LoadPersistentConfiguration();
    bool SavePersistentConfiguration(std::shared_ptr<NVTSEngineConfiguration> configuration);
    // For a run started with the default settings instead of the saved ones: its saves go to
    // GetDefaultSettingsRunFilePath, so the user's configuration file stays as it is and the
    // next ordinary start has it back.
    void SaveBesideTheConfigurationFile(bool beside) { mSavingBeside = beside; }
    // "MixerConfiguration-default_settings.json" beside the configuration file.
    std::string GetDefaultSettingsRunFilePath() const;
    void EnableSavingToFile() { mSavingEnabled = true; }
    void DisableSavingToFile() { mSavingEnabled = false; }
    // A configuration file of this or the older name exists.
    bool SettingsFileExists();

    static bool mAppNamesInitialized;
    bool mSavingEnabled = true;

private:
    NVTSConfigurationFileManager() = default;
    // Moves the file that failed to load to "<name>.<mSetAsideReason>-<n>" (lowest free n);
    // false when it could not.
    bool setAsideUnloadableFile(const std::string& path);

    bool mUnloadableFilePending = false;
    bool mSavingBeside = false;
    std::string mSetAsideReason;
};

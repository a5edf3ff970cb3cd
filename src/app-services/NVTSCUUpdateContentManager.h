// Keeps the app-routing content file ("AppRoutingInfo.json" in the application-data folder) up
// to date from the update server: downloads it at construction and every 24 hours, saves it when
// one of its lists is newer than the local one (keeping, per list, the newer of the local and
// the downloaded list), applies a newer hidden-applications list to the device layer and the
// current input groups (while the preference "hideBlacklistedApps" is on) and posts
// "reload" + key for every newer list. A body that is not JSON or holds an unusable list is
// logged and changes nothing; so does a save that fails.
//
// The update host is the preference "contentUpdateHost" (default "update.norvane.com").
//
// Threads: GUI thread only (replies arrive on the thread the object lives on).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QObject>
#include <QUrl>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NVTSEngineConfigurationManager;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

class NVTSCUUpdateContentManager : public QObject {
    Q_OBJECT
public:
    struct VersionNumber {
        int32_t major = 0;
        int32_t minor = 0;
        int32_t patch = 0;
        auto operator<=>(const VersionNumber&) const = default;
    };

    static const char* const kUpdateHostPreferenceKey;
    static const char* const kDefaultUpdateHost;
    static const char* const kHideBlacklistedAppsPreferenceKey;
    static constexpr int kUpdateIntervalMilliseconds = 86'400'000;

    NVTSCUUpdateContentManager(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager,
                               QObject* parent = nullptr);
    ~NVTSCUUpdateContentManager() override;

    void startContentFileDownload(const std::string& fileName);
    // "https://" host "/mac/ts-update/final/" file name.
    QUrl getDownloadURLForFile(const std::string& fileName) const;
    void contentFileDownloadFinished(QNetworkReply* reply);

    // major.minor.patch, each part a decimal integer at the start of its text ("10.0.7-beta" is
    // 10.0.7); missing parts are 0 ("1.2" is 1.2.0). Empty for a part that holds no number or
    // does not fit 32 bits.
    static std::optional<VersionNumber> convertVersionNumberFromString(const std::string& text);
    // Whether the version is newer than the local file's version of that list.
    bool compareFileVersionToLocalFile(const VersionNumber& version, const std::string& fileName,
                                       const std::string& listKey) const;
    // 0.0.0 when the file, the list or a usable version is missing.
    VersionNumber getLocalFileVersion(const std::string& fileName, const std::string& listKey) const;
    // Indented by 4, keys sorted, UTF-8, no final newline; written to a temporary file that
    // replaces the old one. False (logged) when that fails.
    bool saveNewFile(const std::string& fileName, const nlohmann::json& document) const;
    void updateBlacklistedAppsInDeviceAndConfigManager(const std::vector<std::string>& apps);
    std::vector<std::string> getLocalBlacklistedApps() const;

private:
    std::string LocalFilePath(const std::string& fileName) const;
    // The local document; null when missing or not JSON.
    nlohmann::json ReadLocalFile(const std::string& fileName) const;

    std::shared_ptr<NVTSEngineConfigurationManager> mConfigurationManager;
    QNetworkAccessManager* mNetwork = nullptr;
    QTimer* mTimer = nullptr;
    std::string mAppDataDirectory;
};

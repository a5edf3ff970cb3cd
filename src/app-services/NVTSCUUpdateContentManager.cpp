#include "app-services/NVTSCUUpdateContentManager.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "notification-center/NVTSNotificationCenter.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "qt-core/Components/NVQTUserAgent.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstdlib>

NPL_DBG_MODULE("NVTSCUUpdateContentManager");

namespace names = NVTSSharedNames;

const char* const NVTSCUUpdateContentManager::kUpdateHostPreferenceKey = "contentUpdateHost";
const char* const NVTSCUUpdateContentManager::kDefaultUpdateHost = "update.norvane.com";
const char* const NVTSCUUpdateContentManager::kHideBlacklistedAppsPreferenceKey = "hideBlacklistedApps";

namespace {

const char* const kListKeys[] = {names::kNotRoutableAppsKey, names::kBlacklistedAppsKey};

std::string preferenceString(const char* key, const char* defaultValue)
{
    const NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    return preferences != nullptr ? preferences->GetString(key, defaultValue) : std::string(defaultValue);
}

bool hideBlacklistedApps()
{
    const NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    return preferences == nullptr ||
           preferences->GetBool(NVTSCUUpdateContentManager::kHideBlacklistedAppsPreferenceKey, true);
}

// The decimal integer at the start of text (white space, an optional sign, digits); empty when
// there is none or it does not fit 32 bits. end receives the position after the digits.
std::optional<int32_t> leadingInteger(const char* text, const char** end)
{
    errno = 0;
    char* after = nullptr;
    const long value = std::strtol(text, &after, 10);
    if (after == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    *end = after;
    return static_cast<int32_t>(value);
}

// The list's version when the list object is usable: a "version" text and a "list" of texts.
std::optional<NVTSCUUpdateContentManager::VersionNumber> usableListVersion(const nlohmann::json& list)
{
    if (!list.is_object())
        return std::nullopt;
    const auto version = list.find(names::kAppRoutingVersionKey);
    const auto entries = list.find(names::kAppRoutingListKey);
    if (version == list.end() || !version->is_string() || entries == list.end() || !entries->is_array())
        return std::nullopt;
    for (const auto& entry : *entries)
        if (!entry.is_string())
            return std::nullopt;
    return NVTSCUUpdateContentManager::convertVersionNumberFromString(version->get<std::string>());
}

}  // namespace

NVTSCUUpdateContentManager::NVTSCUUpdateContentManager(
    std::shared_ptr<NVTSEngineConfigurationManager> configurationManager, QObject* parent)
    : QObject(parent), mConfigurationManager(std::move(configurationManager))
{
    if (NVTSConfigurationFileManager* files = NVTSConfigurationFileManager::sharedManager())
        mAppDataDirectory = files->GetAppDataDirectoryPath();
    else
        NPL_ERR("No configuration file manager: the content file is neither read nor saved");

    mNetwork = new QNetworkAccessManager(this);
    mNetwork->setAutoDeleteReplies(true);
    mTimer = new QTimer(this);
    mTimer->setInterval(kUpdateIntervalMilliseconds);
    NVQTSafeConnect::SafeConnect(mNetwork, &QNetworkAccessManager::finished, this,
                                 &NVTSCUUpdateContentManager::contentFileDownloadFinished);
    NVQTSafeConnect::SafeConnect(mTimer, &QTimer::timeout, this,
                                 [this] { startContentFileDownload(names::kAppRoutingInfoFileName); });
    mTimer->start();
    startContentFileDownload(names::kAppRoutingInfoFileName);
}

NVTSCUUpdateContentManager::~NVTSCUUpdateContentManager()
{
    mTimer->disconnect();
    delete mTimer;
}

QUrl NVTSCUUpdateContentManager::getDownloadURLForFile(const std::string& fileName) const
{
    const QString host = QString::fromStdString(preferenceString(kUpdateHostPreferenceKey, kDefaultUpdateHost));
    // The one-call form: a "%" in one argument is never taken for a later placeholder.
    const QString text = QStringLiteral("https://%1/%2/ts-update/%3/%4")
                             .arg(host, QStringLiteral("mac"), QStringLiteral("final"), QString::fromStdString(fileName));
    return QUrl(text, QUrl::TolerantMode);
}

void NVTSCUUpdateContentManager::startContentFileDownload(const std::string& fileName)
{
    QNetworkRequest request(getDownloadURLForFile(fileName));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      NVQTUserAgent::DefaultUserAgent(NVQTUserAgent::InfoFlags(0x1D)));
    NPL_INF("Sending content file request.");
    mNetwork->get(request);
}

void NVTSCUUpdateContentManager::contentFileDownloadFinished(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        NPL_ERR("Network request failed with error code: %i", int(reply->error()));
        return;
    }
    NPL_INF("Recieved response from server");
    const QString url = reply->request().url().toString();
    const std::string fileName = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1).toStdString();

    const QByteArray body = reply->readAll();
    const nlohmann::json document = nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr,
                                                          false);
    if (document.is_discarded()) {
        NPL_ERR("%s is not JSON: nothing changed", fileName.c_str());
        return;
    }

    // The lists reached (in key order, up to the first missing one) and whether each is newer
    // than the local list; the local file is read before anything is saved.
    std::vector<std::pair<std::string, bool>> reached;
    for (const char* key : kListKeys) {
        if (!document.is_object() || !document.contains(key))
            break;
        const auto version = usableListVersion(document[key]);
        if (!version) {
            NPL_ERR("%s: the list %s has no usable version or entries: nothing changed", fileName.c_str(), key);
            return;
        }
        reached.emplace_back(key, compareFileVersionToLocalFile(*version, fileName, key));
    }
    bool anyNewer = false;
    for (const auto& entry : reached)
        anyNewer = anyNewer || entry.second;
    if (!anyNewer)
        return;

    // Per list the newer of the two is kept: a local list at least as new as the downloaded one
    // (or one the download lacks) stays.
    nlohmann::json merged = document;
    const nlohmann::json local = ReadLocalFile(fileName);
    for (const char* key : kListKeys) {
        if (!local.is_object() || !local.contains(key))
            continue;
        const auto localVersion = usableListVersion(local[key]);
        if (!localVersion)
            continue;
        const auto downloaded = merged.contains(key) ? usableListVersion(merged[key]) : std::nullopt;
        if (!downloaded || !(*downloaded > *localVersion))
            merged[key] = local[key];
    }
    if (!saveNewFile(fileName, merged))
        return;

    for (const auto& [key, newer] : reached) {
        if (!newer)
            continue;
        if (key == names::kBlacklistedAppsKey)
            updateBlacklistedAppsInDeviceAndConfigManager(
                document[key][names::kAppRoutingListKey].get<std::vector<std::string>>());
        NVTSNotificationCenter::defaultNotificationCenter()->postNotification(names::kReloadNotificationPrefix + key,
                                                                              {});
    }
}

std::optional<NVTSCUUpdateContentManager::VersionNumber> NVTSCUUpdateContentManager::convertVersionNumberFromString(
    const std::string& text)
{
    VersionNumber version;
    int32_t* parts[] = {&version.major, &version.minor, &version.patch};
    const char* position = text.c_str();
    for (size_t i = 0; i < 3; ++i) {
        const auto value = leadingInteger(position, &position);
        if (!value)
            return std::nullopt;
        *parts[i] = *value;
        const char* dot = std::strchr(position, '.');
        if (dot == nullptr)
            break;  // the parts not given are 0
        position = dot + 1;
    }
    return version;
}

bool NVTSCUUpdateContentManager::compareFileVersionToLocalFile(const VersionNumber& version,
                                                               const std::string& fileName,
                                                               const std::string& listKey) const
{
    return version > getLocalFileVersion(fileName, listKey);
}

NVTSCUUpdateContentManager::VersionNumber NVTSCUUpdateContentManager::getLocalFileVersion(
    const std::string& fileName, const std::string& listKey) const
{
    const nlohmann::json local = ReadLocalFile(fileName);
    if (!local.is_object() || !local.contains(listKey))
        return {};
    const auto& list = local[listKey];
    if (!list.is_object() || !list.contains(names::kAppRoutingVersionKey) ||
        !list[names::kAppRoutingVersionKey].is_string())
        return {};
    return convertVersionNumberFromString(list[names::kAppRoutingVersionKey].get<std::string>()).value_or(
        VersionNumber{});
}

bool NVTSCUUpdateContentManager::saveNewFile(const std::string& fileName, const nlohmann::json& document) const
{
    if (mAppDataDirectory.empty()) {
        NPL_ERR("%s could not be saved: no application-data folder", fileName.c_str());
        return false;
    }
    const std::string text = document.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
    QSaveFile file(QString::fromStdString(LocalFilePath(fileName)));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit()) {
        NPL_ERR("%s could not be saved: %s", fileName.c_str(), file.errorString().toUtf8().constData());
        return false;
    }
    NPL_INF("%s was saved locally", fileName.c_str());
    return true;
}

void NVTSCUUpdateContentManager::updateBlacklistedAppsInDeviceAndConfigManager(const std::vector<std::string>& apps)
{
    if (!hideBlacklistedApps())
        return;
    NVTSSystemDeviceManager::setBlacklistedApps(apps);
    if (!mConfigurationManager)
        return;
    const auto configuration = mConfigurationManager->GetActiveConfiguration();
    if (!configuration)
        return;
    std::vector<std::pair<std::string, std::string>> removals;  // member, group
    for (const auto& group : configuration->GetInputGroups()) {
        if (!group)
            continue;
        for (const auto& input : group->GetInputs())
            for (const auto& app : apps)
                if (input && input->GetName() == app) {
                    removals.emplace_back(input->GetIdentifier(), group->GetIdentifier());
                    break;
                }
    }
    for (const auto& [inputID, groupID] : removals)
        mConfigurationManager->removeInputFromGroup(inputID, groupID, true);
}

std::vector<std::string> NVTSCUUpdateContentManager::getLocalBlacklistedApps() const
{
    const nlohmann::json local = ReadLocalFile(names::kAppRoutingInfoFileName);
    if (!local.is_object() || !local.contains(names::kBlacklistedAppsKey))
        return {};
    const auto& list = local[names::kBlacklistedAppsKey];
    if (!list.is_object() || !list.contains(names::kAppRoutingListKey) || !list[names::kAppRoutingListKey].is_array())
        return {};
    std::vector<std::string> apps;
    for (const auto& entry : list[names::kAppRoutingListKey])
        if (entry.is_string())
            apps.push_back(entry.get<std::string>());
    return apps;
}

std::string NVTSCUUpdateContentManager::LocalFilePath(const std::string& fileName) const
{
    return mAppDataDirectory + "/" + fileName;
}

nlohmann::json NVTSCUUpdateContentManager::ReadLocalFile(const std::string& fileName) const
{
    if (mAppDataDirectory.empty())
        return nullptr;
    QFile file(QString::fromStdString(LocalFilePath(fileName)));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    nlohmann::json local = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (local.is_discarded()) {
        NPL_WRN("The local %s is not JSON: its lists count as version 0.0.0", fileName.c_str());
        return nullptr;
    }
    return local;
}

#include "app-services/NVTSBazaarHelper.h"

#include "device-support/NVTSSharedNames.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "store/NVBZBasicBazaar.h"
#include "store/NVBZDownloadManager.h"
#include "store/NVBZStoreConfiguration.h"
#include "store/NVBZTokenNotifier.h"
#include "store/NVBZUser.h"
#include "store/NVBZWebApi.h"
#include "store/NVBZWebsiteLinks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QUrlQuery>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <system_error>
#include <vector>

NPL_DBG_MODULE("NVTSBazaarHelper");

namespace {

const QString kScheme = QStringLiteral("tessaro://");

QString tr(const char* text)
{
    return QCoreApplication::translate("", text);
}

bool askToDownload(QWidget* parent, const QString& itemId)
{
    const QString description =
        tr("A link asks Tessaro to download the item \"%1\" from the Norvane Bazaar and install it. "
           "Download it only if you started this yourself.")
            .arg(itemId.toHtmlEscaped());
    const int result = NVQTMessageBox::RunModalMessageBox(parent, tr("Download from the Bazaar?"), description,
                                                          QString(), tr("Download"), tr("Cancel"), false,
                                                          QStringLiteral("logo"), 0);
    return (result & NVQTMessageBox::Accepted) != 0;
}

std::shared_ptr<NVBZBasicBazaar> makeBasicBazaar()
{
    const NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    if (preferences != nullptr) {
        // Store servers may be overridden in the "bazaar" group of the preferences.
        QSettings settings(QString::fromStdString(preferences->GetPreferenceFilePath()), QSettings::IniFormat);
        NVBZStoreConfiguration::SetCurrent(NVBZStoreConfiguration::FromSettings(settings));
    }
    const NVBZ::AppInfo appInfo{"tessaro", NVQTApplicationInformation::GetApplicationVersionString(true), "tessaro://"};
    const NVBZ::ClientInfo clientInfo{"tessaro-v2", NVQTApplicationInformation::GetApplicationDataSubpath("Bazaar", true),
                                      {"tessaro"}};
    const std::string environment =
        preferences != nullptr ? preferences->GetString(NVTSSharedNames::kPrefBazaarEnvironment, std::string()) : std::string();
    return std::make_shared<NVBZBasicBazaar>(appInfo, clientInfo,
                                             NVTSBazaarHelper::environmentForPreference(environment));
}

}  // namespace

NVTSBazaarHelper* NVTSBazaarHelper::getInstance()
{
    // Lives until the process ends; every caller is on the GUI thread.
    static NVTSBazaarHelper* instance = new NVTSBazaarHelper();
    return instance;
}

NVBZ::Environment NVTSBazaarHelper::environmentForPreference(const std::string& value)
{
    return value == "staging" ? NVBZ::Staging : NVBZ::Production;
}

NVTSBazaarHelper::NVTSBazaarHelper()
    : NVTSBazaarHelper(makeBasicBazaar(),
                       QString::fromStdString(createSubDirInSystemTempDir(std::filesystem::path("Tessaro") / "Downloads")),
                       QString::fromStdString(NVQTApplicationInformation::GetApplicationDataSubpath("Downloads", true)))
{
}

NVTSBazaarHelper::NVTSBazaarHelper(std::shared_ptr<NVBZBasicBazaar> bazaar, const QString& downloadFolder,
                                   const QString& historyFolder)
    : mBasicBazaar(std::move(bazaar)),
      mDownloadFolder(downloadFolder),
      mDownloadManager(new NVBZDownloadManager(downloadFolder, historyFolder)),
      mConfirmation(askToDownload)
{
    setupDownloadConnections();
    setupDownloadedItemHandlers();
    mInstallTextWithVersion = tr("%1, version %2, has been installed successfully.");
    mInstallText = tr("%1 has been installed successfully.");
    mCopyArgument = 5000;
}

NVTSBazaarHelper::~NVTSBazaarHelper()
{
    QObject::disconnect(mPendingLogin);
    delete mDownloadManager;
}

NVBZDownloadManager* NVTSBazaarHelper::getDownloadManager() const
{
    return mDownloadManager;
}

std::shared_ptr<NVBZBasicBazaar> NVTSBazaarHelper::getBasicBazaar() const
{
    return mBasicBazaar;
}

void NVTSBazaarHelper::setParentForAlerts(QWidget* parent)
{
    mAlertParent = parent;
}

QWidget* NVTSBazaarHelper::parentForAlerts() const
{
    return static_cast<QWidget*>(mAlertParent.data());
}

void NVTSBazaarHelper::setDownloadConfirmation(DownloadConfirmation confirmation)
{
    mConfirmation = std::move(confirmation);
}


void NVTSBazaarHelper::handleOpenUrlEvent(const QUrl& url)
{
    // Only the program's own links; never log one (the sign-in answer carries a code).
    if (url.scheme() != QLatin1String("tessaro")) {
        NPL_WRN("Ignored a link of another scheme: %s", url.scheme().toUtf8().constData());
        return;
    }
    const QString text = url.toString();
    if (text == kScheme || text == kScheme + QLatin1Char('/'))
        return;
    const auto tokens = mBasicBazaar->tokens();
    if (tokens->isAuthMessage(url)) {
        tokens->handleAuthMessage(url);
        return;
    }
    const DownloadDeeplinkSchemeInfo info = getDownloadDeeplinkSchemeInfo(url);
    if (info.itemId.isEmpty())
        return;
    NVBZDownloadCommon::SupportedFileTypes fileType = NVBZDownloadCommon::Unknown;
    if (info.kind == QLatin1String("vst"))
        fileType = NVBZDownloadCommon::Vst;
    else if (info.kind == QLatin1String("presets"))
        fileType = NVBZDownloadCommon::Preset;

    if (!mBasicBazaar->user()->isLoggedIn()) {
        const QUrl copy = url;
        ensureUserIsLoggedIn("handleOpenURLEvent" + text.toStdString(), [this, copy] { handleOpenUrlEvent(copy); });
        return;
    }
    // A link may come from any page: nothing is fetched before the user agreed.
    if (!mConfirmation || !mConfirmation(parentForAlerts(), info.itemId)) {
        NPL_INF("Store download declined: %s", info.itemId.toUtf8().constData());
        return;
    }
    const QString itemId = info.itemId;
    mBasicBazaar->api()
        ->getDownloadInfo(itemId, QUrlQuery())
        .then(QtFuture::Launch::Sync,
              [this, itemId, fileType](const NVBZ::DownloadInfo& download) { startDownload(itemId, download, fileType); })
        .onFailed([](const std::exception& error) { NPL_ERR("Bazaar Download Failed - %s", error.what()); });
}

void NVTSBazaarHelper::startDownload(const QString& itemId, const NVBZ::DownloadInfo& info,
                                     NVBZDownloadCommon::SupportedFileTypes fileType)
{
    // The private folder is made again if a cache cleaner removed it since start-up; without
    // one (it could not be made at start-up) nothing is downloaded.
    if (mDownloadFolder.isEmpty() ||
        (!QFileInfo(mDownloadFolder).isDir() &&
         !(QDir().mkpath(mDownloadFolder) &&
           QFile::setPermissions(mDownloadFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)))) {
        NPL_ERR("Bazaar Download Failed - no download folder '%s'", mDownloadFolder.toUtf8().constData());
        return;
    }
    const QUrl url(QString::fromUtf8(info.direct_link.c_str()), QUrl::TolerantMode);
    const QString displayName = cacheDownloadInfoAndGetDisplayName(itemId, info, fileType);
    mDownloadManager->startDownload(url, itemId,
                                    fileType == NVBZDownloadCommon::Vst ? NVBZDownloadCommon::SoundEffect : fileType,
                                    displayName, QVariant());
}

NVTSBazaarHelper::DownloadDeeplinkSchemeInfo NVTSBazaarHelper::getDownloadDeeplinkSchemeInfo(const QUrl& url) const
{
    const QStringList halves = url.toString().split(QStringLiteral("://"), Qt::KeepEmptyParts, Qt::CaseSensitive);
    if (halves.size() != 2)
        return {};
    const QStringList parts = halves[1].split(QLatin1Char('/'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return {};
    return {parts[0].toLower(), parts[1].toLower(), parts[2]};
}

void NVTSBazaarHelper::ensureUserIsLoggedIn(const std::string& source, std::function<void()> callback)
{
    QObject::disconnect(mPendingLogin);
    const auto user = mBasicBazaar->user();
    if (user->isLoggedIn())
        return;
    mPendingLogin = QObject::connect(
        user.get(), &NVBZUser::loginSucceeded, user.get(),
        [this, source, callback = std::move(callback)](const std::string& context) {
            QObject::disconnect(mPendingLogin);
            if (context == source && callback)
                callback();
        },
        Qt::DirectConnection);
    user->login(source);
}

void NVTSBazaarHelper::openPageWithExplicitLogin(const QUrl& url)
{
    if (mBasicBazaar->user()->isLoggedIn()) {
        QDesktopServices::openUrl(url);
        return;
    }
    const QUrl copy = url;
    ensureUserIsLoggedIn("openPageWithExplicitLogin" + url.toString().toStdString(),
                         [this, copy] { openPageWithExplicitLogin(copy); });
}

void NVTSBazaarHelper::openVstPageWithExplicitLogin()
{
    mBasicBazaar->website()->commonUrl(NVBZWebsiteLinks::AudioVst).then(QtFuture::Launch::Sync, [this](const QUrl& url) {
        openPageWithExplicitLogin(url);
    });
}

void NVTSBazaarHelper::openVstPage()
{
    mBasicBazaar->website()->commonUrl(NVBZWebsiteLinks::AudioVst).then(QtFuture::Launch::Sync, [](const QUrl& url) {
        QDesktopServices::openUrl(url);
    });
}

// ---- installing finished downloads ----

namespace {

constexpr const char* kFolderIds[] = {"%AUDIO_COMPONENTS_PATH%", "%AUDIO_PLUGIN_PRESETS_PATH%"};

std::string lowerCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

void NVTSBazaarHelper::setupDownloadConnections()
{
    QObject::connect(
        mDownloadManager, &NVBZDownloadManager::downloadFinished, mDownloadManager,
        [this](const QString& itemId, const QString& filePath) {
            processDownloadedItem(itemId, filePath);
            removeDownloadProcessingInfo(itemId);
        },
        Qt::DirectConnection);
    QObject::connect(
        mDownloadManager, &NVBZDownloadManager::downloadFailed, mDownloadManager,
        [this](const QString& itemId, const QString&) { removeDownloadProcessingInfo(itemId); }, Qt::DirectConnection);
}

void NVTSBazaarHelper::setupDownloadedItemHandlers()
{
    mHandlers[".component"] = [this](const std::string& path, ItemInfo& info) {
        return processDownloadedMacComponent(path, info);
    };
    const ItemHandler open = [this](const std::string& path, ItemInfo&) { return processDownloadedMacInstaller(path); };
    mHandlers[".app"] = open;
    mHandlers[".pkg"] = open;
    mHandlers[".xml"] = [this](const std::string& path, ItemInfo& info) {
        return processDownloadedPluginPreset(path, info);
    };
}

std::string NVTSBazaarHelper::createSubDirInSystemTempDir(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    try {
        if (path.empty() || path.is_absolute())
            throw std::runtime_error("not a relative path");
        for (const fs::path& part : path)
            if (part == ".." || part == ".")
                throw std::runtime_error("leaves the cache folder");
        // Downloads are private: the user's cache home, not the shared temporary folder.
        const std::string base =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
        if (base.empty())
            throw std::runtime_error("no cache folder");
        const fs::path folder = fs::path(base) / path;
        fs::create_directories(folder);
        fs::path walk = base;
        for (const fs::path& part : path) {
            walk /= part;
            if (!fs::is_directory(fs::symlink_status(walk)))
                throw std::runtime_error("not a plain folder");
            fs::permissions(walk, fs::perms::owner_all, fs::perm_options::replace);
        }
        return folder.string();
    } catch (const std::exception& error) {
        NPL_ERR("Failed to create temp location '%s': %s", path.string().c_str(), error.what());
        return {};
    }
}

QString NVTSBazaarHelper::cacheDownloadInfoAndGetDisplayName(const QString& itemId, const NVBZ::DownloadInfo& info,
                                                             NVBZDownloadCommon::SupportedFileTypes fileType)
{
    mDownloadProcessingInfos[itemId] = DownloadProcessingInfo{info, info.version_number};
    const QString product = QString::fromStdString(info.product_name);
    switch (fileType) {
    case NVBZDownloadCommon::Vst:
        return QStringLiteral("%1, version %2").arg(product, QString::fromStdString(info.version_number));
    case NVBZDownloadCommon::Preset:
        return product;
    default:
        return QStringLiteral("[unspecified]");
    }
}

void NVTSBazaarHelper::removeDownloadProcessingInfo(const QString& itemId)
{
    mDownloadProcessingInfos.erase(itemId);
}

std::string NVTSBazaarHelper::sanitisedProductName(const std::string& name)
{
    std::string result;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\')
            continue;
        result += c;
    }
    std::string::size_type dots;
    while ((dots = result.find("..")) != std::string::npos)
        result.erase(dots, 2);
    while (!result.empty() && (result.front() == '.' || result.front() == ' '))
        result.erase(0, 1);
    // "/" becomes "-"; an empty name "_".
    NplFile_MakeValidFilename(result);
    return result;
}

void NVTSBazaarHelper::processDownloadedItem(const QString& itemId, const QString& filePath)
{
    const std::string path = filePath.toStdString();
    const auto found = mDownloadProcessingInfos.find(itemId);
    if (found == mDownloadProcessingInfos.end()) {
        NPL_ERR("Couldn't find download processing info for downloaded file: %s", path.c_str());
        return;
    }
    const DownloadProcessingInfo processing = found->second;

    // Only the file the store announced is installed.
    std::error_code error;
    const bool plainFile = std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error));
    const uint64_t size = plainFile ? std::filesystem::file_size(path, error) : 0;
    if (!plainFile || error || size != processing.info.file_size) {
        NPL_WRN("Downloaded file not installed: %llu bytes where the store announced %llu: %s",
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(processing.info.file_size),
                path.c_str());
        NplFile_Delete(path);
        showErrorMessage(NoHandler);
        return;
    }

    const std::string extension = NplFile_GetExtension(path);
    std::string itemPath = path;
    const std::string renamed =
        NplFile_AddPathComponent(NplFile_GetFolderPath(path), sanitisedProductName(processing.info.product_name) + extension);
    if (renamed != path && NplFile_Rename(path, renamed, false))
        itemPath = renamed;

    ItemInfo item{processing.info.mac_destination_path, processing.info.product_name, std::string(), processing.version};
    mItemsInstalled = 0;
    mItemsDeclined = 0;
    int result = NoHandler;
    if (lowerCase(extension) == ".zip") {
        std::string unpackFolder;
        for (int n = 1;; ++n) {
            unpackFolder = itemPath + "_" + std::to_string(n) + ".unzipped";
            if (!NplFile_ItemExists(unpackFolder))
                break;
        }
        if (NplFile_CreateFolder(unpackFolder, true)) {
            if (NVTSDownloadedFileHandler::UnzipAllFilesFromArchive(itemPath, unpackFolder))
                result = NVTSDownloadedFileHandler::ProcessUnzippedItem(unpackFolder, item, mHandlers);
            NplFile_Delete(itemPath);
            NplFile_DeleteFolder(unpackFolder);
        }
    } else {
        result = NVTSDownloadedFileHandler::ProcessItem(itemPath, item, mHandlers);
    }

    if (result != Success) {
        showErrorMessage(result);
        return;
    }
    // Nothing installed, only declined: downloaded, but not a successful store download.
    if (mItemsInstalled == 0 && mItemsDeclined > 0) {
        recordDownloadNotInstalled(item.assetName.empty() ? item.name : item.assetName);
        return;
    }
    if (NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance())
        preferences->SetString(NVTSSharedNames::kPrefLatestBazaarDownload,
                               QDateTime::currentDateTime().toString(Qt::TextDate).toStdString());
    updateDownloadedAssetNames(item.assetName.empty() ? item.name : item.assetName);
}

void NVTSBazaarHelper::updateDownloadedAssetNames(const std::string& name)
{
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    if (preferences == nullptr)
        return;
    const QString list =
        QString::fromStdString(preferences->GetString(NVTSSharedNames::kPrefBazaarDownloadedAssetNames, std::string()));
    const QString entry = QString::fromStdString(name);
    if (list.split(QLatin1Char(';')).contains(entry))
        return;
    const QString updated = list.isEmpty() ? entry : list + QLatin1Char(';') + entry;
    preferences->SetString(NVTSSharedNames::kPrefBazaarDownloadedAssetNames, updated.toStdString());
    preferences->SetInt(NVTSSharedNames::kPrefBazaarDownloadCount,
                        preferences->GetInt(NVTSSharedNames::kPrefBazaarDownloadCount, 0) + 1);
}

void NVTSBazaarHelper::recordDownloadNotInstalled(const std::string& name)
{
    NPL_INF("Store download not installed (declined by the user): %s", name.c_str());
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    if (preferences == nullptr)
        return;
    preferences->SetInt(kPrefDownloadsNotInstalled, preferences->GetInt(kPrefDownloadsNotInstalled, 0) + 1);
}

bool NVTSBazaarHelper::runDialog(const QString& headline, const QString& description, const QString& acceptTitle,
                                 const QString& rejectTitle, const QString& image)
{
    const int result = NVQTMessageBox::RunModalMessageBox(parentForAlerts(), headline, description, QString(),
                                                          acceptTitle, rejectTitle, false, image, 0);
    return (result & NVQTMessageBox::Accepted) != 0;
}

bool NVTSBazaarHelper::requestRestart()
{
    // The program's application object offers showQuitAlertAndRestart; this library cannot see it.
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr ||
        application->metaObject()->indexOfMethod("showQuitAlertAndRestart()") < 0)
        return false;
    bool restarting = false;
    QMetaObject::invokeMethod(application, "showQuitAlertAndRestart", Qt::DirectConnection,
                              Q_RETURN_ARG(bool, restarting));
    return restarting;
}

void NVTSBazaarHelper::showErrorMessage(int code)
{
    runDialog(tr("Uh-oh!"),
              tr("Something went wrong. Please try again.\nIf that doesn't help, save this error code (%1) and contact "
                 "Norvane Support.")
                  .arg(code),
              tr("OK"), QString(), QStringLiteral("error"));
}

bool NVTSBazaarHelper::resolveDestinationPath(const std::string& destination, std::string& output) const
{
    for (const char* id : kFolderIds) {
        const std::string key(id);
        if (destination.compare(0, key.size(), key) != 0)
            continue;
        const std::string folder = resolveDestinationFolderID(key);
        if (folder.empty())
            continue;
        output = NplFile_AddPathComponent(folder, destination.substr(key.size()));
        return true;
    }
    NPL_INF("Could not resolve destination path: %s", destination.c_str());
    return false;
}

std::string NVTSBazaarHelper::resolveDestinationFolderID(const std::string& folderId) const
{
    if (folderId == kFolderIds[0])
        return NVTSDownloadedFileHandler::GetAudioUnitPath();
    if (folderId == kFolderIds[1])
        return NVTSDownloadedFileHandler::GetAudioPresetPath();
    return {};
}

namespace {

// One element of a destination below its folder: a name, never "", "." or "..", and no byte
// that a file call would stop at or that names nothing printable.
bool isPlainName(const std::string& part)
{
    if (part.empty() || part == "." || part == "..")
        return false;
    for (const char c : part) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

// Whether path lies strictly below folder, element by element (both canonical).
bool isStrictlyInside(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end())
            break;  // a trailing separator of the folder
        if (p == path.end() || *p != *f)
            return false;
    }
    return p != path.end() && !p->empty();
}

}  // namespace

std::string NVTSBazaarHelper::resolveSafeDestination(const std::string& destination) const
{
    namespace fs = std::filesystem;
    // The store names where an item goes: only inside a mapped folder, or a visible folder of home.
    // A NUL byte would cut the path short in every file call after this check.
    if (destination.find('\0') != std::string::npos) {
        NPL_WRN("Destination refused (a NUL byte)");
        return {};
    }
    std::string root;
    std::string rest;
    bool inHome = false;
    std::string resolved;
    if (resolveDestinationPath(destination, resolved)) {
        for (const char* id : kFolderIds)
            if (destination.compare(0, std::strlen(id), id) == 0 && !resolveDestinationFolderID(id).empty()) {
                root = resolveDestinationFolderID(id);
                rest = destination.substr(std::strlen(id));
                break;
            }
    } else if (destination.size() > 1 && destination[0] == '~' && destination[1] == '/') {
        root = QDir::homePath().toStdString();
        rest = destination.substr(1);
        inHome = true;
    } else {
        NPL_WRN("Destination refused (neither a folder id nor \"~\"): %s", destination.c_str());
        return {};
    }
    // Split by hand: the library's path walk yields "//" as an element, and joining that
    // replaces everything before it.
    std::vector<std::string> parts;
    for (size_t begin = 0; begin <= rest.size();) {
        size_t end = rest.find('/', begin);
        if (end == std::string::npos)
            end = rest.size();
        const std::string part = rest.substr(begin, end - begin);
        begin = end + 1;
        if (part.empty())
            continue;  // repeated or leading separators
        if (!isPlainName(part)) {
            NPL_WRN("Destination refused (not a plain name on the way): %s", destination.c_str());
            return {};
        }
        parts.push_back(part);
    }
    if (parts.empty() || (inHome && (parts.size() < 2 || parts.front().front() == '.'))) {
        NPL_WRN("Destination refused (not inside a visible folder): %s", destination.c_str());
        return {};
    }
    std::error_code error;
    const fs::path base = fs::weakly_canonical(root, error);
    if (error || root.empty())
        return {};
    fs::path target = base;
    for (const std::string& part : parts)
        target /= fs::path(part);
    // A link anywhere on the way would lead elsewhere.
    const fs::path canonical = fs::weakly_canonical(target, error);
    if (error || canonical != target) {
        NPL_WRN("Destination refused (a link on the way): %s", destination.c_str());
        return {};
    }
    if (!isStrictlyInside(canonical, base)) {
        NPL_WRN("Destination refused (outside its folder): %s", destination.c_str());
        return {};
    }
    return canonical.string();
}

int NVTSBazaarHelper::processDownloadedMacComponent(const std::string& path, const ItemInfo& info)
{
    const std::string destination = resolveSafeDestination(info.destination);
    if (destination.empty() ||
        !NVTSDownloadedFileHandler::CopyItemToPath(path, destination, true, true,
                                                   std::numeric_limits<unsigned long>::max()))
        return ComponentCopyFailed;
    ++mItemsInstalled;
    bool restarted = false;
    showPluginInstallOrUpdateSuccessAlert(info.name, info.version, true, true, restarted);
    return Success;
}

int NVTSBazaarHelper::processDownloadedPluginPreset(const std::string& path, const ItemInfo& info)
{
    const std::string destination = resolveSafeDestination(info.destination);
    if (destination.empty() ||
        !NVTSDownloadedFileHandler::CopyItemToPath(path, destination, true, false, mCopyArgument))
        return PresetCopyFailed;
    ++mItemsInstalled;
    runDialog(tr("Preset installation successful"), mInstallText.arg(QString::fromStdString(info.name).toHtmlEscaped()),
              tr("OK"), QString(), QStringLiteral("logo"));
    return Success;
}

int NVTSBazaarHelper::processDownloadedMacInstaller(const std::string& path)
{
    // The program runs nothing it downloaded unless the user asks for it.
    const QString name = QString::fromStdString(NplFile_GetFileName(path)).toHtmlEscaped();
    if (!runDialog(tr("Open the downloaded installer?"),
                   tr("The Bazaar download \"%1\" is an installer or an application. Open it with the system?").arg(name),
                   tr("Open"), tr("Cancel"), QStringLiteral("logo"))) {
        NPL_INF("Opening the downloaded item declined: %s", path.c_str());
        ++mItemsDeclined;
        return Success;
    }
    // An archive's unpack folder goes once processing ends: keep the item beside the archive.
    std::string item = path;
    const std::string folder = NplFile_GetFolderPath(path);
    if (lowerCase(folder).ends_with(".unzipped")) {
        const std::string kept = NplFile_AddPathComponent(NplFile_GetFolderPath(folder), NplFile_GetFileName(path));
        if (NplFile_ItemExists(kept) && !NplFile_DeleteFolder(kept))
            NplFile_Delete(kept);
        if (!NplFile_Rename(path, kept, false))
            return InstallerOpenFailed;
        item = kept;
    }
    if (!NVTSDownloadedFileHandler::OpenFile(item))
        return InstallerOpenFailed;
    ++mItemsInstalled;
    return Success;
}

void NVTSBazaarHelper::showPluginInstallOrUpdateSuccessAlert(const std::string& name, const std::string& version,
                                                             bool install, bool restart, bool& restarted)
{
    restarted = false;
    const QString n = QString::fromStdString(name).toHtmlEscaped();
    const QString v = QString::fromStdString(version).toHtmlEscaped();
    const QString headline = install ? tr("Plugin installation successful") : tr("Plugin update successful");
    QString description = install ? mInstallTextWithVersion.arg(n, v)
                                  : tr("%1 has been updated to version %2 successfully.").arg(n, v);
    if (!restart) {
        runDialog(headline, description, tr("OK"), QString(), QStringLiteral("logo"));
        return;
    }
    description += QLatin1Char(' ') + tr("Please restart Tessaro.");
    if (runDialog(headline, description, tr("Restart now"), tr("Close"), QStringLiteral("logo")) && requestRestart())
        restarted = true;
}

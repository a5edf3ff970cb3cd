// Joins the program to the store client: owns the one NVBZBasicBazaar, answers the links of the
// program's scheme "tessaro://" (the store's sign-in answer goes to the token notifier; a
// download link "tessaro://<kind>/<segment>/<item id>" starts a store download), asks for a
// sign-in before an action that needs one, and opens the store's plug-in page.
//
// Links come from outside (any web page can send one): a download link is only fetched after
// the user confirmed it, naming the item, and links of other schemes are ignored.
//
// A finished download is installed by the extension of each item (Audio Unit components and
// presets copied into the user's folders, installers opened after the user confirmed them),
// only when its size is the store's and its destination resolves inside the user's folders.
//
// Threads: GUI thread only (the store client's futures finish there).
#pragma once

#include "app-services/NVTSDownloadedFileHandler.h"
#include "store/NVBZDownloadCommon.h"
#include "store/NVBZEnvironment.h"
#include "store/NVBZModels.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

class NVBZBasicBazaar;
class NVBZDownloadManager;
class QWidget;

class NVTSBazaarHelper {
public:
    // The parsed download link; all null when the link has another shape.
    struct DownloadDeeplinkSchemeInfo {
        QString kind;     // lower-cased: "vst" or "presets"
        QString segment;  // lower-cased, not used
        QString itemId;   // as sent
    };

    // What the store said about an item while its download runs.
    struct DownloadProcessingInfo {
        NVBZ::DownloadInfo info;
        std::string version;
    };

    // Preference: how many finished downloads installed nothing because the user declined to open
    // them (an installer or application); such a download is not a successful store download.
    static constexpr char kPrefDownloadsNotInstalled[] = "bazaarDownloadsNotInstalled";

    // Codes of a failed install, shown in the error dialog.
    enum ErrorCode : int {
        Success = 0,
        NoHandler = -1,
        ComponentCopyFailed = 20,
        InstallerOpenFailed = 30,
        PresetCopyFailed = 40,
    };

    // Asked before a download link is fetched: true to go on. The default shows a message box
    // over the alert parent.
    using DownloadConfirmation = std::function<bool(QWidget* parent, const QString& itemId)>;

    // The one instance, built on first use from the application's information and preferences.
    static NVTSBazaarHelper* getInstance();
    // "bazaar_environment" exactly "staging": Staging; anything else: Production.
    static NVBZ::Environment environmentForPreference(const std::string& value);

    // A helper over a store client built by the caller (tests); downloads go to the download
    // folder, their history to the history folder.
    NVTSBazaarHelper(std::shared_ptr<NVBZBasicBazaar> bazaar, const QString& downloadFolder,
                     const QString& historyFolder);
    virtual ~NVTSBazaarHelper();
    NVTSBazaarHelper(const NVTSBazaarHelper&) = delete;
    NVTSBazaarHelper& operator=(const NVTSBazaarHelper&) = delete;

    std::shared_ptr<NVBZBasicBazaar> getBasicBazaar() const;
    // Owned here.
    NVBZDownloadManager* getDownloadManager() const;
    void setParentForAlerts(QWidget* parent);
    QWidget* parentForAlerts() const;

    void handleOpenUrlEvent(const QUrl& url);
    DownloadDeeplinkSchemeInfo getDownloadDeeplinkSchemeInfo(const QUrl& url) const;
    // Signs in when nobody is, then runs the callback once a sign-in of this source succeeded.
    // Replaces an earlier pending action; with somebody signed in it does nothing at all.
    void ensureUserIsLoggedIn(const std::string& source, std::function<void()> callback);
    void openPageWithExplicitLogin(const QUrl& url);
    void openVstPageWithExplicitLogin();
    void openVstPage();

    void setDownloadConfirmation(DownloadConfirmation confirmation);

    // A private folder of the user's cache home (0700) for the relative path; empty on failure
    // or when the path is absolute, leaves it or the folder is not a plain folder.
    static std::string createSubDirInSystemTempDir(const std::filesystem::path& path);
    // Stores the item's processing info; the download's display name.
    QString cacheDownloadInfoAndGetDisplayName(const QString& itemId, const NVBZ::DownloadInfo& info,
                                               NVBZDownloadCommon::SupportedFileTypes fileType);
    void removeDownloadProcessingInfo(const QString& itemId);
    // Installs a finished download: checks its size, names it after the product, unpacks an
    // archive and runs the handler of each item; ends with the error dialog on failure.
    void processDownloadedItem(const QString& itemId, const QString& filePath);
    // "%AUDIO_COMPONENTS_PATH%" and "%AUDIO_PLUGIN_PRESETS_PATH%" at the start: true with the output
    // set to the folder joined with the rest.
    bool resolveDestinationPath(const std::string& destination, std::string& output) const;
    std::string resolveDestinationFolderID(const std::string& folderId) const;
    // The destination as installed: a folder id or "~" resolved, plain names only (no NUL byte,
    // control character, "." or ".."), no link on the way, strictly inside a mapped folder or a
    // visible folder of home; empty when refused.
    std::string resolveSafeDestination(const std::string& destination) const;
    // The product name as a file name: no "/", "\\", "..", control characters or leading dots.
    static std::string sanitisedProductName(const std::string& name);

protected:
    // A modal dialog over the alert parent; true when its first button was chosen.
    virtual bool runDialog(const QString& headline, const QString& description, const QString& acceptTitle,
                           const QString& rejectTitle, const QString& image);
    // Asks the running application to quit and start again; true when it will.
    virtual bool requestRestart();

private:
    NVTSBazaarHelper();
    void startDownload(const QString& itemId, const NVBZ::DownloadInfo& info,
                       NVBZDownloadCommon::SupportedFileTypes fileType);
    void setupDownloadConnections();
    void setupDownloadedItemHandlers();
    void updateDownloadedAssetNames(const std::string& name);
    void recordDownloadNotInstalled(const std::string& name);
    void showErrorMessage(int code);
    int processDownloadedMacComponent(const std::string& path, const ItemInfo& info);
    int processDownloadedPluginPreset(const std::string& path, const ItemInfo& info);
    int processDownloadedMacInstaller(const std::string& path);
    void showPluginInstallOrUpdateSuccessAlert(const std::string& name, const std::string& version, bool install,
                                               bool restart, bool& restarted);

    std::shared_ptr<NVBZBasicBazaar> mBasicBazaar;
    QString mDownloadFolder;
    NVBZDownloadManager* mDownloadManager = nullptr;
    QMetaObject::Connection mPendingLogin;
    std::map<QString, DownloadProcessingInfo> mDownloadProcessingInfos;
    ItemExtension2HandlerMap mHandlers;
    QPointer<QObject> mAlertParent;  // a QWidget, forgotten when it goes
    QString mInstallTextWithVersion;
    QString mInstallText;
    uint64_t mCopyArgument = 5000;
    // Items of the download being processed that were installed or opened, and that the user
    // declined to open.
    int mItemsInstalled = 0;
    int mItemsDeclined = 0;
    DownloadConfirmation mConfirmation;
};

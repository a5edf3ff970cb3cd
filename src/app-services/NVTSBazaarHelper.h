// Joins the program to the store client: owns the one NVBZBasicBazaar, answers the links of the
// program's scheme "tessaro://" (the store's sign-in answer goes to the token notifier; a
// download link "tessaro://<kind>/<segment>/<item id>" starts a store download), asks for a
// sign-in before an action that needs one, and opens the store's plug-in page.
//
// Links come from outside (any web page can send one): a download link is only fetched after
// the user confirmed it, naming the item, and links of other schemes are ignored.
//
// Threads: GUI thread only (the store client's futures finish there).
#pragma once

#include "store/NVBZEnvironment.h"

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

class NVBZBasicBazaar;
class QWidget;
namespace NVBZ {
struct DownloadInfo;
}

class NVTSBazaarHelper {
public:
    // The parsed download link; all null when the link has another shape.
    struct DownloadDeeplinkSchemeInfo {
        QString kind;     // lower-cased: "vst" or "presets"
        QString segment;  // lower-cased, not used
        QString itemId;   // as sent
    };

    // Store file types of a download (the download manager's numbering).
    enum StoreFileType { FileTypeUnknown = 0, FileTypeSoundEffect = 4, FileTypeVst = 5, FileTypePreset = 6 };

    // Asked before a download link is fetched: true to go on. The default shows a message box
    // over the alert parent.
    using DownloadConfirmation = std::function<bool(QWidget* parent, const QString& itemId)>;
    // Starts the transfer of a confirmed link's item with the store's answer and the file type.
    using DownloadStarter =
        std::function<void(const QString& itemId, const NVBZ::DownloadInfo& info, StoreFileType fileType)>;

    // The one instance, built on first use from the application's information and preferences.
    static NVTSBazaarHelper* getInstance();
    // "bazaar_environment" exactly "staging": Staging; anything else: Production.
    static NVBZ::Environment environmentForPreference(const std::string& value);

    // A helper over a store client built by the caller (tests).
    explicit NVTSBazaarHelper(std::shared_ptr<NVBZBasicBazaar> bazaar);
    virtual ~NVTSBazaarHelper();
    NVTSBazaarHelper(const NVTSBazaarHelper&) = delete;
    NVTSBazaarHelper& operator=(const NVTSBazaarHelper&) = delete;

    std::shared_ptr<NVBZBasicBazaar> getBasicBazaar() const;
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
    void setDownloadStarter(DownloadStarter starter);

private:
    NVTSBazaarHelper();
    void startDownload(const QString& itemId, const NVBZ::DownloadInfo& info, StoreFileType fileType);

    std::shared_ptr<NVBZBasicBazaar> mBasicBazaar;
    QMetaObject::Connection mPendingLogin;
    QPointer<QObject> mAlertParent;  // a QWidget, forgotten when it goes
    DownloadConfirmation mConfirmation;
    DownloadStarter mStarter;
};

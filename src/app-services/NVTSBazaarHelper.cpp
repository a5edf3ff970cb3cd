#include "app-services/NVTSBazaarHelper.h"

#include "device-support/NVTSSharedNames.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTMessageBox.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "store/NVBZBasicBazaar.h"
#include "store/NVBZModels.h"
#include "store/NVBZStoreConfiguration.h"
#include "store/NVBZTokenNotifier.h"
#include "store/NVBZUser.h"
#include "store/NVBZWebApi.h"
#include "store/NVBZWebsiteLinks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QSettings>
#include <QWidget>
#include <QUrlQuery>

#include <exception>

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

NVTSBazaarHelper::NVTSBazaarHelper() : NVTSBazaarHelper(makeBasicBazaar()) {}

NVTSBazaarHelper::NVTSBazaarHelper(std::shared_ptr<NVBZBasicBazaar> bazaar)
    : mBasicBazaar(std::move(bazaar)), mConfirmation(askToDownload)
{
    mStarter = [](const QString& itemId, const NVBZ::DownloadInfo&, StoreFileType) {
        NPL_WRN("Store downloads are not available in this build: %s", itemId.toUtf8().constData());
    };
}

NVTSBazaarHelper::~NVTSBazaarHelper()
{
    QObject::disconnect(mPendingLogin);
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

void NVTSBazaarHelper::setDownloadStarter(DownloadStarter starter)
{
    mStarter = std::move(starter);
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
    StoreFileType fileType = FileTypeUnknown;
    if (info.kind == QLatin1String("vst"))
        fileType = FileTypeVst;
    else if (info.kind == QLatin1String("presets"))
        fileType = FileTypePreset;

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

void NVTSBazaarHelper::startDownload(const QString& itemId, const NVBZ::DownloadInfo& info, StoreFileType fileType)
{
    if (mStarter)
        mStarter(itemId, info, fileType);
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

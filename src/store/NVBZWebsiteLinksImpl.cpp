/*
 * Builds addresses of website pages and, once the access token has been checked, exchanges them
 * for the service's auto-login form. commonUrl turns a page type into a path and hands it to
 * buildUrl, which assembles the plain address at once and finishes it after the requestor's token
 * check. If the check answers false, or the account or service can no longer be found by then, the
 * plain address is the result. productUrl takes neither step: its future is ready on return.
 */
#include "store/NVBZWebsiteLinksImpl.h"

#include "store/NVBZAccountManager.h"
#include "store/NVBZBazaarService.h"
#include "store/NVBZOAuthRequestor.h"
#include "store/NVBZServiceInstance.h"

#include <QHash>
#include <QLocale>

#include <stdexcept>

namespace {

// Home maps to an empty path, which differs from a type missing in the table: commonUrl tells the
// two apart by the iterator, so Home still yields the site root "/".
const QHash<int, QString>& pagePaths()
{
    static const QHash<int, QString> paths{
        {NVBZWebsiteLinks::Home, QString()},
        {NVBZWebsiteLinks::Account, QStringLiteral("account")},
        {NVBZWebsiteLinks::AccountPersonal, QStringLiteral("account/personal")},
        {NVBZWebsiteLinks::AccountProducts, QStringLiteral("account/products")},
        {NVBZWebsiteLinks::AccountSecurity, QStringLiteral("account/security")},
        {NVBZWebsiteLinks::AccountPayments, QStringLiteral("account/payments")},
        {NVBZWebsiteLinks::AccountPrivacy, QStringLiteral("account/privacy")},
        {NVBZWebsiteLinks::AudioVst, QStringLiteral("audio/vst")},
    };
    return paths;
}

// Null when the instance holds no service or one of another class. The pointer is borrowed from
// the instance and must not be kept beyond it.
NVBZBazaarService* bazaarService(const NVBZServiceInstance& instance)
{
    return dynamic_cast<NVBZBazaarService*>(instance.service.get());
}

}  // namespace

// The locale name changes from the underscore to the hyphen form, for example "de_DE" to "de-DE".
NVBZWebsiteLinksImpl::NVBZWebsiteLinksImpl(std::shared_ptr<NVBZServiceInstance> serviceInstance,
                                           std::shared_ptr<NVBZAccountManager> accountManager,
                                           const NVBZ::AppInfo& appInfo)
    : serviceInstance(std::move(serviceInstance)), accountManager(std::move(accountManager)),
      utmSource(QString::fromStdString(appInfo.appName)), utmCampaign(QString::fromStdString(appInfo.appVersion)),
      utmMedium(QStringLiteral("direct_software")), utmTerm(QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'))),
      utmSourcePlatform(QStringLiteral("macos"))
{
}

QUrlQuery NVBZWebsiteLinksImpl::buildUTMQuery(const QUrlQuery& query) const
{
    // addQueryItem appends and does not replace, so a caller's own "utm_source" stays in front and
    // the key then occurs twice.
    QUrlQuery result = query;
    result.addQueryItem(QStringLiteral("utm_source"), utmSource);
    result.addQueryItem(QStringLiteral("utm_campaign"), utmCampaign);
    result.addQueryItem(QStringLiteral("utm_medium"), utmMedium);
    result.addQueryItem(QStringLiteral("utm_term"), utmTerm);
    result.addQueryItem(QStringLiteral("utm_source_platform"), utmSourcePlatform);
    return result;
}

QFuture<QUrl> NVBZWebsiteLinksImpl::buildUrl(const QString& path, const QUrlQuery& query) const
{
    NVBZBazaarService* service = bazaarService(*serviceInstance);
    if (service == nullptr)
        return QtFuture::makeExceptionalFuture<QUrl>(
            std::make_exception_ptr(std::logic_error("website links need the store's own service")));
    QUrl url(NVBZBazaarService::GetWebsiteURLStringForEnvironment(service->GetCurrentEnvironment()));
    // DecodedMode takes the path literally: a '?' or '%' in it is percent-encoded and cannot start
    // a query or an escape. Extra items therefore belong in the query argument.
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path, QUrl::DecodedMode);
    url.setQuery(buildUTMQuery(query));
    // Weak: the queue keeps the waiting continuation, and the queue belongs to the instance.
    const std::weak_ptr<NVBZAccountManager> weakAccounts = accountManager;
    const std::weak_ptr<NVBZServiceInstance> weakInstance = serviceInstance;
    // Sync runs the continuation on the thread that finishes the check, or right here if it has
    // already finished.
    return serviceInstance->requestor->ensureAccessTokenValid().then(
        QtFuture::Launch::Sync, [url, weakAccounts, weakInstance](bool valid) {
            const auto accounts = weakAccounts.lock();
            const auto instance = weakInstance.lock();
            if (!valid || !accounts || !instance)
                return url;
            // Account and service are looked up only now, because either may have changed while
            // the check ran.
            NVBZAccount* account = accounts->GetFirstAccountOfType(NVBZBazaarService::kAccountType);
            NVBZBazaarService* service = bazaarService(*instance);
            if (account == nullptr || service == nullptr)
                return url;
            return service->GetOutboundLinkWithAutoLogin(account, url.toString());
        });
}

QFuture<QUrl> NVBZWebsiteLinksImpl::commonUrl(LinkType type) const
{
    const auto& paths = pagePaths();
    const auto page = paths.constFind(static_cast<int>(type));
    if (page == paths.constEnd())
        return QtFuture::makeExceptionalFuture<QUrl>(
            std::make_exception_ptr(std::invalid_argument("internal mapping error")));
    return buildUrl(*page, QUrlQuery());
}

QFuture<QUrl> NVBZWebsiteLinksImpl::productUrl(const QString& productId) const
{
    NVBZBazaarService* service = bazaarService(*serviceInstance);
    QUrl url((service != nullptr ? service->GetCurrentAPIBaseURLString() : QString()) + QStringLiteral("/pages"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), productId);
    url.setQuery(query);
    return QtFuture::makeReadyFuture(url);
}

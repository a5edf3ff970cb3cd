#include "store/NVBZBazaarService.h"

#include "store/NVBZAccount.h"
#include "store/NVBZAuthInMemorySettingsStore.h"
#include "store/NVBZAuthenticator.h"
#include "store/NVBZOAuthRequestor.h"
#include "store/NVBZStoreConfiguration.h"

#include <QUrlQuery>

namespace {

const QString kAuthPath = QStringLiteral("/auth/realms/bz/protocol/openid-connect/auth");
const QString kRegistrationPath = QStringLiteral("/auth/realms/bz/protocol/openid-connect/registrations");
const QString kLogoutPath = QStringLiteral("/auth/realms/bz/protocol/openid-connect/logout");
const QString kTokenPath = QStringLiteral("/auth/realms/bz/protocol/openid-connect/token");

const NVBZStoreConfiguration::Hosts* hostsFor(NVBZ::Environment environment)
{
    const auto& c = NVBZStoreConfiguration::Current();
    switch (static_cast<int>(environment)) {
    case NVBZ::Production: return &c.production;
    case NVBZ::Staging: return &c.staging;
    case NVBZ::Development: return &c.development;
    default: return nullptr;
    }
}

}  // namespace

const std::string NVBZBazaarService::kAccountType = "com.norvane.bazaar";

NVBZBazaarService::NVBZBazaarService(const NVBZ::AppInfo& appInfo, const NVBZ::ClientInfo& clientInfo,
                                     std::shared_ptr<NVBZOAuthReplyServer> replyServer, QObject* parent)
    : NVBZService(parent), appInfo(appInfo), clientInfo(clientInfo), replyServer(std::move(replyServer))
{
}

QString NVBZBazaarService::GetAuthenticationURLStringForEnvironment(NVBZ::Environment environment)
{
    if (environment == NVBZ::Production)
        return NVBZStoreConfiguration::Current().production.oauthBase;
    const auto* hosts = hostsFor(environment);
    return hosts ? hosts->oauthBase : QString();
}

QString NVBZBazaarService::GetAPIBaseURLStringForEnvironment(NVBZ::Environment environment)
{
    const auto* hosts = hostsFor(environment);
    return hosts ? hosts->apiBase : QString();
}

QString NVBZBazaarService::GetWebsiteURLStringForEnvironment(NVBZ::Environment environment)
{
    const auto* hosts = hostsFor(environment);
    return hosts ? hosts->websiteBase : QString();
}

QString NVBZBazaarService::GetCurrentAPIBaseURLString()
{
    return GetAPIBaseURLStringForEnvironment(currentEnvironment);
}

QString NVBZBazaarService::GetCurrentWebsiteURLString()
{
    return GetWebsiteURLStringForEnvironment(currentEnvironment);
}

QString NVBZBazaarService::GetCurrentOAuthRequestURLString()
{
    return GetAuthenticationURLStringForEnvironment(currentEnvironment) + kAuthPath;
}

QString NVBZBazaarService::GetCreateAccountRequestURLString()
{
    return GetAuthenticationURLStringForEnvironment(currentEnvironment) + kRegistrationPath;
}

QString NVBZBazaarService::GetLogoutRequestURLString()
{
    return GetAuthenticationURLStringForEnvironment(currentEnvironment) + kLogoutPath;
}

QString NVBZBazaarService::TokenEndpoint()
{
    return GetAuthenticationURLStringForEnvironment(currentEnvironment) + kTokenPath;
}

QString NVBZBazaarService::GetClientID() const
{
    return QString::fromStdString(clientInfo.clientId);
}

O2* NVBZBazaarService::BuildO2(QVariantMap* tokenMap, QNetworkAccessManager* manager, QObject* parent)
{
    auto* store = new NVBZAuthInMemorySettingsStore(tokenMap, parent);
    auto* authenticator = new NVBZAuthenticator(parent, manager, store);
    authenticator->setTokenUrl(TokenEndpoint());
    authenticator->setRefreshTokenUrl(TokenEndpoint());
    authenticator->setClientId(GetClientID());
    authenticator->setGrantFlow(O2::GrantFlowAuthorizationCode);
    authenticator->setGrantFlowExtension(O2::GrantFlowExtensionPkce);
    authenticator->setScope(QStringLiteral("openid"));
    authenticator->setClientSecret(NVBZStoreConfiguration::Current().oauthClientSecret);
    QString scheme = QString::fromStdString(appInfo.urlScheme);
    scheme.remove(QStringLiteral("://"));
    authenticator->setLocalhostPolicy(
        QStringLiteral("%1/%2/bazaar/auth/").arg(NVBZStoreConfiguration::Current().redirectBase, scheme));
    authenticator->replyServer = replyServer;
    return authenticator;
}

NVBZOAuthRequestor* NVBZBazaarService::BuildRequestor(QNetworkAccessManager* manager, O2* authenticator,
                                                      QObject* parent)
{
    auto* requestor = new NVBZOAuthRequestor(manager, authenticator, parent);
    requestor->setAccessTokenInAuthenticationHTTPHeaderFormat(QStringLiteral("Bearer %1"));
    return requestor;
}

void NVBZBazaarService::UpdateAccountWithOAuthResponse(NVBZAccount* account, const QVariantMap& tokenMap)
{
    const QString token = tokenMap.value(QStringLiteral("token.") + GetClientID()).toString();
    const QVariantMap claims = GetVariantMapFromToken(token);
    account->SetDisplayName(claims.value(QStringLiteral("preferred_username")).toString());
    account->accountID = claims.value(QStringLiteral("email")).toString();
    account->SetTokenMap(tokenMap);
}

QUrl NVBZBazaarService::GetOutboundLinkWithAutoLogin(NVBZAccount* account, const QString& target)
{
    QUrl url(GetCurrentWebsiteURLString());
    url.setPath(QStringLiteral("/api/auth/login"));
    QUrlQuery query;
    const QString token = account->GetTokenMap().value(QStringLiteral("token.") + GetClientID()).toString();
    query.addQueryItem(QStringLiteral("token"), QString::fromUtf8(QUrl::toPercentEncoding(token)));
    query.addQueryItem(QStringLiteral("redirect"), QString::fromUtf8(QUrl::toPercentEncoding(target)));
    url.setQuery(query);
    return url;
}

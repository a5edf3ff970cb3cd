#pragma once
// The store's own service: the servers of each environment (from the store configuration), the
// OAuth client and request queue with the store's settings, accounts filled from a login and
// the website's auto-login link.
//
// Threads: the GUI thread.

#include "store/NVBZAppInfo.h"
#include "store/NVBZService.h"

#include <QUrl>

#include <memory>
#include <string>

class NVBZOAuthReplyServer;

class NVBZBazaarService : public NVBZService {
    Q_OBJECT

public:
    static const std::string kAccountType;  // "com.norvane.bazaar"

    NVBZBazaarService(const NVBZ::AppInfo& appInfo, const NVBZ::ClientInfo& clientInfo,
                      std::shared_ptr<NVBZOAuthReplyServer> replyServer, QObject* parent = nullptr);

    // Empty for an environment outside the three.
    static QString GetAuthenticationURLStringForEnvironment(NVBZ::Environment environment);
    static QString GetAPIBaseURLStringForEnvironment(NVBZ::Environment environment);
    static QString GetWebsiteURLStringForEnvironment(NVBZ::Environment environment);

    QString GetCurrentAPIBaseURLString() override;
    QString GetCurrentWebsiteURLString();
    QString GetCurrentOAuthRequestURLString() override;
    QString GetCreateAccountRequestURLString() override;
    QString GetLogoutRequestURLString() override;
    QString GetClientID() const;

    O2* BuildO2(QVariantMap* tokenMap, QNetworkAccessManager* manager, QObject* parent) override;
    NVBZOAuthRequestor* BuildRequestor(QNetworkAccessManager* manager, O2* authenticator, QObject* parent) override;
    void UpdateAccountWithOAuthResponse(NVBZAccount* account, const QVariantMap& tokenMap) override;

    // The website's login address that signs the user in with the account's access token, then
    // shows the target. It carries the token: hand it to the browser, never to a log.
    QUrl GetOutboundLinkWithAutoLogin(NVBZAccount* account, const QString& target);

private:
    QString TokenEndpoint();

    NVBZ::AppInfo appInfo;
    NVBZ::ClientInfo clientInfo;
    std::shared_ptr<NVBZOAuthReplyServer> replyServer;
};

// A store world on 127.0.0.1 for tests of the store client and its users: the store
// configuration pointed at a loopback test server (sign-in page, token endpoint, API, avatar
// pictures), an in-memory keychain, a data folder, and the browser's part of a sign-in.
#pragma once

#include "store/NVBZAccount.h"
#include "store/NVBZKeychainAccountPersistor.h"
#include "store/NVBZStoreConfiguration.h"
#include "store/NVBZUserCache.h"
#include "store/tests/StoreTestSupport.h"

#include "security/Simulation.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <memory>
#include <vector>

namespace storetest {

inline QByteArray png(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class StoreSandbox {
public:
    inline static const std::string kType = "com.norvane.bazaar";
    inline static const QString kClientId = QStringLiteral("tessaro-v2");
    inline static const QString kRefresh = QStringLiteral("refresh-token-7c1d");
    inline static const QString kCode = QStringLiteral("auth-code-91f0");
    const QString kAccess = tokenWith({{"preferred_username", "ada"}, {"email", "ada@example.com"}, {"n", 1}});
    const QString kAccessRefreshed = tokenWith({{"preferred_username", "ada"}, {"email", "ada@example.com"}, {"n", 2}});

    StoreSandbox()
    {
        ensureApp();
        SecSimulation::useMemoryKeychain();
        NVBZStoreConfiguration c = NVBZStoreConfiguration::Defaults();
        c.production.oauthBase = server.origin();
        c.production.apiBase = server.origin() + "/api";
        c.production.websiteBase = server.origin() + "/";
        c.redirectBase = QStringLiteral("https://redirect.example");
        NVBZStoreConfiguration::SetCurrent(c);
        routes = QJsonObject{
            {"/api/user", QJsonObject{{"body", userJson({{32, 32}, {128, 128}, {64, 64}})}}},
            {"/avatar-64.png", QJsonObject{{"body_base64", QString::fromLatin1(png(200, 100, Qt::red).toBase64())}}},
            {"/avatar-32.png", QJsonObject{{"body_base64", QString::fromLatin1(png(32, 32, Qt::blue).toBase64())}}},
            {"/avatar-128.png", QJsonObject{{"body_base64", QString::fromLatin1(png(128, 128, Qt::blue).toBase64())}}},
            {"/auth/realms/bz/protocol/openid-connect/logout", QJsonObject{{"body", ""}}}};
        applyRoutes();
    }
    ~StoreSandbox() { NVBZStoreConfiguration::SetCurrent(NVBZStoreConfiguration::Defaults()); }

    std::vector<QString> secrets() const { return {kAccess, kAccessRefreshed, kRefresh, kCode}; }

    // The profile the API answers with, offering pictures of these widths and heights.
    QString userJson(const std::vector<std::pair<int, int>>& pictures, const QString& firstName = "Ada") const
    {
        QJsonArray offered;
        int id = 1;
        for (const auto& [w, h] : pictures)
            offered.append(QJsonObject{{"asset_cdn", server.origin() + QStringLiteral("/avatar-%1.png").arg(w)},
                                       {"id", id++},
                                       {"resolution", QStringLiteral("%1x%2").arg(w).arg(h)}});
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"id", "u-1"},
                                                           {"first_name", firstName},
                                                           {"last_name", "Lovelace"},
                                                           {"email", "ada@example.com"},
                                                           {"default_avatar_color", "teal"},
                                                           {"avatar_resolutions", offered}})
                                     .toJson(QJsonDocument::Compact));
    }
    void setRoute(const QString& path, const QJsonObject& route)
    {
        routes[path] = route;
        applyRoutes();
    }
    void applyRoutes() { server.setConfig(QJsonObject{{"routes", routes}}); }

    std::shared_ptr<NVBZKeychainAccountPersistor> persistor(const QString& clientId) const
    {
        auto p = std::make_shared<NVBZKeychainAccountPersistor>(server.origin() + "/", clientId);
        p->RegisterAccountLoadingBlockForType(kType, [](const QString& data) { return new NVBZAccount(kType, data); });
        return p;
    }
    // The store accounts the keychain holds for a client id.
    std::vector<std::unique_ptr<NVBZAccount>> stored(const QString& clientId = kClientId) const
    {
        std::vector<std::unique_ptr<NVBZAccount>> accounts;
        for (NVBZAccount* account : persistor(clientId)->LoadAllAccountsOfType(kType))
            accounts.emplace_back(account);
        return accounts;
    }
    void storeAccount(const QString& clientId, const QString& email, const QString& token)
    {
        NVBZAccount account(kType);
        account.accountID = email;
        account.SetTokenMap({{"token." + clientId, token},
                             {"refreshtoken." + clientId, kRefresh},
                             {"expires." + clientId, QString::number(QDateTime::currentSecsSinceEpoch() + 3600)},
                             {"linked." + clientId, QStringLiteral("1")}});
        EXPECT_TRUE(persistor(clientId)->WriteAccount(&account));
    }
    // A session left by an earlier run: the account in the keychain and the cached profile.
    void storeSession(const std::string& avatarUrl = {}, const QImage& avatar = {})
    {
        storeAccount(kClientId, "ada@example.com", kAccess);
        NVBZUserCache cache(data.path().toStdString());
        cache.user.id = "u-1";
        cache.user.first_name = "Ada";
        cache.user.last_name = "Lovelace";
        cache.user.email = "ada@example.com";
        cache.user.default_avatar_color = "teal";
        cache.setAvatar(avatarUrl, avatar);
        EXPECT_TRUE(cache.saveCache());
    }

    // The browser's part of a sign-in opened at page: the sign-in page answers with a redirect
    // carrying a code, and the redirect page hands "tessaro://bazaar/auth?code=...&state=..."
    // to the program. The token endpoint then answers with this access token.
    QUrl answerFromAuthorisationServer(const QUrl& page, const QString& accessToken)
    {
        QJsonObject config{
            {"routes", routes},
            {"authorize", QJsonObject{{"code", kCode}}},
            {"code", QJsonObject{{"expect", QJsonObject{{"client_id", kClientId},
                                                        {"client_secret", "zephyr"},
                                                        {"redirect_uri", "https://redirect.example/tessaro/bazaar/auth/"},
                                                        {"code", kCode}}},
                                 {"challenge", QUrlQuery(page).queryItemValue("code_challenge")},
                                 {"response", QJsonObject{{"access_token", accessToken},
                                                          {"refresh_token", kRefresh},
                                                          {"expires_in", 3600}}}}},
            {"refresh", QJsonObject{{"expect", QJsonObject{{"refresh_token", kRefresh},
                                                           {"client_id", kClientId},
                                                           {"client_secret", "zephyr"}}},
                                    {"response", QJsonObject{{"access_token", kAccessRefreshed},
                                                             {"refresh_token", kRefresh},
                                                             {"expires_in", 3600}}}}}};
        server.setConfig(config);
        QNetworkAccessManager network;
        QNetworkRequest request(page);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        EXPECT_TRUE(waitFor([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
        const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
        EXPECT_EQ(location.path(), "/tessaro/bazaar/auth/");
        return QUrl(QStringLiteral("tessaro://bazaar/auth?") + location.query(QUrl::FullyEncoded));
    }

    TestServer server;
    QTemporaryDir data;
    QJsonObject routes;
};

}  // namespace storetest

/*
 * Exercises a bazaar service built from fixed app and client data: the addresses it forms per
 * environment, the authenticator it builds, what it copies from a token into an account, and the
 * auto-login link. Hosts and client secret come from the process-wide current
 * NVBZStoreConfiguration, so the fixture installs the defaults around every test. Values from a
 * QSettings file reach a service only by way of FromSettings and then SetCurrent. The expectations
 * compare strings and object fields; no test starts a login.
 */
#include "store/NVBZAccount.h"
#include "store/NVBZAuthenticator.h"
#include "store/NVBZBazaarService.h"
#include "store/NVBZOAuthExternalReplyServer.h"
#include "store/NVBZOAuthRequestor.h"
#include "store/NVBZStoreConfiguration.h"
#include "store/tests/StoreTestSupport.h"

#include <QNetworkAccessManager>
#include <QSettings>
#include <QUrlQuery>

namespace {

const QString kPlainToken = QStringLiteral("x");

using storetest::tokenWith;

class BazaarServiceTest : public testing::Test {
protected:
    // The defaults must be current before a test builds its expected addresses from Current().
    void SetUp() override { storetest::ensureApp(); NVBZStoreConfiguration::SetCurrent(NVBZStoreConfiguration::Defaults()); }
    // The current configuration outlives the fixture, so a test that installs its own hosts would
    // otherwise pass them on to the next one.
    void TearDown() override { NVBZStoreConfiguration::SetCurrent(NVBZStoreConfiguration::Defaults()); }
    // The client id given here, tessaro-v2, is also the suffix of the token map keys used below,
    // such as token.tessaro-v2.
    NVBZBazaarService make(const std::string& scheme = "tessaro://")
    {
        return NVBZBazaarService(NVBZ::AppInfo{"tessaro", "1.0", scheme}, NVBZ::ClientInfo{"tessaro-v2", "/tmp", {"tessaro"}},
                                 std::make_shared<NVBZOAuthExternalReplyServer>());
    }
};

TEST_F(BazaarServiceTest, EnvironmentAddresses)
{
    const auto& c = NVBZStoreConfiguration::Current();
    auto service = make();
    service.SetCurrentEnvironment(NVBZ::Staging);
    // The default staging configuration has one base for OAuth and API, so apiBase can stand as
    // the expected prefix; production is expected to have two different ones.
    EXPECT_EQ(service.GetCurrentOAuthRequestURLString(), c.staging.apiBase + "/auth/realms/bz/protocol/openid-connect/auth");
    EXPECT_TRUE(service.GetCurrentWebsiteURLString().endsWith('/'));
    EXPECT_EQ(service.GetLogoutRequestURLString(), c.staging.apiBase + "/auth/realms/bz/protocol/openid-connect/logout");
    service.SetCurrentEnvironment(NVBZ::Production);
    EXPECT_EQ(service.GetCreateAccountRequestURLString(),
              c.production.oauthBase + "/auth/realms/bz/protocol/openid-connect/registrations");
    EXPECT_NE(c.production.oauthBase, c.production.apiBase);
    EXPECT_FALSE(c.production.oauthBase.endsWith('/'));
    // A value without configured hosts yields an empty base, so the OAuth address shrinks to its
    // bare path and the API base is empty.
    service.SetCurrentEnvironment(static_cast<NVBZ::Environment>(3));
    EXPECT_EQ(service.GetCurrentOAuthRequestURLString(), "/auth/realms/bz/protocol/openid-connect/auth");
    EXPECT_EQ(service.GetCurrentAPIBaseURLString(), QString());
    EXPECT_EQ(NVBZBazaarService::kAccountType, "com.norvane.bazaar");
}

TEST_F(BazaarServiceTest, HostsAndSecretFromSettings)
{
    QTemporaryDir dir;
    // Declared after the directory and so destroyed before it: QSettings writes pending changes on
    // destruction, while the folder still exists.
    QSettings settings(dir.filePath("t.ini"), QSettings::IniFormat);
    settings.setValue("bazaar/staging/oauth", "http://127.0.0.1:1");
    settings.setValue("bazaar/staging/api", "http://127.0.0.1:2");
    settings.setValue("bazaar/oauth_client_secret", "other");
    settings.setValue("bazaar/staging/stock_media_token", "media");
    const auto c = NVBZStoreConfiguration::FromSettings(settings);
    EXPECT_EQ(c.staging.oauthBase, "http://127.0.0.1:1");
    EXPECT_EQ(c.staging.apiBase, "http://127.0.0.1:2");
    // Only staging hosts were set; a key that is absent keeps its default.
    EXPECT_EQ(c.production.apiBase, NVBZStoreConfiguration::Defaults().production.apiBase);
    EXPECT_EQ(c.oauthClientSecret, "other");
    EXPECT_EQ(c.StockMediaToken(NVBZ::Staging), "media");
    EXPECT_EQ(c.StockMediaToken(NVBZ::Production), "");
    EXPECT_EQ(c.StockMediaToken(static_cast<NVBZ::Environment>(3)), "");
    EXPECT_EQ(NVBZStoreConfiguration::Defaults().oauthClientSecret, "zephyr");
    EXPECT_TRUE(NVBZStoreConfiguration::Defaults().development.stockMediaToken.isEmpty());
    // FromSettings only returns a value. The service is handed no configuration, so the new hosts
    // count once they are installed as current.
    NVBZStoreConfiguration::SetCurrent(c);
    auto service = make();
    service.SetCurrentEnvironment(NVBZ::Staging);
    EXPECT_EQ(service.GetCurrentOAuthRequestURLString(), "http://127.0.0.1:1/auth/realms/bz/protocol/openid-connect/auth");
}

TEST_F(BazaarServiceTest, BuildO2WithStoreSettings)
{
    QNetworkAccessManager manager;
    QObject parent;
    QVariantMap tokens;
    // The scheme with and without its "://" must give the same callback path; leftover separators
    // would show up in the path.
    for (const auto& [scheme, path] : {std::pair{"tessaro://", "/tessaro/bazaar/auth/"}, std::pair{"tessaro", "/tessaro/bazaar/auth/"}}) {
        auto service = make(scheme);
        // The cast is unchecked and relies on BuildO2 creating an NVBZAuthenticator.
        auto* o2 = static_cast<NVBZAuthenticator*>(service.BuildO2(&tokens, &manager, &parent));
        EXPECT_EQ(QUrl(o2->localhostPolicy()).path(), path) << scheme;
        EXPECT_EQ(o2->clientId(), "tessaro-v2");
        EXPECT_EQ(o2->clientSecret(), "zephyr");
        EXPECT_EQ(o2->scope(), "openid");
        // No environment was selected, so this also pins Production as the starting one.
        EXPECT_EQ(o2->tokenUrl(), NVBZStoreConfiguration::Current().production.oauthBase + "/auth/realms/bz/protocol/openid-connect/token");
        EXPECT_EQ(o2->refreshTokenUrl(), o2->tokenUrl());
        EXPECT_EQ(o2->grantFlowExtension(), O2::GrantFlowExtensionPkce);
        EXPECT_NE(o2->replyServer, nullptr);
    }
}

TEST_F(BazaarServiceTest, AccountFilledFromToken)
{
    auto service = make();
    const QVariantMap map{{"token.tessaro-v2", tokenWith({{"preferred_username", "ann"}, {"email", "ann@example.com"}})},
                          {"refreshtoken.tessaro-v2", "r"}};
    NVBZAccount account(NVBZBazaarService::kAccountType);
    service.UpdateAccountWithOAuthResponse(&account, map);
    EXPECT_EQ(account.GetDisplayName(), "ann");
    EXPECT_EQ(account.accountID, "ann@example.com");
    EXPECT_EQ(account.GetTokenMap(), map);

    NVBZAccount bare(NVBZBazaarService::kAccountType);
    // With neither preferred_username nor email among the claims both fields stay empty; sub is
    // not used in their place.
    service.UpdateAccountWithOAuthResponse(&bare, {{"token.tessaro-v2", tokenWith({{"sub", "1"}})}});
    EXPECT_TRUE(bare.accountID.isEmpty());
    EXPECT_TRUE(bare.GetDisplayName().isEmpty());
}

TEST_F(BazaarServiceTest, AutoLoginAddress)
{
    storetest::LogCapture log;
    auto service = make();
    NVBZAccount account(NVBZBazaarService::kAccountType);
    // The characters +, / and & have a meaning in URLs. An unescaped & would split the token and
    // add a query item, which the count of two below would catch.
    account.SetTokenMap({{"token.tessaro-v2", "a+b/c&d"}});
    const QUrl url = service.GetOutboundLinkWithAutoLogin(&account, "https://bazaar.example/items?id=1&x=a b");
    const QString text = url.toString(QUrl::FullyEncoded);
    const QString website = NVBZStoreConfiguration::Current().production.websiteBase;
    EXPECT_TRUE(text.startsWith(website + "api/auth/login?token=")) << text.toStdString();
    // The website base already ends in a slash, so the path must be appended without one. The
    // search starts behind the base to skip its own "://", and it also requires the slashes of the
    // redirect address to be percent-encoded.
    EXPECT_EQ(text.mid(website.size()).indexOf("//"), -1);
    const QUrlQuery query(url);
    ASSERT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItems()[0].first, "token");
    EXPECT_EQ(query.queryItems()[1].first, "redirect");
    EXPECT_EQ(query.queryItemValue("token", QUrl::FullyDecoded), "a+b/c&d");
    EXPECT_EQ(query.queryItemValue("redirect", QUrl::FullyDecoded), "https://bazaar.example/items?id=1&x=a b");
    // The token may travel in the link but must not appear in the log output captured since the
    // start of the test.
    log.expectNoneOf({"a+b/c&d"});
}

}  // namespace

#include "oauth2/O2.h"
#include "store/NVBZAuthInMemorySettingsStore.h"
#include "store/NVBZAuthenticator.h"
#include "store/NVBZOAuthExternalReplyServer.h"
#include "store/NVBZOAuthRequestor.h"
#include "store/NVBZService.h"
#include "store/NVBZServiceInstance.h"
#include "store/tests/BrowserCatcher.h"
#include "store/tests/StoreTestSupport.h"

#include <QSignalSpy>
#include <QUrlQuery>

using storetest::BrowserCatcher;
using storetest::LogCapture;
using storetest::TestServer;
using storetest::waitFor;

namespace {

const QString kClientId = QStringLiteral("tessaro-v2");
const QString kAccess = QStringLiteral("access-token-XYZ");
const QString kRefresh = QStringLiteral("refresh-token-QRS");

// A service whose endpoints are on the test server (or an unknown host).
class TestService : public NVBZService {
public:
    TestService(QString origin, std::shared_ptr<NVBZOAuthExternalReplyServer> replyServer)
        : mOrigin(std::move(origin)), mReplyServer(std::move(replyServer))
    {
    }
    QString authorizeUrl;
    QString GetCurrentAPIBaseURLString() override { return mOrigin + "/api"; }
    QString GetCurrentOAuthRequestURLString() override { return authorizeUrl.isEmpty() ? mOrigin + "/authorize" : authorizeUrl; }
    QString GetCreateAccountRequestURLString() override { return mOrigin + "/register"; }
    QString GetLogoutRequestURLString() override { return mOrigin + "/logout"; }
    O2* BuildO2(QVariantMap* tokenMap, QNetworkAccessManager* manager, QObject* parent) override
    {
        auto* authenticator = new NVBZAuthenticator(parent, manager, new NVBZAuthInMemorySettingsStore(tokenMap, parent));
        authenticator->setClientId(kClientId);
        authenticator->setScope(QStringLiteral("openid"));
        authenticator->setGrantFlowExtension(O2::GrantFlowExtensionPkce);
        authenticator->setTokenUrl(mOrigin + "/token");
        authenticator->setLocalhostPolicy(QStringLiteral("https://store.example/redirect"));
        authenticator->replyServer = mReplyServer;
        return authenticator;
    }
    NVBZOAuthRequestor* BuildRequestor(QNetworkAccessManager* manager, O2* authenticator, QObject* parent) override
    {
        auto* requestor = new NVBZOAuthRequestor(manager, authenticator, parent);
        requestor->setAccessTokenInAuthenticationHTTPHeaderFormat(QStringLiteral("Bearer %1"));
        return requestor;
    }
    void UpdateAccountWithOAuthResponse(NVBZAccount*, const QVariantMap&) override {}

private:
    QString mOrigin;
    std::shared_ptr<NVBZOAuthExternalReplyServer> mReplyServer;
};

QVariantMap linkedMap()
{
    return {{"token." + kClientId, kAccess},
            {"refreshtoken." + kClientId, kRefresh},
            {"expires." + kClientId, QString::number(QDateTime::currentSecsSinceEpoch() + 3600)},
            {"linked." + kClientId, QStringLiteral("1")}};
}

class ServiceInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storetest::ensureApp();
        service = std::make_shared<TestService>(server.origin(), replyServer);
    }
    void TearDown() override
    {
        instance.reset();
        log.expectNoneOf({kAccess, kRefresh, QStringLiteral("the-auth-code"), verifier});
    }
    void create(const QVariantMap& map)
    {
        instance = std::make_unique<NVBZServiceInstance>(map, service);
        succeeded = std::make_unique<QSignalSpy>(instance.get(), &NVBZServiceInstance::linkingSucceeded);
        failed = std::make_unique<QSignalSpy>(instance.get(), &NVBZServiceInstance::linkingFailed);
        unlinked = std::make_unique<QSignalSpy>(instance.get(), &NVBZServiceInstance::unlinked);
        tokenChanged = std::make_unique<QSignalSpy>(instance.get(), &NVBZServiceInstance::tokenChanged);
    }
    int signalCount() const { return succeeded->count() + failed->count() + unlinked->count() + tokenChanged->count(); }

    LogCapture log;
    TestServer server;
    BrowserCatcher browser;
    std::shared_ptr<NVBZOAuthExternalReplyServer> replyServer = std::make_shared<NVBZOAuthExternalReplyServer>();
    std::shared_ptr<TestService> service;
    std::unique_ptr<NVBZServiceInstance> instance;
    std::unique_ptr<QSignalSpy> succeeded, failed, unlinked, tokenChanged;
    QString verifier;
};

TEST_F(ServiceInstanceTest, LoginRunsFromHostCheckToLinked)
{
    create({});
    EXPECT_FALSE(instance->linked());
    instance->linkWithLogin();
    instance->linkWithLogin();  // joins the login that is starting
    ASSERT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
    storetest::drainEvents();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(log.contains("[BZ] starting OAuth..."));

    const QUrlQuery query(browser.opened.first());
    EXPECT_EQ(browser.opened.first().path(), QStringLiteral("/authorize"));
    verifier = static_cast<O2*>(instance->authenticator)->codeVerifier();
    server.setConfig(QJsonObject{
        {"code", QJsonObject{{"expect", QJsonObject{{"client_id", kClientId},
                                                    {"redirect_uri", "https://store.example/redirect"},
                                                    {"code", "the-auth-code"}}},
                             {"challenge", query.queryItemValue("code_challenge")},
                             {"response", QJsonObject{{"access_token", kAccess}, {"refresh_token", kRefresh}, {"expires_in", 3600}}}}}});
    ASSERT_TRUE(replyServer->handleMessage("code=the-auth-code&state=" + query.queryItemValue("state")));
    ASSERT_TRUE(waitFor([&] { return succeeded->count() == 1; }));
    EXPECT_TRUE(instance->linked());
    EXPECT_EQ(instance->tokenMap.value("token." + kClientId).toString(), kAccess);
    EXPECT_TRUE(log.contains("[BZ] service linked"));

    // Already linked: the login answers at once and none of the four signals follows.
    instance->linkWithLogin();
    ASSERT_TRUE(waitFor([&] { return log.count("[BZ] starting OAuth...") == 2; }));
    storetest::drainEvents();
    EXPECT_EQ(signalCount(), 1);
    EXPECT_EQ(browser.opened.size(), 1);
}

TEST_F(ServiceInstanceTest, AnUnknownHostAbortsTheLogin)
{
    service->authorizeUrl = QStringLiteral("http://nonexistent-host.invalid/authorize");
    create(linkedMap());
    instance->linkWithRegistration();
    ASSERT_TRUE(waitFor([&] { return failed->count() == 1; }));
    EXPECT_TRUE(log.contains("[BZ] linking aborted (network unreachable)"));
    EXPECT_TRUE(instance->linked());  // the tokens stay
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(ServiceInstanceTest, RegistrationWhileLinkedDropsTheTokensLocally)
{
    create(linkedMap());
    instance->linkWithRegistration();
    ASSERT_TRUE(waitFor([&] { return unlinked->count() == 1 && browser.opened.size() == 1; }));
    EXPECT_EQ(browser.opened.first().path(), QStringLiteral("/register"));
    EXPECT_EQ(server.count("/logout"), 0);
    EXPECT_FALSE(instance->linked());
}

TEST_F(ServiceInstanceTest, UnlinkSendsTheLogoutOnlyWhenLinked)
{
    create({});
    instance->unlink();
    storetest::drainEvents();
    EXPECT_EQ(signalCount(), 0);

    instance.reset();
    create(linkedMap());
    EXPECT_TRUE(instance->linked());
    instance->unlink();
    ASSERT_TRUE(waitFor([&] { return unlinked->count() == 1 && server.count("/logout") == 1; }));
    const QJsonObject logout = server.requests().back();
    EXPECT_EQ(logout.value("method").toString(), QStringLiteral("POST"));
    EXPECT_EQ(logout.value("body").toString(), "client_id=" + kClientId + "&refresh_token=" + kRefresh);
    EXPECT_EQ(logout.value("headers").toObject().value("content-type").toString(),
              QStringLiteral("application/x-www-form-urlencoded"));
    EXPECT_TRUE(instance->tokenMap.value("token." + kClientId).toString().isEmpty());
    EXPECT_TRUE(log.contains("[BZ] service unlinked"));
}

TEST_F(ServiceInstanceTest, ARefreshAnswered400UnlinksATimeoutKeepsTheLink)
{
    create(linkedMap());
    emit instance->authenticator->refreshFinished(QNetworkReply::TimeoutError);
    storetest::drainEvents();
    EXPECT_TRUE(instance->linked());
    EXPECT_EQ(signalCount(), 0);
    EXPECT_TRUE(log.contains("[BZ] service token refresh failed with (4) 'TimeoutError'"));

    server.setConfig(QJsonObject{{"refresh", QJsonObject{{"statuses", QJsonArray{400}}}}});
    static_cast<O2*>(instance->authenticator)->refresh();
    ASSERT_TRUE(waitFor([&] { return unlinked->count() == 1; }));
    EXPECT_TRUE(log.contains("[BZ] service token refresh failed with (302) 'ProtocolInvalidOperationError'"));
    EXPECT_TRUE(log.contains("[BZ] refresh token is expected to be invalid"));
    EXPECT_FALSE(instance->linked());
    EXPECT_TRUE(waitFor([&] { return server.count("/logout") == 1; }));

    instance.reset();
    create(linkedMap());
    server.setConfig(QJsonObject{{"refresh", QJsonObject{{"expect", QJsonObject{{"refresh_token", kRefresh}, {"client_id", kClientId}}},
                                                         {"statuses", QJsonArray{200}},
                                                         {"response", QJsonObject{{"access_token", "access-new"}, {"expires_in", 60}}}}}});
    static_cast<O2*>(instance->authenticator)->refresh();
    ASSERT_TRUE(waitFor([&] { return tokenChanged->count() == 1; }));
    EXPECT_EQ(instance->tokenMap.value("token." + kClientId).toString(), QStringLiteral("access-new"));
}

TEST(ServiceTokenClaims, DecodesTheMiddlePartOfADottedToken)
{
    storetest::ensureApp();
    LogCapture log;
    const QVariantMap claims = NVBZService::GetVariantMapFromToken(
        "h.eyJlbWFpbCI6ImExMDBAZXhhbXBsZS5jb20iLCJuYW1lIjoiWm_DqyB-Pz4iLCJuIjoxMDB9.s");
    EXPECT_EQ(claims.value("email").toString(), QStringLiteral("a100@example.com"));
    EXPECT_EQ(claims.value("name").toString(), QString::fromUtf8("Zo\xc3\xab ~?>"));
    EXPECT_EQ(NVBZService::GetVariantMapFromToken("h.eyJhIjoxfQ==.s").value("a").toInt(), 1);
    EXPECT_EQ(NVBZService::GetVariantMapFromToken("h.eyJhIjoxfQ.s").value("a").toInt(), 1);

    struct Case {
        const char* token;
        const char* logged;  // nullptr: nothing
    };
    const Case cases[] = {
        {"h.eyJhIjoxfQ", nullptr},
        {"a.eyJhIjoxfQ.b.c", nullptr},
        {"", nullptr},
        {"h.bm90IGpzb24.s", "error while decoding payload JSON"},  // "not json"
        {"h.WzEsMl0.s", "error while creating temp JSONDocument"},  // [1,2]
        {"h..s", "error while"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        log.lines.clear();
        EXPECT_TRUE(NVBZService::GetVariantMapFromToken(c.token).isEmpty());
        if (c.logged == nullptr)
            EXPECT_TRUE(log.lines.empty());
        else
            EXPECT_TRUE(log.contains(c.logged));
    }
}

}  // namespace


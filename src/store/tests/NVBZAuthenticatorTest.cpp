/*
 * Drives NVBZAuthenticator through complete OAuth logins without a browser or a real provider.
 * link() emits the authorisation address and registers a handler for its state with the reply
 * server; a test then plays the browser by passing an answer to handleMessage(), and a local
 * TestServer plays the token endpoint. Tokens end up in the fixture's tokenMap by way of the
 * in-memory store, so storage can be checked directly. Network steps finish in the event loop,
 * hence the waits before their results are read.
 */
#include "store/NVBZAuthInMemorySettingsStore.h"
#include "store/NVBZAuthenticator.h"
#include "store/NVBZOAuthExternalReplyServer.h"
#include "store/NVBZOAuthReplyHandler.h"
#include "store/tests/StoreTestSupport.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrlQuery>

using storetest::LogCapture;
using storetest::TestServer;

namespace {

const QString kClientId = QStringLiteral("tessaro-v2");
const QString kClientSecret = QStringLiteral("client-secret-9");

class AuthenticatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storetest::ensureApp();
        store = new NVBZAuthInMemorySettingsStore(&tokenMap, nullptr);
        authenticator = std::make_unique<NVBZAuthenticator>(nullptr, &manager, store);
        authenticator->setClientId(kClientId);
        authenticator->setClientSecret(kClientSecret);
        authenticator->setScope(QStringLiteral("openid profile"));
        authenticator->setGrantFlow(O2::GrantFlowAuthorizationCode);
        authenticator->setGrantFlowExtension(O2::GrantFlowExtensionPkce);
        authenticator->setRequestUrl(QStringLiteral("https://accounts.example/authorize?prompt=login"));
        authenticator->setLocalhostPolicy(QStringLiteral("http://127.0.0.1:%1/"));
        authenticator->setLocalPort(8123);
        // Shared with the fixture, so tests can look up handlers by state and feed in answers.
        authenticator->replyServer = replyServer;
    }
    void TearDown() override
    {
        // The authenticator works on a raw pointer to the store, so it has to go first. The store
        // was created without a parent and is deleted by hand.
        authenticator.reset();
        delete store;
    }

    // Runs link() and returns the address it asks the browser to open.
    QUrl linkAndCaptureUrl()
    {
        // The spy has to be connected before link(), which emits the signal before it returns.
        QSignalSpy browser(authenticator.get(), &O0BaseAuth::openBrowser);
        authenticator->link();
        EXPECT_EQ(browser.count(), 1);
        // EXPECT_EQ does not end the function, so a missing signal must be handled here, or at(0)
        // would read past the end of the list.
        return browser.isEmpty() ? QUrl() : browser.at(0).at(0).toUrl();
    }

    QVariantMap tokenMap;
    QNetworkAccessManager manager;
    NVBZAuthInMemorySettingsStore* store = nullptr;
    std::shared_ptr<NVBZOAuthExternalReplyServer> replyServer = std::make_shared<NVBZOAuthExternalReplyServer>();
    std::unique_ptr<NVBZAuthenticator> authenticator;
};

TEST(AuthenticatorPkce, Rfc7636AppendixBChallenge)
{
    // The sample pair from the RFC: SHA-256 of the verifier, in base64url without padding. The
    // 32-byte digest gives 43 characters.
    EXPECT_EQ(NVBZAuthenticator::codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              QByteArray("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST_F(AuthenticatorTest, AuthorisationAddressCarriesTheItemsInOrderWithPkce)
{
    authenticator->setApiKey(QStringLiteral("key-1"));
    // Given as zeta then alpha, but expected as alpha then zeta below, since the map sorts its
    // keys. The fixed items come first.
    authenticator->setExtraRequestParams({{QStringLiteral("zeta"), 2}, {QStringLiteral("alpha"), QStringLiteral("a")}});
    const QUrl url = linkAndCaptureUrl();

    EXPECT_EQ(url.adjusted(QUrl::RemoveQuery).toString(), QStringLiteral("https://accounts.example/authorize"));
    // Spaces in the scope are sent as "+". The replacement is kept in the authenticator too, so
    // scope() returns "openid+profile" after link().
    EXPECT_TRUE(url.query().contains(QStringLiteral("scope=openid+profile")));
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    QStringList keys;
    for (const auto& item : items)
        keys << item.first;
    // The "prompt" item of the request address is absent: the query built by link() takes the
    // place of the one already there.
    EXPECT_EQ(keys, (QStringList{"response_type", "client_id", "redirect_uri", "scope", "state", "api_key",
                                 "code_challenge", "code_challenge_method", "alpha", "zeta"}));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("response_type"), QStringLiteral("code"));
    EXPECT_EQ(query.queryItemValue("client_id"), kClientId);
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), QStringLiteral("http://127.0.0.1:8123/"));
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    EXPECT_EQ(authenticator->scope(), QStringLiteral("openid+profile"));

    const QString state = query.queryItemValue("state");
    // Thirty-two lower-case hex digits, that is 16 bytes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(state).hasMatch()) << state.toStdString();
    const QString verifier = authenticator->codeVerifier();
    // Forty-three is the shortest verifier the RFC permits, and what 32 bytes come to in unpadded
    // base64url.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(verifier).hasMatch());
    EXPECT_EQ(query.queryItemValue("code_challenge").toLatin1(), NVBZAuthenticator::codeChallenge(verifier.toLatin1()));
    EXPECT_NE(replyServer->findReplyHandler(state), nullptr);

    // A second login: a new state and verifier; the first state is no longer accepted.
    const QUrl again = linkAndCaptureUrl();
    const QString state2 = QUrlQuery(again).queryItemValue("state");
    EXPECT_NE(state2, state);
    EXPECT_NE(authenticator->codeVerifier(), verifier);
    // Just one login can be pending. Starting another drops the earlier handler, so a late answer
    // to the first address finds nothing to accept it.
    EXPECT_EQ(replyServer->findReplyHandler(state), nullptr);
    EXPECT_NE(replyServer->findReplyHandler(state2), nullptr);
}

TEST_F(AuthenticatorTest, ImplicitFlowAndAPolicyWithoutPort)
{
    // SetUp() leaves the PKCE extension switched on. It applies to the code flow only, so no
    // challenge may appear here.
    authenticator->setGrantFlow(O2::GrantFlowImplicit);
    // Without a %1 the policy is used as it stands and the local port plays no part.
    authenticator->setLocalhostPolicy(QStringLiteral("https://store.example/redirect"));
    const QUrlQuery query(linkAndCaptureUrl());
    EXPECT_EQ(query.queryItemValue("response_type"), QStringLiteral("token"));
    EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), QStringLiteral("https://store.example/redirect"));
    EXPECT_FALSE(query.hasQueryItem("code_challenge"));
    EXPECT_FALSE(query.hasQueryItem("code_challenge_method"));
}

TEST_F(AuthenticatorTest, LinkedOrServerlessLinkKeepsTheStoredLogin)
{
    authenticator->setToken(QStringLiteral("tok"));
    authenticator->setLinked(true);
    QSignalSpy succeeded(authenticator.get(), &O0BaseAuth::linkingSucceeded);
    QSignalSpy failed(authenticator.get(), &O0BaseAuth::linkingFailed);
    QSignalSpy browser(authenticator.get(), &O0BaseAuth::openBrowser);
    // An authenticator that is already linked reports success at once and opens no browser.
    authenticator->link();
    EXPECT_EQ(succeeded.count(), 1);

    authenticator->setLinked(false);
    // Clears only the authenticator's reference; the fixture's own keeps the reply server alive,
    // to be put back further down. Without a server no answer could arrive, so link() fails before
    // it touches the stored token.
    authenticator->replyServer.reset();
    authenticator->link();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(browser.count(), 0);
    EXPECT_EQ(tokenMap.value(QStringLiteral("token.") + kClientId).toString(), QStringLiteral("tok"));

    authenticator->replyServer = replyServer;
    authenticator->setGrantFlow(O2::GrantFlowDevice);
    LogCapture log;
    authenticator->link();
    EXPECT_TRUE(log.contains("Unimplemented code."));
    EXPECT_EQ(browser.count(), 0);
    // Unlike the two early exits above, this call went far enough to clear the stored token,
    // although the device flow opens no browser.
    EXPECT_TRUE(authenticator->token().isEmpty());
}

TEST_F(AuthenticatorTest, AnswerIsExchangedAtTheTokenEndpointAndStored)
{
    TestServer server;
    authenticator->setTokenUrl(server.url(QStringLiteral("/token")).toString());
    LogCapture log;
    const QUrl url = linkAndCaptureUrl();
    const QUrlQuery query(url);
    // Configured only after link(), because the challenge that the server compares with the posted
    // verifier exists only once the address has been built.
    server.setConfig(QJsonObject{
        {"code", QJsonObject{{"expect", QJsonObject{{"client_id", kClientId},
                                                    {"client_secret", kClientSecret},
                                                    {"redirect_uri", "http://127.0.0.1:8123/"},
                                                    {"code", "auth+code/77"}}},
                             {"challenge", query.queryItemValue("code_challenge")},
                             {"response", QJsonObject{{"access_token", "access-AAA"},
                                                      {"refresh_token", "refresh-RRR"},
                                                      {"expires_in", 3600},
                                                      {"id_token", "id.token.text"}}}}},
    });
    QSignalSpy succeeded(authenticator.get(), &O0BaseAuth::linkingSucceeded);
    QSignalSpy linkedChanged(authenticator.get(), &O0BaseAuth::linkedChanged);
    const QString verifier = authenticator->codeVerifier();

    // The code arrives percent-encoded: "auth%2Bcode%2F77" has to be decoded to "auth+code/77" and
    // encoded again for the token request. If the plus sign were sent bare, a form decoder would
    // read it as a space and the expected code would not match.
    ASSERT_TRUE(replyServer->handleMessage(
        QStringLiteral("code=auth%2Bcode%2F77&state=") + query.queryItemValue("state")));
    ASSERT_TRUE(storetest::waitFor([&] { return succeeded.count() == 1; }));
    EXPECT_EQ(linkedChanged.count(), 1);
    EXPECT_EQ(tokenMap.value(QStringLiteral("token.") + kClientId).toString(), QStringLiteral("access-AAA"));
    EXPECT_EQ(tokenMap.value(QStringLiteral("refreshtoken.") + kClientId).toString(), QStringLiteral("refresh-RRR"));
    EXPECT_EQ(tokenMap.value(QStringLiteral("linked.") + kClientId).toString(), QStringLiteral("1"));
    // expires() is an absolute time in seconds: now plus the 3600 from the response. Comparing
    // with 3500 leaves 100 seconds for a slow run.
    EXPECT_GT(authenticator->expires(), QDateTime::currentSecsSinceEpoch() + 3500);
    // Response fields without a place of their own, such as id_token, are kept in extraTokens().
    EXPECT_EQ(authenticator->extraTokens().value(QStringLiteral("id_token")).toString(), QStringLiteral("id.token.text"));
    // The code is searched for in decoded and encoded form, since either could be logged.
    log.expectNoneOf({QStringLiteral("access-AAA"), QStringLiteral("refresh-RRR"), QStringLiteral("auth+code/77"),
                      QStringLiteral("auth%2Bcode"), verifier, kClientSecret});
}

TEST_F(AuthenticatorTest, AWrongVerifierOrAnExpiredLoginFails)
{
    TestServer server;
    authenticator->setTokenUrl(server.url(QStringLiteral("/token")).toString());
    QSignalSpy failed(authenticator.get(), &O0BaseAuth::linkingFailed);

    const QString state = QUrlQuery(linkAndCaptureUrl()).queryItemValue("state");
    // The challenge is the RFC's sample, which the freshly generated verifier does not match, so
    // the server refuses an otherwise correct request.
    server.setConfig(QJsonObject{{"code", QJsonObject{{"expect", QJsonObject{{"client_id", kClientId},
                                                                          {"client_secret", kClientSecret},
                                                                          {"redirect_uri", "http://127.0.0.1:8123/"},
                                                                          {"code", "c1"}}},
                                                     {"challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
                                                     {"response", QJsonObject{{"access_token", "a"}}}}}});
    // Still true: the return value says that the state was recognised, not that the exchange
    // worked. The refusal arrives later as linkingFailed.
    ASSERT_TRUE(replyServer->handleMessage(QStringLiteral("code=c1&state=") + state));
    ASSERT_TRUE(storetest::waitFor([&] { return failed.count() == 1; }));
    EXPECT_FALSE(authenticator->linked());
    // A refused code is not tried again.
    EXPECT_EQ(server.count(QStringLiteral("/token")), 1);

    const QString state2 = QUrlQuery(linkAndCaptureUrl()).queryItemValue("state");
    // Shortens the wait for an answer to one millisecond, so the login expires without a message
    // ever being delivered.
    replyServer->findReplyHandler(state2)->setTimeout(std::chrono::milliseconds(1));
    ASSERT_TRUE(storetest::waitFor([&] { return failed.count() == 2; }));
    // Lets queued clean-up run before the state is tried. After that the expired state is unknown,
    // and even a well-formed answer is turned away.
    storetest::drainEvents();
    EXPECT_FALSE(replyServer->handleMessage(QStringLiteral("code=c1&state=") + state2));
}

TEST_F(AuthenticatorTest, AFailedRefreshKeepsTheTokens)
{
    authenticator->setToken(QStringLiteral("tok"));
    authenticator->setLinked(true);
    QSignalSpy refreshed(authenticator.get(), &O2::refreshFinished);

    // With no refresh token there is nothing to send, so the error is signalled before refresh()
    // returns and no wait is needed.
    authenticator->refresh();  // no refresh token
    ASSERT_EQ(refreshed.count(), 1);
    EXPECT_EQ(refreshed.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::AuthenticationRequiredError);

    authenticator->setRefreshToken(QStringLiteral("ref"));
    // Nothing listens on this port, which gives a real refused connection and so exercises the
    // network error path.
    authenticator->setTokenUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(storetest::closedPort()));
    LogCapture log;
    authenticator->refresh();
    ASSERT_TRUE(storetest::waitFor([&] { return refreshed.count() == 2; }));
    EXPECT_EQ(refreshed.at(1).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::ConnectionRefusedError);
    EXPECT_TRUE(log.contains("O2::onRefreshError: ConnectionRefusedError"));
    // A failed refresh may be temporary, so it must not log the user out: token, refresh token and
    // linked state stay as they were, and a later refresh can still work.
    EXPECT_EQ(authenticator->token(), QStringLiteral("tok"));
    EXPECT_EQ(authenticator->refreshToken(), QStringLiteral("ref"));
    EXPECT_TRUE(authenticator->linked());
}

}  // namespace

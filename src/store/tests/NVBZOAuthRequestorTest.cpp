#include "store/NVBZAuthInMemorySettingsStore.h"
#include "store/NVBZAuthenticator.h"
#include "store/NVBZClock.h"
#include "store/NVBZOAuthRequestor.h"
#include "store/tests/StoreTestSupport.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>

using namespace std::chrono_literals;
using storetest::LogCapture;
using storetest::TestServer;
using storetest::waitFor;

namespace {

// Records every request the queue (and the OAuth client) hands to the network layer, as it
// is handed over.
class CountingManager : public QNetworkAccessManager {
public:
    struct Sent {
        QUrl url;
        QByteArray verb;
        bool hasAuthorization;
        QByteArray authorization;
    };
    std::vector<Sent> sent;

    int count(const QString& path) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.url.path() == path; }));
    }
    const Sent* last(const QString& path) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->url.path() == path)
                return &*it;
        return nullptr;
    }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        static const char* const kVerbs[] = {"", "HEAD", "GET", "PUT", "POST", "DELETE", ""};
        const QByteArray verb = op == CustomOperation
                                    ? request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray()
                                    : QByteArray(kVerbs[op]);
        sent.push_back({request.url(), verb, request.hasRawHeader("Authorization"), request.rawHeader("Authorization")});
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

const QString kClientId = QStringLiteral("tessaro-v2");

class RequestorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        storetest::ensureApp();
        NVBZClock::freeze();
        store = new NVBZAuthInMemorySettingsStore(&tokenMap, nullptr);
        authenticator = new NVBZAuthenticator(nullptr, &manager, store);
        authenticator->setClientId(kClientId);
        authenticator->setTokenUrl(server.url("/token").toString());
        authenticator->setToken(QStringLiteral("access-1"));
        authenticator->setRefreshToken(QStringLiteral("refresh-1"));
        authenticator->setExpires(NVBZClock::epochSeconds() + 3600);
        authenticator->setLinked(true);
        requestor = new NVBZOAuthRequestor(&manager, authenticator, nullptr);
        requestor->setAccessTokenInAuthenticationHTTPHeaderFormat(QStringLiteral("Bearer %1"));
        config = QJsonObject{
            {"refresh", QJsonObject{{"expect", QJsonObject{{"refresh_token", "refresh-1"}, {"client_id", kClientId}}},
                                    {"response", QJsonObject{{"access_token", "access-2"}, {"expires_in", 3600}}}}},
            {"routes", QJsonObject{{"/fast", QJsonObject{{"body", "fast body"}}}}},
        };
        server.setConfig(config);
    }
    void TearDown() override
    {
        server.setConfig(QJsonObject{{"release", true}});
        delete requestor;
        delete authenticator;
        delete store;
        NVBZClock::release();
        log.expectNoneOf({QStringLiteral("access-1"), QStringLiteral("access-2"), QStringLiteral("refresh-1")});
    }

    void route(const QString& path, const QJsonObject& spec)
    {
        QJsonObject routes = config.value("routes").toObject();
        routes.insert(path, spec);
        config.insert("routes", routes);
        server.setConfig(config);
    }
    QNetworkRequest at(const QString& path) { return QNetworkRequest(server.url(path)); }
    // Moves the frozen clock and lets the queue look at its requests again.
    void advance(std::chrono::milliseconds step)
    {
        NVBZClock::advance(step);
        requestor->startProcess();
        storetest::drainEvents();
    }

    LogCapture log;
    TestServer server;
    QJsonObject config;
    QVariantMap tokenMap;
    CountingManager manager;
    NVBZAuthInMemorySettingsStore* store = nullptr;
    NVBZAuthenticator* authenticator = nullptr;
    NVBZOAuthRequestor* requestor = nullptr;
};

TEST_F(RequestorTest, TenRequestsAtMostInFlight)
{
    std::vector<QFuture<NetworkResponse>> futures;
    futures.push_back(requestor->get(at("/fast")));
    for (int i = 0; i < 9; ++i)
        futures.push_back(requestor->get(at(QStringLiteral("/hold%1").arg(i))));
    futures.push_back(requestor->get(at("/fast")));
    size_t sentWhenFirstFinished = 0;
    futures[0].then([&](const NetworkResponse&) { sentWhenFirstFinished = manager.sent.size(); });

    ASSERT_TRUE(waitFor([&] { return futures[0].isFinished(); }));
    EXPECT_EQ(sentWhenFirstFinished, 10u);
    EXPECT_EQ(futures[0].result().data, QByteArray("fast body"));
    ASSERT_TRUE(waitFor([&] { return manager.sent.size() == 11u; }));
    for (const auto& sent : manager.sent)
        EXPECT_EQ(sent.authorization, QByteArray("Bearer access-1"));
    server.setConfig(QJsonObject{{"release", true}});
    ASSERT_TRUE(waitFor([&] { return std::all_of(futures.begin(), futures.end(), [](auto& f) { return f.isFinished(); }); }));
    EXPECT_EQ(futures[5].result().error, QNetworkReply::NoError);
}

TEST_F(RequestorTest, ATokenExpiringWithinFiveSecondsIsRefreshedFirst)
{
    authenticator->setExpires(NVBZClock::epochSeconds() + 3);
    QFuture<NetworkResponse> future = requestor->get(at("/fast"));
    ASSERT_TRUE(waitFor([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result().error, QNetworkReply::NoError);
    ASSERT_EQ(manager.sent.size(), 2u);
    EXPECT_EQ(manager.sent[0].url.path(), QStringLiteral("/token"));
    EXPECT_FALSE(manager.sent[0].hasAuthorization);
    EXPECT_EQ(manager.sent[1].authorization, QByteArray("Bearer access-2"));
    EXPECT_EQ(tokenMap.value(QStringLiteral("token.") + kClientId).toString(), QStringLiteral("access-2"));
}

TEST_F(RequestorTest, AnEmptyHeaderFormatSendsNoAuthorization)
{
    requestor->setAccessTokenInAuthenticationHTTPHeaderFormat(QString());
    QFuture<NetworkResponse> future = requestor->get(at("/fast"));
    ASSERT_TRUE(waitFor([&] { return future.isFinished(); }));
    ASSERT_EQ(manager.sent.size(), 1u);
    EXPECT_FALSE(manager.sent[0].hasAuthorization);
}

TEST_F(RequestorTest, ServerErrorsAreRetriedAfterOneTwoAndFourSeconds)
{
    struct Case {
        QJsonArray statuses;
        QNetworkReply::NetworkError expected;
    };
    const Case cases[] = {
        {{500, 500, 500, 500}, QNetworkReply::InternalServerError},
        {{500, 500, 500, 200}, QNetworkReply::NoError},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const QString path = QStringLiteral("/flaky%1").arg(n++);
        route(path, QJsonObject{{"statuses", c.statuses}, {"body", "answer"}});
        QFuture<NetworkResponse> future = requestor->get(at(path));
        for (int attempt = 1; attempt <= 3; ++attempt) {
            ASSERT_TRUE(waitFor([&] { return manager.count(path) == attempt && !requestor->isSendingRequest(); }));
            const auto wait = std::chrono::milliseconds(1000 << (attempt - 1));
            advance(wait - 1ms);
            EXPECT_EQ(manager.count(path), attempt) << "re-sent before its time";
            advance(1ms);
        }
        ASSERT_TRUE(waitFor([&] { return future.isFinished(); }));
        EXPECT_EQ(manager.count(path), 4);
        EXPECT_EQ(future.result().error, c.expected);
        EXPECT_EQ(future.result().data, QByteArray("answer"));
    }
}

TEST_F(RequestorTest, ARejectedRequestIsRefreshedAndSentAgainAtMostTwice)
{
    route("/private", QJsonObject{{"statuses", QJsonArray{401, 200}}, {"body", "mine"}});
    QFuture<NetworkResponse> once = requestor->get(at("/private"));
    ASSERT_TRUE(waitFor([&] { return once.isFinished(); }));
    EXPECT_EQ(once.result().error, QNetworkReply::NoError);
    EXPECT_EQ(manager.count("/token"), 1);
    EXPECT_EQ(manager.last("/private")->authorization, QByteArray("Bearer access-2"));

    route("/never", QJsonObject{{"statuses", QJsonArray{401}}, {"body", "no"}});
    QFuture<NetworkResponse> never = requestor->get(at("/never"));
    ASSERT_TRUE(waitFor([&] { return never.isFinished(); }));
    EXPECT_EQ(never.result().error, QNetworkReply::AuthenticationRequiredError);
    EXPECT_EQ(manager.count("/never"), 3);
    EXPECT_EQ(manager.count("/token"), 3);
}

TEST_F(RequestorTest, AFailedRefreshEndsTheRejectedRequest)
{
    config.insert("refresh", QJsonObject{{"statuses", QJsonArray{400}}});
    route("/private", QJsonObject{{"statuses", QJsonArray{401}}, {"body", "no"}});
    QFuture<NetworkResponse> future = requestor->get(at("/private"));
    ASSERT_TRUE(waitFor([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result().error, QNetworkReply::AuthenticationRequiredError);
    EXPECT_TRUE(future.result().data.isEmpty());
    EXPECT_EQ(manager.count("/token"), 1);
    EXPECT_EQ(authenticator->token(), QStringLiteral("access-1"));
}

TEST_F(RequestorTest, AnUnreachableTokenEndpointBacksOffAndGivesUpAfterFiveRefreshes)
{
    authenticator->setTokenUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(storetest::closedPort()));
    authenticator->setExpires(NVBZClock::epochSeconds() - 10);
    QFuture<NetworkResponse> future = requestor->get(at("/fast"));
    QFuture<bool> valid = requestor->ensureAccessTokenValid();
    QSignalSpy failures(authenticator, &O2::refreshFinished);

    const std::chrono::milliseconds backoff[] = {1000ms, 2000ms, 4000ms, 8000ms};
    for (int refresh = 1; refresh <= 4; ++refresh) {
        // Let the failure come back, then check nothing is tried before the pause is over.
        ASSERT_TRUE(waitFor([&] { return failures.count() == refresh; }));
        storetest::drainEvents();
        EXPECT_EQ(manager.count("/token"), refresh);
        advance(backoff[refresh - 1] - 1ms);
        EXPECT_EQ(manager.count("/token"), refresh);
        if (refresh == 1) {
            ASSERT_TRUE(waitFor([&] { return valid.isFinished(); }));
            EXPECT_FALSE(valid.result());
        }
        EXPECT_FALSE(future.isFinished());
        advance(1ms);
    }
    ASSERT_TRUE(waitFor([&] { return future.isFinished(); }));
    EXPECT_EQ(manager.count("/token"), 5);
    EXPECT_EQ(future.result().error, QNetworkReply::AuthenticationRequiredError);
    EXPECT_EQ(manager.count("/fast"), 0);

    // Nothing waits any more: no further refreshes however long it stays unreachable.
    advance(120s);
    advance(120s);
    EXPECT_EQ(manager.count("/token"), 5);
}

TEST_F(RequestorTest, AbortCompletesEveryRequestInQueueOrder)
{
    std::vector<int> order;
    QFuture<NetworkResponse> held = requestor->get(at("/hold"));
    ASSERT_TRUE(waitFor([&] { return manager.sent.size() == 1; }));
    // The token now expires: later requests wait for a refresh, which waits for /hold.
    authenticator->setExpires(NVBZClock::epochSeconds() + 3);
    QFuture<NetworkResponse> second = requestor->post(at("/fast"), "b");
    QFuture<NetworkResponse> third = requestor->deleteResource(at("/fast"));
    storetest::drainEvents();
    EXPECT_EQ(manager.sent.size(), 1u);
    held.then([&](const NetworkResponse&) { order.push_back(1); });
    second.then([&](const NetworkResponse&) { order.push_back(2); });
    third.then([&](const NetworkResponse&) { order.push_back(3); });

    requestor->abort();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (auto* future : {&held, &second, &third}) {
        EXPECT_EQ(future->result().error, QNetworkReply::OperationCanceledError);
        EXPECT_TRUE(future->result().data.isEmpty());
    }
    storetest::drainEvents();
    EXPECT_EQ(manager.sent.size(), 1u);  // no refresh: nothing is left to wait for it
}

TEST_F(RequestorTest, PatchSendsItsMethodAndBody)
{
    route("/item", QJsonObject{{"body", "patched"}});
    QFuture<NetworkResponse> future = requestor->patch(at("/item"), QByteArrayLiteral("{\"a\":1}"));
    ASSERT_TRUE(waitFor([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result().data, QByteArray("patched"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].value("method").toString(), QStringLiteral("PATCH"));
    EXPECT_EQ(requests[0].value("body").toString(), QStringLiteral("{\"a\":1}"));
}

TEST_F(RequestorTest, AuthorizationStaysWithTheAddressedOrigin)
{
    TestServer other;
    other.setConfig(QJsonObject{{"routes", QJsonObject{{"/landing", QJsonObject{{"body", "elsewhere"}}}}}});
    route("/away", QJsonObject{{"statuses", QJsonArray{302}}, {"headers", QJsonObject{{"Location", other.url("/landing").toString()}}}});
    route("/home", QJsonObject{{"statuses", QJsonArray{307}}, {"headers", QJsonObject{{"Location", "/fast"}}}});

    QFuture<NetworkResponse> away = requestor->get(at("/away"));
    QFuture<NetworkResponse> home = requestor->post(at("/home"), "body");
    ASSERT_TRUE(waitFor([&] { return away.isFinished() && home.isFinished(); }));
    EXPECT_EQ(away.result().error, QNetworkReply::NoError);
    EXPECT_EQ(away.result().data, QByteArray("elsewhere"));
    EXPECT_EQ(home.result().data, QByteArray("fast body"));

    const auto there = other.requests();
    ASSERT_EQ(there.size(), 1u);
    EXPECT_FALSE(there[0].value("headers").toObject().contains("authorization"));
    for (const auto& request : server.requests())
        EXPECT_EQ(request.value("headers").toObject().value("authorization").toString(), QStringLiteral("Bearer access-1"));
    const auto here = server.requests();
    ASSERT_EQ(here.size(), 3u);
    EXPECT_EQ(here[2].value("method").toString(), QStringLiteral("POST"));  // 307 keeps the method
    EXPECT_EQ(here[2].value("body").toString(), QStringLiteral("body"));
}

TEST_F(RequestorTest, EnsureAccessTokenValid)
{
    QFuture<bool> valid = requestor->ensureAccessTokenValid();
    ASSERT_TRUE(valid.isFinished());
    EXPECT_TRUE(valid.result());

    authenticator->setExpires(NVBZClock::epochSeconds() - 1);
    QFuture<bool> refreshed = requestor->ensureAccessTokenValid();
    EXPECT_FALSE(refreshed.isFinished());
    ASSERT_TRUE(waitFor([&] { return refreshed.isFinished(); }));
    EXPECT_TRUE(refreshed.result());
    EXPECT_EQ(manager.count("/token"), 1);

    authenticator->setToken(QString());
    QFuture<bool> none = requestor->ensureAccessTokenValid();
    ASSERT_TRUE(none.isFinished());
    EXPECT_FALSE(none.result());
}

TEST_F(RequestorTest, DestructionCancelsWhatWaits)
{
    QFuture<NetworkResponse> held = requestor->get(at("/hold"));
    ASSERT_TRUE(waitFor([&] { return manager.sent.size() == 1; }));
    authenticator->setExpires(NVBZClock::epochSeconds() - 1);
    QFuture<bool> valid = requestor->ensureAccessTokenValid();
    delete requestor;
    requestor = nullptr;
    ASSERT_TRUE(held.isFinished());
    EXPECT_EQ(held.result().error, QNetworkReply::OperationCanceledError);
    ASSERT_TRUE(valid.isFinished());
    EXPECT_FALSE(valid.result());
}

}  // namespace

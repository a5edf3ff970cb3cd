/*
 * Runs the store's backend client against a local test server and checks both ends of a call: the
 * request the server recorded and the value or failure in the returned future. The fixture builds
 * a signed-in client on the staging environment. A test then scripts replies by path, makes its
 * calls, waits for the futures and reads back the requests and the captured log. GET calls must
 * leave a request line and a response line in the log, while POST calls must leave neither. The
 * store configuration is shared by the whole process, so it is set before the client is built and
 * reset afterwards.
 */
#include "store/NVBZBackendApi.h"
#include "store/NVBZBazaarService.h"
#include "store/NVBZClock.h"
#include "store/NVBZOAuthExternalReplyServer.h"
#include "store/NVBZOAuthRequestor.h"
#include "store/NVBZServiceInstance.h"
#include "store/NVBZStoreConfiguration.h"
#include "store/tests/StoreTestSupport.h"

#include <QUrlQuery>

#include <cstring>

using storetest::LogCapture;
using storetest::TestServer;
using storetest::waitFor;

namespace {

const QString kClientId = QStringLiteral("tessaro-v2");
const QString kAccess = QStringLiteral("access-token-XYZ");
const QString kStagingMedia = QStringLiteral("media-staging-123");
const QString kProductionMedia = QStringLiteral("media-production-456");

const char* kUser = R"({"avatar_resolutions":[],"default_avatar_color":"teal","email":"ann@example.com",
  "first_name":"Ann","last_name":"B","id":"u1"})";
const char* kDownload = R"({"direct_link":"/files/pack.zip?v=1","file_size":10,"product_name":"Pack"})";
const char* kVariant = R"({"extension_name":"e","org_name":"o","product_id":"p","product_name":"P",
  "variant_id":"v1","variant_name":"V","is_free":true})";

// Token map of a signed-in client. The keys end in the client id, so kClientId must stay equal to
// the id that SetUp puts in ClientInfo. The expiry lies an hour ahead of NVBZClock, because the
// tests expect kAccess itself in the authorization header and not a refreshed token.
QVariantMap linkedMap()
{
    return {{"token." + kClientId, kAccess},
            {"refreshtoken." + kClientId, QStringLiteral("refresh")},
            {"expires." + kClientId, QString::number(NVBZClock::epochSeconds() + 3600)},
            {"linked." + kClientId, QStringLiteral("1")}};
}

// Returns false when waitFor gives up. Assert on it before calling result(), which would otherwise
// block the test on an unfinished future.
template <typename T>
bool finish(const QFuture<T>& future)
{
    return waitFor([&] { return future.isFinished(); });
}

// The message of the future's failure, or "" when it has a result.
template <typename T>
std::string failureOf(QFuture<T> future)
{
    // A wait that runs out becomes text too, so the caller's comparison fails with a readable
    // message instead of hanging in result().
    if (!finish(future))
        return "not finished";
    try {
        // result() rethrows the exception stored in the future; a value is dropped, as only the
        // failure matters here.
        future.result();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

class BackendApiTest : public testing::Test {
protected:
    void SetUp() override
    {
        storetest::ensureApp();
        // Starts from the defaults and replaces only what the tests observe. The two environments
        // get different media tokens, so a call that picked the production one would show up in
        // the header check.
        auto c = NVBZStoreConfiguration::Defaults();
        c.staging.apiBase = server.origin();
        c.staging.stockMediaToken = kStagingMedia;
        c.production.stockMediaToken = kProductionMedia;
        // Must come before the service and the instance are built, so that they find the test
        // server's address however early they read it.
        NVBZStoreConfiguration::SetCurrent(c);
        service = std::make_shared<NVBZBazaarService>(NVBZ::AppInfo{"tessaro", "1.0", "tessaro://"},
                                                      NVBZ::ClientInfo{"tessaro-v2", "/tmp", {}},
                                                      std::make_shared<NVBZOAuthExternalReplyServer>());
        // Only the staging apiBase points at the test server; in production the client would use
        // the default address.
        service->SetCurrentEnvironment(NVBZ::Staging);
        instance = std::make_shared<NVBZServiceInstance>(linkedMap(), service);
        api = std::make_unique<NVBZBackendApi>(instance);
    }
    void TearDown() override
    {
        // The client goes before the instance it was built on. The log is checked last, so lines
        // written while the two are destroyed are covered as well.
        api.reset();
        instance.reset();
        NVBZStoreConfiguration::SetCurrent(NVBZStoreConfiguration::Defaults());
        log.expectNoneOf({kAccess, kStagingMedia, kProductionMedia});
    }

    // Only fills the local object: the server learns of the routes when the test passes them to
    // setConfig. A second call for the same path replaces the first.
    void route(QJsonObject& routes, const QString& path, const QString& body, int status = 200)
    {
        routes[path] = QJsonObject{{"body", body}, {"statuses", QJsonArray{status}}};
    }
    // The one request the server received for the path (without query), or an empty object.
    QJsonObject received(const QString& path) const
    {
        QJsonObject found;
        // The path is compared in its encoded form, so that an escaped slash (%2F) is not mistaken
        // for a separator. If several requests match, the last one recorded is returned.
        for (const auto& request : server.requests())
            if (QUrl(request.value("path").toString()).path(QUrl::FullyEncoded) == path)
                found = request;
        return found;
    }
    // The logged body of the response lines.
    std::vector<std::string> loggedResponses() const
    {
        // Keeps what follows the marker, for example "ERROR: 0; SIZE: 10; URL: ...", so tests can
        // compare whole lines without the log's prefix.
        static const std::string kMarker = "NETWORK RESPONSE: ";
        std::vector<std::string> result;
        for (const auto& line : log.lines) {
            const auto at = line.find(kMarker);
            if (at == std::string::npos)
                continue;
            std::string text = line.substr(at + kMarker.size());
            if (!text.empty() && text.back() == '\n')  // the line end the log adds
                text.pop_back();
            result.push_back(text);
        }
        return result;
    }

    // Declared first, so it exists before the server and the store objects and outlives them;
    // their lines are captured from start to end.
    LogCapture log;
    TestServer server;
    std::shared_ptr<NVBZBazaarService> service;
    std::shared_ptr<NVBZServiceInstance> instance;
    std::unique_ptr<NVBZBackendApi> api;
};

TEST_F(BackendApiTest, GetCallsAskForTheirAddressesAndDecodeTheAnswer)
{
    QJsonObject routes;
    route(routes, "/user", kUser);
    route(routes, "/my-products/succeeded-or-pending", R"({"pending":["p"],"succeeded":["s1","s2"]})");
    route(routes, "/items", R"({"results":[{"origin":"bazaar","variant_id":"v9"}]})");
    // The id "a/b&c?d" has to travel as a single path segment. Unescaped, its slash would add a
    // segment and its question mark would begin the query.
    route(routes, "/items/a%2Fb%26c%3Fd/direct-link", kDownload);
    route(routes, "/items/x/direct-link", kDownload);
    // One route answers the three variants calls below, since routes are keyed by path without the
    // query.
    route(routes, "/variants", QStringLiteral(R"({"results":[%1]})").arg(kVariant));
    route(routes, "/stockreel/itemdetails", R"({"id":42,"title":"Clip","download_formats":{"hd":1}})");
    server.setConfig({{"routes", routes}});

    // The nine calls are started before the first one is awaited, so their requests may reach the
    // server in any order.
    auto user = api->getUserInfo();
    auto products = api->getMyProducts();
    auto purchased = api->getPurchasedItems();
    auto download = api->getDownloadInfo("a/b&c?d", {});
    QUrlQuery query;
    query.addQueryItem("os", "mac");
    query.addQueryItem("v", "2");
    auto withQuery = api->getDownloadInfo("x", query);
    auto variants = api->getVariantsInfo({"a", "b"});
    auto noVariants = api->getVariantsInfo({});
    auto oddVariants = api->getVariantsInfo({"a/b", "c&d=e", "f,g"});
    auto stock = api->getStockreelInfo("s 1");
    api.reset();  // futures already returned still finish

    ASSERT_TRUE(finish(user));
    EXPECT_EQ(user.result().email, "ann@example.com");
    ASSERT_TRUE(finish(products));
    EXPECT_EQ(products.result().succeeded, (std::vector<std::string>{"s1", "s2"}));
    ASSERT_TRUE(finish(purchased));
    EXPECT_EQ(purchased.result().items.at(0).variant_id, "v9");
    ASSERT_TRUE(finish(download));
    EXPECT_EQ(download.result().direct_link, "/files/pack.zip?v=1");  // the filter changes only the log
    ASSERT_TRUE(finish(withQuery));
    ASSERT_TRUE(finish(variants));
    ASSERT_EQ(variants.result().size(), 1u);
    EXPECT_TRUE(variants.result()[0].is_free);
    ASSERT_TRUE(finish(noVariants));
    ASSERT_TRUE(finish(oddVariants));
    ASSERT_TRUE(finish(stock));
    // The reply holds the number 42, while the decoded id is text.
    EXPECT_EQ(stock.result().id, "42");

    std::vector<QString> paths;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.value("method").toString(), "GET");
        const QJsonObject headers = request.value("headers").toObject();
        EXPECT_EQ(headers.value("authorization").toString(), "Bearer " + kAccess);
        paths.push_back(request.value("path").toString());
    }
    // Sorting makes the comparison independent of arrival order. The order is by character code:
    // "/items/x" comes before "/items?limit" because '/' (0x2F) is lower than '?' (0x3F).
    std::sort(paths.begin(), paths.end());
    // In the ids list a bare comma separates ids, and a comma inside an id is escaped: {"a/b",
    // "c&d=e", "f,g"} becomes a%2Fb,c%26d%3De,f%2Cg. An empty list still sends a request, with an
    // empty ids value.
    const std::vector<QString> expected{
        "/items/a%2Fb%26c%3Fd/direct-link",
        "/items/x/direct-link?os=mac&v=2",
        "/items?limit=9999",
        "/my-products/succeeded-or-pending",
        "/stockreel/itemdetails?id=s%201",
        "/user",
        "/variants?ids=",
        "/variants?ids=a%2Fb,c%26d%3De,f%2Cg",
        "/variants?ids=a,b",
    };
    EXPECT_EQ(paths, expected);

    for (const auto& request : server.requests()) {
        const QString path = request.value("path").toString();
        const QJsonObject headers = request.value("headers").toObject();
        // Of these GET calls only the variants ones carry a content type.
        EXPECT_EQ(headers.contains("content-type"), path.startsWith("/variants")) << path.toStdString();
        if (path.startsWith("/stockreel")) {
            // The media token goes out under two header names, and it is the staging one because
            // SetUp selected that environment. It comes in addition to the user's own
            // authorization header, checked above.
            EXPECT_EQ(headers.value("stockreel-api-key").toString(), "Bearer " + kStagingMedia);
            EXPECT_EQ(headers.value("api-key").toString(), "Bearer " + kStagingMedia);
        } else {
            EXPECT_FALSE(headers.contains("api-key"));
        }
    }
    EXPECT_EQ(received("/variants").value("headers").toObject().value("content-type").toString(), "application/json");
    // One request line and one response line for each of the nine calls.
    EXPECT_EQ(log.count("[BZ][TS] NETWORK REQUEST: "), 9);
    EXPECT_EQ(log.count("[BZ][TS] NETWORK RESPONSE: ERROR: 0; SIZE: "), 9);
    EXPECT_TRUE(log.contains("[BZ][TS] NETWORK REQUEST: " + server.origin().toStdString() + "/items?limit=9999"));
}

TEST_F(BackendApiTest, PostCallsSendCompactJsonBodies)
{
    QJsonObject routes;
    route(routes, "/orders", R"({"id":"o1","items":[{"origin":"bazaar","variant_id":"v1"}]})");
    route(routes, "/padlumeid/sync",
          R"({"collection":[{"extension":"e","org_name":"o","product_id":"p","product_name":"P","variant_id":"v",
              "variant_name":"V","padlumeid":"pl","is_free":false,"versions":[]}]})");
    route(routes, "/padlumeid/mapping", R"({"collection":[]})");
    server.setConfig({{"routes", routes}});

    auto order = api->purchaseItems(std::vector<QString>{"v1", QString::fromUtf8("v\xc3\xa9")});
    ASSERT_TRUE(finish(order));
    EXPECT_TRUE(order.result().has_id);
    EXPECT_EQ(order.result().items.size(), 1u);
    // An empty order is not short-cut: it is sent with an empty items array.
    auto empty = api->purchaseItems(std::vector<QString>{});
    ASSERT_TRUE(finish(empty));
    auto catalogue = api->getPadlumeLocalCatalog({"x", "y"});
    ASSERT_TRUE(finish(catalogue));
    ASSERT_EQ(catalogue.result().size(), 1u);
    EXPECT_EQ(catalogue.result()[0].padlumeid, "pl");
    auto mapping = api->getBazaarIdsFromPadlumeId({NVBZ::PadlumeId{"vst", "p/1"}, NVBZ::PadlumeId{"au", "p2"}});
    ASSERT_TRUE(finish(mapping));
    EXPECT_TRUE(mapping.result().empty());

    std::vector<std::pair<QString, QString>> sent;
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.value("method").toString(), "POST");
        const QJsonObject headers = request.value("headers").toObject();
        EXPECT_EQ(headers.value("content-type").toString(), "application/json");
        EXPECT_EQ(headers.value("authorization").toString(), "Bearer " + kAccess);
        sent.emplace_back(request.value("path").toString(), request.value("body").toString());
    }
    // Bodies are compared as exact text, so key order and the absence of spaces count. No sorting
    // is needed here, because each call was awaited before the next one started.
    const std::vector<std::pair<QString, QString>> expected{
        {"/orders", QString::fromUtf8("{\"items\":[{\"origin\":\"bazaar\",\"variant_id\":\"v1\"},"
                                      "{\"origin\":\"bazaar\",\"variant_id\":\"v\xc3\xa9\"}]}")},
        {"/orders", R"({"items":[]})"},
        {"/padlumeid/sync", R"({"variant_ids":["x","y"]})"},
        {"/padlumeid/mapping", R"({"padlumeids":[{"extension":"vst","padlumeid":"p/1"},{"extension":"au","padlumeid":"p2"}]})"},
    };
    EXPECT_EQ(sent, expected);
    EXPECT_FALSE(log.contains("NETWORK REQUEST"));  // the POST path logs nothing
    EXPECT_FALSE(log.contains("NETWORK RESPONSE"));
}

TEST_F(BackendApiTest, AnOrderThatCannotBeWrittenFailsAtOnceWithoutARequest)
{
    // The byte 0xFF cannot occur in UTF-8, so the order cannot be turned into JSON text.
    auto order = api->purchaseItems(std::vector<NVBZ::OrderItem>{{"bazaar", "bad\xff"}});
    // Checked without running the event loop: the future must come back already failed. Its
    // message is that of a plain std::exception, not the JSON library's.
    ASSERT_TRUE(order.isFinished());
    EXPECT_EQ(failureOf(order), std::exception().what());
    // Gives a request that was sent by mistake the chance to arrive before the server's list is
    // checked.
    storetest::drainEvents();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(BackendApiTest, FailedRepliesEndWithTheNetworkErrorName)
{
    QJsonObject routes;
    route(routes, "/user", "not found", 404);
    route(routes, "/orders", "{}", 404);
    // The closing brace is left out on purpose. With status 200 the transfer itself succeeds, so
    // the failure has to come from parsing.
    route(routes, "/my-products/succeeded-or-pending", "{\"pending\":[]", 200);
    route(routes, "/items", R"({"results":{}})", 200);
    server.setConfig({{"routes", routes}});

    EXPECT_EQ(failureOf(api->getUserInfo()), "Network error: ContentNotFoundError");
    // Status 404 is Qt's ContentNotFoundError, whose number is 203. The size is that of the error
    // body: "not found" has 9 bytes.
    EXPECT_EQ(loggedResponses(),
              std::vector<std::string>{"ERROR: 203; SIZE: 9; URL: " + server.origin().toStdString() + "/user"});
    EXPECT_EQ(failureOf(api->purchaseItems(std::vector<QString>{"v"})), "Network error: ContentNotFoundError");
    EXPECT_EQ(loggedResponses().size(), 1u);  // the POST path logs nothing

    // The JSON library's own failures pass through, after the response line.
    std::string parse, array;
    // The expected text is taken from the library by parsing the same broken input, so the test
    // does not depend on its exact wording.
    try {
        const nlohmann::json document = nlohmann::json::parse("{\"pending\":[]");
    } catch (const std::exception& e) {
        parse = e.what();
    }
    EXPECT_EQ(failureOf(api->getMyProducts()), parse);
    EXPECT_EQ(failureOf(api->getPurchasedItems()), "[json.exception.type_error.302] type must be array, but is object");
    // Three lines by now: the 404 on /user and the two replies that arrived but could not be
    // decoded.
    EXPECT_EQ(loggedResponses().size(), 3u);

    // A request the queue gives up on: the queue's own error name.
    auto aborted = api->getUserInfo();
    // Nothing waits between the call and the abort, so the request is still open when it is
    // cancelled.
    instance->requestor->abort();
    EXPECT_EQ(failureOf(aborted), "Network error: OperationCanceledError");
}

TEST_F(BackendApiTest, ResponseBodiesAndQuerySecretsStayOutOfTheLog)
{
    QJsonObject routes;
    route(routes, "/user", kUser);
    route(routes, "/items/x/direct-link", kDownload);
    server.setConfig({{"routes", routes}});

    // One after the other, so the response lines come in this order.
    auto user = api->getUserInfo();
    ASSERT_TRUE(finish(user));
    EXPECT_EQ(user.result().email, "ann@example.com");
    QUrlQuery query;
    // The parameter's name may be logged but its value must be masked, while the harmless "os"
    // item stays readable.
    query.addQueryItem("token", "query-secret-77");
    query.addQueryItem("os", "mac");
    auto download = api->getDownloadInfo("x", query);
    ASSERT_TRUE(finish(download));
    EXPECT_EQ(download.result().direct_link, "/files/pack.zip?v=1");

    const std::string origin = server.origin().toStdString();
    // The size is the byte count of the body as served, including the line break and indentation
    // inside kUser. It is the only trace the body leaves in the log.
    EXPECT_EQ(loggedResponses(),
              (std::vector<std::string>{
                  "ERROR: 0; SIZE: " + std::to_string(std::strlen(kUser)) + "; URL: " + origin + "/user",
                  "ERROR: 0; SIZE: " + std::to_string(std::strlen(kDownload)) + "; URL: " + origin +
                      "/items/x/direct-link?token=***&os=mac"}));
    EXPECT_TRUE(log.contains("[BZ][TS] NETWORK REQUEST: " + origin + "/items/x/direct-link?token=***&os=mac"));
    log.expectNoneOf({QStringLiteral("ann@example.com"), QStringLiteral("first_name"), QStringLiteral("query-secret-77"),
                      QStringLiteral("pack.zip")});
}

}  // namespace

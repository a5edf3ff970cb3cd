// The sender against a local HTTPS service: back-off on 429, dropped failures, order, shutdown.
#include "AnalyticsTestSupport.h"

#include "app-services/analytics/ApiClient.h"

#include <gtest/gtest.h>

#include <thread>

#include <chrono>
#include <ctime>

using namespace AnalyticsTest;
using analytics::ApiClient;
using analytics::Msg;

namespace {

// Tests hold their client in a local variable, so it is destroyed, and its thread ended, before
// the server, the clock and the reports go.
class ApiClientTest : public ::testing::Test {
protected:
    // Without a clock argument the option stays null and the test runs in real time. A test that
    // needs a pause to last or to end on command passes the manual clock.
    std::unique_ptr<ApiClient> MakeClient(std::shared_ptr<analytics::Clock> clock = nullptr, int64_t drainMs = 0)
    {
        ApiClient::Options options;
        options.ca_file = server.CaFile();
        options.clock = std::move(clock);
        options.drain_deadline_ms = drainMs;
        auto client = std::make_unique<ApiClient>(server.HttpsEndpoint(), options);
        client->set_path("/v2/events");
        return client;
    }
    std::vector<std::string> Bodies() const
    {
        std::vector<std::string> bodies;
        for (const auto& request : server.Requests())
            bodies.push_back(request["body"]);
        return bodies;
    }

    Reports reports;  // outlives the clients, whose threads report
    EventsServer server;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

// Whole seconds only: milliseconds are cut off by the division.
std::string HttpDate(int64_t epochMs)
{
    const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

// The pause runs on the manual clock. At 119 s of 120 nothing may leave; at 121 s the queue opens.
// Seven requests are A twice, as it was refused once, and the five others.
TEST_F(ApiClientTest, TooManyRequestsPausesEverythingThenSendsTheRefusedMessageFirstAndTheRestInOrder)
{
    server.SetScript({{{"status", 429}, {"headers", {{"Retry-After", "120"}}}}});
    auto client = MakeClient(clock);
    client->enqueue_to_send("A", Msg::Normal);
    ASSERT_TRUE(server.WaitForRequests(1));
    for (const char* payload : {"m1", "m2", "m3", "m4", "m5"})
        client->enqueue_to_send(payload, Msg::Normal);
    // After this the sender has looked at the filled queue, so a count still at 1 shows that it
    // holds back and not that it was slow.
    clock->Settle();
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(client->is_backoff_timeout());
    clock->Advance(119000);
    clock->Settle();
    EXPECT_EQ(server.Requests().size(), 1u);
    clock->Advance(2000);
    ASSERT_TRUE(server.WaitForRequests(7));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"A", "A", "m1", "m2", "m3", "m4", "m5"}));
    EXPECT_EQ(reports.Count("Response status: 429"), 1);
    EXPECT_EQ(reports.Count("Delay sending new events for: [120] seconds"), 1);
}

// Each row refuses one message and measures the pause from both sides. A missing, zero, unreadable
// or past value falls back to 10 s, and a huge one is cut to 86400 s, one day.
TEST_F(ApiClientTest, RetryAfterTable)
{
    struct Row {
        const char* name;
        nlohmann::json headers;
        int64_t pauseSeconds;
    };
    // A new ManualClock starts at a fixed time, so dates computed from this one are right for the
    // clocks made in the loop. That time is a whole second, so HttpDate loses nothing.
    const int64_t now = ManualClock().system_ms();  // each row starts with a new clock
    const std::vector<Row> rows = {
        {"lower-case name, 7", {{"retry-after", "7"}}, 7},
        {"no header", nlohmann::json::object(), 10},
        {"zero", {{"Retry-After", "0"}}, 10},
        {"unreadable", {{"Retry-After", "soon"}}, 10},
        {"HTTP-date one minute ahead", {{"Retry-After", HttpDate(now + 60000)}}, 60},
        {"HTTP-date in the past", {{"Retry-After", HttpDate(now - 60000)}}, 10},
        {"beyond one day", {{"Retry-After", "99999999999999999999999"}}, 86400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The server keeps its record over all rows, so the counts are taken relative to this.
        const size_t before = server.Requests().size();
        server.SetScript({{{"status", 429}, {"headers", row.headers}}});
        // The thread of the former client has ended but is still listed in the old clock, where
        // Settle would wait for it in vain.
        clock = std::make_shared<ManualClock>();
        auto client = MakeClient(clock);
        client->enqueue_to_send(row.name, Msg::Normal);
        ASSERT_TRUE(server.WaitForRequests(before + 1));
        clock->Settle();
        // Stops 1 s short of the pause, then goes 1 s past it. For 7 s: 6 s and no second request,
        // then 8 s and the message comes again.
        clock->Advance(row.pauseSeconds * 1000 - 1000);
        clock->Settle();
        EXPECT_EQ(server.Requests().size(), before + 1);
        clock->Advance(2000);
        ASSERT_TRUE(server.WaitForRequests(before + 2));
        EXPECT_EQ(Bodies().back(), row.name);
    }
    EXPECT_EQ(reports.Count("No [Retry-After] header in response"), 1);
    EXPECT_EQ(reports.Count("Delay sending new events for: [7] seconds"), 1);
    EXPECT_EQ(reports.Count("Delay sending new events for: [60] seconds"), 1);
    EXPECT_EQ(reports.Count("Delay sending new events for: [86400] seconds"), 1);
}

// Nine payloads less the empty one would be eight; here eight are queued and seven posted. Only
// 200 and 202 pass without a report. The redirect is not followed and the refused messages are not
// repeated, as each body appears once.
TEST_F(ApiClientTest, OtherStatusesAreLoggedAndDroppedWithoutPause)
{
    server.SetScript({{{"status", 201}}, {{"status", 204}}, {{"status", 301}, {"headers", {{"Location", "/x"}}}},
                      {{"status", 400}}, {{"status", 503}}, {{"status", 202}}});
    auto client = MakeClient(clock);
    for (const char* payload : {"1", "2", "3", "", "4", "5", "6", "7"})
        client->enqueue_to_send(payload, Msg::Normal);
    // Messages go out one after another, so when the seventh arrives the answers to the first six
    // have been handled and reported.
    ASSERT_TRUE(server.WaitForRequests(7));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));  // "" never posted
    for (int status : {201, 204, 301, 400, 503})
        EXPECT_EQ(reports.Count("Response status: " + std::to_string(status)), 1) << status;
    EXPECT_EQ(reports.Count("Response status: 202"), 0);
    EXPECT_EQ(reports.Count("Response status: 200"), 0);
    EXPECT_TRUE(client->is_backoff_timeout());
}

// The refused message keeps its place at the front, even before high priority messages queued
// later. After it come h1 and h2, then n1 and n2.
TEST_F(ApiClientTest, HighPriorityLeavesFirstAndEqualPrioritiesInQueueOrder)
{
    server.SetScript({{{"status", 429}, {"headers", {{"Retry-After", "5"}}}}});
    auto client = MakeClient(clock);
    client->enqueue_to_send("first", Msg::Normal);
    ASSERT_TRUE(server.WaitForRequests(1));
    clock->Settle();  // the refused message is back in the queue
    client->enqueue_to_send("n1", Msg::Normal);
    client->enqueue_to_send("h1", Msg::High);
    client->enqueue_to_send("n2", Msg::Normal);
    client->enqueue_to_send("h2", Msg::High);
    clock->Settle();
    clock->Advance(6000);
    ASSERT_TRUE(server.WaitForRequests(6));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"first", "first", "h1", "h2", "n1", "n2"}));
}

TEST_F(ApiClientTest, DestructorPostsWhatIsQueued)
{
    auto client = MakeClient();
    for (const char* payload : {"x", "y", "z"})
        client->enqueue_to_send(payload, Msg::Normal);
    // The bodies are compared right after this with no wait, so the destructor must not return
    // before the last message is posted.
    client.reset();
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"x", "y", "z"}));
}

TEST_F(ApiClientTest, DestructorDuringBackOffDropsTheRestAndSaysSo)
{
    server.SetScript({{{"status", 429}, {"headers", {{"Retry-After", "120"}}}}});
    auto client = MakeClient(clock);
    client->enqueue_to_send("refused", Msg::Normal);
    ASSERT_TRUE(server.WaitForRequests(1));
    // The client has taken the answer and is backing off before it is destroyed.
    for (int i = 0; i < 10000 && reports.Count("Delay sending new events for: [120] seconds") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(reports.Count("Delay sending new events for: [120] seconds"), 1);
    client->enqueue_to_send("later", Msg::Normal);
    // The clock is never moved, so the pause would not end by itself; the destructor has to break
    // it off. Both the refused and the later message count as dropped, and no second request is
    // made.
    client.reset();
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(reports.Count("Dropped 2 unsent messages at shutdown"), 1);
}

TEST_F(ApiClientTest, DestructorGivesUpOnAStalledServiceAtItsDeadline)
{
    server.SetScript({{{"stall", 10}}});
    // The deadline needs real time to pass, so no manual clock here.
    auto client = MakeClient(nullptr, 300);
    client->enqueue_to_send("slow", Msg::Normal);
    client->enqueue_to_send("never", Msg::Normal);
    const auto start = std::chrono::steady_clock::now();
    client.reset();
    // The stalled answer would take 10 s; the destructor cuts it off after its 0.3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    // The message in flight ends as an HTTP error, and the one still queued is counted as dropped.
    EXPECT_EQ(reports.Count("HTTP error: "), 1);
    EXPECT_EQ(reports.Count("Dropped 1 unsent messages at shutdown"), 1);
}

// Each client lives in its own block, so its destructor has finished with the message before the
// errors are counted.
TEST_F(ApiClientTest, UnreachableOrUntrustedServiceIsAnHttpErrorAndNothingIsKept)
{
    {
        // The test CA is not among the system's roots: the certificate check refuses the service.
        auto client = std::make_unique<ApiClient>(server.HttpsEndpoint());
        client->set_path("/v2/events");
        client->enqueue_to_send("untrusted", Msg::Normal);
    }
    {
        auto client = std::make_unique<ApiClient>("http://127.0.0.1:1");
        client->enqueue_to_send("nobody", Msg::Normal);
    }
    EXPECT_EQ(server.Requests().size(), 0u);
    EXPECT_EQ(reports.Count("HTTP error: "), 2);
    // A scheme the client cannot use is refused in the constructor, before there is anything to
    // send with.
    EXPECT_THROW(ApiClient("ftp://127.0.0.1"), std::invalid_argument);
}

}  // namespace

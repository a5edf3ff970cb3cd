// Events, batching and messages, end to end through the tracker to a local HTTPS service whose
// Python side reads every message.
#include "AnalyticsTestSupport.h"

#include "app-services/analytics/AnalyticsData.h"
#include "app-services/analytics/DataTracker.h"

#include <gtest/gtest.h>

#include <set>

using namespace AnalyticsTest;
using analytics::DataTracker;

namespace {

// The tracker has two threads that wait on the one clock, batching and sending, which is why Hold
// and Settle are called with 2 in these tests.
class WorkerTest : public ::testing::Test {
protected:
    std::unique_ptr<DataTracker> MakeTracker(std::shared_ptr<analytics::Clock> useClock)
    {
        analytics::ApiClient::Options options;
        options.ca_file = server.CaFile();
        options.clock = std::move(useClock);
        return std::make_unique<DataTracker>(server.HttpsEndpoint(), "key", "secret", options);
    }
    // A body that is not a JSON object counts as 0 events, so it shows up as a wrong size instead
    // of an exception.
    std::vector<size_t> MessageSizes() const
    {
        std::vector<size_t> sizes;
        for (const auto& request : server.Requests())
            sizes.push_back(request["json"].is_object() ? request["json"]["events"].size() : 0);
        return sizes;
    }

    Reports reports;
    EventsServer server;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

// The session start is event 0 and the loop adds e1 to e44, 45 in all. They must leave as 0-19,
// 20-39 and 40-44.
TEST_F(WorkerTest, FortyFiveEventsLeaveAsTwentyTwentyAndFiveInQueueOrder)
{
    auto tracker = MakeTracker(clock);
    // Both threads are parked with their locks released, so the events can be queued without
    // blocking, and batching sees all 45 at once. Otherwise it might start on a partly filled
    // queue and the sizes would depend on timing.
    clock->Hold(2);  // the batching and the sender thread
    tracker->event_session_start();
    for (int i = 1; i < 45; ++i)
        tracker->event_custom("e" + std::to_string(i), {{"i", i}});
    clock->Release();
    ASSERT_TRUE(server.WaitForRequests(3));
    EXPECT_EQ(MessageSizes(), (std::vector<size_t>{20, 20, 5}));
    std::set<std::string> requestIds;
    // Runs on over all messages, so the order is also checked across their borders: the second
    // message has to begin with e20.
    int expected = 0;
    for (const auto& request : server.Requests()) {
        EXPECT_EQ(request["path"], "/v2/events");
        EXPECT_EQ(request["scheme"], "https");
        EXPECT_EQ(request["authorization"], "Basic a2V5OnNlY3JldA==");  // "key:secret"
        EXPECT_EQ(request["content_type"], "application/json");
        EXPECT_EQ(request["accept"], "application/json");
        EXPECT_TRUE(request["canonical"].get<bool>());
        requestIds.insert(request["json"]["source_request_id"].get<std::string>());
        for (const auto& event : request["json"]["events"]) {
            if (expected == 0)
                EXPECT_EQ(event["event_type"], "session_start");
            else
                EXPECT_EQ(event["data"]["event_name"], "e" + std::to_string(expected));
            ++expected;
        }
    }
    EXPECT_EQ(requestIds.size(), 3u);
}

// The first 30 s pass with an empty queue and must not produce an empty message. Then 1 + 18 = 19
// events, one short of a full message, stay until the clock has moved another 30 s.
TEST_F(WorkerTest, NineteenEventsWaitForTheIntervalAndNoEventsSendNothing)
{
    auto tracker = MakeTracker(clock);
    clock->Advance(30000);
    clock->Settle(2);
    // A second round, so that the sender would also have seen anything the batching thread handed
    // over during the first.
    clock->Settle(2);
    EXPECT_TRUE(server.Requests().empty());
    tracker->event_session_start();
    for (int i = 1; i < 19; ++i)
        tracker->event_custom("e", nlohmann::json::object());
    clock->Settle(2);
    EXPECT_TRUE(server.Requests().empty());
    clock->Advance(30000);
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(MessageSizes(), (std::vector<size_t>{19}));
}

TEST_F(WorkerTest, MessageAndEventMembers)
{
    auto tracker = MakeTracker(clock);
    // No session yet: the event is reported and dropped, so it is missing from the four events
    // below.
    tracker->event_custom("too early", nullptr);
    tracker->set_environment(DataTracker::Environment::Production);
    tracker->set_application_info("Tessaro", "2.1.0", "345", "com.norvane.tessaro");
    tracker->event_session_start();
    // Refused because the session has started; the message must still say production.
    tracker->set_environment(DataTracker::Environment::Development);
    tracker->event_session_start();
    // Null members are removed at every depth: b and n.x go, while a and n.y stay.
    tracker->event_custom("with nulls", {{"a", 1}, {"b", nullptr}, {"n", {{"x", nullptr}, {"y", "ü"}}}});
    tracker->event_custom("no attributes", nullptr);
    // Events are stamped when they are queued, so the start keeps the old time and the end lies
    // 1234 ms later.
    clock->Advance(1234);
    tracker->event_session_end();
    // Four events would not fill a message and the interval has not passed, yet the destructor
    // sends them before it returns.
    tracker.reset();  // drains
    ASSERT_EQ(server.Requests().size(), 1u);
    const nlohmann::json message = server.Requests()[0]["json"];
    EXPECT_TRUE(server.Requests()[0]["canonical"].get<bool>());
    EXPECT_EQ(message["schema_version"], 2);
    EXPECT_EQ(message["environment"], "production");
    EXPECT_EQ(message["application_info"],
              (nlohmann::json{{"application_name", "Tessaro"}, {"application_version", "2.1.0"},
                              {"application_build_number", "345"}, {"package", "com.norvane.tessaro-linux"}}));
    EXPECT_EQ(message["device_info"], analytics::data::device_information());
    EXPECT_EQ(message["context"]["location"]["location_source"], "unknown");
    EXPECT_TRUE(message["user_identities"].contains("other_id_2"));
    const auto& events = message["events"];
    ASSERT_EQ(events.size(), 4u);
    const auto& start = events[0]["data"];
    EXPECT_EQ(events[0]["event_type"], "session_start");
    // The start event uses the session's uuid as its own message id; the other events get ids of
    // their own, which makes the four distinct ones counted below.
    EXPECT_EQ(start["source_message_id"], start["session_uuid"]);
    EXPECT_EQ(start["custom_attributes"]["system_type"], "Desktop");
    EXPECT_EQ(start["timestamp_unixtime_ms"], clock->system_ms() - 1234);
    EXPECT_EQ(events[1]["event_type"], "custom_event");
    EXPECT_EQ(events[1]["data"]["custom_event_type"], "other");
    EXPECT_EQ(events[1]["data"]["custom_attributes"], (nlohmann::json{{"a", 1}, {"n", {{"y", "ü"}}}}));
    // Attributes given as null leave the member out altogether.
    EXPECT_FALSE(events[2]["data"].contains("custom_attributes"));
    EXPECT_EQ(events[3]["event_type"], "session_end");
    EXPECT_EQ(events[3]["data"]["session_duration_ms"], 1234);  // from the events' time stamps
    std::set<std::string> ids;
    for (const auto& event : events) {
        EXPECT_EQ(event["data"]["session_uuid"], start["session_uuid"]);
        EXPECT_EQ(event["data"]["session_id"], start["session_id"]);
        ids.insert(event["data"]["source_message_id"].get<std::string>());
    }
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(reports.Count("Cannot send events until session is started!"), 1);
    EXPECT_EQ(reports.Count("Cannot change environment after session start!"), 1);
    EXPECT_EQ(reports.Count("Session already started!"), 1);
}

// 1 start, 1 bad name and 21 good events make 23. The first 20 form one message, which is lost as
// a whole, session start included; the 3 left over arrive.
TEST_F(WorkerTest, AnEventNameThatIsNotUtf8DropsOnlyItsMessage)
{
    auto tracker = MakeTracker(clock);
    clock->Hold(2);
    tracker->event_session_start();
    // The bytes FF and FE never occur in UTF-8, so this name cannot be written as JSON.
    tracker->event_custom(std::string("bad\xff\xfe name"), nlohmann::json::object());
    for (int i = 2; i < 23; ++i)
        tracker->event_custom("fine", nlohmann::json::object());
    clock->Release();
    // Three events do not fill a message, so they leave only once the interval is over.
    clock->Advance(30000);
    ASSERT_TRUE(server.WaitForRequests(1));
    // Ends both threads first, so that no further message or report can come after the counts.
    tracker.reset();
    EXPECT_EQ(MessageSizes(), (std::vector<size_t>{3}));
    EXPECT_EQ(reports.Count("Malformed json: "), 1);
}

TEST_F(WorkerTest, ASecondTrackerHasItsOwnSessionButTheSameFacts)
{
    std::vector<nlohmann::json> messages;
    for (int run = 0; run < 2; ++run) {
        // The tracker is destroyed at the end of each pass and sends its one event then, which
        // gives exactly two requests, in the order of the runs.
        auto tracker = MakeTracker(nullptr);
        tracker->event_session_start();
    }
    ASSERT_EQ(server.Requests().size(), 2u);
    const auto first = server.Requests()[0]["json"], second = server.Requests()[1]["json"];
    EXPECT_NE(first["events"][0]["data"]["session_uuid"], second["events"][0]["data"]["session_uuid"]);
    EXPECT_NE(first["events"][0]["data"]["session_id"], second["events"][0]["data"]["session_id"]);
    EXPECT_EQ(first["device_info"], second["device_info"]);
    EXPECT_EQ(first["user_identities"], second["user_identities"]);
    // The value when set_environment is never called.
    EXPECT_EQ(first["environment"], "development");
}

}  // namespace

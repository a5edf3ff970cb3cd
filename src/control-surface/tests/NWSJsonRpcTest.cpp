/*
 * Drives the JSON-RPC endpoint and compares its replies with exact JSON text. TestRpc registers a
 * handful of methods and a fixture connects it to one websocket client over loopback, so a request
 * runs from the client through the server thread into a handler and back. Handlers and the test
 * thread share a few fields of TestRpc under its mutex, and a condition variable tells the test
 * thread when they change. Two further tests never start the server and call the object directly,
 * to check the error table, serialization and dispatch without a sender.
 */
#include "control-surface/NWSJsonRpc.h"
#include "control-surface/tests/WsTestClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Methods: "echo" answers its params, "fail" throws, "silent" counts its calls and answers
// nothing, "deferred" leaves its request to the test thread, "notUtf8" answers text that is not
// UTF-8, "noContext" is registered without a context.
class TestRpc : public NWSJsonRpc {
public:
    // The handlers use the mutex and the fields below, which are destroyed right after this body,
    // so the server thread must have ended by then. In tests that never call Start this does no
    // harm.
    ~TestRpc() override { Stop(); }

    // Returns the flag itself, so false means that five seconds passed. Because OnConnected sets
    // the flag last, true also means that the methods are registered.
    bool WaitListening()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [this] { return m_listening; });
    }

    // Hands out a copy, empty after five seconds without a request. The stored request is never
    // cleared, so a second call would return the same one at once.
    std::optional<RpcJsonRequest> WaitDeferred()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 5s, [this] { return m_deferred.has_value(); });
        return m_deferred;
    }

    int SilentCalls()
    {
        std::lock_guard lock(m_mutex);
        return m_silentCalls;
    }

    using NWSJsonRpc::OnMessage;

protected:
    // Runs before the first connection is accepted, so no request can meet a half-filled method
    // table.
    void OnConnected() override
    {
        On("echo", [](RpcJsonRequest request, void* context) {
            auto* self = static_cast<TestRpc*>(context);
            // A request without params is echoed as null, which is why the expected reply then
            // reads "result":null.
            self->Send(RpcJsonResponse(request, request.json.value("params", json())));
        }, this);
        On("fail", [](RpcJsonRequest, void*) { throw std::runtime_error("broken"); }, this);
        On("silent", [](RpcJsonRequest, void* context) {
            auto* self = static_cast<TestRpc*>(context);
            std::lock_guard lock(self->m_mutex);
            ++self->m_silentCalls;
        }, this);
        On("deferred", [](RpcJsonRequest request, void* context) {
            auto* self = static_cast<TestRpc*>(context);
            std::lock_guard lock(self->m_mutex);
            // The whole request is kept, not just its JSON, because the later reply needs it to
            // find the client that asked.
            self->m_deferred = std::move(request);
            self->m_changed.notify_all();
        }, this);
        On("notUtf8", [](RpcJsonRequest request, void* context) {
            // These bytes cannot be serialized as JSON, so Send throws inside the handler and the
            // client is expected to get the internal error.
            static_cast<TestRpc*>(context)->Send(RpcJsonResponse(request, "\xff\xfe"));
        }, this);
        // With a null context the request must end as "method not found"; reaching this body fails
        // the test.
        On("noContext", [](RpcJsonRequest, void*) { FAIL() << "called without context"; }, nullptr);

        // Locked only now, after the registrations, because the flag is what lets the test thread
        // go on and connect.
        std::lock_guard lock(m_mutex);
        m_listening = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_listening = false;
    int m_silentCalls = 0;
    std::optional<RpcJsonRequest> m_deferred;
};

// Replies are compared character by character, so member order, spacing and the wording of the
// message all count.
const std::string kParseError =
    R"({"error":{"code":-32700,"message":"Invalid JSON was received by the server. An error occurred on the server while parsing the JSON text."},"id":null,"jsonrpc":"2.0"})";
const std::string kInvalidRequest =
    R"({"error":{"code":-32600,"message":"Invalid Request. The JSON sent is not a valid Request object."},"id":null,"jsonrpc":"2.0"})";

// The id is pasted in as JSON text, so a string id must bring its own quotes: 7 for a number, "x"
// with the quotes for a string.
std::string methodNotFound(const std::string& id)
{
    return R"({"error":{"code":-32601,"message":"Method not found. The method does not exist / is not available."},"id":)" +
           id + R"(,"jsonrpc":"2.0"})";
}

std::string internalError(const std::string& id)
{
    return R"({"error":{"code":-32603,"message":"Internal error. Internal JSON-RPC error."},"id":)" + id +
           R"(,"jsonrpc":"2.0"})";
}

// levels times open, a 0, levels times close.
std::string nested(size_t levels, const std::string& open, const std::string& close)
{
    // For example, two levels of "[" and "]" give [[0]].
    std::string text;
    for (size_t i = 0; i < levels; ++i)
        text += open;
    text += "0";
    for (size_t i = 0; i < levels; ++i)
        text += close;
    return text;
}

// An "echo" request whose params nest levels deep (the request object adds one level).
std::string echoNested(size_t levels, const std::string& open, const std::string& close)
{
    // With 255 levels the request is 256 deep in all. An empty close leaves only the final brace,
    // so the text ends with levels still open.
    return R"({"jsonrpc":"2.0","id":1,"method":"echo","params":)" + nested(levels, open, close) + "}";
}

// A new fixture object is made for each test, so tests share neither server, connection nor call
// counts.
class NWSJsonRpcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port, so the client has to ask for the real one
        // afterwards.
        rpc.Start(0, true);
        // Start returns before the port is bound; connecting without this wait could find port 0
        // or no listener.
        ASSERT_TRUE(rpc.WaitListening());
        ASSERT_TRUE(client.Connect(rpc.GetListeningPort()));
    }

    // Members are destroyed in reverse order: the client goes first, and only then does the server
    // stop, which can block on a peer that does not answer.
    TestRpc rpc;
    WsTestClient client;
};

} // namespace

TEST_F(NWSJsonRpcTest, AnswersEveryRequestWithTheExactReplyText)
{
    struct Case {
        std::string request;
        std::string reply;
    };
    // The ids 3000000000 and 4294967295 do not fit a signed 32-bit integer and -1 does not fit an
    // unsigned one, so they show that ids come back unchanged across both ranges.
    const Case cases[] = {
        // Results: members sorted by name, compact, non-ASCII unescaped, the id as sent.
        {R"({"params":{"b":1,"a":"grün"},"method":"echo","id":7,"jsonrpc":"2.0"})",
         R"({"id":7,"jsonrpc":"2.0","result":{"a":"grün","b":1}})"},
        {R"({"jsonrpc":"2.0","id":"req-1","method":"echo","params":[1,2]})",
         R"({"id":"req-1","jsonrpc":"2.0","result":[1,2]})"},
        {R"({"jsonrpc":"2.0","id":3000000000,"method":"echo"})", R"({"id":3000000000,"jsonrpc":"2.0","result":null})"},
        {R"({"jsonrpc":"2.0","id":-1,"method":"echo","params":true})", R"({"id":-1,"jsonrpc":"2.0","result":true})"},
        {R"({"jsonrpc":"2.0","id":4294967295,"method":"echo","params":0})",
         R"({"id":4294967295,"jsonrpc":"2.0","result":0})"},
        // Errors with the request's id.
        {R"({"jsonrpc":"2.0","id":7,"method":"getApplicationInfo"})", methodNotFound("7")},
        {R"({"jsonrpc":"2.0","id":"x","method":"noContext"})", methodNotFound(R"("x")")},
        {R"({"jsonrpc":"2.0","id":8,"method":"fail"})", internalError("8")},
        {R"({"jsonrpc":"2.0","id":9,"method":"notUtf8"})", internalError("9")},
        // Unparsable text.
        {"hello", kParseError},
        {R"({"jsonrpc":"2.0","id":1,"method":)", kParseError},
        {"", kParseError},
        // Numbers beyond double's range cannot be read either, wherever they stand.
        {R"({"jsonrpc":"2.0","id":1,"method":"echo","params":1e400})", kParseError},
        {R"({"jsonrpc":"2.0","id":1e400,"method":"echo"})", kParseError},
        {R"({"jsonrpc":"2.0","id":2,"method":"echo","params":{"a":[-1e400]}})", kParseError},
        {R"({"jsonrpc":"2.0","id":3,"method":"echo","params":1e-400})", R"({"id":3,"jsonrpc":"2.0","result":0.0})"},
        // Invalid requests: the id cannot be trusted, so it is null.
        {R"({"jsonrpc":"1.0","id":1,"method":"echo"})", kInvalidRequest},
        {R"({"id":1,"method":"echo"})", kInvalidRequest},
        {R"({"jsonrpc":2.0,"id":1,"method":"echo"})", kInvalidRequest},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"echo"})", kInvalidRequest},
        {R"({"jsonrpc":"2.0","id":null,"method":"echo"})", kInvalidRequest},
        {R"({"jsonrpc":"2.0","id":[1],"method":"echo"})", kInvalidRequest},
        {R"({"jsonrpc":"2.0","id":1,"method":5})", kInvalidRequest},
        {R"({"jsonrpc":"2.0","id":1})", kInvalidRequest},
        {R"([{"jsonrpc":"2.0","id":1,"method":"echo"}])", kInvalidRequest},
        {"42", kInvalidRequest},
        // Without "id" but not a well-formed notification: still an invalid request.
        {R"({"jsonrpc":"2.0","method":1,"params":"bar"})", kInvalidRequest},
        {R"({"jsonrpc":"1.0","method":"silent","params":[]})", kInvalidRequest},
        {R"({"method":"silent"})", kInvalidRequest},
        {R"({"foo":"boo"})", kInvalidRequest},
        {"{}", kInvalidRequest},
        {std::string(200000, '[') + std::string(200000, ']'), kInvalidRequest},
        // Nesting: 256 levels in all are served, deeper requests refused before anything copies them.
        {echoNested(255, "[", "]"), R"({"id":1,"jsonrpc":"2.0","result":)" + nested(255, "[", "]") + "}"},
        {echoNested(256, "[", "]"), kInvalidRequest},
        {echoNested(65000, "[", "]"), kInvalidRequest},
        {echoNested(75000, R"({"a":)", "}"), kInvalidRequest},
        {echoNested(75000, R"({"a":)", ""), kInvalidRequest},  // cut short, refused at the limit
    };
    // All cases use one connection, so each reply also shows that the bad input before it did not
    // close the connection. Failure output is cut to 80 characters because some requests are
    // hundreds of thousands long.
    for (const Case& c : cases) {
        client.Send(c.request);
        EXPECT_EQ(client.Receive(), c.reply) << c.request.substr(0, 80);
    }
}

// Random and truncated messages, from a fixed seed, sent as binary frames (any bytes reach the
// endpoint that way). Text that is not JSON gets exactly one error reply with a null id; JSON
// gets at most one reply; a probe request after each message shows that the server still answers.
TEST_F(NWSJsonRpcTest, RandomAndTruncatedMessagesAreAnsweredAtMostOnceAndTheServerGoesOn)
{
    // Each seed is valid JSON, and they take different paths: an answered call, a call without an
    // answer, a message without an id and an unknown method.
    const std::vector<std::string> seeds = {
        R"({"jsonrpc":"2.0","id":7,"method":"echo","params":{"a":[1,2.5,"xé",null,true]}})",
        R"({"jsonrpc":"2.0","id":"s","method":"silent","params":[]})",
        R"({"jsonrpc":"2.0","method":"echo","params":-12e3})",
        R"({"jsonrpc":"2.0","id":3000000000,"method":"nothing"})",
    };
    // Fragments chosen to break the parser: numbers out of range, bad escapes, a lone surrogate,
    // broken UTF-8, unbalanced brackets, a NUL byte, and 300 brackets, which alone exceed the 256
    // levels allowed.
    const std::vector<std::string> pieces = {"1e400", "-1e400", "1e-400", "\\u0000", "\\uZZZZ", "\\ud800", "\xff",
                                             "\xc3", "[", "]", "{", "}", "\"", ",", ":", "null", "0", "-",
                                             std::string(1, '\0'), std::string(300, '[')};
    // The generator's sequence is fixed by the standard but the distribution's is not, so the
    // inputs repeat only with the same standard library.
    std::mt19937 random(20240611);
    // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap round to the largest size_t.
    auto pick = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    std::vector<std::string> inputs;
    // Takes each proper prefix, starting with the empty message. A cut object is never valid JSON,
    // so all of these must draw an error reply.
    for (const std::string& seed : seeds)
        for (size_t length = 0; length < seed.size(); ++length)
            inputs.push_back(seed.substr(0, length));
    for (int i = 0; i < 600; ++i) {
        std::string text = seeds[pick(seeds.size())];
        for (size_t edits = 1 + pick(3); edits > 0; --edits) {
            // The position may equal the length. Inserting there appends and erasing there removes
            // nothing, but overwriting needs the bounds check below.
            const size_t at = pick(text.size() + 1);
            switch (pick(3)) {
            case 0: text.insert(at, pieces[pick(pieces.size())]); break;
            case 1: if (at < text.size()) text[at] = static_cast<char>(pick(256)); break;
            default: text.erase(at, pick(8)); break;
            }
        }
        // An edited text can still be valid JSON, so what to expect is decided later, per input.
        inputs.push_back(std::move(text));
    }
    for (int i = 0; i < 100; ++i) {
        std::string bytes(pick(64), '\0');
        for (char& c : bytes)
            c = static_cast<char>(pick(256));
        inputs.push_back(std::move(bytes));
    }

    int probe = 0;
    for (const std::string& input : inputs) {
        client.Send(input, true);
        const std::string probeId = "probe-" + std::to_string(++probe);
        // The probe goes out before anything is read, since an input may rightly get no reply and
        // waiting for one would only time out.
        client.Send(R"({"jsonrpc":"2.0","id":")" + probeId + R"(","method":"echo"})");
        std::vector<json> replies;
        // Replies keep their order on one connection, so whatever arrives before the probe's own
        // id answers the input.
        for (;;) {
            const std::optional<std::string> text = client.Receive();
            ASSERT_TRUE(text.has_value()) << "no answer to the probe after " << testing::PrintToString(input);
            json reply = json::parse(*text);
            if (reply.value("id", json()) == probeId)
                break;
            replies.push_back(std::move(reply));
        }
        ASSERT_LE(replies.size(), 1u) << testing::PrintToString(input);
        // For input that is valid JSON only the upper limit of one reply is checked, because it
        // may be a call, a silent call or a notification.
        if (!json::accept(input)) {
            ASSERT_EQ(replies.size(), 1u) << testing::PrintToString(input);
            EXPECT_TRUE(replies[0]["id"].is_null());
            const int code = replies[0]["error"]["code"];
            // Broken text can also get -32600: when the nesting limit is passed before the syntax
            // error is reached, the request is refused for its depth.
            EXPECT_TRUE(code == -32700 || code == -32600) << testing::PrintToString(input);
        }
    }
}

// Silence cannot be waited for, so a last echo request marks the end: if its reply arrives first,
// nothing before it was answered.
TEST_F(NWSJsonRpcTest, NotificationsFromTheClientAreNeitherAnsweredNorDispatched)
{
    client.Send(R"({"jsonrpc":"2.0","method":"silent"})");
    client.Send(R"({"jsonrpc":"2.0","method":"getApplicationInfo"})");
    client.Send(R"({"jsonrpc":"2.0","method":"echo","params":[]})");
    client.Send(R"({"jsonrpc":"2.0","id":1,"method":"silent"})");
    client.Send(R"({"jsonrpc":"2.0","id":2,"method":"echo","params":"next"})");
    // Replies come in order on one connection: the first one is the echo.
    EXPECT_EQ(client.Receive(), R"({"id":2,"jsonrpc":"2.0","result":"next"})");
    // The one call comes from the request with id 1; had the notification been dispatched too, the
    // count would be 2.
    EXPECT_EQ(rpc.SilentCalls(), 1);
}

TEST_F(NWSJsonRpcTest, RepliesGoToTheSenderAndNotificationsToEveryClient)
{
    WsTestClient other;
    ASSERT_TRUE(other.Connect(rpc.GetListeningPort()));

    client.Send(R"({"jsonrpc":"2.0","id":7,"method":"nothing"})");
    EXPECT_EQ(client.Receive(), methodNotFound("7"));

    // Answered later from another thread, as the service does from the GUI thread.
    client.Send(R"({"jsonrpc":"2.0","id":"later","method":"deferred","params":{"k":1}})");
    const std::optional<RpcJsonRequest> request = rpc.WaitDeferred();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->json["params"], json({{"k", 1}}));
    // Sent from the test thread while the server thread runs, and still routed to the client that
    // made the request.
    rpc.Send(RpcJsonResponse(*request, "done"));
    EXPECT_EQ(client.Receive(), R"({"id":"later","jsonrpc":"2.0","result":"done"})");

    rpc.Send(RpcJsonNotification("levels", json::array({0.5, 1})));
    rpc.Send(RpcJsonNotification("refresh"));
    // The second client's first message must be "levels", which also proves that it received
    // neither of the two replies meant for the first client.
    for (WsTestClient* c : {&client, &other}) {
        EXPECT_EQ(c->Receive(), R"({"jsonrpc":"2.0","method":"levels","params":[0.5,1]})");
        EXPECT_EQ(c->Receive(), R"({"jsonrpc":"2.0","method":"refresh"})");
    }
}

TEST(NWSJsonRpcErrors, ErrorTableRowsAndTheirReplies)
{
    // Never started, so OnConnected does not run and no server thread touches the table.
    TestRpc rpc;
    const NWSJsonRpc::Error params = rpc.GetErrorFromCode(-32602);
    EXPECT_EQ(params.code, -32602);
    EXPECT_EQ(params.message, "Invalid params. Invalid method parameter(s).");
    EXPECT_TRUE(params.data.is_null());
    // An unknown code yields a placeholder row with code 0 rather than an exception.
    const NWSJsonRpc::Error unknown = rpc.GetErrorFromCode(5);
    EXPECT_EQ(unknown.code, 0);
    EXPECT_EQ(unknown.message, "Undefined");
    EXPECT_TRUE(unknown.data.is_null());

    // Application rows never replace a row already there.
    rpc.AddApplicationErrors({{-32700, "replacement", nullptr}, {1, "Device busy", {{"retry", true}}}, {1, "dropped", nullptr}});
    EXPECT_EQ(rpc.GetErrorFromCode(-32700).message,
              "Invalid JSON was received by the server. An error occurred on the server while parsing the JSON text.");
    // Of the two new rows with code 1 the first one stays, just as the built-in row does above.
    EXPECT_EQ(rpc.GetErrorFromCode(1).message, "Device busy");

    const RpcJsonRequest request(json::parse(R"({"jsonrpc":"2.0","id":12,"method":"m"})"));
    // The data member appears because this row has data; rows with null data leave it out, as the
    // parse error text near the top shows.
    EXPECT_EQ(NWSJsonRpc::Serialize(RpcJsonError(rpc.GetErrorFromCode(1), request).json),
              R"({"error":{"code":1,"data":{"retry":true},"message":"Device busy"},"id":12,"jsonrpc":"2.0"})");
    // A list of name and value pairs becomes a JSON object, and its members come out sorted by
    // name whatever order they were given in.
    EXPECT_EQ(NWSJsonRpc::Serialize(RpcJsonResponse(request, {{"b", 2}, {"a", 1}}).json),
              R"({"id":12,"jsonrpc":"2.0","result":{"a":1,"b":2}})");
    // This byte opens a two-byte UTF-8 sequence that never ends, so serializing throws instead of
    // emitting broken text.
    EXPECT_THROW(NWSJsonRpc::Serialize(json("\xc3")), json::exception);

    // Resets the table: the application row is gone, and code 1 falls back to the placeholder.
    rpc.InitError();
    EXPECT_EQ(rpc.GetErrorFromCode(1).code, 0);
}

TEST(NWSJsonRpcDispatch, WithoutSenderTheLastRegistrationIsCalledAndErrorsPassToTheCaller)
{
    TestRpc rpc;
    int first = 0;
    int second = 0;
    std::string seenMethod;
    // Both registrations use the name "m" with different counters, so the counters tell which
    // handler ran.
    rpc.On("m", [](RpcJsonRequest, void* context) { ++*static_cast<int*>(context); }, &first);
    rpc.On("m", [&seenMethod](RpcJsonRequest request, void* context) {
        seenMethod = request.json["method"];
        ++*static_cast<int*>(context);
        // No connection came with the message, so the handler must see an empty handle.
        EXPECT_TRUE(request.connection.expired());
    }, &second);
    rpc.On("throws", [](RpcJsonRequest, void*) { throw std::logic_error("x"); }, &first);

    rpc.OnMessage(R"({"jsonrpc":"2.0","id":1,"method":"m"})");
    rpc.OnMessage(R"({"jsonrpc":"2.0","method":"m"})");        // a notification: not called
    rpc.OnMessage(R"({"jsonrpc":"2.0","id":2,"method":"none"})");  // nobody to answer
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(seenMethod, "m");
    // With no client to send an error reply to, the handler's exception reaches the caller
    // unchanged.
    EXPECT_THROW(rpc.OnMessage(R"({"jsonrpc":"2.0","id":1,"method":"throws"})"), std::logic_error);
    EXPECT_THROW(rpc.OnMessage("not json"), json::parse_error);
    // Excessive depth surfaces as a parse error here, while a websocket client gets the invalid
    // request reply for it.
    EXPECT_THROW(rpc.OnMessage(echoNested(100000, "[", "]")), json::parse_error);
}

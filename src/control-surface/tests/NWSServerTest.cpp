#include "control-surface/NWSServer.h"
#include "control-surface/tests/RawWsConnection.h"
#include "control-surface/tests/WsTestClient.h"
#include "device-support/tests/LogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr size_t kFloodReplyBytes = 64 * 1024;

// Records what the server hands on. "echo X" is answered with X to the sender, "flood N" with N
// replies of kFloodReplyBytes, "throw" throws, "hold" keeps the server thread in the handler
// until Release.
class TestServer : public NWSServer {
public:
    ~TestServer() override
    {
        Release();
        Stop();
    }

    bool WaitHeld(std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_held; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // The most clients the table held at once.
    size_t MostClients()
    {
        std::lock_guard lock(m_mutex);
        return m_mostClients;
    }

    bool WaitListening(std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_connected; });
    }

    std::vector<std::string> Received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

    ConnectionHandle LastSender()
    {
        std::lock_guard lock(m_mutex);
        return m_lastSender;
    }

    using NWSServer::SendMessage;

protected:
    void OnClientsChanged() override
    {
        const size_t count = GetClientCount();
        std::lock_guard lock(m_mutex);
        m_mostClients = std::max(m_mostClients, count);
    }
    void OnConnected() override
    {
        std::lock_guard lock(m_mutex);
        m_connected = true;
        m_changed.notify_all();
    }
    void OnMessage(const std::string&) override {}
    void OnMessage(const std::string& text, ConnectionHandle connection) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_received.push_back(text);
            m_lastSender = connection;
        }
        if (text == "throw")
            throw std::runtime_error("handler failure");
        if (text == "hold") {
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
        }
        if (text.rfind("echo ", 0) == 0)
            SendMessage(text.substr(5), connection);
        if (text.rfind("flood ", 0) == 0) {
            for (int i = std::stoi(text.substr(6)); i > 0; --i)
                SendMessage(std::string(kFloodReplyBytes, 'x'), connection);
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_connected = false;
    std::vector<std::string> m_received;
    ConnectionHandle m_lastSender;
    bool m_held = false;
    bool m_released = false;
    size_t m_mostClients = 0;
};

// Polls a condition that another thread makes true; bounded by timeout.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A block of eleven free ports with the first `taken` of them held busy; 0 when none found.
// Retried, as another process may take a port between the search and the bind.
int blockPorts(PortBlocker& blocker, int taken)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int base = FindFreePortBlock(11);
        int port = base;
        while (base > 0 && port < base + taken && blocker.Block(port))
            ++port;
        if (base > 0 && port == base + taken)
            return base;
        for (int p = base; p < port; ++p)
            blocker.Release(p);
    }
    return 0;
}

// A server listening on a port the kernel picked.
class NWSServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.Start(0, true);
        ASSERT_TRUE(server.WaitListening());
        port = server.GetListeningPort();
        ASSERT_GT(port, 0);
    }

    TestServer server;
    int port = 0;
};

} // namespace

// A port found free can still be taken by another program before the server binds it, which
// shows as the server on a later port. The scenario is then repeated on another block: a server
// that skips a free port fails every attempt.
constexpr int kPortScenarioAttempts = 5;

TEST(NWSServerPorts, TakenPortsAreSkippedUpToTheNextFreeOne)
{
    for (int attempt = 1; attempt <= kPortScenarioAttempts; ++attempt) {
        PortBlocker blocker;
        const int base = blockPorts(blocker, 3);
        ASSERT_GT(base, 0);

        TestServer server;
        server.Start(base, true);
        ASSERT_TRUE(server.WaitListening(10s));
        if (server.GetListeningPort() != base + 3 && attempt < kPortScenarioAttempts)
            continue;
        EXPECT_EQ(server.GetListeningPort(), base + 3);

        WsTestClient client;
        EXPECT_TRUE(client.Connect(base + 3));
        return;
    }
}

TEST(NWSServerPorts, AllElevenTakenStartsOverAtTheBasePort)
{
    for (int attempt = 1; attempt <= kPortScenarioAttempts; ++attempt) {
        PortBlocker blocker;
        const int base = blockPorts(blocker, 11);
        ASSERT_GT(base, 0);

        TestServer server;
        server.Start(base, true);
        // Meant to let the first sweep (eleven attempts 50 ms apart) end, so that only a second
        // sweep from the base port can find it free. A slow machine may still be in the first
        // sweep; the server must then reach the base port all the same.
        std::this_thread::sleep_for(700ms);
        EXPECT_EQ(server.GetListeningPort(), 0);
        blocker.Release(base);
        // The rest of a sweep and the one-second pause, with room for a loaded machine.
        ASSERT_TRUE(server.WaitListening(10s));
        if (server.GetListeningPort() != base && attempt < kPortScenarioAttempts)
            continue;
        EXPECT_EQ(server.GetListeningPort(), base);
        return;
    }
}

TEST(NWSServerPorts, StopEndsAServerThatFindsNoPort)
{
    PortBlocker blocker;
    const int base = blockPorts(blocker, 11);
    ASSERT_GT(base, 0);
    TestServer server;
    server.Start(base, true);
    server.Stop();
    EXPECT_EQ(server.GetListeningPort(), 0);
}

// While no port can be bound the event loop does not run: broadcasts were queued for it without
// bound (hundreds of megabytes for a few thousand). Now nothing waits, before and after the
// server listens, until a client is there to receive.
TEST(NWSServerPorts, BroadcastsAreDroppedWhileNobodyCanReceiveThem)
{
    PortBlocker blocker;
    const int base = blockPorts(blocker, 11);
    ASSERT_GT(base, 0);
    TestServer server;
    server.Start(base, true);
    const std::string broadcast(4096, 'x');
    // Spread over the first sweep of ports (eleven attempts 50 ms apart) and into its pause.
    for (int i = 0; i < 800; ++i) {
        server.SendMessage(broadcast);
        server.SendMessage(broadcast, NWSServer::ConnectionHandle());
        if (i % 4 == 0)
            std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(server.GetListeningPort(), 0);
    EXPECT_EQ(server.GetPendingSendCount(), 0u);

    blocker.Release(base);
    ASSERT_TRUE(server.WaitListening(10s));
    for (int i = 0; i < 800; ++i)
        server.SendMessage(broadcast);
    EXPECT_EQ(server.GetPendingSendCount(), 0u);

    WsTestClient client;
    ASSERT_TRUE(client.Connect(server.GetListeningPort()));
    ASSERT_TRUE(eventually([&] { return server.GetClientCount() == 1; }));
    server.SendMessage("to the client");
    EXPECT_EQ(client.Receive(), "to the client");
    EXPECT_TRUE(eventually([&] { return server.GetPendingSendCount() == 0; }));
}

TEST(NWSServerLifecycle, StopIsSafeBeforeStartDuringStartUpAndTwice)
{
    {
        TestServer server;
        server.Stop();
        server.Stop();
        // A stopped server is not started again.
        server.Start(0, true);
        server.Stop();
        EXPECT_EQ(server.GetListeningPort(), 0);
    }
    // Stop racing the server thread's start-up, at every point it may reach.
    for (int i = 0; i < 50; ++i) {
        TestServer server;
        server.Start(0, true);
        if (i % 2 == 1)
            std::this_thread::yield();
        server.Stop();
        EXPECT_EQ(server.GetListeningPort(), 0);
        EXPECT_EQ(server.GetClientCount(), 0u);
    }
}

TEST_F(NWSServerTest, AdmitsOnlyLoopbackHostsWithoutAWebOrigin)
{
    const std::string p = ":" + std::to_string(port);
    struct Case {
        std::string host;
        std::optional<std::string> origin;
        int status;
    };
    const Case cases[] = {
        {"127.0.0.1" + p, std::nullopt, 101},
        {"127.0.0.1", std::nullopt, 101},
        {"localhost" + p, std::nullopt, 101},
        {"LocalHost", std::nullopt, 101},
        {"127.0.0.1" + p, "", 101},
        {"127.0.0.1" + p, "file://", 101},
        {"localhost" + p, "file://", 101},
        // Web pages: any page may aim at 127.0.0.1, so their Origin is refused whatever the Host.
        {"127.0.0.1" + p, "https://example.com", 403},
        {"127.0.0.1" + p, "http://127.0.0.1:8080", 403},
        {"localhost" + p, "http://localhost", 403},
        {"127.0.0.1" + p, "null", 403},
        {"127.0.0.1" + p, "file:///home/user/page.html", 403},
        // Names that are not the loopback address (DNS rebinding) and malformed hosts.
        {"example.com", std::nullopt, 403},
        {"evil.example" + p, "file://", 403},
        {"127.0.0.1.example.com", std::nullopt, 403},
        {"[::1]" + p, std::nullopt, 403},
        {"127.0.0.1:", std::nullopt, 403},
        {"127.0.0.1:80x", std::nullopt, 403},
        {"", std::nullopt, 400},  // an empty Host is refused by the library itself
    };
    std::vector<std::unique_ptr<RawWsConnection>> open;
    for (const Case& c : cases) {
        auto connection = std::make_unique<RawWsConnection>();
        EXPECT_EQ(connection->Handshake(port, c.host, c.origin), c.status)
            << "Host: " << c.host << " Origin: " << c.origin.value_or("(none)");
        if (c.status == 101)
            open.push_back(std::move(connection));
    }
    // Only the admitted connections are in the client table; it forgets them as they go.
    EXPECT_TRUE(eventually([&] { return server.GetClientCount() == open.size(); }))
        << server.GetClientCount();
    open.clear();
    EXPECT_TRUE(eventually([&] { return server.GetClientCount() == 0; }));

    WsTestClient browserPage;
    EXPECT_FALSE(browserPage.Connect(port, "https://example.com"));
    EXPECT_EQ(browserPage.HandshakeStatus(), 403);
    WsTestClient application;
    EXPECT_TRUE(application.Connect(port));
    EXPECT_TRUE(eventually([&] { return server.GetClientCount() == 1; }));
}

// A program of another user on this machine is refused at the handshake, whatever its Host
// and Origin; this user's own are served.
TEST_F(NWSServerTest, RefusesClientsOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "running a client as another user needs root";
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        RawWsConnection connection;
        const int answer = connection.Handshake(port, host, std::nullopt);
        _exit(answer == 403 ? 43 : answer == 101 ? 11 : 99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 43) << "43: refused with 403, 11: served, 99: another answer, 100: no switch";
    EXPECT_EQ(server.GetClientCount(), 0u);
    RawWsConnection own;
    EXPECT_EQ(own.Handshake(port, host, std::nullopt), 101);
    EXPECT_TRUE(eventually([&] { return server.GetClientCount() == 1; }));
}

// A client that closes right after sending its handshake is gone when the server reads it: what
// is left of its socket (an orphan, then a time-wait entry) carries uid 0 in the kernel's table,
// which a server running as root would take for its own user. Its owner is unknown: refused.
TEST_F(NWSServerTest, AClientThatClosedRightAfterItsHandshakeIsRefused)
{
    WsTestClient holder;
    ASSERT_TRUE(holder.Connect(port));
    ASSERT_TRUE(eventually([&] { return server.GetClientCount() == 1; }));
    LogLines log;
    // The server thread waits in a handler while the client connects, sends and closes, so the
    // handshake is read only once the client is gone.
    holder.Send("hold");
    ASSERT_TRUE(server.WaitHeld());
    const std::string host = "127.0.0.1:" + std::to_string(port);
    RawWsConnection leaving;
    ASSERT_TRUE(leaving.SendHandshakeAndClose(port, host));
    server.Release();
    EXPECT_TRUE(eventually([&] { return log.Contains("refused a client that is not of this user (owner unknown)"); }));
    EXPECT_EQ(server.MostClients(), 1u) << "the closed client was admitted";

    // A client of this user that stays is served as before.
    RawWsConnection staying;
    EXPECT_EQ(staying.Handshake(port, host, std::nullopt), 101);
    EXPECT_TRUE(eventually([&] { return server.GetClientCount() == 2; }));
}

TEST_F(NWSServerTest, SendsToOneClientOrToAllOpenClients)
{
    WsTestClient a;
    WsTestClient b;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(b.Connect(port));
    ASSERT_TRUE(eventually([&] { return server.GetClientCount() == 2; }));

    // Answered on the server thread.
    a.Send("echo for a");
    EXPECT_EQ(a.Receive(), "for a");

    // From another thread: to the last sender only, then to everybody.
    server.SendMessage("only a", server.LastSender());
    server.SendMessage("everybody");
    EXPECT_EQ(a.Receive(), "only a");
    EXPECT_EQ(a.Receive(), "everybody");
    EXPECT_EQ(b.Receive(), "everybody");

    // A client that has gone is skipped; the others still get the broadcast.
    a.Close();
    ASSERT_TRUE(eventually([&] { return server.GetClientCount() == 1; }));
    server.SendMessage("after a left");
    server.SendMessage("to nobody", server.LastSender());
    EXPECT_EQ(b.Receive(), "after a left");
}

TEST_F(NWSServerTest, EveryDataFrameReachesTheHandlerAndAThrowingHandlerIsSurvived)
{
    WsTestClient client;
    ASSERT_TRUE(client.Connect(port));
    client.Send(std::string("bin\0ary", 7), true);
    client.Send("throw");
    client.Send("echo still here");
    EXPECT_EQ(client.Receive(), "still here");
    const std::vector<std::string> expected = {std::string("bin\0ary", 7), "throw", "echo still here"};
    EXPECT_EQ(server.Received(), expected);
}

TEST_F(NWSServerTest, AMessageOverTheSizeLimitIsRefusedFromItsHeader)
{
    RawWsConnection raw;
    ASSERT_EQ(raw.Handshake(port, "127.0.0.1", std::nullopt), 101);
    // Declares 64 MB but sends only a few bytes: the server must not wait for (or hold) the rest.
    ASSERT_TRUE(raw.SendFrameHeader(64'000'000, "{\"jsonrpc\""));
    const auto frame = raw.ReadFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->opcode, 0x8);  // close
    ASSERT_GE(frame->payload.size(), 2u);
    const int code = static_cast<unsigned char>(frame->payload[0]) << 8 | static_cast<unsigned char>(frame->payload[1]);
    EXPECT_EQ(code, 1009);  // message too big
    EXPECT_TRUE(server.Received().empty());
}

// 64 replies of 64 KiB are queued at once, far past what one connection may hold unsent (here
// 256 KiB; 4 MiB by default): the server closes that connection with 1008 instead of holding
// them all, and serves the others.
TEST(NWSServerUnread, AClientThatLeavesRepliesUnreadIsClosedAndOthersGoOn)
{
    constexpr size_t kLimit = 256 * 1024;
    TestServer server;
    server.SetMaxUnsentBytes(kLimit);
    server.Start(0, true);
    ASSERT_TRUE(server.WaitListening());
    const int port = server.GetListeningPort();
    WsTestClient other;
    ASSERT_TRUE(other.Connect(port));
    RawWsConnection raw;
    ASSERT_EQ(raw.Handshake(port, "127.0.0.1", std::nullopt), 101);
    const std::string flood = "flood 64";
    ASSERT_TRUE(raw.SendFrameHeader(flood.size(), flood));

    size_t dataBytes = 0;
    int closeCode = 0;
    while (const auto frame = raw.ReadFrame()) {
        if (frame->opcode == 0x8) {
            ASSERT_GE(frame->payload.size(), 2u);
            closeCode = static_cast<unsigned char>(frame->payload[0]) << 8 | static_cast<unsigned char>(frame->payload[1]);
            break;
        }
        dataBytes += frame->payload.size();
    }
    EXPECT_EQ(closeCode, 1008);  // policy violation
    EXPECT_LE(dataBytes, 2 * kLimit + kFloodReplyBytes);
    EXPECT_EQ(NWSServer::kMaxUnsentBytes, 4u * 1024 * 1024);

    other.Send("echo still here");
    EXPECT_EQ(other.Receive(), "still here");
    // One reply larger than the limit still reaches a client that reads.
    const std::string large(2 * kLimit, 'y');
    other.Send("echo " + large);
    EXPECT_EQ(other.Receive(), large);
    raw.Close();
    EXPECT_TRUE(eventually([&] { return server.GetClientCount() == 1; }));
}

TEST_F(NWSServerTest, StopClosesEveryClientWithGoingAway)
{
    WsTestClient a;
    WsTestClient b;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(b.Connect(port));
    ASSERT_TRUE(eventually([&] { return server.GetClientCount() == 2; }));

    server.Stop();
    EXPECT_EQ(server.GetClientCount(), 0u);
    EXPECT_EQ(server.GetListeningPort(), 0);
    EXPECT_EQ(a.WaitClosed(), 1001);
    EXPECT_EQ(b.WaitClosed(), 1001);

    WsTestClient late;
    EXPECT_FALSE(late.Connect(port, {}, 2s));
    server.Stop();
}

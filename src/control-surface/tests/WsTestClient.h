// A blocking websocket client for tests and benchmarks, built on websocketpp's client.
// Every wait is bounded by the time-out it is given.
//
// Threads: all members are called from one test thread; the client runs its own event loop.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

class WsTestClient {
public:
    WsTestClient();
    ~WsTestClient();
    WsTestClient(const WsTestClient&) = delete;
    WsTestClient& operator=(const WsTestClient&) = delete;

    // Opens ws://127.0.0.1:port/, sending the Origin header when origin is not empty.
    // True once the connection is open; false when the handshake failed or timed out.
    bool Connect(int port, const std::string& origin = {},
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The HTTP status of a refused handshake (0 while none was received).
    int HandshakeStatus() const;

    // Sends one text frame (or one binary frame).
    void Send(const std::string& payload, bool binary = false);
    // The next received message, or nothing when none arrives in time.
    std::optional<std::string> Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Waits until the connection has ended; the close code the peer sent (0 when it sent
    // none), or nothing when the connection is still open at the time-out.
    std::optional<int> WaitClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Starts a normal close (1000) and waits for its end.
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

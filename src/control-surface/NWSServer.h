// The loopback websocket server under the control-surface service.
//
// One thread runs one event loop for every connection: handshakes, admission, the message and
// close handlers and all socket reads and writes. The server listens on 127.0.0.1 at the
// requested port or one of the ten after it, admits only local, non-browser peers, keeps a table
// of the admitted clients and hands every received data message to the derived class.
//
// Threads:
//   Start, Stop                     GUI thread (the owner)
//   SendMessage (both), GetClientCount, GetListeningPort
//                                   any thread
//   SetMaxUnsentBytes               GUI thread, before Start
//   OnConnected, OnMessage          called on the server thread
// A derived class must call Stop in its own destructor: the base destructor runs after the
// derived part is gone, too late to keep the server thread out of the derived handlers.
//
// This header stays free of the library's server headers: websocketpp 0.8 does not compile as
// C++20, so only NWSServer.cpp includes them (compiled as C++17).
#pragma once

#include <websocketpp/common/connection_hdl.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class NWSServer {
public:
    // The library's weak reference to one connection; empty names no connection.
    using ConnectionHandle = websocketpp::connection_hdl;

    NWSServer();
    virtual ~NWSServer();
    NWSServer(const NWSServer&) = delete;
    NWSServer& operator=(const NWSServer&) = delete;

    // Creates the server thread and returns at once; the thread tries port, port + 1, ...,
    // port + 10 until one binds or Stop is called. Throws std::system_error when no thread
    // can be created. Called once per object; a stopped server is not started again.
    void Start(int32_t port, bool quiet);

    // Stops listening, closes every client with 1001 (going away), empties the client table,
    // waits for the server thread and destroys the library server. The work on the library
    // runs on the server's own event loop. Safe before Start, during start-up and twice.
    // Can block for the library's close-handshake time-out (5 s) if a peer does not answer.
    void Stop();

    // What one connection may have queued but not yet sent, unless set otherwise. A send that
    // would pass the limit while earlier messages still wait closes that connection with 1008
    // (policy violation) instead; other clients go on. A single larger message to a connection
    // with nothing waiting is sent.
    static constexpr size_t kMaxUnsentBytes = 4 * 1024 * 1024;
    // Sets that limit (tests use a small one); before Start.
    void SetMaxUnsentBytes(size_t bytes) { m_maxUnsentBytes.store(bytes, std::memory_order_relaxed); }

    // Sends text as one text frame to every open client, in ascending client id order. Dropped
    // while the server does not listen or has no client.
    void SendMessage(const std::string& text);
    // Sends text as one text frame to one connection; a gone or closing connection is ignored,
    // and so is any send while the server does not listen.
    void SendMessage(const std::string& text, ConnectionHandle connection);
    // Sends handed to the server thread and not yet run there.
    size_t GetPendingSendCount() const { return m_pendingSends.load(std::memory_order_relaxed); }

    // Number of admitted clients in the client table.
    size_t GetClientCount() const;
    // The port the server listens on, 0 while it is not listening.
    int32_t GetListeningPort() const { return m_listeningPort.load(std::memory_order_acquire); }

protected:
    // Server thread, once listening has succeeded and before the first connection is accepted.
    virtual void OnConnected() = 0;
    // A message without a sender; the server never calls it.
    virtual void OnMessage(const std::string& text) = 0;
    // Server thread, for every received data message (text, binary and other data frames).
    virtual void OnMessage(const std::string& text, ConnectionHandle connection) = 0;
    // After a client was admitted or has gone (server thread), and after Stop let every client
    // go; GetClientCount tells how many are left.
    virtual void OnClientsChanged() {}

private:
    struct Library;  // the library server object and its handlers

    void StartWebSocketServer(int32_t port, bool quiet);
    bool OnValidate(ConnectionHandle connection);
    void OnConnection(ConnectionHandle connection);
    void OnDisconnect(ConnectionHandle connection);
    void OnMessageReceived(ConnectionHandle connection, const std::string& payload);
    void StopOnServerThread();
    void BroadcastOnServerThread(const std::string& text);
    bool OnServerThread() const;
    // Runs job on the server's event loop, counted while it waits; m_mutex held, m_library set.
    template <typename Job>
    void Post(Job job);

    std::unique_ptr<Library> m_library;  // guarded by m_mutex while other threads may see it
    std::atomic<bool> m_running{true};
    std::thread m_thread;
    std::atomic<std::thread::id> m_serverThreadId{};
    mutable std::mutex m_mutex;  // the running flag with the stop, the table, m_library
    std::condition_variable m_wake;  // ends a pause between port attempts when stopping
    std::map<int32_t, ConnectionHandle> m_clients;
    int32_t m_nextClientId = 0;
    std::atomic<int32_t> m_listeningPort{0};
    std::atomic<size_t> m_maxUnsentBytes{kMaxUnsentBytes};
    std::atomic<size_t> m_pendingSends{0};
};

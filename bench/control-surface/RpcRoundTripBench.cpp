// Request-to-response round trips on loopback: the JSON-RPC endpoint against a bare websocketpp
// echo server, both driven by the same blocking client, one request in flight at a time.
#include "control-surface/NWSJsonRpc.h"
#include "control-surface/tests/WsTestClient.h"

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Both servers receive these same bytes. The bare server sends them back untouched, while the RPC
// endpoint answers with a response built from the params alone.
const std::string kRequest =
    R"({"jsonrpc":"2.0","id":41,"method":"echo","params":{"groupId":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","volume":57,"mute":false}})";

class EchoRpc : public NWSJsonRpc {
public:
    // Stops here rather than leaving it to the base destructor, which runs after this class's
    // mutex, condition variable and OnConnected override are gone.
    ~EchoRpc() override { Stop(); }

    // Blocks until OnConnected has reported, for at most 5 s. After a timeout it still returns
    // whatever port the base reports, and roundTrips rejects a value of 0 or less.
    int WaitPort()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_listening; });
        return GetListeningPort();
    }

protected:
    void OnConnected() override
    {
        // The handler is registered before m_listening is set, so a client that waited for the
        // port finds "echo" in place. The object itself travels as the context pointer.
        On("echo", [](RpcJsonRequest request, void* context) {
            static_cast<EchoRpc*>(context)->Send(RpcJsonResponse(request, request.json["params"]));
        }, this);
        std::lock_guard lock(m_mutex);
        m_listening = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_listening = false;
};

class BareEchoServer {
public:
    using Server = websocketpp::server<websocketpp::config::asio>;

    BareEchoServer()
    {
        m_server.clear_access_channels(websocketpp::log::alevel::all);
        m_server.clear_error_channels(websocketpp::log::elevel::all);
        m_server.init_asio();
        m_server.set_message_handler([this](websocketpp::connection_hdl handle, Server::message_ptr message) {
            std::error_code ec;
            m_server.send(handle, message->get_payload(), message->get_opcode(), ec);
        });
        // Port 0 lets the system choose a free one, which is read back below. Accepting is queued
        // before the thread calls run, which would otherwise return at once for lack of work.
        m_server.listen(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        m_server.start_accept();
        std::error_code ec;
        m_port = m_server.get_local_endpoint(ec).port();
        m_thread = std::thread([this] { m_server.run(); });
    }
    // Stopping makes run return so the join can finish. The join has to come before the members
    // are destroyed, as the thread uses m_server.
    ~BareEchoServer()
    {
        m_server.stop();
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    Server m_server;
    std::thread m_thread;
    int m_port = 0;
};

void roundTrips(benchmark::State& state, int port)
{
    WsTestClient client;
    if (port <= 0 || !client.Connect(port)) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state) {
        client.Send(kRequest);
        if (!client.Receive()) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_JsonRpcRoundTrip(benchmark::State& state)
{
    EchoRpc rpc;
    rpc.Start(0, true);
    roundTrips(state, rpc.WaitPort());
}
// Real time is used because much of the work happens on the server's thread while the client
// blocks, and the calling thread's CPU time would miss it.
BENCHMARK(BM_JsonRpcRoundTrip)->UseRealTime();

void BM_BareWebsocketEchoRoundTrip(benchmark::State& state)
{
    BareEchoServer server;
    roundTrips(state, server.Port());
}
BENCHMARK(BM_BareWebsocketEchoRoundTrip)->UseRealTime();

} // namespace

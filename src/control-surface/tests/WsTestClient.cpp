/*
 * Wraps an asynchronous websocketpp client so that a test can call it step by step. The event loop
 * runs on its own thread; calls from the test thread post their work to that loop. The loop's
 * handlers record state, close code and messages under one mutex and signal one condition
 * variable, on which the blocking calls wait. The connection must be opened before anything is
 * sent or closed.
 */
#include "control-surface/tests/WsTestClient.h"

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using Client = websocketpp::client<websocketpp::config::asio_client>;

// Connect waits for the state to leave connecting, so a handler that ends the attempt has to set
// one of the later values.
enum class State { idle, connecting, open, failed, closed };

} // namespace

// The mutex guards state, handshakeStatus, closeCode and received. The connection handle is
// outside it: Connect stores it before posting the work that reads it on the loop thread.
struct WsTestClient::Impl {
    Client client;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable changed;
    State state = State::idle;
    int handshakeStatus = 0;
    int closeCode = 0;
    std::deque<std::string> received;
    websocketpp::connection_hdl connection;

    void SetState(State next)
    {
        std::lock_guard lock(mutex);
        state = next;
        changed.notify_all();
    }
};

WsTestClient::WsTestClient() : m_impl(std::make_unique<Impl>())
{
    Client& client = m_impl->client;
    client.clear_access_channels(websocketpp::log::alevel::all);
    client.clear_error_channels(websocketpp::log::elevel::all);
    client.init_asio();
    // Perpetual mode keeps run() from returning while there is no connection, so the loop is there
    // when Connect posts to it.
    client.start_perpetual();
    // The handlers hold a plain pointer; it stays valid because the destructor joins the loop's
    // thread before Impl is freed.
    Impl* impl = m_impl.get();
    client.set_open_handler([impl](websocketpp::connection_hdl) { impl->SetState(State::open); });
    client.set_fail_handler([impl](websocketpp::connection_hdl handle) {
        std::error_code ec;
        const auto connection = impl->client.get_con_from_hdl(handle, ec);
        std::lock_guard lock(impl->mutex);
        if (!ec && connection)
            impl->handshakeStatus = connection->get_response_code();
        impl->state = State::failed;
        impl->changed.notify_all();
    });
    client.set_close_handler([impl](websocketpp::connection_hdl handle) {
        std::error_code ec;
        const auto connection = impl->client.get_con_from_hdl(handle, ec);
        std::lock_guard lock(impl->mutex);
        if (!ec && connection) {
            const int code = connection->get_remote_close_code();
            // websocketpp reports a close frame without a code as no_status, which is turned into
            // 0; other codes pass unchanged.
            impl->closeCode = code == websocketpp::close::status::no_status ? 0 : code;
        }
        impl->state = State::closed;
        impl->changed.notify_all();
    });
    client.set_message_handler([impl](websocketpp::connection_hdl, Client::message_ptr message) {
        std::lock_guard lock(impl->mutex);
        impl->received.push_back(message->get_payload());
        impl->changed.notify_all();
    });
    // The thread starts last, when the handlers are in place.
    m_impl->thread = std::thread([impl] { impl->client.run(); });
}

WsTestClient::~WsTestClient()
{
    // Terminating drops the connection without a close handshake, so destruction does not wait for
    // the peer's answer.
    asio::post(m_impl->client.get_io_service(), [impl = m_impl.get()] {
        std::error_code ec;
        const auto connection = impl->client.get_con_from_hdl(impl->connection, ec);
        if (!ec && connection)
            connection->terminate(ec);
    });
    m_impl->client.stop_perpetual();
    m_impl->client.stop();
    m_impl->thread.join();
}

bool WsTestClient::Connect(int port, const std::string& origin, std::chrono::milliseconds timeout)
{
    std::error_code ec;
    const auto connection = m_impl->client.get_connection("ws://127.0.0.1:" + std::to_string(port) + "/", ec);
    if (ec)
        return false;
    if (!origin.empty())
        connection->append_header("Origin", origin);
    // Handle and state are set before the connect is posted. The other way round, a quick failure
    // could be overwritten by connecting, and the wait below would run to its time-out.
    m_impl->connection = connection->get_handle();
    m_impl->SetState(State::connecting);
    asio::post(m_impl->client.get_io_service(), [this, connection] { m_impl->client.connect(connection); });
    std::unique_lock lock(m_impl->mutex);
    m_impl->changed.wait_for(lock, timeout, [this] { return m_impl->state != State::connecting; });
    return m_impl->state == State::open;
}

int WsTestClient::HandshakeStatus() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->handshakeStatus;
}

void WsTestClient::Send(const std::string& payload, bool binary)
{
    const auto opcode = binary ? websocketpp::frame::opcode::binary : websocketpp::frame::opcode::text;
    // The payload is copied into the posted work, so the caller's string may go away at once. The
    // call returns before the frame is sent, and a send error is not reported.
    asio::post(m_impl->client.get_io_service(), [impl = m_impl.get(), payload, opcode] {
        std::error_code ec;
        impl->client.send(impl->connection, payload, opcode, ec);
    });
}

std::optional<std::string> WsTestClient::Receive(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_impl->mutex);
    // The wait looks at the queue and not at the state, so messages that came before a close can
    // still be fetched after it.
    if (!m_impl->changed.wait_for(lock, timeout, [this] { return !m_impl->received.empty(); }))
        return std::nullopt;
    std::string message = std::move(m_impl->received.front());
    m_impl->received.pop_front();
    return message;
}

std::optional<int> WsTestClient::WaitClosed(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_impl->mutex);
    // A failed handshake also counts as ended, and then closeCode is still 0 if no earlier
    // connection set it.
    if (!m_impl->changed.wait_for(lock, timeout, [this] {
            return m_impl->state == State::closed || m_impl->state == State::failed;
        }))
        return std::nullopt;
    return m_impl->closeCode;
}

void WsTestClient::Close()
{
    // The close is posted like a send, so it follows sends posted earlier by the same thread.
    asio::post(m_impl->client.get_io_service(), [impl = m_impl.get()] {
        std::error_code ec;
        impl->client.close(impl->connection, websocketpp::close::status::normal, "", ec);
    });
    WaitClosed();
}

#include "control-surface/NWSServer.h"

#include "control-surface/PeerOwner.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include <atomic>
#include <cctype>
#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

NPL_DBG_MODULE("NWSServer");

bool containsIgnoringCase(std::string_view text, std::string_view part);

// The library's own log lines go into the program's log under this file's module. The library
// writes to the standard streams otherwise, and its access log traces every frame with its payload.
template <typename Names>
class LibraryLog {
public:
    using level = websocketpp::log::level;
    static constexpr bool kErrorLog = std::is_same_v<Names, websocketpp::log::elevel>;

    explicit LibraryLog(level channels, websocketpp::log::channel_type_hint::value = {})
        : m_static(channels)
    {
    }

    void set_channels(level channels) { m_dynamic.fetch_or(channels & m_static, std::memory_order_relaxed); }
    void clear_channels(level channels) { m_dynamic.fetch_and(~channels, std::memory_order_relaxed); }
    bool static_test(level channel) const { return (channel & m_static) != 0; }
    bool dynamic_test(level channel) const { return (channel & m_dynamic.load(std::memory_order_relaxed)) != 0; }

    void write(level channel, const std::string& message) { write(channel, message.c_str()); }
    void write(level channel, const char* message)
    {
        if (!dynamic_test(channel))
            return;
        const int printLevel = levelOf(channel, message);
        NPL_LOG(printLevel, "websocketpp [%s]: %s", Names::channel_name(channel), message);
    }

private:
    static int levelOf(level channel, std::string_view message)
    {
        if constexpr (!kErrorLog) {
            return eDbgPrintLevelDebug;  // failed handshakes: the server refuses them on purpose
        } else {
            using elevel = websocketpp::log::elevel;
            if (channel == elevel::fatal)
                return eDbgPrintLevelError;
            // A client that goes away ends its reads and writes with these, and stopping the
            // server aborts what is pending: ends, not faults.
            for (const std::string_view end :
                 {"end of file", "connection reset", "broken pipe", "operation canceled", "operation aborted"})
                if (containsIgnoringCase(message, end))
                    return eDbgPrintLevelDebug;
            if (channel == elevel::rerror || channel == elevel::warn)
                return eDbgPrintLevelWarning;
            return eDbgPrintLevelDebug;  // transport events such as the accept that stopping cancels
        }
    }

    const level m_static;
    std::atomic<level> m_dynamic{0};
};

struct ServerConfig : websocketpp::config::asio {
    using type = ServerConfig;
    using base = websocketpp::config::asio;
    // Access and frame tracing are compiled out: only failed connections, at the debug level.
    static const websocketpp::log::level alog_level = websocketpp::log::alevel::fail;
    static const websocketpp::log::level elog_level = websocketpp::log::elevel::info | websocketpp::log::elevel::warn |
                                                      websocketpp::log::elevel::rerror | websocketpp::log::elevel::fatal;
    using alog_type = LibraryLog<websocketpp::log::alevel>;
    using elog_type = LibraryLog<websocketpp::log::elevel>;

    struct transport_config : base::transport_config {
        using concurrency_type = type::concurrency_type;
        using alog_type = type::alog_type;
        using elog_type = type::elog_type;
        using request_type = type::request_type;
        using response_type = type::response_type;
        using socket_type = websocketpp::transport::asio::basic_socket::endpoint;
    };
    using transport_type = websocketpp::transport::asio::endpoint<transport_config>;
};

using Server = websocketpp::server<ServerConfig>;

constexpr int32_t kPortsAfterBase = 10;
constexpr auto kNextPortPause = std::chrono::milliseconds(50);
constexpr auto kWrapAroundPause = std::chrono::seconds(1);
constexpr int kListenBacklog = 128;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    for (size_t at = 0; at + part.size() <= text.size(); ++at)
        if (equalsIgnoringCase(text.substr(at, part.size()), part))
            return true;
    return false;
}

// "127.0.0.1" or "localhost", optionally followed by ":" and a port.
bool hostNamesLoopback(std::string_view host)
{
    const size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5)
            return false;
        for (const char c : port) {
            if (c < '0' || c > '9')
                return false;
        }
        host = host.substr(0, colon);
    }
    return host == "127.0.0.1" || equalsIgnoringCase(host, "localhost");
}

// Browsers send the page's Origin with every websocket handshake, and any page can aim at
// 127.0.0.1; only peers that are not web pages (no Origin, or a local file) are let in.
bool originAdmitted(std::string_view origin)
{
    return origin.empty() || origin == "file://";
}

bool sameConnection(const NWSServer::ConnectionHandle& a, const NWSServer::ConnectionHandle& b)
{
    return !a.owner_before(b) && !b.owner_before(a);
}

// Queues text on one open connection. A peer that leaves more than limit bytes unread is closed
// with 1008 (policy violation) instead, so that one client that never reads cannot make the
// server hold its replies without bound; the library refuses every later send to it. A message
// larger than the limit still goes to a peer that has nothing waiting.
void sendOrCloseSlowPeer(Server& server, const NWSServer::ConnectionHandle& handle, const std::string& text,
                         size_t limit)
{
    std::error_code ec;
    const Server::connection_ptr connection = server.get_con_from_hdl(handle, ec);
    if (ec || !connection || connection->get_state() != websocketpp::session::state::open)
        return;
    const size_t waiting = connection->get_buffered_amount();
    if (waiting > 0 && waiting + text.size() > limit) {
        NPL_WRN("a client left %zu bytes unread; closing it", waiting);
        connection->close(websocketpp::close::status::policy_violation, "too much unread data", ec);
        return;
    }
    ec = connection->send(text, websocketpp::frame::opcode::text);
    if (ec)
        NPL_DBG("send failed: %s", ec.message().c_str());
}

} // namespace

struct NWSServer::Library {
    Server server;
};

NWSServer::NWSServer() = default;

NWSServer::~NWSServer()
{
    Stop();
}

void NWSServer::Start(int32_t port, bool quiet)
{
    if (m_thread.joinable()) {
        NPL_ERR("the server was already started");
        return;
    }
    m_thread = std::thread([this, port, quiet] { StartWebSocketServer(port, quiet); });
}

void NWSServer::StartWebSocketServer(int32_t port, bool quiet)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Set for the life of this body only: a later thread may reuse the id.
    struct ThreadIdScope {
        std::atomic<std::thread::id>& id;
        explicit ThreadIdScope(std::atomic<std::thread::id>& target) : id(target) { id.store(std::this_thread::get_id()); }
        ~ThreadIdScope() { id.store(std::thread::id()); }
    } threadId(m_serverThreadId);

    auto library = std::make_unique<Library>();
    Server& server = library->server;
    if (quiet) {
        server.clear_access_channels(websocketpp::log::alevel::all);
        server.clear_error_channels(websocketpp::log::elevel::all);
    }
    std::error_code ec;
    server.init_asio(ec);
    if (ec) {
        NPL_ERR("cannot set up the transport: %s", ec.message().c_str());
        return;
    }
    server.set_message_handler([this](ConnectionHandle connection, Server::message_ptr message) {
        OnMessageReceived(connection, message->get_payload());
    });
    server.set_validate_handler([this](ConnectionHandle connection) { return OnValidate(connection); });
    server.set_open_handler([this](ConnectionHandle connection) { OnConnection(connection); });
    server.set_close_handler([this](ConnectionHandle connection) { OnDisconnect(connection); });
    server.set_reuse_addr(false);
    server.set_listen_backlog(kListenBacklog);

    {
        std::lock_guard lock(m_mutex);
        // From here on Stop posts its work to this server's event loop.
        m_library = std::move(library);
        if (!m_running.load())
            return;
    }

    const int32_t base = port;
    const int32_t last = base + kPortsAfterBase;
    int32_t current = base;
    while (m_running.load() && !server.is_listening()) {
        ec.clear();
        if (current >= 0 && current <= 65535) {
            server.listen(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(),
                                                  static_cast<uint16_t>(current)),
                          ec);
        } else {
            ec = std::make_error_code(std::errc::invalid_argument);
        }
        if (ec) {
            const bool wrap = current >= last;
            current = wrap ? base : current + 1;
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, wrap ? std::chrono::milliseconds(kWrapAroundPause) : kNextPortPause,
                            [this] { return !m_running.load(); });
            continue;
        }

        asio::error_code endpointError;
        const auto local = server.get_local_endpoint(endpointError);
        const int32_t bound = endpointError ? current : local.port();
        m_listeningPort.store(bound, std::memory_order_release);
        OnConnected();
        std::error_code acceptError;
        server.start_accept(acceptError);
        NPL_DBG("Starting websocket server on port: %d", bound);
        try {
            server.run();
        } catch (const websocketpp::exception& e) {
            NPL_DBG("Starting websocket server failed: %s", e.what());
        } catch (const std::exception& e) {
            NPL_ERR("the event loop ended: %s", e.what());
        }
    }
    m_listeningPort.store(0, std::memory_order_release);
}

void NWSServer::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_running.store(false);
        m_wake.notify_all();
        if (m_library) {
            // The library is not safe to drive from this thread; its own loop does the work.
            asio::post(m_library->server.get_io_service(), [this] { StopOnServerThread(); });
        }
    }
    if (m_thread.joinable()) {
        if (OnServerThread()) {
            NPL_ERR("Stop called on the server thread; the thread is left to end by itself");
            return;
        }
        m_thread.join();
    }
    {
        std::lock_guard lock(m_mutex);
        m_clients.clear();
        m_library.reset();  // with any sends still waiting
        m_pendingSends.store(0, std::memory_order_relaxed);
        m_listeningPort.store(0, std::memory_order_release);
    }
    OnClientsChanged();
}

void NWSServer::StopOnServerThread()
{
    Server& server = m_library->server;
    std::error_code ec;
    if (server.is_listening())
        server.stop_listening(ec);
    m_listeningPort.store(0, std::memory_order_release);

    std::vector<ConnectionHandle> clients;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, connection] : m_clients)
            clients.push_back(connection);
        m_clients.clear();
    }
    // The library is called outside the mutex: its calls may end in the close handler.
    for (const ConnectionHandle& handle : clients) {
        ec.clear();
        const Server::connection_ptr connection = server.get_con_from_hdl(handle, ec);
        if (ec || !connection || connection->get_state() != websocketpp::session::state::open)
            continue;
        connection->close(websocketpp::close::status::going_away, "", ec);
    }
}

bool NWSServer::OnServerThread() const
{
    return m_serverThreadId.load() == std::this_thread::get_id();
}

bool NWSServer::OnValidate(ConnectionHandle handle)
{
    std::error_code ec;
    const Server::connection_ptr connection = m_library->server.get_con_from_hdl(handle, ec);
    if (ec || !connection)
        return false;
    if (!m_running.load()) {
        connection->set_status(websocketpp::http::status_code::service_unavailable);
        return false;
    }
    if (!hostNamesLoopback(connection->get_request_header("Host")) ||
        !originAdmitted(connection->get_request_header("Origin"))) {
        connection->set_status(websocketpp::http::status_code::forbidden);
        return false;
    }
    // Other users' programs on this machine reach the loopback address too: only this user's
    // own are served.
    uid_t peer = 0;
    const bool known = NWSPeerOwner(connection->get_raw_socket().native_handle(), peer);
    if (!known || peer != ::geteuid()) {
        const std::string who = known ? "uid " + std::to_string(peer) : "owner unknown";
        NPL_WRN("refused a client that is not of this user (%s)", who.c_str());
        connection->set_status(websocketpp::http::status_code::forbidden);
        return false;
    }
    return true;
}

void NWSServer::OnConnection(ConnectionHandle handle)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_running.load()) {
            m_clients.emplace(m_nextClientId++, handle);
            lock.unlock();
            OnClientsChanged();
            return;
        }
    }
    // Opened while stopping: close it so that the event loop can end.
    std::error_code ec;
    const Server::connection_ptr connection = m_library->server.get_con_from_hdl(handle, ec);
    if (!ec && connection)
        connection->close(websocketpp::close::status::going_away, "", ec);
}

void NWSServer::OnDisconnect(ConnectionHandle handle)
{
    std::unique_lock lock(m_mutex);
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (sameConnection(it->second, handle)) {
            m_clients.erase(it);
            lock.unlock();
            OnClientsChanged();
            return;
        }
    }
}

void NWSServer::OnMessageReceived(ConnectionHandle connection, const std::string& payload)
{
    // An exception must not end the event loop that serves every other client.
    try {
        OnMessage(payload, connection);
    } catch (const std::exception& e) {
        NPL_ERR("message handler failed: %s", e.what());
    } catch (...) {
        NPL_ERR("message handler failed");
    }
}

template <typename Job>
void NWSServer::Post(Job job)
{
    m_pendingSends.fetch_add(1, std::memory_order_relaxed);
    asio::post(m_library->server.get_io_service(), [this, job = std::move(job)] {
        m_pendingSends.fetch_sub(1, std::memory_order_relaxed);
        job();
    });
}

void NWSServer::SendMessage(const std::string& text)
{
    if (OnServerThread()) {
        BroadcastOnServerThread(text);
        return;
    }
    std::lock_guard lock(m_mutex);
    // Without a listener the event loop does not run, and without a client nobody would receive
    // it: a broadcast is dropped rather than queued for a loop that may never come.
    if (m_library && !m_clients.empty() && GetListeningPort() != 0)
        Post([this, text] { BroadcastOnServerThread(text); });
}

void NWSServer::BroadcastOnServerThread(const std::string& text)
{
    std::vector<ConnectionHandle> clients;
    {
        std::lock_guard lock(m_mutex);
        clients.reserve(m_clients.size());
        for (const auto& [id, connection] : m_clients)
            clients.push_back(connection);
    }
    for (const ConnectionHandle& handle : clients)
        sendOrCloseSlowPeer(m_library->server, handle, text, m_maxUnsentBytes.load(std::memory_order_relaxed));
}

void NWSServer::SendMessage(const std::string& text, ConnectionHandle connection)
{
    if (OnServerThread()) {
        sendOrCloseSlowPeer(m_library->server, connection, text, m_maxUnsentBytes.load(std::memory_order_relaxed));
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_library && GetListeningPort() != 0) {
        Post([this, text, connection] {
            sendOrCloseSlowPeer(m_library->server, connection, text, m_maxUnsentBytes.load(std::memory_order_relaxed));
        });
    }
}

size_t NWSServer::GetClientCount() const
{
    std::lock_guard lock(m_mutex);
    return m_clients.size();
}

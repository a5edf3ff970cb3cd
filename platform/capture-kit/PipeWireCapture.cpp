// The capture kit over a PipeWire daemon: a registry watch that turns processes with playback
// streams into running applications, and per session a capture stream linked by hand to the
// program's output ports (the session manager leaves a stream without autoconnect alone).
#include "capture-kit/PipeWireCapture.h"

#include "capture-kit/CaptureGuardClient.h"
#include "capture-kit/DesktopEntry.h"
#include "core-audio/PipeWireConnection.h"

#include "appkit/SystemApplications.h"
#include "dispatch/MachTime.h"
#include "stand-in-log/StandInLog.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

STANDIN_LOG_MODULE("CaptureKit");

namespace capturekit {

std::string pipeWireIdentifier(const std::string& binary, const std::string& applicationName) {
    return binary + ":" + applicationName;
}

namespace {

std::string prop(const spa_dict* props, const char* key) {
    const char* v = props ? spa_dict_lookup(props, key) : nullptr;
    return v ? std::string(v) : std::string();
}

// A decimal number another client wrote, or the fallback when it is not one or exceeds the limit.
uint64_t number64(const std::string& text, uint64_t limit, uint64_t fallback) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return fallback;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = strtoull(text.c_str(), &end, 10);
    return (errno || *end || v > limit) ? fallback : uint64_t(v);
}

// An object id (SPA_ID_INVALID when absent or out of range).
uint32_t number(const std::string& text, uint32_t fallback = SPA_ID_INVALID) {
    return uint32_t(number64(text, SPA_ID_INVALID - 1u, fallback));
}

// An object's serial: 64 bits, never reused by the daemon (0 when absent).
uint64_t serialOf(const spa_dict* props) {
    return number64(prop(props, PW_KEY_OBJECT_SERIAL), UINT64_MAX - 1, 0);
}

// A process id (0 when absent or out of range).
pid_t pidOf(const std::string& text) { return pid_t(number64(text, 4194304, 0)); }

// --- the monitor -------------------------------------------------------------------------------

class Monitor;

struct ClientEntry {
    Monitor* monitor = nullptr;
    uint32_t id = 0;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
    bool known = false;
    pid_t pid = 0;
    std::string binary, name;
};

struct NodeEntry {
    std::string mediaClass, applicationName;
    uint32_t client = SPA_ID_INVALID;
    pid_t pid = 0;  // a playback stream's process, once its client is known
};

struct PortEntry {
    uint32_t node = SPA_ID_INVALID;
    bool output = false, monitor = false;
    std::string channel;
    uint64_t serial = 0;
};

struct LinkEntry {
    uint32_t outPort, inPort, outNode, inNode;
    uint64_t serial;
    // What the daemon last told of its state. A link still being made is left alone: the session
    // manager that makes it may not survive its removal.
    bool stateKnown = false;
    bool established = false;  // once paused or active
    bool failed = false;
    bool settled() const { return established || failed; }
};

// A bound link, for its state.
struct LinkWatch {
    Monitor* monitor = nullptr;
    uint32_t id = 0;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
    ~LinkWatch() {
        spa_hook_remove(&listener);
        pw_proxy_destroy(proxy);
    }
};

struct AppEntry {
    std::string identifier;
    int streams = 0;
};

class Capture;

class Monitor {
public:
    ~Monitor() = default;  // lives to the end of the process

    bool start(std::string* error) {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("tessaro-capture", nullptr);
        if (!loop_) return fail(error, "no PipeWire thread loop");
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                                  pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
        if (!context_) return fail(error, "no PipeWire context");
        eventThread_ = std::thread([this] { eventLoop(); });
        if (pw_thread_loop_start(loop_) < 0) return fail(error, "the PipeWire thread loop did not start");
        pw_thread_loop_lock(loop_);
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
                static_cast<Monitor*>(data)->onGlobal(id, type, props);
            };
            e.global_remove = [](void* data, uint32_t id) { static_cast<Monitor*>(data)->onGlobalRemove(id); };
            return e;
        }();
        // After a daemon restart its programs have ended for the workspace; the captures open
        // new streams and find their programs again when they play again.
        connection_ = std::make_unique<CoreAudioInternal::PipeWireConnection>(
            loop_, context_,
            CoreAudioInternal::PipeWireConnection::Owner{&registryEvents, this, [this] { forgetPrograms(); },
                                                         [this] { reopenCaptures(); },
                                                         "no program can be captured until it is back",
                                                         "capturing again"});
        const bool connected = connection_->connect();
        pw_thread_loop_unlock(loop_);
        if (!connected) return fail(error, "no PipeWire daemon answers");
        if (!sync(5000) || !sync(5000)) return fail(error, "the PipeWire daemon did not answer");
        return true;
    }

    bool sync(int timeoutMs) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!connection_->roundTrip(timeoutMs)) return false;
        // The job shares its waiter's state: a wait that times out leaves it to run later safely.
        return CoreAudioInternal::waitForPosted([this](std::function<void()> work) { post(std::move(work)); }, limit);
    }

    pw_thread_loop* loop() const { return loop_; }
    pw_core* core() const { return connection_->core(); }
    pw_registry* registry() const { return connection_->registry(); }

    // --- on the thread loop (its lock held) ---------------------------------------------------
    void add(Capture* capture) {
        captures_.insert(capture);
        reconcile();
    }
    void remove(Capture* capture) { captures_.erase(capture); }
    void reconcile();

    const std::map<uint32_t, NodeEntry>& nodes() const { return nodes_; }
    const std::map<uint32_t, PortEntry>& ports() const { return ports_; }
    const std::map<uint32_t, LinkEntry>& links() const { return links_; }
    const std::map<pid_t, AppEntry>& apps() const { return apps_; }
    bool isCaptureNode(uint32_t node) const;

    // Work for the event thread, in order.
    void post(std::function<void()> work) {
        std::lock_guard<std::mutex> lock(eventMutex_);
        events_.push_back(std::move(work));
        eventReady_.notify_one();
    }

private:
    static bool fail(std::string* error, const char* text) {
        if (error) *error = text;
        return false;
    }

    void eventLoop() {
        std::unique_lock<std::mutex> lock(eventMutex_);
        for (;;) {
            eventReady_.wait(lock, [this] { return !events_.empty(); });
            auto work = std::move(events_.front());
            events_.pop_front();
            lock.unlock();
            work();
            lock.lock();
        }
    }

    // The daemon went away: the captures lose their streams, the programs it had told of end.
    void forgetPrograms();
    void reopenCaptures();

    void onGlobal(uint32_t id, const char* type, const spa_dict* props) {
        if (strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
            auto entry = std::make_unique<ClientEntry>();
            entry->monitor = this;
            entry->id = id;
            entry->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry(), id, type, PW_VERSION_CLIENT, 0));
            if (!entry->proxy) return;
            static const pw_client_events events = [] {
                pw_client_events e{};
                e.version = PW_VERSION_CLIENT_EVENTS;
                e.info = [](void* data, const pw_client_info* info) {
                    auto* entry = static_cast<ClientEntry*>(data);
                    entry->monitor->onClientInfo(*entry, info);
                };
                return e;
            }();
            pw_client_add_listener(reinterpret_cast<pw_client*>(entry->proxy), &entry->listener, &events, entry.get());
            clients_[id] = std::move(entry);
        } else if (strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            NodeEntry node;
            node.mediaClass = prop(props, PW_KEY_MEDIA_CLASS);
            node.applicationName = prop(props, PW_KEY_APP_NAME);
            node.client = number(prop(props, PW_KEY_CLIENT_ID));
            nodes_[id] = node;
            if (node.mediaClass == "Stream/Output/Audio") attach(id);
        } else if (strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
            PortEntry port;
            port.node = number(prop(props, PW_KEY_NODE_ID));
            port.output = prop(props, PW_KEY_PORT_DIRECTION) == "out";
            port.monitor = prop(props, PW_KEY_PORT_MONITOR) == "true";
            port.channel = prop(props, PW_KEY_AUDIO_CHANNEL);
            port.serial = serialOf(props);
            ports_[id] = port;
        } else if (strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
            LinkEntry link{number(prop(props, PW_KEY_LINK_OUTPUT_PORT)), number(prop(props, PW_KEY_LINK_INPUT_PORT)),
                           number(prop(props, PW_KEY_LINK_OUTPUT_NODE)), number(prop(props, PW_KEY_LINK_INPUT_NODE)),
                           serialOf(props)};
            links_[id] = link;
            watchLink(id);
        } else {
            return;
        }
        reconcile();
    }

    void onGlobalRemove(uint32_t id) {
        if (auto it = clients_.find(id); it != clients_.end()) {
            pw_proxy_destroy(it->second->proxy);
            clients_.erase(it);
        } else if (auto node = nodes_.find(id); node != nodes_.end()) {
            detach(node->second);
            nodes_.erase(node);
        } else {
            ports_.erase(id);
            links_.erase(id);
            linkWatches_.erase(id);
        }
        reconcile();
    }

    void watchLink(uint32_t id) {
        auto watch = std::make_unique<LinkWatch>();
        watch->monitor = this;
        watch->id = id;
        watch->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry(), id, PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, 0));
        if (!watch->proxy) {
            links_[id].failed = true;  // never told: not waited for
            return;
        }
        static const pw_link_events events = [] {
            pw_link_events e{};
            e.version = PW_VERSION_LINK_EVENTS;
            e.info = [](void* data, const pw_link_info* info) {
                auto* watch = static_cast<LinkWatch*>(data);
                watch->monitor->onLinkInfo(watch->id, info);
            };
            return e;
        }();
        pw_link_add_listener(reinterpret_cast<pw_link*>(watch->proxy), &watch->listener, &events, watch.get());
        linkWatches_[id] = std::move(watch);
    }

    void onLinkInfo(uint32_t id, const pw_link_info* info) {
        auto it = links_.find(id);
        if (it == links_.end() || info == nullptr) return;
        LinkEntry& link = it->second;
        if (link.stateKnown && !(info->change_mask & PW_LINK_CHANGE_MASK_STATE)) return;
        const bool settled = link.settled();
        link.stateKnown = true;
        link.established = link.established || info->state == PW_LINK_STATE_PAUSED || info->state == PW_LINK_STATE_ACTIVE;
        link.failed = info->state == PW_LINK_STATE_ERROR;
        if (link.settled() != settled) reconcile();
    }

    void onClientInfo(ClientEntry& client, const pw_client_info* info) {
        if (client.known || info->props == nullptr) return;
        client.known = true;
        const spa_dict* p = info->props;
        client.pid = pidOf(prop(p, PW_KEY_SEC_PID));
        if (client.pid == 0) client.pid = pidOf(prop(p, PW_KEY_APP_PROCESS_ID));
        client.binary = prop(p, PW_KEY_APP_PROCESS_BINARY);
        client.name = prop(p, PW_KEY_APP_NAME);
        if (client.binary.empty() && client.pid > 0) {  // a program that does not say: its executable
            std::error_code error;
            client.binary = std::filesystem::read_symlink("/proc/" + std::to_string(client.pid) + "/exe", error)
                                .filename()
                                .string();
        }
        for (auto& [id, node] : nodes_)
            if (node.client == client.id && node.mediaClass == "Stream/Output/Audio" && node.pid == 0) attach(id);
        reconcile();
    }

    // A playback stream whose process is known joins its application (announced with the first).
    void attach(uint32_t nodeID) {
        NodeEntry& node = nodes_[nodeID];
        auto client = clients_.find(node.client);
        if (client == clients_.end() || !client->second->known) return;
        const ClientEntry& c = *client->second;
        if (c.pid <= 0 || c.pid == getpid()) return;  // this program's own streams are not captured
        node.pid = c.pid;
        AppEntry& app = apps_[c.pid];
        if (app.streams++ > 0) return;
        const std::string name = !node.applicationName.empty() ? node.applicationName : !c.name.empty() ? c.name : c.binary;
        const std::string binary = c.binary.empty() ? name : c.binary;
        app.identifier = pipeWireIdentifier(binary, name);
        appkit::SystemApplication announced;
        announced.description.bundleIdentifier = app.identifier;
        announced.description.localizedName = name;
        announced.description.processIdentifier = c.pid;
        announced.description.activationPolicy = NSApplicationActivationPolicyRegular;
        post([announced, binary, pid = c.pid]() mutable {
            std::error_code error;
            const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
            announced.description.executablePath = error ? std::string() : exe.string();
            const DesktopEntry desktop = desktopEntryFor(binary);
            announced.description.bundlePath = desktop.file.empty() ? announced.description.executablePath : desktop.file;
            announced.iconFile = desktop.iconFile;
            appkit::systemApplicationLaunched(announced);
        });
    }

    void detach(NodeEntry& node) {
        if (node.pid == 0) return;
        auto app = apps_.find(node.pid);
        node.pid = 0;
        if (app == apps_.end() || --app->second.streams > 0) return;
        const auto pid = app->first;
        apps_.erase(app);
        post([pid] { appkit::systemApplicationTerminated(pid); });
    }

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    std::unique_ptr<CoreAudioInternal::PipeWireConnection> connection_;

    std::map<uint32_t, std::unique_ptr<ClientEntry>> clients_;
    std::map<uint32_t, NodeEntry> nodes_;
    std::map<uint32_t, PortEntry> ports_;
    std::map<uint32_t, LinkEntry> links_;
    std::map<uint32_t, std::unique_ptr<LinkWatch>> linkWatches_;
    std::map<pid_t, AppEntry> apps_;
    std::set<Capture*> captures_;

    std::mutex eventMutex_;
    std::condition_variable eventReady_;
    std::deque<std::function<void()>> events_;
    std::thread eventThread_;
};

std::mutex gMonitorMutex;
Monitor* gMonitor = nullptr;  // set once, never destroyed

Monitor* monitor() {
    std::lock_guard<std::mutex> lock(gMonitorMutex);
    return gMonitor;
}

// --- one session's capture ---------------------------------------------------------------------

// Where a program's channel goes in the stereo capture: left, right, or both.
enum Side { kLeft = 1, kRight = 2, kBoth = 3, kNone = 0 };
Side sideOf(const std::string& channel) {
    if (channel == "LFE") return kNone;
    if (channel == "FL" || channel == "RL" || channel == "SL" || channel == "FLC" || channel == "RLC" || channel == "TFL" ||
        channel == "TRL")
        return kLeft;
    if (channel == "FR" || channel == "RR" || channel == "SR" || channel == "FRC" || channel == "RRC" || channel == "TFR" ||
        channel == "TRR")
        return kRight;
    return kBoth;  // mono, centre and unpositioned channels
}

class Capture final : public PwCapture {
public:
    Capture(Monitor* monitor, std::string identifier, bool mute, ARKIOBlock block)
        : monitor_(monitor),
          identifier_(std::move(identifier)),
          mute_(mute),
          block_(std::move(block)),
          guard_(pw_thread_loop_get_loop(monitor->loop()), identifier_,
                 [this](const std::vector<GuardRecord>& records) { restoreItself(records); }) {}

    ~Capture() override {
        stopping_.store(true);
        pw_thread_loop_lock(monitor_->loop());
        monitor_->remove(this);
        destroyStream();
        guard_.unwatch();
        pw_thread_loop_unlock(monitor_->loop());
        guard_.finish();  // the programs play on their sinks again
    }

    void requestStop() override { stopping_.store(true); }

    bool open() {
        pw_thread_loop_lock(monitor_->loop());
        const bool opened = createStream();
        if (opened) monitor_->add(this);
        pw_thread_loop_unlock(monitor_->loop());
        return opened;
    }

    // The daemon went away: the stream, our links and what was taken belong to it. The guard
    // forgets its links too: their ids mean nothing to the next daemon. On the thread loop.
    void disconnected() {
        destroyStream();
        taken_.clear();
        heldBack_.clear();
        guard_.clear();
    }

    // The daemon is back: a new stream, linked to the program once it plays again.
    void reconnected() {
        if (!stopping_.load()) createStream();
    }

    bool createStream() {
        if (!monitor_->core()) return false;  // the daemon is gone: made once it is back
        const std::string description = "Tessaro capture of " + identifier_;
        // In the process's node group: a muted program is linked to nothing but this stream, and
        // without the group that island keeps only the driver it happened to have, which goes
        // with its sink (headphones unplugged) or when its link to a sink is taken away; the
        // group's driver is the mixes' own, so the capture runs whenever they play.
        const std::string group = CoreAudioInternal::processNodeGroup();
        pw_properties* props = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production", PW_KEY_APP_NAME,
            "Tessaro", PW_KEY_NODE_NAME, "tessaro.capture", PW_KEY_NODE_DESCRIPTION, description.c_str(),
            PW_KEY_NODE_AUTOCONNECT, "false", PW_KEY_NODE_DONT_RECONNECT, "true", PW_KEY_NODE_WANT_DRIVER, "true",
            PW_KEY_NODE_GROUP, group.c_str(), nullptr);
        stream_ = pw_stream_new(monitor_->core(), "Tessaro capture", props);
        if (!stream_) return false;
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.process = &Capture::onProcess;
            e.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
                if (id != SPA_PARAM_Format || param == nullptr) return;
                spa_audio_info_raw info{};
                if (spa_format_audio_raw_parse(param, &info) >= 0 && info.rate > 0)
                    static_cast<Capture*>(data)->rate_.store(double(info.rate));
            };
            e.state_changed = [](void* data, pw_stream_state, pw_stream_state, const char*) {
                auto* self = static_cast<Capture*>(data);
                self->monitor_->reconcile();
            };
            return e;
        }();
        pw_stream_add_listener(stream_, &listener_, &events, this);
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.channels = 2;
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
        const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        const int status = pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY,
                                             pw_stream_flags(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS), params, 1);
        return status >= 0;
    }

    uint32_t nodeID() const { return stream_ ? pw_stream_get_node_id(stream_) : SPA_ID_INVALID; }

    // Links every output port of the application's streams to ours; a muting capture takes
    // their links to sinks away (the guard keeps them). On the thread loop.
    void reconcile() {
        const uint32_t self = nodeID();
        if (self == SPA_ID_INVALID || stopping_.load()) return;
        forgetGone();
        uint32_t left = SPA_ID_INVALID, right = SPA_ID_INVALID;
        for (const auto& [id, port] : monitor_->ports()) {
            if (port.node != self || port.output) continue;
            if (port.channel == "FL") left = id;
            else if (port.channel == "FR") right = id;
        }
        if (left == SPA_ID_INVALID || right == SPA_ID_INVALID) return;
        std::set<uint32_t> appPorts;
        for (const auto& [id, port] : monitor_->ports()) {
            if (!port.output || port.monitor) continue;
            auto node = monitor_->nodes().find(port.node);
            if (node == monitor_->nodes().end() || node->second.pid == 0) continue;
            auto app = monitor_->apps().find(node->second.pid);
            if (app == monitor_->apps().end() || app->second.identifier != identifier_) continue;
            appPorts.insert(id);
            const Side side = sideOf(port.channel);
            if (side & kLeft) link(id, port.node, left, self);
            if (side & kRight) link(id, port.node, right, self);
        }
        if (mute_ && !unmuted_) takeSinkLinks(appPorts, self);
    }

private:
    // Our links go with the stream's ports; the stream's removal waits for the data thread.
    void destroyStream() {
        ourLinks_.clear();
        if (stream_) pw_stream_destroy(stream_);
        stream_ = nullptr;
    }

    // A link of ours: gone when the daemon removed it, or when one of its ports is not the one it
    // was made for (the daemon hands a freed id to the next object at once).
    struct OurLink {
        Capture* owner = nullptr;
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
        uint64_t outSerial = 0, inSerial = 0;
        bool gone = false;
        ~OurLink() {
            if (!proxy) return;
            spa_hook_remove(&listener);
            pw_proxy_destroy(proxy);
        }
    };

    static uint64_t linkKey(uint32_t id, const LinkEntry& l) { return l.serial ? l.serial : (uint64_t(1) << 63) | id; }

    // Forgets what no longer exists, so that nothing new is skipped for an id it reuses.
    void forgetGone() {
        const auto& ports = monitor_->ports();
        auto serialOfPort = [&](uint32_t id) {
            auto it = ports.find(id);
            return it == ports.end() ? uint64_t(0) : it->second.serial;
        };
        for (auto it = ourLinks_.begin(); it != ourLinks_.end();) {
            const OurLink& l = *it->second;
            const bool stale = l.gone || serialOfPort(it->first.first) != l.outSerial || serialOfPort(it->first.second) != l.inSerial;
            it = stale ? ourLinks_.erase(it) : std::next(it);
        }
        std::set<uint64_t> present;
        for (const auto& [id, l] : monitor_->links()) present.insert(linkKey(id, l));
        for (auto it = taken_.begin(); it != taken_.end();) it = present.count(*it) ? std::next(it) : taken_.erase(it);
        for (auto it = heldBack_.begin(); it != heldBack_.end();) it = present.count(*it) ? std::next(it) : heldBack_.erase(it);
    }

    // Takes the program's new links to sinks away and tells the guard, once each of them is made
    // (paused or active): a link still being made is left to its maker, and waited for alone.
    // Links of a port taken together belong together (a port on two sinks, a mono port on both
    // sides), and so does a link of the port that was still being made then, taken later; any
    // other later link of a port to another sink means the session manager moved the stream
    // there, so the links to the sinks it left are no longer the program's and are not put back.
    void takeSinkLinks(const std::set<uint32_t>& appPorts, uint32_t self) {
        std::vector<GuardRecord> fresh;
        std::vector<uint32_t> ids;
        std::vector<bool> late;  // of a port whose other links were taken before it was made
        std::vector<std::pair<uint32_t, uint64_t>> unsettled;  // output port, link key
        for (const auto& [id, l] : monitor_->links()) {
            if (!appPorts.count(l.outPort) || l.inNode == self || monitor_->isCaptureNode(l.inNode)) continue;
            auto target = monitor_->nodes().find(l.inNode);
            if (target == monitor_->nodes().end()) continue;
            const std::string& cls = target->second.mediaClass;
            if (cls != "Audio/Sink" && cls != "Audio/Duplex") continue;  // other recorders keep hearing it
            if (taken_.count(linkKey(id, l))) continue;
            if (!l.settled()) {
                unsettled.emplace_back(l.outPort, linkKey(id, l));
                continue;
            }
            if (l.failed) continue;  // carries nothing; its maker removes it
            auto out = monitor_->ports().find(l.outPort), in = monitor_->ports().find(l.inPort);
            if (out == monitor_->ports().end() || in == monitor_->ports().end()) continue;
            fresh.push_back({l.outPort, out->second.serial, l.inPort, in->second.serial, l.inNode, round_ + 1});
            ids.push_back(id);
            late.push_back(heldBack_.count(linkKey(id, l)) > 0);
        }
        if (fresh.empty()) return;
        if (!guard_.start()) {
            if (!unmuted_) STANDIN_WRN("no capture guard: %s is captured without muting", identifier_.c_str());
            unmuted_ = true;
            return;
        }
        ++round_;
        std::vector<GuardRecord> left;
        for (const auto& old : guard_.records()) {
            bool moved = false, stays = false;
            for (size_t i = 0; i < fresh.size(); ++i) {
                const GuardRecord& r = fresh[i];
                if (r.outPort != old.outPort || r.outSerial != old.outSerial) continue;
                moved = moved || !late[i];
                stays = stays || r.inNode == old.inNode;
            }
            if (moved && !stays) left.push_back(old);
        }
        for (const auto& r : left) guard_.withdraw(r);
        for (size_t i = 0; i < fresh.size(); ++i) {
            guard_.add(fresh[i]);
            const uint64_t key = linkKey(ids[i], monitor_->links().at(ids[i]));
            taken_.insert(key);
            heldBack_.erase(key);
            pw_registry_destroy(monitor_->registry(), ids[i]);
        }
        for (const auto& [port, key] : unsettled)
            if (std::any_of(fresh.begin(), fresh.end(), [port = port](const GuardRecord& r) { return r.outPort == port; }))
                heldBack_.insert(key);
    }

    // Without a guard the capture puts the links back itself and no longer mutes.
    void restoreItself(const std::vector<GuardRecord>& records) {
        unmuted_ = true;
        const auto& ports = monitor_->ports();
        for (const auto& r : records) {
            auto out = ports.find(r.outPort), in = ports.find(r.inPort);
            if (out == ports.end() || in == ports.end() || out->second.serial != r.outSerial || in->second.serial != r.inSerial)
                continue;
            bool linked = false;
            for (const auto& [id, l] : monitor_->links()) linked = linked || (l.outPort == r.outPort && l.inPort == r.inPort);
            if (linked) continue;
            pw_properties* props = pw_properties_new(PW_KEY_OBJECT_LINGER, "true", nullptr);
            pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", r.outPort);
            pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", r.inPort);
            auto* proxy = static_cast<pw_proxy*>(
                pw_core_create_object(monitor_->core(), "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
            pw_properties_free(props);
            if (proxy) pw_proxy_destroy(proxy);  // the link lingers in the daemon
        }
    }

    void link(uint32_t outPort, uint32_t outNode, uint32_t inPort, uint32_t inNode) {
        const auto key = std::make_pair(outPort, inPort);
        if (ourLinks_.count(key)) return;
        for (const auto& [id, l] : monitor_->links())
            if (l.outPort == outPort && l.inPort == inPort) return;
        pw_properties* props = pw_properties_new(nullptr, nullptr);
        pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", outNode);
        pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", outPort);
        pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", inNode);
        pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", inPort);
        pw_properties_set(props, PW_KEY_OBJECT_LINGER, "false");
        auto* proxy = static_cast<pw_proxy*>(
            pw_core_create_object(monitor_->core(), "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
        pw_properties_free(props);
        if (!proxy) return;
        auto entry = std::make_unique<OurLink>();
        entry->owner = this;
        entry->proxy = proxy;
        entry->outSerial = monitor_->ports().at(outPort).serial;
        entry->inSerial = monitor_->ports().at(inPort).serial;
        static const pw_proxy_events events = [] {
            pw_proxy_events e{};
            e.version = PW_VERSION_PROXY_EVENTS;
            e.removed = [](void* data) { static_cast<OurLink*>(data)->gone = true; };
            e.error = [](void* data, int, int, const char*) { static_cast<OurLink*>(data)->gone = true; };
            return e;
        }();
        pw_proxy_add_listener(proxy, &entry->listener, &events, entry.get());
        ourLinks_[key] = std::move(entry);
    }

    static void onProcess(void* data) {
        auto* self = static_cast<Capture*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(self->stream_);
        if (b == nullptr) return;
        spa_data& d = b->buffer->datas[0];
        const double rate = self->rate_.load(std::memory_order_relaxed);
        if (!self->stopping_.load(std::memory_order_acquire) && d.data != nullptr && d.chunk != nullptr && rate > 0) {
            const uint32_t offset = std::min(d.chunk->offset, d.maxsize);
            const uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
            const uint32_t frames = size / (2 * sizeof(float));
            if (frames > 0) {
                pw_time time{};
                uint64_t host = 0;
                if (pw_stream_get_time_n(self->stream_, &time, sizeof time) == 0 && time.now > 0) host = uint64_t(time.now);
                if (host == 0) host = mach_absolute_time();
                self->block_(host, ARKBuffer(reinterpret_cast<const float*>(static_cast<uint8_t*>(d.data) + offset), frames, 2,
                                             rate));
            }
        }
        pw_stream_queue_buffer(self->stream_, b);
    }

    Monitor* monitor_;
    const std::string identifier_;
    const bool mute_;
    ARKIOBlock block_;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    std::atomic<bool> stopping_{false};
    std::atomic<double> rate_{0.0};
    std::map<std::pair<uint32_t, uint32_t>, std::unique_ptr<OurLink>> ourLinks_;
    std::set<uint64_t> taken_;  // the program's links to sinks taken away, by serial, while they exist
    std::set<uint64_t> heldBack_;  // links still being made when their port's other links were taken
    uint64_t round_ = 0;
    bool unmuted_ = false;  // no guard: captured without muting
    CaptureGuardClient guard_;
};

void Monitor::reconcile() {
    for (Capture* capture : captures_) capture->reconcile();
}

void Monitor::forgetPrograms() {
    for (Capture* capture : captures_) capture->disconnected();
    for (auto& [id, client] : clients_) {
        spa_hook_remove(&client->listener);
        pw_proxy_destroy(client->proxy);
    }
    clients_.clear();
    nodes_.clear();
    ports_.clear();
    links_.clear();
    linkWatches_.clear();
    for (const auto& [pid, app] : apps_) post([pid = pid] { appkit::systemApplicationTerminated(pid); });
    apps_.clear();
}

void Monitor::reopenCaptures() {
    for (Capture* capture : captures_) capture->reconnected();
}

bool Monitor::isCaptureNode(uint32_t node) const {
    for (Capture* capture : captures_)
        if (capture->nodeID() == node) return true;
    return false;
}

}  // namespace

bool usePipeWire(std::string* error) {
    std::lock_guard<std::mutex> lock(gMonitorMutex);
    if (gMonitor) return true;
    auto* m = new Monitor();
    if (!m->start(error)) return false;  // a failed start keeps its threads idle: not reused
    gMonitor = m;
    return true;
}


bool pipeWireInUse() { return monitor() != nullptr; }

bool syncPipeWire(int timeoutMs) {
    Monitor* m = monitor();
    return m && m->sync(timeoutMs);
}

bool postPipeWireEvent(std::function<void()> work) {
    Monitor* m = monitor();
    if (!m) return false;
    m->post(std::move(work));
    return true;
}

std::unique_ptr<PwCapture> openPipeWireCapture(const std::string& identifier, bool mute, ARKIOBlock block) {
    Monitor* m = monitor();
    if (!m) return nullptr;
    auto capture = std::make_unique<Capture>(m, identifier, mute, std::move(block));
    if (!capture->open()) return nullptr;
    return capture;
}

void disposeLater(std::unique_ptr<PwCapture> capture) {
    if (Monitor* m = monitor()) {
        std::shared_ptr<PwCapture> shared(std::move(capture));
        m->post([shared] {});
    }
}

}  // namespace capturekit

// The capture kit over a PipeWire daemon: a registry watch that turns processes with playback
// streams into running applications, and per session a capture stream linked by hand to the
// program's output ports (the session manager leaves a stream without autoconnect alone).
#include "capture-kit/PipeWireCapture.h"

#include "capture-kit/DesktopEntry.h"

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
#include <spawn.h>
#include <thread>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

STANDIN_LOG_MODULE("CaptureKit");

extern char** environ;

namespace capturekit {

std::string pipeWireIdentifier(const std::string& binary, const std::string& applicationName) {
    return binary + ":" + applicationName;
}

namespace {

std::string prop(const spa_dict* props, const char* key) {
    const char* v = props ? spa_dict_lookup(props, key) : nullptr;
    return v ? std::string(v) : std::string();
}

uint32_t number(const std::string& text, uint32_t fallback = SPA_ID_INVALID) {
    if (text.empty()) return fallback;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = strtoul(text.c_str(), &end, 10);
    return (errno || end == text.c_str() || *end) ? fallback : uint32_t(v);
}

// --- the guard ---------------------------------------------------------------------------------

std::string guardProgram() {
    if (const char* path = getenv("TESSARO_CAPTURE_GUARD"); path && *path) return path;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const auto guard = exe.parent_path() / "tessaro-capture-guard";
    return std::filesystem::is_regular_file(guard, error) ? guard.string() : std::string();
}

// A guard process fed the links a muting session took away; it puts them back once its input
// ends, that is when the session closes it or this process dies.
class Guard {
public:
    ~Guard() { finish(); }
    bool started() const { return pid_ > 0; }

    bool start() {
        if (pid_ > 0) return true;
        const std::string program = guardProgram();
        int fds[2];
        if (program.empty() || pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Its own process group: a terminal's Ctrl-C for this program must not end the guard.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        std::string argument0 = program;
        char* argv[] = {argument0.data(), nullptr};
        pid_t pid = 0;
        const int status = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(fds[0]);
        if (status != 0) {
            close(fds[1]);
            return false;
        }
        pid_ = pid;
        fd_ = fds[1];
        return true;
    }

    // outPort outSerial inPort inSerial: the guard links them again if both ports still exist.
    void remember(uint32_t outPort, uint64_t outSerial, uint32_t inPort, uint64_t inSerial) {
        if (fd_ < 0) return;
        const std::string line = std::to_string(outPort) + " " + std::to_string(outSerial) + " " + std::to_string(inPort) +
                                 " " + std::to_string(inSerial) + "\n";
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = write(fd_, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
    }

    // Ends the guard's input and waits (a few seconds at most) until it has restored the links.
    void finish() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (pid_ <= 0) return;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                STANDIN_WRN("the capture guard %d did not end in time", int(pid_));
                // Reaped aside so it leaves no zombie; it goes on restoring by itself.
                std::thread([pid = pid_] {
                    int s = 0;
                    waitpid(pid, &s, 0);
                }).detach();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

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
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        if (!context_) return fail(error, "no PipeWire context");
        eventThread_ = std::thread([this] { eventLoop(); });
        if (pw_thread_loop_start(loop_) < 0) return fail(error, "the PipeWire thread loop did not start");
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect(context_, nullptr, 0);
        if (!core_) {
            pw_thread_loop_unlock(loop_);
            return fail(error, "no PipeWire daemon answers");
        }
        static const pw_core_events coreEvents = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.done = [](void* data, uint32_t id, int seq) {
                auto* self = static_cast<Monitor*>(data);
                if (id == PW_ID_CORE) {
                    self->doneSeq_.store(seq);
                    pw_thread_loop_signal(self->loop_, false);
                }
            };
            e.error = [](void* data, uint32_t id, int, int res, const char* message) {
                auto* self = static_cast<Monitor*>(data);
                if (id == PW_ID_CORE && res == -EPIPE) {
                    self->broken_.store(true);
                    pw_thread_loop_signal(self->loop_, false);
                }
                (void)message;
            };
            return e;
        }();
        pw_core_add_listener(core_, &coreListener_, &coreEvents, this);
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
                static_cast<Monitor*>(data)->onGlobal(id, type, props);
            };
            e.global_remove = [](void* data, uint32_t id) { static_cast<Monitor*>(data)->onGlobalRemove(id); };
            return e;
        }();
        pw_registry_add_listener(registry_, &registryListener_, &registryEvents, this);
        pw_thread_loop_unlock(loop_);
        if (!sync(5000) || !sync(5000)) return fail(error, "the PipeWire daemon did not answer");
        return true;
    }

    bool sync(int timeoutMs) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        pw_thread_loop_lock(loop_);
        const int seq = pw_core_sync(core_, PW_ID_CORE, 0);
        bool ok = true;
        while (doneSeq_.load() < seq && !broken_.load()) {
            if (std::chrono::steady_clock::now() > limit) {
                ok = false;
                break;
            }
            pw_thread_loop_timed_wait(loop_, 1);
        }
        pw_thread_loop_unlock(loop_);
        if (!ok || broken_.load()) return false;
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        post([&] {
            std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_until(lock, limit, [&] { return done; });
    }

    pw_thread_loop* loop() const { return loop_; }
    pw_core* core() const { return core_; }
    pw_registry* registry() const { return registry_; }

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

    void onGlobal(uint32_t id, const char* type, const spa_dict* props) {
        if (strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
            auto entry = std::make_unique<ClientEntry>();
            entry->monitor = this;
            entry->id = id;
            entry->proxy = static_cast<pw_proxy*>(pw_registry_bind(registry_, id, type, PW_VERSION_CLIENT, 0));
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
            port.serial = number(prop(props, PW_KEY_OBJECT_SERIAL), 0);
            ports_[id] = port;
        } else if (strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
            links_[id] = {number(prop(props, PW_KEY_LINK_OUTPUT_PORT)), number(prop(props, PW_KEY_LINK_INPUT_PORT)),
                          number(prop(props, PW_KEY_LINK_OUTPUT_NODE)), number(prop(props, PW_KEY_LINK_INPUT_NODE))};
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
        }
        reconcile();
    }

    void onClientInfo(ClientEntry& client, const pw_client_info* info) {
        if (client.known || info->props == nullptr) return;
        client.known = true;
        const spa_dict* p = info->props;
        client.pid = pid_t(number(prop(p, PW_KEY_SEC_PID), 0));
        if (client.pid == 0) client.pid = pid_t(number(prop(p, PW_KEY_APP_PROCESS_ID), 0));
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
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    spa_hook coreListener_{}, registryListener_{};
    std::atomic<int> doneSeq_{-1};
    std::atomic<bool> broken_{false};

    std::map<uint32_t, std::unique_ptr<ClientEntry>> clients_;
    std::map<uint32_t, NodeEntry> nodes_;
    std::map<uint32_t, PortEntry> ports_;
    std::map<uint32_t, LinkEntry> links_;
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
        : monitor_(monitor), identifier_(std::move(identifier)), mute_(mute), block_(std::move(block)) {}

    ~Capture() override {
        stopping_.store(true);
        pw_thread_loop_lock(monitor_->loop());
        monitor_->remove(this);
        // Our links go with the stream's ports; the stream's removal waits for the data thread.
        for (auto& [key, proxy] : ourLinks_) pw_proxy_destroy(proxy);
        ourLinks_.clear();
        if (stream_) pw_stream_destroy(stream_);
        stream_ = nullptr;
        pw_thread_loop_unlock(monitor_->loop());
        guard_.finish();  // the programs play on their sinks again
    }

    void requestStop() override { stopping_.store(true); }

    bool open() {
        pw_thread_loop_lock(monitor_->loop());
        const std::string description = "Tessaro capture of " + identifier_;
        pw_properties* props = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Production", PW_KEY_APP_NAME,
            "Tessaro", PW_KEY_NODE_NAME, "tessaro.capture", PW_KEY_NODE_DESCRIPTION, description.c_str(),
            PW_KEY_NODE_AUTOCONNECT, "false", PW_KEY_NODE_DONT_RECONNECT, "true", PW_KEY_NODE_WANT_DRIVER, "true", nullptr);
        stream_ = pw_stream_new(monitor_->core(), "Tessaro capture", props);
        if (!stream_) {
            pw_thread_loop_unlock(monitor_->loop());
            return false;
        }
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
        if (status >= 0) monitor_->add(this);
        pw_thread_loop_unlock(monitor_->loop());
        return status >= 0;
    }

    uint32_t nodeID() const { return stream_ ? pw_stream_get_node_id(stream_) : SPA_ID_INVALID; }

    // Links every output port of the application's streams to ours; a muting capture takes
    // their links to sinks away (the guard keeps them). On the thread loop.
    void reconcile() {
        const uint32_t self = nodeID();
        if (self == SPA_ID_INVALID || stopping_.load()) return;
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
        if (!mute_) return;
        for (const auto& [id, l] : monitor_->links()) {
            if (!appPorts.count(l.outPort) || l.inNode == self || monitor_->isCaptureNode(l.inNode)) continue;
            auto target = monitor_->nodes().find(l.inNode);
            if (target == monitor_->nodes().end()) continue;
            const std::string& cls = target->second.mediaClass;
            if (cls != "Audio/Sink" && cls != "Audio/Duplex") continue;  // other recorders keep hearing it
            if (taken_.count(id)) continue;
            if (!guard_.start()) {
                if (!warned_) STANDIN_WRN("no capture guard: %s is captured without muting", identifier_.c_str());
                warned_ = true;
                return;
            }
            auto out = monitor_->ports().find(l.outPort), in = monitor_->ports().find(l.inPort);
            if (out == monitor_->ports().end() || in == monitor_->ports().end()) continue;
            guard_.remember(l.outPort, out->second.serial, l.inPort, in->second.serial);
            taken_.insert(id);
            pw_registry_destroy(monitor_->registry(), id);
        }
    }

private:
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
        if (proxy) ourLinks_[key] = proxy;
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
    std::map<std::pair<uint32_t, uint32_t>, pw_proxy*> ourLinks_;
    std::set<uint32_t> taken_;
    Guard guard_;
    bool warned_ = false;
};

void Monitor::reconcile() {
    for (Capture* capture : captures_) capture->reconcile();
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

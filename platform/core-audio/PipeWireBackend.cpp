// The PipeWire backend of the audio hardware layer: a thread loop with the registry, the node,
// device and metadata proxies, an event thread that hands what the daemon says to the layer,
// and pw_streams with real-time processing for the devices' IO.
#include "core-audio/PipeWireBackend.h"

#include "core-audio/AudioHardwareBase.h"
#include "core-audio/GraphTimeLine.h"
#include "core-audio/OutputBound.h"
#include "core-audio/PipeWireBufferFault.h"
#include "core-audio/PipeWireConnection.h"
#include "stand-in-log/StandInLog.h"

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/node/command.h>
#include <spa/node/io.h>
#include <spa/param/audio/format-utils.h>
#include <spa/utils/json.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sched.h>
#include <thread>
#include <unistd.h>
#include <vector>

STANDIN_LOG_MODULE("CoreAudio");

#if defined(__SANITIZE_THREAD__)
#define TESSARO_PW_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSARO_PW_TSAN 1
#endif
#endif
#if defined(TESSARO_PW_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace CoreAudioInternal {
namespace {

// The session manager suspends an idle device node after a timeout, and WirePlumber 0.4 arms that
// timer on a node that goes idle as it is being removed (as ours do when the program quits) and
// then fires it on the gone node, which ends the session manager. Our nodes never need suspending.
constexpr const char* kSuspendTimeoutKey = "session.suspend-timeout-seconds";

// Runs work on the data loop and waits for it. The loop's queue and wake-up live in PipeWire,
// which the thread sanitizer does not see: the hand-over both ways is told to it.
template <typename Work>
void invokeAndWait(pw_data_loop* dataLoop, Work& work) {
    void* key = const_cast<void*>(static_cast<const void*>(&work));
#if defined(TESSARO_PW_TSAN)
    __tsan_release(key);
#endif
    pw_loop_invoke(
        pw_data_loop_get_loop(dataLoop),
        [](spa_loop*, bool, uint32_t, const void*, size_t, void* user) -> int {
#if defined(TESSARO_PW_TSAN)
            __tsan_acquire(user);
#endif
            (*static_cast<Work*>(user))();
#if defined(TESSARO_PW_TSAN)
            __tsan_release(user);
#endif
            return 0;
        },
        0, nullptr, 0, true, key);
#if defined(TESSARO_PW_TSAN)
    __tsan_acquire(key);
#endif
}

// What the graph may run at, whoever says otherwise.
constexpr uint32_t kMinRate = 8000, kMaxRate = 768000;
constexpr uint32_t kMinQuantum = 32, kMaxQuantum = 8192;

// A whole decimal number within [min, max]: "44.1k", "1e10", "-1" or an overflow are no number
// at all (whatever the daemon makes of them).
bool wholeNumber(const std::string& text, uint32_t min, uint32_t max, uint32_t* out) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    size_t last = text.find_last_not_of(' ');
    uint64_t value = 0;
    for (size_t i = first; i <= last; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint64_t(c - '0');
        if (value > max) return false;
    }
    if (value < min) return false;
    *out = uint32_t(value);
    return true;
}

std::string prop(const spa_dict* props, const char* key) {
    const char* v = props ? spa_dict_lookup(props, key) : nullptr;
    return v ? std::string(v) : std::string();
}

// A JSON string token as text, however long; nothing for a token that is not a string.
std::string jsonString(const char* token, int length) {
    if (length <= 0 || !spa_json_is_string(token, length)) return {};
    std::string text(size_t(length) + 1, '\0');
    if (spa_json_parse_stringn(token, length, text.data(), length + 1) <= 0) return {};
    text.resize(strlen(text.c_str()));
    return text;
}

// The "name" of a default-metadata value: { "name": "alsa_output..." }. Another client writes
// it: any length, other keys before it.
std::string nameFromJson(const char* value) {
    if (value == nullptr) return {};
    spa_json it[2];
    spa_json_init(&it[0], value, strlen(value));
    if (spa_json_enter_object(&it[0], &it[1]) <= 0) return {};
    for (;;) {
        const char* key = nullptr;
        const int keyLength = spa_json_next(&it[1], &key);
        if (keyLength <= 0) break;
        const char* token = nullptr;
        const int tokenLength = spa_json_next(&it[1], &token);
        if (tokenLength <= 0) break;
        if (jsonString(key, keyLength) == "name") return jsonString(token, tokenLength);
    }
    return {};
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '[' || c == ']') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

// "[ 44100 48000 ]" or "44100,48000": the rates the graph may switch to; anything that is not a
// whole rate in range is left out.
std::vector<Float64> ratesFromText(const char* value) {
    std::vector<Float64> rates;
    if (value == nullptr) return rates;
    for (const std::string& word : words(value)) {
        uint32_t rate = 0;
        if (wholeNumber(word, kMinRate, kMaxRate, &rate)) rates.push_back(rate);
    }
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

UInt32 transportOf(const std::string& factory, const std::string& api, const std::string& bus,
                   const std::string& formFactor, const std::string& isVirtual) {
    if (api == "bluez5" || bus == "bluetooth") return kAudioDeviceTransportTypeBluetooth;
    if (bus == "usb") return kAudioDeviceTransportTypeUSB;
    // A bus named on the node itself says what the node stands for, whatever made it.
    if (bus == "pci") return kAudioDeviceTransportTypeBuiltIn;
    if (factory == "support.null-audio-sink" || isVirtual == "true" || api.empty()) return kAudioDeviceTransportTypeVirtual;
    if (formFactor == "internal" || api == "alsa") return kAudioDeviceTransportTypeBuiltIn;
    return kAudioDeviceTransportTypeUnknown;
}

UInt32 terminalOf(bool input, const std::string& formFactor, const std::string& description) {
    if (input) return formFactor == "microphone" || formFactor == "webcam" || formFactor == "headset" || formFactor == "internal"
                          ? kAudioStreamTerminalTypeMicrophone
                          : kAudioStreamTerminalTypeLine;
    if (formFactor == "headphone" || formFactor == "headset" || formFactor == "handset" ||
        description.find("Headphone") != std::string::npos)
        return kAudioStreamTerminalTypeHeadphones;
    if (formFactor == "speaker" || formFactor == "internal" || formFactor == "computer" || formFactor == "tv" ||
        formFactor == "hifi")
        return kAudioStreamTerminalTypeSpeaker;
    return kAudioStreamTerminalTypeLine;
}

class Backend;

struct ProxyEntry {
    Backend* backend = nullptr;
    uint32_t id = 0;
    std::string type;
    pw_proxy* proxy = nullptr;
    spa_hook listener{};
    bool announced = false;
    std::map<std::string, std::string> props;  // devices: their info props
    std::string metadataName;                  // metadata: "default" or "settings"
    std::string name;                          // nodes: node.name
    pw_node_state state = PW_NODE_STATE_CREATING;  // nodes: as the daemon last said
    bool suspendAsked = false;                 // nodes: a suspend sent since it last idled
};

// What the data thread learns of the running graph, for the thread loop: the driver's rate and
// cycle from the position all of this process's streams share (they are one driver group), and
// whether the data thread runs real-time. The data thread only stores and signals an event.
struct GraphWatch {
    std::atomic<uint32_t> rate{0}, quantum{0};
    std::atomic<int> policy{-1};  // the data thread's scheduling policy once a cycle has run
    pw_loop* loop = nullptr;      // the thread loop's, which handles the event
    spa_source* seen = nullptr;

    void sawCycle(const spa_io_position* position) {
        bool news = false;
        if (policy.load(std::memory_order_relaxed) < 0) {
            policy.store(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, std::memory_order_relaxed);
            news = true;
        }
        if (position != nullptr) {
            const uint32_t r = position->clock.rate.denom;
            const uint32_t q = uint32_t(std::min<uint64_t>(position->clock.duration, UINT32_MAX));
            if (r != rate.load(std::memory_order_relaxed) || q != quantum.load(std::memory_order_relaxed)) {
                rate.store(r, std::memory_order_relaxed);
                quantum.store(q, std::memory_order_relaxed);
                news = true;
            }
        }
        if (news && seen != nullptr) pw_loop_signal_event(loop, seen);
    }
};

// The group all of a process's streams join: one driver, one clock for the devices and the
// virtual nodes; PipeWire resamples devices of other clocks.
std::string nodeGroup() { return processNodeGroup(); }

class PwStream;
extern const pw_stream_events kStreamEvents;

// Order within a graph cycle. The program's streams share no link, so PipeWire would run them in
// any order, and an output that ran before the input of the same cycle would play that input a
// cycle late. So every output stream (the devices' and the published sources) runs on a trigger:
// the first input stream to run in a cycle triggers them all, after its input is in. A clock
// stream of no link runs in every cycle and triggers them when no input stream is open or no
// input has run in its two cycles before (a device gone under its stream). An input that missed
// one cycle (a node upstream late, whose cycle is lost for every path through it) runs in the
// next: outputs triggered ahead of it would play that cycle without its audio, a second cycle
// lost. Data thread only; the thread loop changes it through a blocking invoke.
struct Triggers {
    static constexpr size_t kMaxOutputs = 64;
    // The cycle the outputs are triggered for, as the stream that triggers them met it: the place
    // on the process's count of the graph's frames (GraphFrames), and its clock. The outputs run
    // within the trigger and take it from here: a driver that has moved on to the next cycle by
    // the time they run (a cycle woken late) would make each read that cycle's position, and
    // then again in that cycle, one cycle of theirs taken for two.
    struct Cycle {
        uint64_t place = 0;
        uint64_t duration = 0;
        UInt32 rate = 0;
        uint64_t hostTime = 0;  // 0: unknown
    };
    std::array<pw_stream*, kMaxOutputs> outputs{};
    size_t count = 0;
    int inputs = 0;                   // open input streams besides the clock
    uint64_t fired = UINT64_MAX;        // the place the outputs were last triggered for
    uint64_t inputSeen = UINT64_MAX;    // the place an input stream last ran at
    uint64_t clockBefore = UINT64_MAX;  // the clock's place in the cycle before
    uint64_t clockTwoBefore = UINT64_MAX;  // and in the one before that
    Cycle firing;                       // while the outputs run within fire()
    bool inFire = false;
    bool firedFaulted = false;          // the output fire() runs wrote past its buffers' end
    // Outputs whose buffers faulted (PipeWireBufferFault), for the thread loop to connect anew.
    std::array<std::atomic<pw_stream*>, kMaxOutputs> faulted{};
    pw_loop* loop = nullptr;  // the thread loop's, which handles the event
    spa_source* faultSeen = nullptr;

    void fire(const Cycle& cycle) {
        if (cycle.place != 0 && cycle.place == fired) return;  // triggered in this cycle already
        fired = cycle.place;
        firing = cycle;
        inFire = true;
        for (size_t i = 0; i < count;) {
            pw_stream* output = outputs[i];
            firedFaulted = false;
            pw_stream_trigger_process(output);
            if (!firedFaulted) {
                ++i;
                continue;
            }
            outputs[i] = outputs[--count];  // not run again before it is connected anew
            connectAnew(output);
        }
        inFire = false;
    }
    // An output whose port buffers faulted (PwStream::run): the thread loop connects it anew.
    void connectAnew(pw_stream* output) {
        for (auto& slot : faulted) {
            pw_stream* none = nullptr;
            if (slot.compare_exchange_strong(none, output)) break;
        }
        if (faultSeen != nullptr) pw_loop_signal_event(loop, faultSeen);
    }
    void inputRan(const Cycle& cycle) {
        inputSeen = cycle.place;
        fire(cycle);
    }
    // Runs first in a cycle, unless an input did: the outputs wait for the inputs while these
    // ran in either of the clock's two cycles before (places only grow while the graph runs).
    void clockRan(const Cycle& cycle) {
        const bool inputsRun = inputs > 0 && inputSeen != UINT64_MAX && clockTwoBefore != UINT64_MAX &&
                               inputSeen >= clockTwoBefore;
        clockTwoBefore = clockBefore;
        clockBefore = cycle.place;
        if (!inputsRun) fire(cycle);
    }
    void add(pw_stream* output) {
        if (count < outputs.size()) outputs[count++] = output;
    }
    void remove(pw_stream* output) {
        for (size_t i = 0; i < count; ++i)
            if (outputs[i] == output) {
                outputs[i] = outputs[--count];
                return;
            }
    }
};

// The streams of a backend, on the thread loop: a broken connection takes their pw_streams, a new
// one gets them back (published nodes are made again by their owners).
using LiveStreams = std::set<PwStream*>;

// The daemon's links by id, with the nodes at their ends: a published node is active (scheduled)
// only while one of them touches it. The node group would otherwise run it, and with it the
// hosted driver's IO and the mixes into it, whenever any stream of the process runs. On the thread
// loop.
struct NodeLinks {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> ends;  // link id: output node, input node
    bool touch(uint32_t node) const {
        for (const auto& [id, link] : ends)
            if (link.first == node || link.second == node) return true;
        return false;
    }
};

class PwStream final : public PipeWireBackend::Stream {
public:
    // clock: the triggering stream of no link (Triggers), else a device's or a published node's.
    PwStream(pw_thread_loop* loop, pw_data_loop* dataLoop, GraphWatch* watch, Triggers* triggers, GraphFrames* frames,
             LiveStreams* live, PipeWireBackend::Process process, void* context, UInt32 channels, bool input,
             bool clock = false)
        : loop_(loop), dataLoop_(dataLoop), watch_(watch), triggers_(triggers), frames_(frames), live_(live),
          process_(process), context_(context), channels_(channels), input_(input), clock_(clock) {}
    ~PwStream() override {
        pw_thread_loop_lock(loop_);
        live_->erase(this);
        drop();
        if (onActivity_) onActivity_();
        pw_thread_loop_unlock(loop_);
        if (props_) pw_properties_free(props_);
    }
    // What it is made of (the props are taken), kept for a new connection.
    void describe(std::string name, pw_properties* props, Float64 rate, bool reconnects) {
        name_ = std::move(name);
        props_ = props;
        rate_ = rate;
        reconnects_ = reconnects;
    }
    bool reconnects() const { return reconnects_; }
    // The node a device's stream was opened for (empty for published nodes and the clock).
    void target(std::string name) { target_ = std::move(name); }
    // On the thread loop, when the registry says the stream's target node is gone: the stream's
    // node goes at once, before the session manager ends it (it ends a stream whose target is
    // missing) or links it to another node. The daemon (0.3.65) keeps the activation memory of
    // the driver of a node ended by another client in this client's memory pool, known by its
    // file descriptor number; once that driver has gone too, new memory given the same number
    // (a later link's io area or buffers) is named by the old memory's id: a recorder that hears
    // silence, or buffers that fault past their end. The stream rests without a node until it
    // is closed.
    void targetRemoved(const std::string& node) {
        if (!stream_ || gone_ || target_.empty() || target_ != node) return;
        gone_ = true;
        drop();
        if (onActivity_) onActivity_();
    }
    // A published node: connected inactive, active while a link touches it (followLinks), each
    // change told to onLinked on the thread loop.
    void activeWhileLinked(const NodeLinks* links, std::function<void(bool)> onLinked) {
        links_ = links;
        onLinked_ = std::move(onLinked);
    }
    // On the thread loop, whenever the links or the node's id may have changed.
    void followLinks() {
        if (!links_ || !stream_) return;
        const uint32_t node = pw_stream_get_node_id(stream_);
        const bool linked = node != SPA_ID_INVALID && links_->touch(node);
        if (linked == active_) return;
        active_ = linked;
        pw_stream_set_active(stream_, linked);
        if (onLinked_) onLinked_(linked);
        if (onActivity_) onActivity_();
    }
    bool published() const { return links_ != nullptr; }
    // A device stream that rests on the node of that name, or one that runs there.
    uint32_t nodeId() const { return stream_ ? pw_stream_get_node_id(stream_) : SPA_ID_INVALID; }
    bool restsOn(const std::string& node) const { return !links_ && stream_ && !gone_ && !active_ && target_ == node; }
    bool runsOn(const std::string& node) const { return !links_ && stream_ && !gone_ && active_ && target_ == node; }
    // Called on the thread loop whenever the stream becomes active or inactive, or goes.
    void onActivity(std::function<void()> changed) { onActivity_ = std::move(changed); }
    bool active() const { return stream_ && active_ && !gone_; }
    // A device's stream (not a published node's): kept for a new connection too.
    void setActive(bool active) override {
        pw_thread_loop_lock(loop_);
        wanted_ = active;
        if (!links_ && stream_ && !gone_ && active_ != active) {
            active_ = active;
            if (active) woke_.store(true, std::memory_order_release);
            pw_stream_set_active(stream_, active);
            if (onActivity_) onActivity_();
        }
        pw_thread_loop_unlock(loop_);
    }

    // On the thread loop: creates and connects the pw_stream on the core, in 32-bit float at the
    // rate, linked by the session manager. A device's stream makes a connection of its own beside
    // the core and ends it with its node (drop): the session manager may end the node first, and
    // what the daemon then keeps of the client's memory goes with the client, never named by a
    // later link of this process (see targetRemoved).
    bool connect(pw_core* core) {
        if (core && !target_.empty()) {
            ownCore_ = pw_context_connect(pw_core_get_context(core), nullptr, 0);
            core = ownCore_;
        }
        stream_ = core ? pw_stream_new(core, name_.c_str(), pw_properties_copy(props_)) : nullptr;
        if (!stream_) {
            endOwnCore();
            return false;
        }
        gone_ = false;
        pw_stream_add_listener(stream_, &listener_, &kStreamEvents, this);
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        spa_audio_info_raw info{};
        info.format = SPA_AUDIO_FORMAT_F32;
        info.rate = uint32_t(rate_);
        info.channels = channels_;
        if (channels_ == 1) {
            info.position[0] = SPA_AUDIO_CHANNEL_MONO;
        } else if (channels_ == 2) {
            info.position[0] = SPA_AUDIO_CHANNEL_FL;
            info.position[1] = SPA_AUDIO_CHANNEL_FR;
        } else {
            info.flags = SPA_AUDIO_FLAG_UNPOSITIONED;
        }
        const spa_pod* params[1] = {spa_format_audio_raw_build(&b, SPA_PARAM_EnumFormat, &info)};
        auto flags = PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS;
        if (!clock_) flags |= PW_STREAM_FLAG_AUTOCONNECT;
        if (!input_) flags |= PW_STREAM_FLAG_TRIGGER;
        active_ = !links_ && wanted_;
        if (!active_) flags |= PW_STREAM_FLAG_INACTIVE;
        if (!input_) {
            PipeWireBufferFault::install();
            if (rendered_.empty()) rendered_.assign(size_t(kMaxOutputFrames) * channels_, 0.0f);
        }
        const bool refused = failConnects().load() > 0 && failConnects().fetch_sub(1) > 0;
        if (refused || pw_stream_connect(stream_, input_ ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                         pw_stream_flags(flags), params, 1) < 0) {
            // Gone again at once: a stream that never connected is no input the outputs wait for.
            spa_hook_remove(&listener_);
            pw_stream_destroy(stream_);
            stream_ = nullptr;
            endOwnCore();
            return false;
        }
        if (input_ && !clock_) onDataLoop([this] { ++triggers_->inputs; });
        return true;
    }
    // Tests: the next count connects fail as a refused pw_stream_connect does.
    static std::atomic<int>& failConnects() {
        static std::atomic<int> count{0};
        return count;
    }
    // On the thread loop: the pw_stream goes (its process callback first leaves the data loop);
    // after a broken connection that only frees what this side holds.
    void drop() {
        if (!stream_) return;
        onDataLoop([this] {
            if (!input_)
                triggers_->remove(stream_);
            else if (!clock_)
                --triggers_->inputs;
        });
        streaming_ = false;
        spa_hook_remove(&listener_);
        pw_stream_destroy(stream_);
        stream_ = nullptr;
        position_.store(nullptr);
        endOwnCore();
    }

    // On the thread loop: a new pw_stream for the same target and properties, whose links get
    // buffers of their own.
    bool connectAnew(pw_core* core) {
        drop();
        return connect(core);
    }
    bool owns(const pw_stream* stream) const { return stream_ != nullptr && stream_ == stream; }
    // The stream's own connection, if it made one (after a broken connection that only frees
    // what this side holds). On the thread loop.
    void endOwnCore() {
        if (ownCore_) pw_core_disconnect(ownCore_);
        ownCore_ = nullptr;
    }

    static void onIOChanged(void* data, uint32_t id, void* area, uint32_t size) {
        auto* self = static_cast<PwStream*>(data);
        if (id == SPA_IO_Position)
            self->position_.store(area != nullptr && size >= sizeof(spa_io_position) ? static_cast<spa_io_position*>(area)
                                                                                     : nullptr);
    }
    // An output is triggered only while it streams: before (and while a format or buffers
    // change) its node has nothing to run with. On the thread loop.
    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
        auto* self = static_cast<PwStream*>(data);
        self->followLinks();  // its node's id is known from the first state on
        const bool streaming = state == PW_STREAM_STATE_STREAMING && !self->gone_;
        if (self->input_ || streaming == self->streaming_) return;
        self->streaming_ = streaming;
        self->onDataLoop([self, streaming] {
            if (streaming)
                self->triggers_->add(self->stream_);
            else
                self->triggers_->remove(self->stream_);
        });
    }
    static void onProcess(void* data) {
        auto* self = static_cast<PwStream*>(data);
        // Acquire: the area was mapped on the thread that stored it (a plain load on x86).
        const spa_io_position* position = self->position_.load(std::memory_order_acquire);
        self->watch_->sawCycle(position);
        const uint64_t graphPosition = position != nullptr ? position->clock.position : 0;
        const UInt32 graphRate = position != nullptr ? position->clock.rate.denom : 0;
        const uint64_t duration = position != nullptr ? position->clock.duration : 0;
        if (self->clock_) {
            Triggers::Cycle cycle{self->frames_->at(graphPosition, duration, graphRate, 0), duration, graphRate,
                                  self->hostTimeNow()};
            // What a link may bring is handed back: a stream that keeps its buffers is not run.
            if (pw_buffer* b = pw_stream_dequeue_buffer(self->stream_)) pw_stream_queue_buffer(self->stream_, b);
            self->triggers_->clockRan(cycle);
            return;
        }
        if (!self->input_) {
            // Triggered: the cycle the trigger was for (an output is never run twice for one).
            Triggers::Cycle cycle = self->triggers_->firing;
            if (!self->triggers_->inFire)
                cycle = {self->frames_->at(graphPosition, duration, graphRate, 0), duration, graphRate,
                         self->hostTimeNow()};
            if (pw_buffer* b = pw_stream_dequeue_buffer(self->stream_))
                self->run(b, cycle.place, cycle.rate, cycle.hostTime);
            return;
        }
        // A thread that woke late finds the frames of the cycle it missed as well: the older
        // buffers go first, each at its own cycle's place.
        std::array<pw_buffer*, 4> ready{};
        size_t count = 0;
        // Woken from rest, what was queued before the stream went inactive is old: the newest
        // buffer alone is this cycle's.
        const size_t keep = self->woke_.exchange(false, std::memory_order_acquire) ? 1 : ready.size();
        while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream_)) {
            if (count == keep) {  // more than the ring keeps: the oldest goes unread
                pw_stream_queue_buffer(self->stream_, ready[0]);
                std::move(ready.begin() + 1, ready.begin() + long(keep), ready.begin());
                --count;
            }
            ready[count++] = b;
        }
        const uint64_t met = self->frames_->at(graphPosition, duration, graphRate, count);
        const uint64_t frames = self->frames_->follow(met, duration, count, self->lastPlace_);
        // A cycle found after the position it read: its clock is that much later.
        uint64_t now = self->hostTimeNow();
        if (now != 0 && frames > met && graphRate > 0) now += (frames - met) * 1000000000ull / graphRate;
        for (size_t i = 0; i < count; ++i) {
            const uint64_t back = (count - 1 - i) * duration;
            const uint64_t earlier = graphRate > 0 ? back * 1000000000ull / graphRate : 0;
            uint64_t host = now > earlier ? now - earlier : (now != 0 ? 1 : 0);
            // A position that has not moved on (a driver handing the stream to another as the
            // graph's rate changes) gives new buffers the time of one already run: their time
            // follows the frames run before, at the stream's rate, never one time for two.
            if (host != 0 && self->lastHost_ != 0 && host <= self->lastHost_) {
                timespec clock{};
                clock_gettime(CLOCK_MONOTONIC, &clock);  // the graph clock's (pw_stream_get_time_n)
                const uint64_t wall = uint64_t(clock.tv_sec) * 1000000000ull + uint64_t(clock.tv_nsec);
                host = std::max(self->lastHost_ + 1,
                                std::min(self->lastHost_ + uint64_t(Float64(self->lastFrames_) * 1e9 / self->rate_), wall));
            }
            self->lastHost_ = host;
            self->lastFrames_ = self->framesIn(ready[i]);
            self->run(ready[i], frames > back ? frames - back : 0, graphRate, host);
        }
        self->triggers_->inputRan({frames, duration, graphRate, now});
    }

    // The frames an input buffer carries.
    uint64_t framesIn(const pw_buffer* b) const {
        const spa_data& d = b->buffer->datas[0];
        const uint32_t offset = std::min(d.chunk->offset, d.maxsize);
        return std::min(d.chunk->size, d.maxsize - offset) / (channels_ * sizeof(float));
    }
    // The graph clock's time of the cycle under way (0 when unknown).
    uint64_t hostTimeNow() {
        pw_time time{};
        if (pw_stream_get_time_n(stream_, &time, sizeof time) == 0 && time.now > 0) return uint64_t(time.now);
        return 0;
    }

    // One buffer of a cycle at its place on the process's time line of the graph's frames, handed
    // to the process and back; hostTime: the graph clock's time of its cycle (0 when unknown).
    void run(pw_buffer* b, uint64_t graphPosition, UInt32 graphRate, uint64_t hostTime) {
        spa_data& d = b->buffer->datas[0];
        const UInt32 stride = channels_ * sizeof(float);
        PipeWireCycle cycle;
        cycle.channels = channels_;
        cycle.graphPosition = graphPosition;
        cycle.graphRate = graphRate;
        cycle.hostTime = hostTime;
        if (d.data != nullptr) {
            if (input_) {
                const uint32_t offset = std::min(d.chunk->offset, d.maxsize);
                const uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
                cycle.frames = reinterpret_cast<float*>(static_cast<uint8_t*>(d.data) + offset);
                cycle.frameCount = size / stride;
            } else {
                UInt32 frames = std::min<UInt32>(d.maxsize / stride, kMaxOutputFrames);
                if (b->requested) frames = std::min<UInt32>(frames, UInt32(b->requested));
                cycle.frames = rendered_.data();
                cycle.frameCount = frames;
            }
        }
        if (cycle.frameCount > 0) process_(context_, cycle);
        if (!input_) {
            // Only these writes reach the daemon's memory: a short buffer (PipeWireBufferFault.h)
            // faults here, never in the render above, whose faults stay crashes.
            bool fault;
            {
                PipeWireBufferFault::Scope guard;
                if (cycle.frameCount > 0)
                    copyWithinOutputBound(static_cast<float*>(d.data), rendered_.data(),
                                          size_t(cycle.frameCount) * channels_);
                d.chunk->offset = 0;
                d.chunk->stride = int32_t(stride);
                d.chunk->size = cycle.frameCount * stride;
                fault = guard.faulted();
            }
            if (fault && triggers_->inFire) {
                triggers_->firedFaulted = true;
            } else if (fault) {
                triggers_->remove(stream_);
                triggers_->connectAnew(stream_);
            }
        }
        pw_stream_queue_buffer(stream_, b);
    }

    // On the thread loop: work on the data thread between two cycles, waited for.
    template <typename Work>
    void onDataLoop(Work work) {
        invokeAndWait(dataLoop_, work);
    }

    pw_thread_loop* loop_;
    pw_data_loop* dataLoop_;
    GraphWatch* watch_;
    Triggers* triggers_;
    GraphFrames* frames_;
    LiveStreams* live_;
    std::string name_;
    pw_properties* props_ = nullptr;
    Float64 rate_ = 48000.0;
    bool reconnects_ = true;
    const NodeLinks* links_ = nullptr;  // a published node's (activeWhileLinked)
    std::function<void(bool)> onLinked_;
    std::function<void()> onActivity_;
    bool active_ = true;                // thread loop
    bool wanted_ = true;                // a device stream's (setActive), thread loop
    pw_stream* stream_ = nullptr;
    pw_core* ownCore_ = nullptr;  // a device stream's connection, made and ended with stream_
    bool streaming_ = false;  // an output in the triggered set (thread loop)
    std::string target_;      // thread loop
    bool gone_ = false;       // its target node is gone (thread loop)
    uint64_t lastPlace_ = UINT64_MAX;  // an input's: where its last cycle ran (data thread)
    uint64_t lastHost_ = 0;            // an input's: the time its last buffer ran at (data thread)
    uint64_t lastFrames_ = 0;          // and that buffer's frames
    std::atomic<bool> woke_{false};    // made active again since its last cycle
    spa_hook listener_{};
    std::atomic<spa_io_position*> position_{nullptr};
    PipeWireBackend::Process process_;
    void* context_;
    UInt32 channels_;
    bool input_;
    bool clock_;
    // An output's cycle as rendered, copied into the port buffer after (data thread).
    static constexpr UInt32 kMaxOutputFrames = 16384;
    std::vector<float> rendered_;
};

extern const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.io_changed = &PwStream::onIOChanged;
    e.state_changed = &PwStream::onStateChanged;
    e.process = &PwStream::onProcess;
    return e;
}();

class Backend final : public PipeWireBackend {
public:
    explicit Backend(Observer* observer) : observer_(observer) {}
    ~Backend() override {
        clock_.reset();
        if (loop_) pw_thread_loop_stop(loop_);
        if (watch_.seen) pw_loop_destroy_source(watch_.loop, watch_.seen);
        if (triggers_.faultSeen) pw_loop_destroy_source(watch_.loop, triggers_.faultSeen);
        if (reread_) pw_loop_destroy_source(watch_.loop, reread_);
        for (auto* proxies : {&proxies_, &metadata_})
            for (auto& [id, entry] : *proxies)
                if (entry->proxy) pw_proxy_destroy(entry->proxy);
        proxies_.clear();
        metadata_.clear();
        metadataConnection_.reset();
        publishedConnection_.reset();
        connection_.reset();
        if (context_) pw_context_destroy(context_);
        if (loop_) pw_thread_loop_destroy(loop_);
        {
            std::lock_guard<std::mutex> lock(eventMutex_);
            stopping_ = true;
        }
        eventReady_.notify_all();
        if (eventThread_.joinable()) eventThread_.join();
    }

    bool start(std::string* error) {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("tessaro-pipewire", nullptr);
        if (!loop_) return fail(error, "no PipeWire thread loop");
        // The real-time configuration: its module gives the data thread real-time priority
        // (directly where the process may, else through rtkit), as PipeWire's own players get.
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                                  pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
        if (!context_) return fail(error, "no PipeWire context");
        dataLoop_ = pw_context_get_data_loop(context_);
        watch_.loop = pw_thread_loop_get_loop(loop_);
        watch_.seen = pw_loop_add_event(
            watch_.loop, [](void* data, uint64_t) { static_cast<Backend*>(data)->onGraphSeen(); }, this);
        triggers_.loop = watch_.loop;
        reread_ = pw_loop_add_timer(
            watch_.loop, [](void* data, uint64_t) { static_cast<Backend*>(data)->onRereadDue(); }, this);
        triggers_.faultSeen = pw_loop_add_event(
            watch_.loop, [](void* data, uint64_t) { static_cast<Backend*>(data)->onBufferFault(); }, this);
        eventThread_ = std::thread([this] { eventLoop(); });
        if (pw_thread_loop_start(loop_) < 0) return fail(error, "the PipeWire thread loop did not start");
        static const pw_registry_events registryEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
                static_cast<Backend*>(data)->onGlobal(id, type, props);
            };
            e.global_remove = [](void* data, uint32_t id) { static_cast<Backend*>(data)->onGlobalRemove(id); };
            return e;
        }();
        pw_thread_loop_lock(loop_);
        // After a daemon restart the registry brings the devices back by itself.
        connection_ = std::make_unique<PipeWireConnection>(
            loop_, context_,
            PipeWireConnection::Owner{&registryEvents, this, [this] { forgetDaemon(); }, [this] { connectionBack(); },
                                      "no audio devices until it is back", "its devices are back"});
        // The published nodes on a connection of their own: no other client ends them, so the
        // daemon's memory of this connection never outlives what it stands for (see
        // PwStream::targetRemoved), and a recorder's link is never given old memory.
        static const pw_registry_events noEvents{PW_VERSION_REGISTRY_EVENTS, nullptr, nullptr};
        publishedConnection_ = std::make_unique<PipeWireConnection>(
            loop_, context_, PipeWireConnection::Owner{&noEvents, this, {}, [this] { connectionBack(); }, {}, {}});
        // The metadata on a connection of its own: the daemon reads nothing more from a client that
        // binds a metadata object until the object's owner (the session manager) has answered, and
        // the session manager may itself be waiting for this process's streams to answer (a
        // parameter it sets on a new one): on one connection, neither would be read again.
        static const pw_registry_events metadataEvents = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
                static_cast<Backend*>(data)->onMetadataGlobal(id, type, props);
            };
            e.global_remove = [](void* data, uint32_t id) { static_cast<Backend*>(data)->onMetadataRemove(id); };
            return e;
        }();
        metadataConnection_ = std::make_unique<PipeWireConnection>(
            loop_, context_, PipeWireConnection::Owner{&metadataEvents, this, [this] { forgetMetadata(); }, {}, {}, {}});
        const bool connected =
            connection_->connect() && publishedConnection_->connect() && metadataConnection_->connect();
        pw_thread_loop_unlock(loop_);
        if (!connected) return fail(error, "no PipeWire daemon answers");
        // Twice: the first round trip brings the globals, the second the info of what they bound.
        if (!sync(5000) || !sync(5000)) return fail(error, "the PipeWire daemon did not answer");
        startClock();
        return true;
    }

    bool sync(int timeoutMs) override {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!connection_->roundTrip(timeoutMs) || !publishedConnection_->roundTrip(timeoutMs) ||
            !metadataConnection_->roundTrip(timeoutMs))
            return false;
        // And the observer has heard everything that came before the answer.
        return waitForPosted([this](std::function<void()> work) { post(std::move(work)); }, limit);
    }

    std::unique_ptr<Stream> openStream(const std::string& target, bool input, UInt32 channels, Float64 rate,
                                       UInt32 latencyFrames, Process process, void* context, bool active) override {
        auto stream = std::make_unique<PwStream>(loop_, dataLoop_, &watch_, &triggers_, &frames_, &live_, process,
                                                 context, channels, input);
        stream->setActive(active);
        stream->onActivity([this] { followActivity(); });
        const std::string latency = std::to_string(latencyFrames) + "/" + std::to_string(unsigned(rate));
        pw_properties* props = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, input ? "Capture" : "Playback", PW_KEY_MEDIA_ROLE,
            "Production", PW_KEY_APP_NAME, "Tessaro", PW_KEY_NODE_NAME, input ? "tessaro.input" : "tessaro.output",
            PW_KEY_TARGET_OBJECT, target.c_str(), PW_KEY_NODE_LATENCY, latency.c_str(), PW_KEY_NODE_DONT_RECONNECT,
            "true", PW_KEY_NODE_GROUP, nodeGroup().c_str(), nullptr);
        // Not connected again by itself after a daemon restart: its owner opens it anew once its
        // target is back (the session manager would end a stream whose target is missing).
        stream->target(target);
        if (!connectStream(*stream, input ? "Tessaro input" : "Tessaro output", props, rate, false))
            return nullptr;
        pw_thread_loop_lock(loop_);
        followActivity();
        pw_thread_loop_unlock(loop_);
        return stream;
    }

    std::unique_ptr<Stream> publishNode(const PipeWireVirtualNode& node, Process process, void* context) override {
        auto stream = std::make_unique<PwStream>(loop_, dataLoop_, &watch_, &triggers_, &frames_, &live_, process,
                                                 context, node.channels, !node.source);
        const std::string latency = std::to_string(node.latencyFrames) + "/" + std::to_string(unsigned(node.rate));
        const std::string channels = std::to_string(node.channels);
        pw_properties* props = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CLASS, node.source ? "Audio/Source" : "Audio/Sink",
            PW_KEY_NODE_NAME, node.name.c_str(), PW_KEY_NODE_DESCRIPTION, node.description.c_str(), PW_KEY_NODE_NICK,
            node.description.c_str(), PW_KEY_NODE_VIRTUAL, "true", PW_KEY_AUDIO_CHANNELS, channels.c_str(),
            PW_KEY_APP_NAME, "Tessaro", PW_KEY_DEVICE_VENDOR_NAME, "Tessaro", kVirtualDeviceKey, "true",
            PW_KEY_NODE_GROUP, nodeGroup().c_str(), kSuspendTimeoutKey, "0", nullptr);
        if (node.channels == 2) pw_properties_set(props, SPA_KEY_AUDIO_POSITION, "FL,FR");
        if (node.latencyFrames > 0) pw_properties_set(props, PW_KEY_NODE_LATENCY, latency.c_str());
        // Connected as module-loopback connects its sides: the session manager then sets the
        // node up as a device (its ports), and links a device node to nothing. A source is
        // "Audio/Source" with node.virtual: WirePlumber 0.4 gives a client's
        // "Audio/Source/Virtual" stream no output ports.
        // Its owner publishes it again after a daemon restart (daemonBack).
        stream->activeWhileLinked(&links_, [this, name = node.name](bool linked) {
            post([this, name, linked] { observer_->publishedNodeLinked(name, linked); });
        });
        stream->onActivity([this] { followActivity(); });
        if (!connectStream(*stream, node.description.c_str(), props, node.rate, false))
            return nullptr;
        return stream;
    }

    bool hasNodeNamed(const std::string& name) const override {
        std::lock_guard<std::mutex> lock(namesMutex_);
        for (const auto& [id, n] : nodeNames_)
            if (n == name) return true;
        return false;
    }

    void invokeOnDataThread(const std::function<void()>& work) override {
        if (pw_data_loop_in_thread(dataLoop_)) {
            work();
            return;
        }
        // A blocking invoke waits for the data loop's one acknowledgement: two threads waiting
        // at once may each take the other's and return before their work has run. Connecting
        // and destroying streams invoke the data loop under the thread loop's lock, so this
        // waits under it too.
        pw_thread_loop_lock(loop_);
        invokeAndWait(dataLoop_, work);
        pw_thread_loop_unlock(loop_);
    }

    bool onDataThread() const override { return pw_data_loop_in_thread(dataLoop_); }

    int inputStreamsCounted() override {
        int count = 0;
        invokeOnDataThread([this, &count] { count = triggers_.inputs; });
        return count;
    }

    void post(std::function<void()> work) override {
        std::lock_guard<std::mutex> lock(eventMutex_);
        events_.push_back(std::move(work));
        eventReady_.notify_one();
    }

private:
    // The stream that triggers the outputs when no input does (Triggers). Linked to nothing, it
    // runs only while another of the group's nodes does; its class keeps it out of the desktop's
    // lists of recording programs and of the session manager's linking.
    void startClock() {
        clock_ = std::make_unique<PwStream>(loop_, dataLoop_, &watch_, &triggers_, &frames_, &live_, nullptr, nullptr,
                                            2, true, true);
        pw_properties* props = pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CLASS, "Audio/Clock", PW_KEY_NODE_NAME, "tessaro.clock",
            PW_KEY_NODE_DESCRIPTION, "Tessaro clock", PW_KEY_APP_NAME, "Tessaro", PW_KEY_NODE_GROUP,
            nodeGroup().c_str(), kSuspendTimeoutKey, "0", nullptr);
        if (!connectStream(*clock_, "Tessaro clock", props, 48000.0, true))
            STANDIN_WRN("the PipeWire clock stream did not connect: outputs run only while an input does");
    }

    // Describes and connects the stream, and keeps it for a new connection (props are taken).
    bool connectStream(PwStream& stream, const char* streamName, pw_properties* props, Float64 rate, bool reconnects) {
        stream.describe(streamName, props, rate, reconnects);
        pw_thread_loop_lock(loop_);
        const bool connected = stream.connect(coreFor(stream));  // no core: the daemon is gone
        if (connected) live_.insert(&stream);
        pw_thread_loop_unlock(loop_);
        return connected;
    }

    static bool fail(std::string* error, const char* text) {
        if (error) *error = text;
        return false;
    }

    void eventLoop() {
        std::unique_lock<std::mutex> lock(eventMutex_);
        for (;;) {
            eventReady_.wait(lock, [this] { return stopping_ || !events_.empty(); });
            if (events_.empty()) return;
            auto work = std::move(events_.front());
            events_.pop_front();
            lock.unlock();
            work();
            lock.lock();
        }
    }

    // The daemon went away: the streams lose their pw_streams, and its devices leave (the observer
    // hears that first, then each go, and that no default is left). On the thread loop.
    void forgetDaemon() {
        awaitingBack_ = true;
        for (PwStream* stream : live_) stream->drop();
        post([this] { observer_->daemonGone(); });
        std::vector<uint32_t> gone;
        for (auto& [id, entry] : proxies_) {
            if (entry->type == PW_TYPE_INTERFACE_Node && entry->announced) gone.push_back(id);
            spa_hook_remove(&entry->listener);
            pw_proxy_destroy(entry->proxy);
        }
        proxies_.clear();
        links_.ends.clear();
        {
            std::lock_guard<std::mutex> lock(namesMutex_);
            nodeNames_.clear();
        }
        for (uint32_t id : gone) post([this, id] { observer_->nodeRemoved(id); });
        defaultSink_.clear();
        defaultSource_.clear();
        post([this] { observer_->defaultsChanged({}, {}); });
    }

    // The core a stream connects on: the published nodes' own connection, or the registry's (the
    // clock's; a device's stream makes a connection of its own beside it, PwStream::connect).
    pw_core* coreFor(const PwStream& stream) const {
        return stream.published() ? publishedConnection_->core() : connection_->core();
    }

    // A connection answered again: once both the registry's and the published nodes' have, the
    // streams are made again (reconnectStreams). On the thread loop.
    void connectionBack() {
        if (!awaitingBack_ || !connection_->connected() || !publishedConnection_->connected()) return;
        awaitingBack_ = false;
        reconnectStreams();
    }

    // Connected again: the clock runs again on the new core; the observer hears it, to publish its
    // nodes again and to open device streams once their targets are back. On the thread loop.
    void reconnectStreams() {
        for (PwStream* stream : live_)
            if (stream->reconnects() && !stream->connect(coreFor(*stream)))
                STANDIN_WRN("a stream did not connect to the PipeWire daemon again");
        post([this] { observer_->daemonBack(); });
    }

    // --- on the thread loop ------------------------------------------------------------------
    // The clock is active while another stream is: active, an unlinked stream wants a driver and
    // keeps it running, and with it the device it took (a resting microphone).
    void followActivity() {
        if (!clock_) return;
        bool any = false;
        for (PwStream* stream : live_) any = any || (stream != clock_.get() && stream->active());
        clock_->setActive(any);
        for (auto& [id, entry] : proxies_) suspendIfRested(*entry);
    }
    // WirePlumber 0.4 arms a suspend timer on a device node that goes idle and fires it even when
    // the node has gone meanwhile, which crashes it: a device unplugged within seconds of its
    // rest would take the session manager down. So a node the program let rest is suspended as
    // soon as it idles (as that timer would do later): the timer is dropped with the state
    // change. A node that another client runs, or that one of our streams runs, is left alone.
    void suspendIfRested(ProxyEntry& entry) {
        if (entry.type != PW_TYPE_INTERFACE_Node || entry.state != PW_NODE_STATE_IDLE || entry.suspendAsked ||
            entry.name.empty())
            return;
        bool rests = false;
        for (const PwStream* stream : live_) {
            if (stream->runsOn(entry.name)) return;
            rests = rests || stream->restsOn(entry.name);
        }
        if (!rests) return;
        // Another client linked to it (a player feeding it, a recorder about to start it) may run
        // it at any moment: a suspend that reached the daemon after its link began would break
        // that link. Such a node is left to the session manager's own timer.
        for (const auto& [id, ends] : links_.ends) {
            const uint32_t other = ends.first == entry.id ? ends.second : ends.second == entry.id ? ends.first : 0;
            if (other == 0) continue;
            bool ours = false;
            for (const PwStream* stream : live_) ours = ours || stream->nodeId() == other;
            if (!ours) return;
        }
        entry.suspendAsked = true;
        const spa_command suspend = SPA_NODE_COMMAND_INIT(SPA_NODE_COMMAND_Suspend);
        pw_node_send_command(reinterpret_cast<pw_node*>(entry.proxy), &suspend);
    }
    void followLinks() {
        for (PwStream* stream : live_) stream->followLinks();
    }

    void onGlobal(uint32_t id, const char* type, const spa_dict* props) {
        const std::string mediaClass = prop(props, PW_KEY_MEDIA_CLASS);
        if (strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            if (mediaClass != "Audio/Sink" && mediaClass != "Audio/Source" && mediaClass != "Audio/Source/Virtual" &&
                mediaClass != "Audio/Duplex")
                return;
            bind(id, type, PW_VERSION_NODE);
        } else if (strcmp(type, PW_TYPE_INTERFACE_Device) == 0) {
            if (mediaClass != "Audio/Device") return;
            bind(id, type, PW_VERSION_DEVICE);
        } else if (strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
            const auto node = [props](const char* key) {
                return uint32_t(strtoul(prop(props, key).c_str(), nullptr, 10));
            };
            links_.ends[id] = {node(PW_KEY_LINK_OUTPUT_NODE), node(PW_KEY_LINK_INPUT_NODE)};
            followLinks();
        }
    }

    void onMetadataGlobal(uint32_t id, const char* type, const spa_dict* props) {
        if (strcmp(type, PW_TYPE_INTERFACE_Metadata) != 0) return;
        const std::string name = prop(props, PW_KEY_METADATA_NAME);
        if (name == "default" || name == "settings") bindMetadata(id, name);
    }
    void onMetadataRemove(uint32_t id) {
        auto it = metadata_.find(id);
        if (it == metadata_.end()) return;
        pw_proxy_destroy(it->second->proxy);
        metadata_.erase(it);
    }
    void forgetMetadata() {
        for (auto& [id, entry] : metadata_) {
            spa_hook_remove(&entry->listener);
            pw_proxy_destroy(entry->proxy);
        }
        metadata_.clear();
    }

    // The daemon hands a metadata change only to the clients that bind the object while another
    // client's bind waits for the object's owner (the session manager) to answer, and the session
    // manager writes the defaults just then: as it takes in a device that came or went, while
    // desktop tools bind the metadata to read them. So with each device that comes or goes the
    // defaults are bound anew: a bind gets every value the object holds, and any written while
    // it waits; and again 0.5 s and 2 s later, for a session manager that writes them after the
    // first bind has been answered.
    void rereadDefaults() {
        bindDefaultsAgain();
        rereadsLeft_ = 2;
        armReread(500);
    }
    void onRereadDue() {
        bindDefaultsAgain();
        if (--rereadsLeft_ > 0) armReread(1500);
    }
    void armReread(int milliseconds) {
        timespec value{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
        pw_loop_update_timer(watch_.loop, reread_, &value, nullptr, false);
    }
    void bindDefaultsAgain() {
        for (auto& [id, entry] : metadata_)
            if (entry->metadataName == "default") {
                const uint32_t metadata = id;
                pw_proxy_destroy(entry->proxy);
                metadata_.erase(metadata);
                bindMetadata(metadata, "default");
                return;
            }
    }

    void bind(uint32_t id, const char* type, uint32_t version) {
        auto entry = std::make_unique<ProxyEntry>();
        entry->backend = this;
        entry->id = id;
        entry->type = type;
        entry->proxy = static_cast<pw_proxy*>(pw_registry_bind(connection_->registry(), id, type, version, 0));
        if (!entry->proxy) return;
        if (entry->type == PW_TYPE_INTERFACE_Node) {
            static const pw_node_events events = [] {
                pw_node_events e{};
                e.version = PW_VERSION_NODE_EVENTS;
                e.info = [](void* data, const pw_node_info* info) {
                    auto* entry = static_cast<ProxyEntry*>(data);
                    entry->backend->onNodeInfo(*entry, info);
                };
                return e;
            }();
            pw_node_add_listener(reinterpret_cast<pw_node*>(entry->proxy), &entry->listener, &events, entry.get());
        } else if (entry->type == PW_TYPE_INTERFACE_Device) {
            static const pw_device_events events = [] {
                pw_device_events e{};
                e.version = PW_VERSION_DEVICE_EVENTS;
                e.info = [](void* data, const pw_device_info* info) {
                    auto* entry = static_cast<ProxyEntry*>(data);
                    const spa_dict_item* item;
                    if (info->props)
                        spa_dict_for_each(item, info->props) entry->props[item->key] = item->value ? item->value : "";
                };
                return e;
            }();
            pw_device_add_listener(reinterpret_cast<pw_device*>(entry->proxy), &entry->listener, &events, entry.get());
        }
        proxies_[id] = std::move(entry);
    }

    void bindMetadata(uint32_t id, const std::string& name) {
        auto entry = std::make_unique<ProxyEntry>();
        entry->backend = this;
        entry->id = id;
        entry->type = PW_TYPE_INTERFACE_Metadata;
        entry->metadataName = name;
        entry->proxy = static_cast<pw_proxy*>(
            pw_registry_bind(metadataConnection_->registry(), id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
        if (!entry->proxy) return;
        static const pw_metadata_events events = [] {
            pw_metadata_events e{};
            e.version = PW_VERSION_METADATA_EVENTS;
            e.property = [](void* data, uint32_t subject, const char* key, const char*, const char* value) -> int {
                auto* entry = static_cast<ProxyEntry*>(data);
                if (subject == PW_ID_CORE) entry->backend->onMetadata(entry->metadataName, key, value);
                return 0;
            };
            return e;
        }();
        pw_metadata_add_listener(reinterpret_cast<pw_metadata*>(entry->proxy), &entry->listener, &events, entry.get());
        metadata_[id] = std::move(entry);
    }

    void onNodeInfo(ProxyEntry& entry, const pw_node_info* info) {
        if (info->change_mask & PW_NODE_CHANGE_MASK_STATE) {
            entry.state = info->state;
            if (entry.state != PW_NODE_STATE_IDLE) entry.suspendAsked = false;
        }
        if (entry.announced || info->props == nullptr) {
            suspendIfRested(entry);
            return;
        }
        entry.announced = true;
        const spa_dict* p = info->props;
        const std::string mediaClass = prop(p, PW_KEY_MEDIA_CLASS);
        PipeWireNode node;
        node.id = entry.id;
        node.name = prop(p, PW_KEY_NODE_NAME);
        node.ours = prop(p, kVirtualDeviceKey) == "true";
        entry.name = node.name;
        {
            std::lock_guard<std::mutex> lock(namesMutex_);
            nodeNames_[entry.id] = node.name;
        }
        node.description = prop(p, PW_KEY_NODE_DESCRIPTION);
        if (node.description.empty()) node.description = prop(p, PW_KEY_NODE_NICK);
        if (node.description.empty()) node.description = node.name;
        std::map<std::string, std::string> device;
        const std::string deviceID = prop(p, PW_KEY_DEVICE_ID);
        if (!deviceID.empty()) {
            auto it = proxies_.find(uint32_t(strtoul(deviceID.c_str(), nullptr, 10)));
            if (it != proxies_.end()) device = it->second->props;
        }
        auto either = [&](const char* key) {
            std::string v = prop(p, key);
            if (v.empty() && device.count(key)) v = device[key];
            return v;
        };
        node.manufacturer = either(PW_KEY_DEVICE_VENDOR_NAME);
        const std::string formFactor = either(PW_KEY_DEVICE_FORM_FACTOR);
        node.transportType = transportOf(prop(p, PW_KEY_FACTORY_NAME), either(PW_KEY_DEVICE_API), either(PW_KEY_DEVICE_BUS),
                                         formFactor, prop(p, PW_KEY_NODE_VIRTUAL));
        const std::string channels = prop(p, PW_KEY_AUDIO_CHANNELS);
        node.positions = words(prop(p, SPA_KEY_AUDIO_POSITION));
        node.channels = channels.empty() ? UInt32(node.positions.size()) : UInt32(strtoul(channels.c_str(), nullptr, 10));
        if (node.channels == 0) node.channels = 2;
        if (node.channels > 64) node.channels = 64;
        const bool duplex = mediaClass == "Audio/Duplex";
        for (bool input : {false, true}) {
            if (!duplex && input != (mediaClass != "Audio/Sink")) continue;
            node.input = input;
            node.terminalType = terminalOf(input, formFactor, node.description);
            post([this, node] { observer_->nodeAdded(node); });
        }
        if (!node.ours) rereadDefaults();
        suspendIfRested(entry);
    }

    void onGlobalRemove(uint32_t id) {
        if (links_.ends.erase(id) > 0) followLinks();
        auto it = proxies_.find(id);
        if (it == proxies_.end()) return;
        const bool node = it->second->type == PW_TYPE_INTERFACE_Node && it->second->announced;
        std::string name;
        {
            std::lock_guard<std::mutex> lock(namesMutex_);
            auto named = nodeNames_.find(id);
            if (named != nodeNames_.end()) {
                name = named->second;
                nodeNames_.erase(named);
            }
        }
        if (!name.empty())
            for (PwStream* stream : live_) stream->targetRemoved(name);
        pw_proxy_destroy(it->second->proxy);
        proxies_.erase(it);
        if (node) {
            post([this, id] { observer_->nodeRemoved(id); });
            rereadDefaults();
        }
    }

    void onMetadata(const std::string& metadata, const char* key, const char* value) {
        if (key == nullptr) {  // everything cleared
            if (metadata != "default") return;
            defaultSink_.clear();
            defaultSource_.clear();
        } else if (strcmp(key, "default.audio.sink") == 0) {
            defaultSink_ = nameFromJson(value);
        } else if (strcmp(key, "default.audio.source") == 0) {
            defaultSource_ = nameFromJson(value);
        } else if (strcmp(key, "clock.rate") == 0) {
            // The rate and cycle the graph starts with; once it runs, its position says what it
            // runs at. The forced settings are not read: any client may write any text there.
            uint32_t rate = 0;
            baseRate_ = value && wholeNumber(value, kMinRate, kMaxRate, &rate) ? rate : 0;
            postGraph();
            return;
        } else if (strcmp(key, "clock.allowed-rates") == 0) {
            graph_.allowedRates = ratesFromText(value);
            postGraph();
            return;
        } else if (strcmp(key, "clock.quantum") == 0) {
            uint32_t quantum = 0;
            baseQuantum_ = value && wholeNumber(value, kMinQuantum, kMaxQuantum, &quantum) ? quantum : 0;
            postGraph();
            return;
        } else {
            return;
        }
        post([this, sink = defaultSink_, source = defaultSource_] { observer_->defaultsChanged(sink, source); });
    }

    // Outputs whose port buffers faulted on the data thread: each gets a new pw_stream.
    void onBufferFault() {
        for (auto& slot : triggers_.faulted) {
            pw_stream* faulted = slot.exchange(nullptr);
            if (faulted == nullptr) continue;
            for (PwStream* stream : live_)
                if (stream->owns(faulted)) {
                    STANDIN_WRN("a PipeWire output's buffers ended before their size; it is connected anew");
                    if (!stream->connectAnew(coreFor(*stream)))
                        STANDIN_WRN("the output did not connect to the PipeWire daemon again");
                    break;
                }
        }
    }

    // A stream's cycle saw the graph's rate or cycle change, or the data thread's first cycle ran.
    void onGraphSeen() {
        const int policy = watch_.policy.load(std::memory_order_relaxed);
        if (policy >= 0 && !policyReported_) {
            policyReported_ = true;
            if (policy != SCHED_FIFO && policy != SCHED_RR)
                STANDIN_WRN("PipeWire's data thread got no real-time priority (neither rtkit nor RLIMIT_RTPRIO "
                            "allow it): audio may break up under load");
        }
        uint32_t rate = watch_.rate.load(std::memory_order_relaxed);
        uint32_t quantum = watch_.quantum.load(std::memory_order_relaxed);
        if (rate < kMinRate || rate > kMaxRate) rate = 0;
        if (quantum == 0) rate = 0;  // no position yet
        quantum = std::clamp(quantum, kMinQuantum, kMaxQuantum);
        if (rate == 0 || (rate == runningRate_ && quantum == runningQuantum_)) return;
        runningRate_ = rate;
        runningQuantum_ = quantum;
        postGraph();
    }

    void postGraph() {
        PipeWireGraph g = graph_;
        g.rate = runningRate_ > 0 ? runningRate_ : (baseRate_ > 0 ? baseRate_ : 48000.0);
        g.quantum = runningRate_ > 0 ? runningQuantum_ : (baseQuantum_ > 0 ? baseQuantum_ : 1024);
        if (g.allowedRates.empty()) g.allowedRates = {g.rate};
        if (std::find(g.allowedRates.begin(), g.allowedRates.end(), g.rate) == g.allowedRates.end()) {
            g.allowedRates.push_back(g.rate);
            std::sort(g.allowedRates.begin(), g.allowedRates.end());
        }
        post([this, g] { observer_->graphChanged(g); });
    }

    Observer* observer_;
    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_data_loop* dataLoop_ = nullptr;
    std::unique_ptr<PipeWireConnection> connection_;
    std::unique_ptr<PipeWireConnection> publishedConnection_;  // carries the published nodes alone
    std::unique_ptr<PipeWireConnection> metadataConnection_;   // binds only the metadata objects
    bool awaitingBack_ = false;  // the daemon went: the streams wait for both connections
    std::map<uint32_t, std::unique_ptr<ProxyEntry>> proxies_;   // on the thread loop
    std::map<uint32_t, std::unique_ptr<ProxyEntry>> metadata_;  // on the thread loop
    spa_source* reread_ = nullptr;  // the defaults' later binds (rereadDefaults)
    int rereadsLeft_ = 0;
    LiveStreams live_;                                           // on the thread loop
    NodeLinks links_;                                            // on the thread loop
    Triggers triggers_;                                          // on the data thread
    GraphFrames frames_;                                         // on the data thread
    std::unique_ptr<PwStream> clock_;
    mutable std::mutex namesMutex_;
    std::map<uint32_t, std::string> nodeNames_;  // node.name of every announced node
    std::string defaultSink_, defaultSource_;
    PipeWireGraph graph_;
    // On the thread loop: the settings' start values, and what the running graph's position says.
    UInt32 baseRate_ = 0, baseQuantum_ = 0;
    UInt32 runningRate_ = 0, runningQuantum_ = 0;
    bool policyReported_ = false;
    GraphWatch watch_;

    std::mutex eventMutex_;
    std::condition_variable eventReady_;
    std::deque<std::function<void()>> events_;
    bool stopping_ = false;
    std::thread eventThread_;
};

}  // namespace

std::unique_ptr<PipeWireBackend> PipeWireBackend::connect(Observer* observer, std::string* error) {
    auto backend = std::make_unique<Backend>(observer);
    if (!backend->start(error)) return nullptr;
    return backend;
}

void PipeWireBackend::failNextStreamConnects(int count) { PwStream::failConnects().store(count); }

bool PipeWireBackend::daemonAnswers() {
    pw_init(nullptr, nullptr);
    pw_main_loop* loop = pw_main_loop_new(nullptr);
    if (!loop) return false;
    pw_context* context = pw_context_new(pw_main_loop_get_loop(loop), nullptr, 0);
    bool answers = false;
    if (context) {
        pw_core* core = pw_context_connect(context, nullptr, 0);
        answers = core != nullptr;
        if (core) pw_core_disconnect(core);
        pw_context_destroy(context);
    }
    pw_main_loop_destroy(loop);
    return answers;
}

}  // namespace CoreAudioInternal

/*
 * Keeps a core connection and its registry listener going across breaks. open() installs the
 * listeners; a broken pipe reported on the core arms a timer, whose handler closes the dead core,
 * opens another and sends a sync. The done event for that sync ends the outage and resets the
 * pause. roundTrip() waits on the same done events from other threads, woken by the loop's signal.
 */
#include "core-audio/PipeWireConnection.h"

#include "stand-in-log/StandInLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <unistd.h>

STANDIN_LOG_MODULE("PipeWire");

namespace CoreAudioInternal {

std::string processNodeGroup() { return "tessaro-" + std::to_string(getpid()); }

bool waitForPosted(const std::function<void(std::function<void()>)>& post,
                   std::chrono::steady_clock::time_point limit) {
    struct Marker {
        std::mutex mutex;
        std::condition_variable ran;
        bool done = false;
    };
    auto marker = std::make_shared<Marker>();
    post([marker] {
        std::lock_guard<std::mutex> lock(marker->mutex);
        marker->done = true;
        marker->ran.notify_all();
    });
    // Locked only after post returns, so a post that runs its job at once does not deadlock; the
    // done flag then ends the wait without a notification.
    std::unique_lock<std::mutex> lock(marker->mutex);
    return marker->ran.wait_until(lock, limit, [&marker] { return marker->done; });
}

PipeWireConnection::PipeWireConnection(pw_thread_loop* loop, pw_context* context, Owner owner)
    : loop_(loop), context_(context), owner_(std::move(owner)) {
    retry_ = pw_loop_add_timer(pw_thread_loop_get_loop(loop_), &PipeWireConnection::onRetry, this);
}

PipeWireConnection::~PipeWireConnection() {
    if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    if (core_) pw_core_disconnect(core_);
}

bool PipeWireConnection::connect() { return open(); }

bool PipeWireConnection::open() {
    core_ = pw_context_connect(context_, nullptr, 0);
    if (!core_) return false;
    // A number left by the previous core could already satisfy roundTrip's comparison.
    doneSeq_.store(-1);
    broken_.store(false);
    static const pw_core_events coreEvents = [] {
        pw_core_events e{};
        e.version = PW_VERSION_CORE_EVENTS;
        e.done = [](void* data, uint32_t id, int seq) {
            auto* self = static_cast<PipeWireConnection*>(data);
            if (id != PW_ID_CORE) return;
            self->doneSeq_.store(seq);
            pw_thread_loop_signal(self->loop_, false);
            // backSeq_ is -1 on the first connection and once the answer has come, so the done
            // events of ordinary round trips announce nothing.
            if (seq == self->backSeq_) self->announceBack();
        };
        e.error = [](void* data, uint32_t id, int, int res, const char*) {
            auto* self = static_cast<PipeWireConnection*>(data);
            // Only a broken connection ends it; other errors concern one request.
            if (id != PW_ID_CORE || res != -EPIPE || self->broken_.exchange(true)) return;
            // Wakes a waiting roundTrip to see broken_. The exchange above lets one break arm the
            // timer only once.
            pw_thread_loop_signal(self->loop_, false);
            self->retryIn(self->backoffMs_);  // not from inside the core's own event
        };
        return e;
    }();
    pw_core_add_listener(core_, &coreListener_, &coreEvents, this);
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry_, &registryListener_, owner_.registryEvents, owner_.data);
    return true;
}

// The owner forgets first, while core and registry still exist, so it can drop proxies that belong
// to them. Each hook is removed before the object it listens to goes.
void PipeWireConnection::close() {
    if (!goneLogged_ && !owner_.goneText.empty())
        STANDIN_WRN("the PipeWire daemon went away: %s", owner_.goneText.c_str());
    goneLogged_ = !owner_.goneText.empty();
    if (owner_.forget) owner_.forget();
    spa_hook_remove(&registryListener_);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    registry_ = nullptr;
    spa_hook_remove(&coreListener_);
    pw_core_disconnect(core_);  // its streams stay, disconnected, until their owners end them
    core_ = nullptr;
}

void PipeWireConnection::retryIn(int milliseconds) {
    // With no interval given, the timer fires once per call: 100 ms becomes 0 s and 100000000 ns.
    timespec value{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop_), retry_, &value, nullptr, false);
}

// After a break at the initial 50 ms, the pause is doubled before the attempt, so failing attempts
// follow at 100, 200, 400, 800 and then 1000 ms. After a failed open core_ is null and there is
// nothing to close.
void PipeWireConnection::onRetry(void* data, uint64_t) {
    auto* self = static_cast<PipeWireConnection*>(data);
    if (self->core_) self->close();
    // A connection that fails, or breaks before it answers, waits longer next time.
    self->backoffMs_ = std::min(self->backoffMs_ * 2, 1000);
    if (!self->open()) {
        self->retryIn(self->backoffMs_);
        return;
    }
    // An opened connection is not yet an answering one; only this sync's done event resets the
    // pause.
    self->backSeq_ = pw_core_sync(self->core_, PW_ID_CORE, 0);
    if (self->owner_.restored) self->owner_.restored();
}

void PipeWireConnection::announceBack() {
    backSeq_ = -1;
    backoffMs_ = 50;
    if (!goneLogged_) return;
    goneLogged_ = false;
    STANDIN_INF("the PipeWire daemon is back: %s", owner_.backText.c_str());
}

// Not for the loop's own thread, which has to deliver the done event. The deadline is checked
// between waits of up to one second, so a 200 ms timeout may take about a second to return.
bool PipeWireConnection::roundTrip(int timeoutMs) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pw_thread_loop_lock(loop_);
    bool ok = core_ && !broken_.load();
    const int seq = ok ? pw_core_sync(core_, PW_ID_CORE, 0) : 0;
    while (ok && doneSeq_.load() < seq && !broken_.load()) {
        if (std::chrono::steady_clock::now() > limit) ok = false;
        else pw_thread_loop_timed_wait(loop_, 1);
    }
    pw_thread_loop_unlock(loop_);
    return ok && !broken_.load();
}

}  // namespace CoreAudioInternal

#pragma once
// A connection to the PipeWire daemon on a thread loop that outlives the daemon: when the daemon
// goes away (restarted, upgraded, crashed), the owner forgets what it had told, and the
// connection is made again with a growing pause (50 ms to 1 s, never spinning) until it
// answers; then the registry announces everything anew. Each outage is logged once: when it
// begins, and when the new connection has answered.
//
// Threads: everything on the thread loop with its lock held, except roundTrip, which takes it.

#include <pipewire/pipewire.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace CoreAudioInternal {

// The node group every stream of this process joins: one driver and one clock for its devices,
// its virtual nodes and its captures of other programs.
std::string processNodeGroup();

// Posts a marker job through post and waits until it has run or the deadline has passed; true
// when it ran. The waiter's state is shared with the job, so a job that runs after the wait
// gave up (an event thread busy past the deadline) touches nothing of the waiter's frame.
bool waitForPosted(const std::function<void(std::function<void()>)>& post,
                   std::chrono::steady_clock::time_point limit);

class PipeWireConnection {
public:
    struct Owner {
        const pw_registry_events* registryEvents = nullptr;
        void* data = nullptr;             // for the registry events
        std::function<void()> forget;     // the daemon went away: drop its proxies and objects
        std::function<void()> restored;   // connected again: make what belongs to the connection
        std::string goneText, backText;   // what the log says; empty: the outage is not logged
    };
    PipeWireConnection(pw_thread_loop* loop, pw_context* context, Owner owner);
    ~PipeWireConnection();  // after the thread loop has stopped
    PipeWireConnection(const PipeWireConnection&) = delete;
    PipeWireConnection& operator=(const PipeWireConnection&) = delete;

    // The first connection; false when no daemon answers.
    bool connect();
    pw_core* core() const { return core_; }
    // Connected and not broken (a broken core stays until the next attempt closes it).
    bool connected() const { return core_ && !broken_.load(); }
    pw_registry* registry() const { return registry_; }

    // Waits until the daemon has answered everything asked so far; false when it is gone or
    // does not answer in time. Takes the thread loop's lock.
    bool roundTrip(int timeoutMs);

private:
    bool open();
    void close();
    void retryIn(int milliseconds);
    void announceBack();
    static void onRetry(void* data, uint64_t);

    pw_thread_loop* loop_;
    pw_context* context_;
    Owner owner_;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    spa_hook coreListener_{}, registryListener_{};
    std::atomic<int> doneSeq_{-1};
    std::atomic<bool> broken_{false};
    spa_source* retry_ = nullptr;
    int backoffMs_ = 50;
    int backSeq_ = -1;
    bool goneLogged_ = false;
};

}  // namespace CoreAudioInternal

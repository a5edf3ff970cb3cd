#pragma once
// The program's side of tessaro-capture-guard: one guard process per muting capture, told over a
// socket which of the program's links the capture took away ("+ out outSerial in inSerial") and
// which of those no longer count ("- ..."); when the socket closes (the capture ended or this
// process died) the guard links them back. The client keeps the same records, so when the guard
// dies it starts a new one and hands it everything at once; when none can be started, the
// capture puts the links back itself (the restore callback). The guard's death is noticed
// through a pidfd on the PipeWire loop: nothing polls.
//
// Threads: everything but finish() on the PipeWire thread loop with its lock held; finish() (and
// the destructor) without it, once the watch is gone (unwatch()).

#include <pipewire/pipewire.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace capturekit {

// A link the capture took away: the program's output port to the sink's input port, each with
// its serial (the daemon never reuses one, ids it does), and the sink node.
struct GuardRecord {
    uint32_t outPort = 0;
    uint64_t outSerial = 0;
    uint32_t inPort = 0;
    uint64_t inSerial = 0;
    uint32_t inNode = 0;
    uint64_t round = 0;  // which pass of the capture took it
    bool sameLink(const GuardRecord& o) const {
        return outPort == o.outPort && outSerial == o.outSerial && inPort == o.inPort && inSerial == o.inSerial;
    }
};

// The guard program: the one set (an installed program's private folder), TESSARO_CAPTURE_GUARD,
// or tessaro-capture-guard beside this executable.
std::string captureGuardProgram();
void setCaptureGuardProgram(const std::string& path);

class CaptureGuardClient {
public:
    using Restore = std::function<void(const std::vector<GuardRecord>&)>;
    CaptureGuardClient(pw_loop* loop, std::string owner, Restore restore);
    ~CaptureGuardClient();
    CaptureGuardClient(const CaptureGuardClient&) = delete;
    CaptureGuardClient& operator=(const CaptureGuardClient&) = delete;

    // Starts the guard unless it runs; false when none can be started.
    bool start();
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void add(const GuardRecord& record);
    void withdraw(const GuardRecord& record);
    // Withdraws every record (their ports belong to a daemon that is gone).
    void clear();
    const std::vector<GuardRecord>& records() const { return records_; }

    // Stops watching the guard (lock held); then finish() may run without the lock.
    void unwatch();
    // Ends the guard's input and waits (a few seconds at most) until it has restored the links.
    void finish();

private:
    bool send(const std::string& line);
    void watch();
    void guardDied();
    static void onPidfd(void* data, int fd, uint32_t mask);
    static void reapAside(pid_t pid);

    pw_loop* loop_;
    const std::string owner_;
    Restore restore_;
    pid_t pid_ = -1;
    int fd_ = -1;
    spa_source* watch_ = nullptr;
    std::vector<GuardRecord> records_;
};

}  // namespace capturekit

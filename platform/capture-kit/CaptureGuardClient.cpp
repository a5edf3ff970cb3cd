/*
 * Keeps a helper process informed of the links a capture has taken away, so that they are put back
 * even if this process dies. Each record is held both here and in the helper, sent as lines over a
 * socket whose closing tells the helper to restore what it still holds. A helper that ends early
 * is noticed by a pidfd watch on the loop or by a failed send, and both lead to guardDied, which
 * starts a replacement or hands the records to the restore callback. An orderly end calls unwatch
 * first, then finish.
 */
#include "capture-kit/CaptureGuardClient.h"

#include "stand-in-log/StandInLog.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

STANDIN_LOG_MODULE("CaptureKit");

extern char** environ;

namespace capturekit {

namespace {
std::mutex gProgramMutex;
std::string gProgram;
}  // namespace

void setCaptureGuardProgram(const std::string& path) {
    std::lock_guard<std::mutex> lock(gProgramMutex);
    gProgram = path;
}

std::string captureGuardProgram() {
    {
        std::lock_guard<std::mutex> lock(gProgramMutex);
        if (!gProgram.empty()) return gProgram;
    }
    // A path set by setCaptureGuardProgram wins, then the environment variable, then a file beside
    // the running executable. Only the last is checked for existence; a wrong path in the other
    // two shows up when spawning.
    if (const char* path = getenv("TESSARO_CAPTURE_GUARD"); path && *path) return path;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const auto guard = exe.parent_path() / "tessaro-capture-guard";
    return std::filesystem::is_regular_file(guard, error) ? guard.string() : std::string();
}

namespace {

// The guard's parser skips lines it cannot read, so field order and spacing must match it: ports
// 41 and 57 with serials 900 and 901 give "+ 41 900 57 901" and a newline.
std::string line(char sign, const GuardRecord& r) {
    return std::string(1, sign) + " " + std::to_string(r.outPort) + " " + std::to_string(r.outSerial) + " " +
           std::to_string(r.inPort) + " " + std::to_string(r.inSerial) + "\n";
}

}  // namespace

CaptureGuardClient::CaptureGuardClient(pw_loop* loop, std::string owner, Restore restore)
    : loop_(loop), owner_(std::move(owner)), restore_(std::move(restore)) {}

CaptureGuardClient::~CaptureGuardClient() { finish(); }

bool CaptureGuardClient::start() {
    if (pid_ > 0) return true;
    const std::string program = captureGuardProgram();
    int fds[2];
    // A socket rather than a pipe: writing to a guard that died fails instead of raising SIGPIPE.
    if (program.empty() || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // The guard acts when its input ends, so it must not hold a copy of fds[1] itself.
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
    // With this copy gone the guard holds the only reading end, so sends fail once it has died.
    close(fds[0]);
    if (status != 0) {
        close(fds[1]);
        return false;
    }
    pid_ = pid;
    fd_ = fds[1];
    watch();
    return true;
}

// A failure here does not fail start: the guard still works, and its death is then noticed at the
// next failed send.
void CaptureGuardClient::watch() {
    const int pidfd = int(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd < 0) {
        STANDIN_WRN("the capture guard %d of %s cannot be watched (%s)", int(pid_), owner_.c_str(), strerror(errno));
        return;
    }
    // The true makes the loop source own the pidfd, so unwatch closes it by destroying the source;
    // only a failed add leaves it to be closed here.
    watch_ = pw_loop_add_io(loop_, pidfd, SPA_IO_IN | SPA_IO_HUP | SPA_IO_ERR, true, &CaptureGuardClient::onPidfd, this);
    if (!watch_) close(pidfd);
}

void CaptureGuardClient::unwatch() {
    if (watch_) pw_loop_destroy_source(loop_, watch_);
    watch_ = nullptr;
}

void CaptureGuardClient::onPidfd(void* data, int, uint32_t) { static_cast<CaptureGuardClient*>(data)->guardDied(); }

// Loops because a stream socket may take only part of the text. After false the guard may have
// received some of the lines, so callers go to guardDied rather than send again.
bool CaptureGuardClient::send(const std::string& text) {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

void CaptureGuardClient::add(const GuardRecord& record) {
    for (const auto& r : records_)
        if (r.sameLink(record)) return;
    // Recorded before sending, so if the send fails, guardDied passes this link on with the rest.
    records_.push_back(record);
    if (pid_ > 0 && !send(line('+', record))) guardDied();
}

void CaptureGuardClient::withdraw(const GuardRecord& record) {
    for (auto it = records_.begin(); it != records_.end(); ++it) {
        if (!it->sameLink(record)) continue;
        // Erased before sending, so a replacement guard is never told of this link.
        records_.erase(it);
        if (pid_ > 0 && !send(line('-', record))) guardDied();
        return;
    }
}

// Withdraws every link, so the guard has nothing to restore when its input ends; finish, by
// contrast, leaves the guard's own list as it is.
void CaptureGuardClient::clear() {
    std::vector<GuardRecord> all;
    all.swap(records_);
    std::string text;
    for (const auto& r : all) text += line('-', r);
    if (pid_ > 0 && !text.empty() && !send(text)) guardDied();
}

// The guard ended while the capture still needs it: reaped, logged, and replaced by a new one
// that gets every record at once; without one, the capture puts the links back itself.
void CaptureGuardClient::guardDied() {
    unwatch();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    int status = 0;
    const pid_t dead = pid_;
    pid_ = -1;
    // A failed send can come before the guard has finished ending: then it is reaped once it has.
    const pid_t reaped = dead > 0 ? waitpid(dead, &status, WNOHANG) : -1;
    if (reaped == dead && WIFSIGNALED(status))
        STANDIN_WRN("the capture guard %d of %s was ended by signal %d", int(dead), owner_.c_str(), WTERMSIG(status));
    else
        STANDIN_WRN("the capture guard %d of %s ended", int(dead), owner_.c_str());
    if (reaped == 0) reapAside(dead);
    std::string text;
    for (const auto& r : records_) text += line('+', r);
    if (start() && send(text)) {
        STANDIN_WRN("a new capture guard %d keeps the %zu links of %s", int(pid_), records_.size(), owner_.c_str());
        return;
    }
    STANDIN_ERR("no new capture guard for %s: its %zu links are put back now", owner_.c_str(), records_.size());
    unwatch();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // True when a new guard started but could not be given the records; it is ended and reaped
    // before restore_ takes over.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    std::vector<GuardRecord> all;
    // Emptied before the callback runs, so the links now belong to restore_ alone.
    all.swap(records_);
    if (restore_) restore_(all);
}

// Closing the socket is what sets the guard to restoring, and dropping records_ sends no
// withdrawals. The guard's exit is expected here, so unwatch has to come first; otherwise the
// watch would take it for a death and start a replacement. A second call finds no pid and returns.
void CaptureGuardClient::finish() {
    if (watch_) STANDIN_ERR("the capture guard of %s is still watched when it finishes", owner_.c_str());
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    records_.clear();
    if (pid_ <= 0) return;
    // Its pidfd turns readable when it ends.
    const int pidfd = int(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
        pollfd wait{pidfd, POLLIN, 0};
        // An interrupted poll starts again with the full five seconds.
        while (poll(&wait, 1, 5000) < 0 && errno == EINTR) {
        }
        close(pidfd);
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        STANDIN_WRN("the capture guard %d did not end in time", int(pid_));
        reapAside(pid_);  // it goes on restoring by itself
    }
    pid_ = -1;
}

// A guard that has not ended yet is waited for on a thread of its own, so it leaves no zombie
// and nothing here waits for it.
void CaptureGuardClient::reapAside(pid_t pid) {
    // Captures only the pid, so the thread may outlive the client.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace capturekit

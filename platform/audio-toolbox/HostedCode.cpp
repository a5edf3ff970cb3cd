// What the program, its scanners and its VST3 host share about plug-in code: which path may be
// loaded, and a process that ends every descendant of the work it runs. Nothing here logs: the
// scanners link none of the platform layer.

#include "audio-toolbox/HostedPlugIns.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>

namespace AudioToolboxInternal {

std::string trustedCodePath(const std::string& path) {
    if (path.empty() || path[0] != '/') return {};
    const uid_t user = geteuid();
    // Every name is looked up in a folder already found trusted, so what it names (a link
    // included) can be changed by nobody but this user and root.
    auto ownedWell = [user](const struct stat& st) { return st.st_uid == user || st.st_uid == 0; };
    struct stat st {};
    if (lstat("/", &st) != 0 || !ownedWell(st) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return {};
    std::deque<std::string> names;
    auto push = [&names](const std::string& text, bool front) {
        std::deque<std::string> parts;
        for (size_t at = 0; at <= text.size();) {
            const size_t slash = std::min(text.find('/', at), text.size());
            if (slash > at) parts.push_back(text.substr(at, slash - at));
            at = slash + 1;
        }
        if (front)
            names.insert(names.begin(), parts.begin(), parts.end());
        else
            names.insert(names.end(), parts.begin(), parts.end());
    };
    push(path, false);
    std::string resolved;  // "" is the root
    int links = 0;
    while (!names.empty()) {
        const std::string name = names.front();
        names.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            resolved.erase(resolved.empty() ? 0 : resolved.rfind('/'));
            continue;
        }
        const std::string candidate = resolved + "/" + name;
        if (lstat(candidate.c_str(), &st) != 0 || !ownedWell(st)) return {};
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = readlink(candidate.c_str(), target, sizeof target - 1);
            if (n <= 0 || ++links > 40) return {};
            target[n] = 0;
            if (target[0] == '/') resolved.clear();
            push(target, true);
            continue;
        }
        // A folder others may write to serves only on the way, when it is sticky (like /tmp):
        // there nobody but its owner renames or removes what this user or root made.
        const bool last = names.empty();
        const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (last || !sticky)) return {};
        if (!last && !S_ISDIR(st.st_mode)) return {};
        resolved = candidate;
    }
    return resolved.empty() ? "/" : resolved;
}

bool trustedForCode(const std::string& path) { return !trustedCodePath(path).empty(); }

std::string vst3ModuleOf(const std::string& bundle) {
    utsname machine {};
    if (uname(&machine) != 0) return {};
    const size_t slash = bundle.find_last_of('/');
    std::string stem = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
    if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
    return bundle + "/Contents/" + machine.machine + "-linux/" + stem + ".so";
}

namespace {

// This process's children, by /proc (each process's parent is the fourth field of its stat).
template <typename Visit>
void forEachChild(Visit visit) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != 0 || pid <= 0) continue;
        char path[64], text[512];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n <= 0) continue;
        text[n] = 0;
        const char* close = std::strrchr(text, ')');
        long parent = 0;
        if (close && std::sscanf(close + 1, " %*c %ld", &parent) == 1 && parent == self) visit(pid_t(pid));
    }
    closedir(proc);
}

}  // namespace

void endEveryDescendant() {
    // Killed children's own children come to this process (a subreaper): round by round until
    // none is left.
    for (;;) {
        forEachChild([](pid_t child) { kill(child, SIGKILL); });
        int status = 0;
        if (waitpid(-1, &status, 0) < 0 && errno == ECHILD) return;
    }
}

int runWarded(int (*work)(void* context), void* context, const Warding& warding) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The signals that end the work and SIGCHLD are blocked and taken by sigwaitinfo: one that
    // comes before the wait is pending, never lost between a check and the wait. Each has its
    // default action (an ignored one would never be pending; the work inherits them).
    sigset_t waited, before;
    sigemptyset(&waited);
    for (int s : {SIGTERM, SIGHUP, SIGINT}) {
        signal(s, warding.sessionSignalsEnd ? SIG_DFL : SIG_IGN);
        if (warding.sessionSignalsEnd) sigaddset(&waited, s);
    }
    if (warding.endSignal > 0) {
        signal(warding.endSignal, SIG_DFL);
        sigaddset(&waited, warding.endSignal);
    }
    signal(SIGCHLD, SIG_DFL);
    sigaddset(&waited, SIGCHLD);
    sigprocmask(SIG_BLOCK, &waited, &before);
    const pid_t ward = getpid();
    const pid_t worker = fork();
    if (worker < 0) return kScannerExitNoParent;
    if (worker == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        if (getppid() != ward) _exit(kScannerExitNoParent);
        std::exit(work(context));
    }
    int status = 0;
    bool reaped = false, told = false;
    while (!reaped && !told) {
        // The work's orphans come here too: those that end are reaped as they go.
        for (int s; !reaped;) {
            const pid_t got = waitpid(-1, &s, WNOHANG);
            if (got <= 0) break;
            if (got == worker) {
                status = s;
                reaped = true;
            }
        }
        if (reaped) break;
        siginfo_t info{};
        const int got = sigwaitinfo(&waited, &info);
        if (got < 0 && errno != EINTR) break;
        told = got > 0 && got != SIGCHLD;
    }
    if (!reaped) kill(worker, SIGKILL);
    endEveryDescendant();
    if (!reaped) return kScannerExitNoParent;
    if (WIFSIGNALED(status)) {
        // Ended as the work was: the program tells a crash from the bundle's other failures.
        const int signal = WTERMSIG(status);
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigemptyset(&plain.sa_mask);
        sigaction(signal, &plain, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal);
        return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace AudioToolboxInternal

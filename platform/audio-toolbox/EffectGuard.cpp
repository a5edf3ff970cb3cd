#include "audio-toolbox/EffectGuard.h"

#include "audio-toolbox/HostedPlugIns.h"
#include "audio-toolbox/Simulation.h"
#include "stand-in-log/StandInLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

STANDIN_LOG_MODULE("EffectGuard");

namespace {

using AudioEffectGuard::BypassedEffect;
using AudioEffectGuard::Reason;

constexpr const char* kListName = "bypassed-effects";

struct State {
    std::mutex mutex;
    std::string folder;
    std::vector<BypassedEffect> list;
    AudioEffectGuard::HangHandler hangHandler;
};

// Earlier runs' loading marks: records of this size, "key\tname\n", the rest zero; all zero: free.
constexpr size_t kRecordBytes = 512;

State& state() {
    static State* s = new State;  // lives until exit: faults are recorded from the hosts' supervisor
    return *s;
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

std::string keyOf(const AudioComponentDescription& d) { return AudioEffectGuard::effectKey(d); }

bool parseReason(const std::string& text, Reason* reason) {
    for (Reason r : {Reason::Loading, Reason::Rendering, Reason::Hang})
        if (text == AudioEffectGuard::reasonText(r)) {
            *reason = r;
            return true;
        }
    return false;
}

void readAll(int fd, std::string* text) {
    char buffer[4096];
    text->clear();
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text->append(buffer, size_t(n));
        if (text->size() > (1u << 20)) break;  // a list of effects, never this large
    }
}

// A mark or the list, opened only when it is a regular file: never followed where it links to,
// never waited on (a pipe or a device named like a mark).
int openMark(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

// Why the marks folder is not used: marks decide which effects are bypassed, so none are read
// from a folder that another user made or may write to, or whose way others may change.
std::string marksFolderProblem(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    const bool seen = fd >= 0 && fstat(fd, &st) == 0;
    if (fd >= 0) close(fd);
    if (!seen) return "it is no folder";
    if (st.st_uid != geteuid()) return "it belongs to another user";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write to it";
    if (AudioToolboxInternal::trustedCodePath(folder).empty()) return "others may change a folder on its way";
    return {};
}

// A name or key read back from a mark or the list, as a log line or a notice may show it.
std::string cleaned(const std::string& text) { return AudioToolboxInternal::hostedText(text, AudioToolboxInternal::kMaxHostedNameBytes); }

bool readSmallFile(const std::string& path, std::string* text) {
    const int fd = openMark(path);
    if (fd < 0) return false;
    readAll(fd, text);
    close(fd);
    return true;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        out.push_back(line.substr(start, tab - start));
    out.push_back(line.substr(start));
    return out;
}

void syncFolder(const std::string& folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    fsync(dir);
    close(dir);
}

// A temporary name next to the list that nobody could have prepared: whatever lies at a name
// chosen before (a pipe, a link, another file) is never opened, only passed over for another one.
int createTemporary(const std::string& path, std::string* temporary) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        uint64_t salt = 0;
        if (getentropy(&salt, sizeof salt) != 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            salt = (uint64_t(getpid()) << 40) ^ uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 20) ^ uint64_t(attempt);
        }
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(salt));
        *temporary = path + suffix;
        const int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// A temporary file of the list that a run which died while writing it left: "<list>.<16 hex>.tmp".
bool isLeftTemporary(const std::string& file) {
    const std::string prefix = std::string(kListName) + ".";
    if (file.size() != prefix.size() + 16 + 4 || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - 4, 4, ".tmp") != 0)
        return false;
    return std::all_of(file.begin() + long(prefix.size()), file.end() - 4,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Durable before it returns true: written to a fresh temporary file, synced, renamed over the
// list, the folder synced.
bool writeListLocked(State& s) {
    if (s.folder.empty()) return false;
    std::string text;
    for (const auto& e : s.list)
        text += std::string(AudioEffectGuard::reasonText(e.reason)) + "\t" + (e.told ? "1" : "0") + "\t" + e.key +
                "\t" + e.name + "\n";
    const std::string path = s.folder + "/" + kListName;
    std::string temporary;
    const int fd = createTemporary(path, &temporary);
    if (fd < 0) {
        STANDIN_ERR("cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        STANDIN_ERR("cannot write %s: %s", path.c_str(), std::strerror(errno));
        unlink(temporary.c_str());
        return false;
    }
    const int dir = open(s.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dir >= 0 && fsync(dir) == 0;
    if (dir >= 0) close(dir);
    return ok;
}

// A mark names its effect: "key\tname". A newer mark of a listed effect tells the user again.
void addLocked(State& s, const std::string& key, const std::string& name, Reason reason) {
    for (auto& e : s.list)
        if (e.key == key) {
            e.reason = reason;
            e.told = false;
            return;
        }
    s.list.push_back({key, name, reason, false});
}

void readListLocked(State& s) {
    s.list.clear();
    std::string text;
    if (!readSmallFile(s.folder + "/" + kListName, &text)) return;
    size_t start = 0;
    for (size_t end; start < text.size() && (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const auto f = fields(text.substr(start, end - start));
        Reason reason;
        if (f.size() != 4 || !parseReason(f[0], &reason) || f[2].empty()) continue;
        s.list.push_back({cleaned(f[2]), cleaned(f[3]), reason, f[1] == "1"});
    }
}

// "<pid>-<16 hex digits>": a run's name since marks are named by a random key. Earlier runs
// named them "<pid>" or "<pid>-<n>-<n>".
bool isRunName(const std::string& text) {
    const size_t dash = text.find('-');
    if (dash == 0 || dash == std::string::npos || text.size() != dash + 17) return false;
    return std::all_of(text.begin(), text.begin() + long(dash), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::all_of(text.begin() + long(dash) + 1, text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A run of an earlier version held a lock on its loading marks while it lived (the system drops
// it when the run ends, however it ends). Marks of runs before there was a lock count as the
// process's by id. This version writes no loading marks: its hosts say what an effect was in.
bool loadingMarkOfALiveRun(int fd, const std::string& run) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    if (isRunName(run)) return false;
    const pid_t pid = pid_t(std::strtol(run.c_str(), nullptr, 10));
    return pid > 0 && pid != getpid() && (kill(pid, 0) == 0 || errno == EPERM);
}

// Marks that runs which died left: "loading-<run>", "crashed-<run>-<slot>" and
// "hung-<run>-<slot>", read into the list; a mark is removed only once the list that holds it is
// on disk, so a list that cannot be written loses none. A loading mark of a run that still lives
// is its own business.
void foldMarksLocked(State& s) {
    DIR* dir = opendir(s.folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::pair<std::string, Reason>> marks;
    while (dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        if (isLeftTemporary(file))
            unlink((s.folder + "/" + file).c_str());
        else if (file.rfind("loading-", 0) == 0)
            marks.emplace_back(file, Reason::Loading);
        else if (file.rfind("crashed-", 0) == 0)
            marks.emplace_back(file, Reason::Rendering);
        else if (file.rfind("hung-", 0) == 0)
            marks.emplace_back(file, Reason::Hang);
    }
    closedir(dir);
    std::sort(marks.begin(), marks.end());
    bool found = false;
    std::vector<std::string> folded;
    for (const auto& [file, reason] : marks) {
        const std::string path = s.folder + "/" + file;
        const int fd = openMark(path);
        if (fd < 0) continue;
        if (reason == Reason::Loading && loadingMarkOfALiveRun(fd, file.substr(8))) {
            close(fd);
            continue;
        }
        std::string text;
        readAll(fd, &text);
        close(fd);
        // One line, or records of kRecordBytes each; free records are zero.
        for (size_t at = 0; at < text.size(); at += kRecordBytes) {
            const std::string record = text.substr(at, kRecordBytes);
            auto f = fields(record.substr(0, record.find_first_of(std::string("\n\0", 2))));
            if (f.size() != 2 || f[0].empty()) continue;
            f[0] = cleaned(f[0]);
            f[1] = cleaned(f[1]);
            addLocked(s, f[0], f[1], reason);
            found = true;
            STANDIN_WRN("the effect \"%s\" (%s) %s when the program last stopped: it is bypassed", f[1].c_str(),
                        f[0].c_str(),
                        reason == Reason::Loading     ? "was being loaded"
                        : reason == Reason::Rendering ? "was rendering"
                                                      : "had not returned from its render");
        }
        folded.push_back(path);
    }
    if (found && !writeListLocked(s)) {
        STANDIN_ERR("the effect marks in %s stay until the list of bypassed effects can be written",
                    cleaned(s.folder).c_str());
        return;
    }
    for (const auto& path : folded) unlink(path.c_str());
    if (!folded.empty()) syncFolder(s.folder);
}

}  // namespace

namespace AudioEffectGuard {

const char* reasonText(Reason reason) {
    switch (reason) {
        case Reason::Loading: return "loading";
        case Reason::Rendering: return "rendering";
        case Reason::Hang: return "hang";
    }
    return "loading";
}

std::string effectKey(const AudioComponentDescription& d) {
    std::string key;
    for (OSType code : {d.componentType, d.componentSubType, d.componentManufacturer}) {
        if (!key.empty()) key += '/';
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char c = char((code >> shift) & 0xff);
            key += (c >= 0x20 && c < 0x7f && c != '/') ? c : '_';
        }
    }
    return key;
}

void setFolder(const std::string& folder) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.folder = folder;
    s.list.clear();
    if (folder.empty()) return;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        STANDIN_ERR("cannot make %s: %s; crashing effects are not remembered", folder.c_str(), std::strerror(errno));
        s.folder.clear();
        return;
    }
    if (const std::string why = marksFolderProblem(folder); !why.empty()) {
        STANDIN_ERR("the effect marks in %s are not used: %s; no effect is bypassed for them, and crashing effects are "
                    "not remembered",
                    cleaned(folder).c_str(), why.c_str());
        s.folder.clear();
        return;
    }
    readListLocked(s);
    foldMarksLocked(s);
    for (const auto& e : s.list)
        STANDIN_INF("the effect \"%s\" (%s) stays bypassed (%s)", e.name.c_str(), e.key.c_str(), reasonText(e.reason));
}

std::string folder() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.folder;
}

bool isBypassed(const AudioComponentDescription& description) {
    const std::string key = effectKey(description);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return std::any_of(s.list.begin(), s.list.end(), [&key](const BypassedEffect& e) { return e.key == key; });
}

std::vector<BypassedEffect> bypassedEffects() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.list;
}

void setTold(const std::vector<std::string>& keys) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    bool changed = false;
    for (auto& e : s.list)
        if (!e.told && std::find(keys.begin(), keys.end(), e.key) != keys.end()) e.told = changed = true;
    if (changed) writeListLocked(s);
}

void enableAgain(const std::vector<std::string>& keys) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const size_t before = s.list.size();
    s.list.erase(std::remove_if(s.list.begin(), s.list.end(),
                                [&keys](const BypassedEffect& e) {
                                    return std::find(keys.begin(), keys.end(), e.key) != keys.end();
                                }),
                 s.list.end());
    if (s.list.size() != before) {
        for (const auto& key : keys) STANDIN_INF("the effect %s is enabled again", key.c_str());
        writeListLocked(s);
    }
}

void setHangHandler(HangHandler handler) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hangHandler = std::move(handler);
}

}  // namespace AudioEffectGuard

namespace AudioToolboxInternal {

void recordEffectFault(const AudioComponentDescription& description, const std::string& name,
                       AudioEffectGuard::Reason reason) {
    State& s = state();
    BypassedEffect effect{keyOf(description), oneLine(name), reason, false};
    AudioEffectGuard::HangHandler handler;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        addLocked(s, effect.key, effect.name, reason);
        if (!s.folder.empty()) writeListLocked(s);
        handler = s.hangHandler;
    }
    if (handler) handler(effect);
}

}  // namespace AudioToolboxInternal

namespace AudioToolboxSimulation {

void reportEffectFault(const AudioComponentDescription& description, const std::string& name,
                       AudioEffectGuard::Reason reason) {
    AudioToolboxInternal::recordEffectFault(description, name, reason);
}

}  // namespace AudioToolboxSimulation

#include "audio-toolbox/EffectGuard.h"

#include "audio-toolbox/Simulation.h"
#include "stand-in-log/StandInLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

STANDIN_LOG_MODULE("EffectGuard");

namespace AudioToolboxInternal {

struct EffectGuardSlot {
    std::atomic<bool> used{false};
    std::atomic<uint64_t> sequence{0};  // odd while a render is inside the effect
    std::atomic<pthread_t> thread{};    // the thread of the last render
    std::atomic<uint32_t> periodMicros{0};
    // Written before used is set, read by the watcher and the signal handler.
    char line[320] = {};  // "key\tname\n"
    size_t lineLength = 0;
    // The watcher's own (under the guard's mutex).
    uint64_t seenSequence = 0;
    std::chrono::steady_clock::duration watched{};
    bool reported = false;
    uint64_t hungSequence = 0;  // the render found hung (odd), 0 for none
};

}  // namespace AudioToolboxInternal

namespace {

using AudioToolboxInternal::EffectGuardSlot;
using AudioEffectGuard::BypassedEffect;
using AudioEffectGuard::Reason;
using Clock = std::chrono::steady_clock;

constexpr size_t kSlots = 512;
constexpr uint32_t kHangPeriods = 4;
constexpr const char* kListName = "bypassed-effects";

EffectGuardSlot gSlots[kSlots];

// Read by the signal handler: set while no effect runs (setFolder comes first).
char gCrashFolder[1024] = {};
std::atomic<bool> gCrashFolderSet{false};

struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::string folder;
    std::vector<BypassedEffect> list;
    AudioEffectGuard::HangHandler hangHandler;
    size_t liveSlots = 0;
    bool watcherStarted = false;
    Clock::duration tick = std::chrono::milliseconds(100);
    Clock::duration floor = std::chrono::milliseconds(500);
    int loadingFile = -1;      // "loading-<pid>": kLoadingRecords records
    unsigned loadingUsed = 0;  // a bit per record
};

constexpr int kLoadingRecords = 32;
constexpr size_t kRecordBytes = 512;  // a record: "key\tname\n", the rest zero; all zero: free

State& state() {
    static State* s = new State;  // lives until exit: the watcher thread is detached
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

bool readSmallFile(const std::string& path, std::string* text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buffer[4096];
    text->clear();
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text->append(buffer, size_t(n));
        if (text->size() > (1u << 20)) break;  // a list of effects, never this large
    }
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

// Durable before it returns: written to a temporary file, synced, renamed over the list.
void writeListLocked(State& s) {
    if (s.folder.empty()) return;
    std::string text;
    for (const auto& e : s.list)
        text += std::string(AudioEffectGuard::reasonText(e.reason)) + "\t" + (e.told ? "1" : "0") + "\t" + e.key +
                "\t" + e.name + "\n";
    const std::string path = s.folder + "/" + kListName;
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        STANDIN_ERR("cannot write %s: %s", temporary.c_str(), std::strerror(errno));
        return;
    }
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    ok = fsync(fd) == 0 && ok;
    close(fd);
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        STANDIN_ERR("cannot write %s: %s", path.c_str(), std::strerror(errno));
        unlink(temporary.c_str());
        return;
    }
    syncFolder(s.folder);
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
        s.list.push_back({f[2], f[3], reason, f[1] == "1"});
    }
}

// Marks that runs which died left: "loading-<pid>-..." and "crashed-<pid>-...". A loading mark
// of a process that still runs is its own business.
bool foldMarksLocked(State& s) {
    DIR* dir = opendir(s.folder.c_str());
    if (dir == nullptr) return false;
    std::vector<std::pair<std::string, Reason>> marks;
    while (dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        Reason reason;
        std::string rest;
        if (file.rfind("loading-", 0) == 0) {
            reason = Reason::Loading;
            rest = file.substr(8);
        } else if (file.rfind("crashed-", 0) == 0) {
            reason = Reason::Rendering;
            rest = file.substr(8);
        } else {
            continue;
        }
        const pid_t pid = pid_t(std::strtol(rest.c_str(), nullptr, 10));
        if (reason == Reason::Loading && pid > 0 && pid != getpid() && (kill(pid, 0) == 0 || errno == EPERM)) continue;
        if (reason == Reason::Loading && pid == getpid()) continue;
        marks.emplace_back(file, reason);
    }
    closedir(dir);
    std::sort(marks.begin(), marks.end());
    bool found = false;
    for (const auto& [file, reason] : marks) {
        const std::string path = s.folder + "/" + file;
        std::string text;
        if (readSmallFile(path, &text)) {
            // One line, or records of kRecordBytes each; free records are zero.
            for (size_t at = 0; at < text.size(); at += kRecordBytes) {
                const std::string record = text.substr(at, kRecordBytes);
                const auto f = fields(record.substr(0, record.find_first_of(std::string("\n\0", 2))));
                if (f.size() != 2 || f[0].empty()) continue;
                addLocked(s, f[0], f[1], reason);
                found = true;
                STANDIN_WRN("the effect \"%s\" (%s) %s when the program last stopped: it is bypassed", f[1].c_str(),
                            f[0].c_str(), reason == Reason::Loading ? "was being loaded" : "was rendering");
            }
        }
        unlink(path.c_str());
    }
    return found;
}

// ---- the fatal-signal path -----------------------------------------------------------------

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU};
struct sigaction gPrevious[sizeof kFatalSignals / sizeof kFatalSignals[0]];

size_t appendText(char* to, size_t at, size_t size, const char* text) {
    while (*text && at + 1 < size) to[at++] = *text++;
    to[at] = 0;
    return at;
}

size_t appendNumber(char* to, size_t at, size_t size, unsigned long value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value && n < 24);
    while (n > 0 && at + 1 < size) to[at++] = digits[--n];
    to[at] = 0;
    return at;
}

// Async-signal-safe: no allocation, no lock, only system calls.
// anyThread: every effect inside a render (SIGXCPU reaches the process, not the spinning thread).
void writeCrashMarks(bool anyThread) {
    if (!gCrashFolderSet.load(std::memory_order_acquire)) return;
    const pthread_t self = pthread_self();
    for (size_t i = 0; i < kSlots; ++i) {
        EffectGuardSlot& slot = gSlots[i];
        if (!slot.used.load(std::memory_order_acquire) || (slot.sequence.load(std::memory_order_acquire) & 1) == 0 ||
            !(anyThread || pthread_equal(slot.thread.load(std::memory_order_relaxed), self)))
            continue;
        char path[1200];
        size_t at = appendText(path, 0, sizeof path, gCrashFolder);
        at = appendText(path, at, sizeof path, "/crashed-");
        at = appendNumber(path, at, sizeof path, static_cast<unsigned long>(getpid()));
        at = appendText(path, at, sizeof path, "-");
        appendNumber(path, at, sizeof path, i);
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) continue;
        (void)!write(fd, slot.line, slot.lineLength);
        fsync(fd);
        close(fd);
    }
}

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    writeCrashMarks(signal == SIGXCPU);
    errno = saved;
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        if (kFatalSignals[i] != signal) continue;
        const struct sigaction& previous = gPrevious[i];
        if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
        if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN && previous.sa_handler != nullptr) {
            previous.sa_handler(signal);
            return;
        }
    }
    // The default action: pending until this handler returns (the signal is blocked in it).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void installSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
            struct sigaction action {};
            action.sa_sigaction = &onFatalSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(kFatalSignals[i], &action, &gPrevious[i]);
        }
    });
}

// ---- the watcher ---------------------------------------------------------------------------

void markHangLocked(State& s, EffectGuardSlot& slot, std::vector<BypassedEffect>& found) {
    const auto f = fields(std::string(slot.line, slot.lineLength ? slot.lineLength - 1 : 0));
    if (f.size() != 2) return;
    addLocked(s, f[0], f[1], Reason::Hang);
    writeListLocked(s);
    STANDIN_ERR("the effect \"%s\" (%s) has not returned from its render for %lld ms: it is bypassed from the next "
                "start; its thread stays inside it",
                f[1].c_str(), f[0].c_str(),
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(slot.watched).count());
    found.push_back({f[0], f[1], Reason::Hang, false});
}

void watch() {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    Clock::time_point last = Clock::now();
    for (;;) {
        if (s.liveSlots == 0) {
            s.wake.wait(lock, [&s] { return s.liveSlots > 0; });
            last = Clock::now();
        }
        s.wake.wait_for(lock, s.tick);
        const Clock::time_point now = Clock::now();
        const Clock::duration elapsed = now - last;
        last = now;
        // A tick far behind its time: the process was stopped (a debugger, SIGSTOP) or starved;
        // that time does not count as an effect's.
        const bool regular = elapsed <= 3 * s.tick;
        std::vector<BypassedEffect> found;
        for (auto& slot : gSlots) {
            if (!slot.used.load(std::memory_order_acquire)) continue;
            const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
            if ((sequence & 1) == 0 || sequence != slot.seenSequence) {
                slot.seenSequence = sequence;
                slot.watched = {};
                continue;
            }
            if (regular) slot.watched += elapsed;
            const auto period = std::chrono::microseconds(slot.periodMicros.load(std::memory_order_relaxed));
            const Clock::duration limit = std::max<Clock::duration>(kHangPeriods * period, s.floor);
            // Without a folder the guard is off (tests of other things): nothing is marked.
            if (!slot.reported && slot.watched >= limit && !s.folder.empty()) {
                slot.reported = true;
                slot.hungSequence = sequence;
                markHangLocked(s, slot, found);
            }
        }
        if (found.empty() || !s.hangHandler) continue;
        const auto handler = s.hangHandler;
        lock.unlock();
        for (const auto& e : found) handler(e);
        lock.lock();
    }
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
    if (s.loadingFile >= 0) {
        close(s.loadingFile);
        unlink((s.folder + "/loading-" + std::to_string(getpid())).c_str());
        s.loadingFile = -1;
    }
    s.folder = folder;
    s.list.clear();
    gCrashFolderSet.store(false, std::memory_order_release);
    if (folder.empty()) return;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        STANDIN_ERR("cannot make %s: %s; crashing effects are not remembered", folder.c_str(), std::strerror(errno));
        s.folder.clear();
        return;
    }
    readListLocked(s);
    if (foldMarksLocked(s)) writeListLocked(s);
    // This run's loading marks: every record free, on disk before any effect is made.
    const std::string loading = folder + "/loading-" + std::to_string(getpid());
    s.loadingFile = open(loading.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    const std::vector<char> zeros(kLoadingRecords * kRecordBytes, 0);
    if (s.loadingFile < 0 || write(s.loadingFile, zeros.data(), zeros.size()) != ssize_t(zeros.size()) ||
        fsync(s.loadingFile) != 0)
        STANDIN_ERR("cannot write %s: %s", loading.c_str(), std::strerror(errno));
    syncFolder(folder);
    for (const auto& e : s.list)
        STANDIN_INF("the effect \"%s\" (%s) stays bypassed (%s)", e.name.c_str(), e.key.c_str(), reasonText(e.reason));
    if (folder.size() < sizeof gCrashFolder) {
        std::memcpy(gCrashFolder, folder.c_str(), folder.size() + 1);
        gCrashFolderSet.store(true, std::memory_order_release);
    }
    installSignalHandlers();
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

size_t hungRenders() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    size_t n = 0;
    for (auto& slot : gSlots)
        if (slot.used.load(std::memory_order_acquire) && slot.hungSequence != 0 &&
            slot.sequence.load(std::memory_order_acquire) == slot.hungSequence)
            ++n;
    return n;
}

void setHangHandler(HangHandler handler) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hangHandler = std::move(handler);
}

}  // namespace AudioEffectGuard

namespace AudioToolboxSimulation {

void setEffectGuardTiming(std::chrono::milliseconds tick, std::chrono::milliseconds floor) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.tick = tick;
    s.floor = floor;
    s.wake.notify_all();
}

size_t effectGuardSlotsInUse() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.liveSlots;
}

}  // namespace AudioToolboxSimulation

namespace AudioToolboxInternal {

EffectGuardSlot* acquireEffectGuardSlot(const AudioComponentDescription& description, const std::string& name) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& slot : gSlots) {
        if (slot.used.load(std::memory_order_relaxed)) continue;
        std::string line = keyOf(description) + "\t" + oneLine(name);
        if (line.size() > sizeof slot.line - 2) line.resize(sizeof slot.line - 2);
        line += '\n';
        std::memcpy(slot.line, line.data(), line.size());
        slot.lineLength = line.size();
        slot.sequence.store(0, std::memory_order_relaxed);
        slot.periodMicros.store(0, std::memory_order_relaxed);
        slot.seenSequence = 0;
        slot.watched = {};
        slot.reported = false;
        slot.hungSequence = 0;
        slot.used.store(true, std::memory_order_release);
        ++s.liveSlots;
        if (!s.watcherStarted) {
            s.watcherStarted = true;
            std::thread(watch).detach();
        }
        s.wake.notify_all();
        return &slot;
    }
    STANDIN_WRN("every watch slot is taken: \"%s\" runs unwatched", name.c_str());
    return nullptr;
}

void releaseEffectGuardSlot(EffectGuardSlot* slot) {
    if (slot == nullptr) return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    slot->used.store(false, std::memory_order_release);
    --s.liveSlots;
}

EffectRenderScope::EffectRenderScope(EffectGuardSlot* slot, UInt32 frames, Float64 sampleRate) noexcept
    : mSlot(slot) {
    if (mSlot == nullptr) return;
    const uint32_t period = sampleRate > 0 ? uint32_t(double(frames) * 1e6 / sampleRate) : 0;
    mSlot->periodMicros.store(period, std::memory_order_relaxed);
    mSlot->thread.store(pthread_self(), std::memory_order_relaxed);
    mSlot->sequence.fetch_add(1, std::memory_order_acq_rel);
}

EffectRenderScope::~EffectRenderScope() {
    if (mSlot) mSlot->sequence.fetch_add(1, std::memory_order_release);
}

EffectLoadingMark::EffectLoadingMark(const AudioComponentDescription& description, const std::string& name) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.folder.empty() || s.loadingFile < 0) return;
    for (int i = 0; i < kLoadingRecords; ++i)
        if ((s.loadingUsed & (1u << i)) == 0) {
            mRecord = i;
            break;
        }
    if (mRecord < 0) {
        STANDIN_WRN("%d effects are being loaded at once: \"%s\" is loaded without a mark", kLoadingRecords,
                    name.c_str());
        return;
    }
    s.loadingUsed |= 1u << mRecord;
    std::string record = keyOf(description) + "\t" + oneLine(name);
    if (record.size() > kRecordBytes - 1) record.resize(kRecordBytes - 1);
    record += '\n';
    record.resize(kRecordBytes, '\0');
    // On disk before the effect's code runs: a crash inside must find it at the next start. The
    // record's size never changes, so only its data is synced.
    if (pwrite(s.loadingFile, record.data(), record.size(), off_t(mRecord) * off_t(kRecordBytes)) !=
            ssize_t(record.size()) ||
        fdatasync(s.loadingFile) != 0)
        STANDIN_ERR("cannot write the loading mark of \"%s\": %s", name.c_str(), std::strerror(errno));
}

EffectLoadingMark::~EffectLoadingMark() {
    if (mRecord < 0) return;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.loadingUsed &= ~(1u << mRecord);
    if (s.loadingFile < 0) return;
    const char zeros[kRecordBytes] = {};
    (void)!pwrite(s.loadingFile, zeros, sizeof zeros, off_t(mRecord) * off_t(kRecordBytes));
}

}  // namespace AudioToolboxInternal

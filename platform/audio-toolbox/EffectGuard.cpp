#include "audio-toolbox/EffectGuard.h"

#include "audio-toolbox/Simulation.h"
#include "stand-in-log/StandInLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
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
    // Odd while a render is inside the effect. Never reset: a slot is handed to another unit
    // only while it is even, so a render that outlives its unit cannot make the next one odd.
    std::atomic<uint64_t> sequence{0};
    std::atomic<pthread_t> thread{};  // the thread of the last render
    std::atomic<uint32_t> periodMicros{0};
    std::atomic<int64_t> enteredNanos{0};  // when the last render went in (coarse monotonic clock)
    // Written while no render is inside and no unit holds the slot; read by the watcher and the
    // signal handler.
    char line[320] = {};  // "key\tname\n"
    size_t lineLength = 0;
    // The watcher's own (under the guard's mutex).
    uint64_t seenSequence = 0;
    std::chrono::steady_clock::duration watched{};
    bool reported = false;
    bool draining = false;      // released while a render was inside: watched until it returns
    uint64_t hungSequence = 0;  // the render found hung (odd), 0 for none
    unsigned lateRenders = 0;   // late renders not logged yet
    std::chrono::steady_clock::time_point lateLogged{};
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
constexpr auto kDefaultTick = std::chrono::milliseconds(100);
constexpr auto kDefaultHang = std::chrono::seconds(5);
constexpr auto kDefaultLate = std::chrono::milliseconds(500);
constexpr auto kLateLogInterval = std::chrono::minutes(1);

EffectGuardSlot gSlots[kSlots];

// Read by the signal handler: set while no effect runs (setFolder comes first). A mark is
// "<folder>/crashed-<run>-<slot>" (or "hung-"), <run> being "<pid>-<this run's random key>".
char gCrashFolder[1024] = {};
char gRunName[64] = {};
std::atomic<bool> gCrashFolderSet{false};

// This run's key: process ids are reused (after a reboot, in a container, by chance), so the
// marks of a run are named by a random key beside its id.
const std::string& runName() {
    static const std::string name = [] {
        uint64_t key = 0;
        if (getrandom(&key, sizeof key, GRND_NONBLOCK) != ssize_t(sizeof key))
            key = uint64_t(Clock::now().time_since_epoch().count()) * 0x9e3779b97f4a7c15ull ^ uint64_t(getpid());
        char hex[17];
        for (int i = 0; i < 16; ++i) hex[i] = "0123456789abcdef"[(key >> (60 - 4 * i)) & 0xf];
        hex[16] = 0;
        return std::to_string(getpid()) + "-" + hex;
    }();
    return name;
}

int64_t coarseNanos() noexcept {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::string folder;
    std::vector<BypassedEffect> list;
    AudioEffectGuard::HangHandler hangHandler;
    size_t liveSlots = 0;
    bool watcherStarted = false;
    size_t drainingSlots = 0;
    Clock::duration tick = kDefaultTick;
    Clock::duration hang = kDefaultHang;
    Clock::duration late = kDefaultLate;
    Clock::time_point stacksTopped{};
    int loadingFile = -1;      // "loading-<run>", locked while this run lives: kLoadingRecords records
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

bool readSmallFile(const std::string& path, std::string* text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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

// "<pid>-<16 hex digits>": a run's name since marks are named by a random key. Earlier runs
// named them "<pid>" or "<pid>-<n>-<n>".
bool isRunName(const std::string& text) {
    const size_t dash = text.find('-');
    if (dash == 0 || dash == std::string::npos || text.size() != dash + 17) return false;
    return std::all_of(text.begin(), text.begin() + long(dash), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::all_of(text.begin() + long(dash) + 1, text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A run holds a lock on its loading marks while it lives (the system drops it when the run
// ends, however it ends). Marks of runs before there was a lock count as the process's by id.
bool loadingMarkOfALiveRun(int fd, const std::string& run) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    if (isRunName(run)) return false;
    const pid_t pid = pid_t(std::strtol(run.c_str(), nullptr, 10));
    return pid > 0 && pid != getpid() && (kill(pid, 0) == 0 || errno == EPERM);
}

// Marks that runs which died left: "loading-<run>", "crashed-<run>-<slot>" and
// "hung-<run>-<slot>". A loading mark of a run that still lives is its own business.
bool foldMarksLocked(State& s) {
    DIR* dir = opendir(s.folder.c_str());
    if (dir == nullptr) return false;
    std::vector<std::pair<std::string, Reason>> marks;
    while (dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        if (file.rfind("loading-", 0) == 0)
            marks.emplace_back(file, Reason::Loading);
        else if (file.rfind("crashed-", 0) == 0)
            marks.emplace_back(file, Reason::Rendering);
        else if (file.rfind("hung-", 0) == 0)
            marks.emplace_back(file, Reason::Hang);
    }
    closedir(dir);
    std::sort(marks.begin(), marks.end());
    bool found = false;
    for (const auto& [file, reason] : marks) {
        const std::string path = s.folder + "/" + file;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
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
            const auto f = fields(record.substr(0, record.find_first_of(std::string("\n\0", 2))));
            if (f.size() != 2 || f[0].empty()) continue;
            addLocked(s, f[0], f[1], reason);
            found = true;
            STANDIN_WRN("the effect \"%s\" (%s) %s when the program last stopped: it is bypassed", f[1].c_str(),
                        f[0].c_str(),
                        reason == Reason::Loading     ? "was being loaded"
                        : reason == Reason::Rendering ? "was rendering"
                                                      : "had not returned from its render");
        }
        unlink(path.c_str());
    }
    return found;
}

// ---- the fatal-signal path -----------------------------------------------------------------

// SIGTRAP and SIGSYS as well: a plug-in's own assertion (a trap instruction) or a system call a
// filter forbids ends the program as surely as an invalid access.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU};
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

// The least time a render must have been inside for SIGXCPU to be its effect's doing.
int64_t spinNanos(const EffectGuardSlot& slot) {
    return std::max<int64_t>(int64_t(kHangPeriods) * slot.periodMicros.load(std::memory_order_relaxed) * 1000,
                             10 * 1000 * 1000);
}

// Async-signal-safe: no allocation, no lock, only system calls. Marks the effects this thread
// is inside; spinning: only those inside for several periods.
void writeMarks(const char* kind, bool spinning) {
    if (!gCrashFolderSet.load(std::memory_order_acquire)) return;
    const pthread_t self = pthread_self();
    const int64_t now = spinning ? coarseNanos() : 0;
    for (size_t i = 0; i < kSlots; ++i) {
        EffectGuardSlot& slot = gSlots[i];
        if ((slot.sequence.load(std::memory_order_acquire) & 1) == 0 ||
            !pthread_equal(slot.thread.load(std::memory_order_relaxed), self))
            continue;
        if (spinning && now - slot.enteredNanos.load(std::memory_order_relaxed) < spinNanos(slot)) continue;
        char path[1200];
        size_t at = appendText(path, 0, sizeof path, gCrashFolder);
        at = appendText(path, at, sizeof path, kind);
        at = appendText(path, at, sizeof path, gRunName);
        at = appendText(path, at, sizeof path, "-");
        appendNumber(path, at, sizeof path, i);
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) continue;
        (void)!write(fd, slot.line, slot.lineLength);
        fsync(fd);
        close(fd);
    }
}

// A fault of the thread itself: raised by the processor (a code above 0) or sent to this very
// thread (abort, raise, pthread_kill). A signal sent to the whole process (kill) reaches
// whichever thread can take it, and says nothing about the effect that thread is inside.
bool faultOfThisThread(const siginfo_t* info) { return info == nullptr || info->si_code > 0 || info->si_code == SI_TKILL; }

void onFatalSignal(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    // SIGXCPU is sent to the process; the system hands it to the thread that ran past its
    // real-time limit when it can take it. It is an effect's doing only when that thread has
    // been inside the effect's render for several periods, and then the effect spun: a hang.
    if (signal == SIGXCPU)
        writeMarks("/hung-", true);
    else if (faultOfThisThread(info))
        writeMarks("/crashed-", false);
    errno = saved;
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
        if (kFatalSignals[i] != signal) continue;
        const struct sigaction& previous = gPrevious[i];
        if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction != nullptr) {
            previous.sa_sigaction(signal, info, context);
            return;
        }
        // Ignored before: still ignored, unless the processor raised it (the instruction
        // would only fault again).
        if (previous.sa_handler == SIG_IGN && (signal == SIGXCPU || !(info && info->si_code > 0))) return;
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

// ---- alternate signal stacks ---------------------------------------------------------------
// A render that overflows its thread's stack can only be marked from a stack of its own. The
// render threads are not ours (the audio server's data threads, device threads), so each takes
// a stack made beforehand off the audio threads the first time it renders an effect, and
// installs it with sigaltstack (a system call that allocates nothing). A stack goes back to the
// pool once its thread is gone.

enum AltStackState : int { kNoStack, kReady, kTaken };

struct AltStack {
    std::atomic<int> state{kNoStack};
    std::atomic<pid_t> thread{0};  // the kernel's id of the thread that took it
    void* base = nullptr;          // written before state becomes kReady the first time
};

constexpr size_t kAltStacks = 64;
constexpr int kSpareAltStacks = 4;
AltStack gAltStacks[kAltStacks];

enum ThreadStack : unsigned char { kUnknown, kHasStack, kNoneOfItsOwn };
// A plain value in the static TLS block: nothing is allocated for it on any thread.
thread_local ThreadStack tThreadStack __attribute__((tls_model("initial-exec"))) = kUnknown;

size_t altStackBytes() {
    static const size_t bytes = [] {
        const long page = sysconf(_SC_PAGESIZE);
        const size_t wanted = std::max<size_t>(64 * 1024, 4 * size_t(std::max(0L, sysconf(_SC_SIGSTKSZ))));
        return (wanted + size_t(page) - 1) / size_t(page) * size_t(page);
    }();
    return bytes;
}

// Audio thread: atomics and sigaltstack only.
void useAltStack() noexcept {
    if (tThreadStack == kHasStack) return;
    if (tThreadStack == kUnknown) {
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
            tThreadStack = kHasStack;  // one of its own (the main thread's, a sanitizer's)
            return;
        }
        tThreadStack = kNoneOfItsOwn;
    }
    for (AltStack& stack : gAltStacks) {
        int expected = kReady;
        if (stack.state.load(std::memory_order_relaxed) != kReady ||
            !stack.state.compare_exchange_strong(expected, kTaken, std::memory_order_acquire))
            continue;
        stack_t installed{};
        installed.ss_sp = stack.base;
        installed.ss_size = altStackBytes();
        if (sigaltstack(&installed, nullptr) != 0) {
            stack.state.store(kReady, std::memory_order_release);
            return;
        }
        stack.thread.store(pid_t(syscall(SYS_gettid)), std::memory_order_release);
        tThreadStack = kHasStack;
        return;
    }
    // None ready (every one taken): this render is watched without a stack of its own.
}

// Off the audio threads: stacks of threads that are gone are ready again, and a few are ready
// for threads that render next.
void topUpAltStacksLocked(State& s) {
    s.stacksTopped = Clock::now();
    int ready = 0;
    for (AltStack& stack : gAltStacks) {
        if (stack.state.load(std::memory_order_acquire) == kTaken) {
            const pid_t thread = stack.thread.load(std::memory_order_acquire);
            if (thread > 0 && syscall(SYS_tgkill, getpid(), thread, 0) != 0 && errno == ESRCH) {
                stack.thread.store(0, std::memory_order_relaxed);
                stack.state.store(kReady, std::memory_order_release);
            }
        }
        if (stack.state.load(std::memory_order_relaxed) == kReady) ++ready;
    }
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (AltStack& stack : gAltStacks) {
        if (ready >= kSpareAltStacks) break;
        if (stack.state.load(std::memory_order_relaxed) != kNoStack) continue;
        // A guard page below: a handler that runs out of this stack faults instead of writing
        // over what lies beneath.
        void* memory = mmap(nullptr, altStackBytes() + page, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) {
            STANDIN_ERR("cannot make a signal stack: %s", std::strerror(errno));
            return;
        }
        mprotect(memory, page, PROT_NONE);
        stack.base = static_cast<char*>(memory) + page;
        stack.state.store(kReady, std::memory_order_release);
        ++ready;
    }
}

// ---- the watcher ---------------------------------------------------------------------------

std::vector<std::string> slotFields(const EffectGuardSlot& slot) {
    return fields(std::string(slot.line, slot.lineLength ? slot.lineLength - 1 : 0));
}

long long millis(Clock::duration d) { return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

void markHangLocked(State& s, EffectGuardSlot& slot, std::vector<BypassedEffect>& found) {
    const auto f = slotFields(slot);
    if (f.size() != 2) return;
    addLocked(s, f[0], f[1], Reason::Hang);
    writeListLocked(s);
    STANDIN_ERR("the effect \"%s\" (%s) has not returned from its render for %lld ms: it is bypassed from the next "
                "start; its thread stays inside it",
                f[1].c_str(), f[0].c_str(), millis(slot.watched));
    found.push_back({f[0], f[1], Reason::Hang, false});
}

// The render the watcher saw inside has returned: a hung one is logged as back, a late one
// (at most once a minute for each unit, with how many there were).
void noteReturnLocked(EffectGuardSlot& slot, Clock::duration late, Clock::time_point now) {
    const auto f = slotFields(slot);
    if (f.size() != 2) return;
    if (slot.reported && slot.hungSequence == slot.seenSequence) {
        STANDIN_WRN("the effect \"%s\" (%s) returned from its render after %lld ms or more; it stays bypassed from "
                    "the next start",
                    f[1].c_str(), f[0].c_str(), millis(slot.watched));
        return;
    }
    if (slot.watched < late) return;
    ++slot.lateRenders;
    if (slot.lateLogged != Clock::time_point{} && now - slot.lateLogged < kLateLogInterval) return;
    STANDIN_WRN("the effect \"%s\" (%s) took %lld ms or more in one render (%u late renders); it was not bypassed",
                f[1].c_str(), f[0].c_str(), millis(slot.watched), slot.lateRenders);
    slot.lateRenders = 0;
    slot.lateLogged = now;
}

void watch() {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    Clock::time_point last = Clock::now();
    for (;;) {
        if (s.liveSlots == 0 && s.drainingSlots == 0) {
            s.wake.wait(lock, [&s] { return s.liveSlots > 0 || s.drainingSlots > 0; });
            last = Clock::now();
        }
        s.wake.wait_for(lock, s.tick);
        const Clock::time_point now = Clock::now();
        const Clock::duration elapsed = now - last;
        last = now;
        if (now - s.stacksTopped >= std::chrono::seconds(1)) topUpAltStacksLocked(s);
        // A tick far behind its time: the process was stopped (a debugger, SIGSTOP) or starved;
        // that time does not count as an effect's.
        const bool regular = elapsed <= 3 * s.tick;
        std::vector<BypassedEffect> found;
        for (auto& slot : gSlots) {
            if (!slot.used.load(std::memory_order_acquire) && !slot.draining) continue;
            const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
            const auto periods = kHangPeriods * std::chrono::microseconds(slot.periodMicros.load(std::memory_order_relaxed));
            if ((sequence & 1) == 0 || sequence != slot.seenSequence) {
                if (slot.seenSequence & 1) noteReturnLocked(slot, std::max<Clock::duration>(periods, s.late), now);
                slot.seenSequence = sequence;
                slot.watched = {};
                if ((sequence & 1) == 0 && slot.draining) {
                    slot.draining = false;
                    --s.drainingSlots;
                }
                continue;
            }
            if (regular) slot.watched += elapsed;
            // Without a folder the guard is off (tests of other things): nothing is marked.
            if (!slot.reported && slot.watched >= std::max<Clock::duration>(periods, s.hang) && !s.folder.empty()) {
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
    const std::string loadingName = "loading-" + runName();
    if (s.loadingFile >= 0) {
        unlink((s.folder + "/" + loadingName).c_str());
        close(s.loadingFile);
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
    // This run's loading marks: every record free, locked, on disk before any effect is made.
    // Made under another name and renamed, so that no start sees it before it is locked.
    const std::string loading = folder + "/" + loadingName;
    const std::string making = folder + "/." + loadingName;
    s.loadingFile = open(making.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    const std::vector<char> zeros(kLoadingRecords * kRecordBytes, 0);
    if (s.loadingFile < 0 || flock(s.loadingFile, LOCK_EX | LOCK_NB) != 0 ||
        write(s.loadingFile, zeros.data(), zeros.size()) != ssize_t(zeros.size()) || fsync(s.loadingFile) != 0 ||
        rename(making.c_str(), loading.c_str()) != 0) {
        STANDIN_ERR("cannot write %s: %s", loading.c_str(), std::strerror(errno));
        if (s.loadingFile >= 0) close(s.loadingFile);
        s.loadingFile = -1;
        unlink(making.c_str());
    }
    syncFolder(folder);
    for (const auto& e : s.list)
        STANDIN_INF("the effect \"%s\" (%s) stays bypassed (%s)", e.name.c_str(), e.key.c_str(), reasonText(e.reason));
    if (folder.size() + 1 < sizeof gCrashFolder && runName().size() < sizeof gRunName) {
        std::memcpy(gCrashFolder, folder.c_str(), folder.size() + 1);
        std::memcpy(gRunName, runName().c_str(), runName().size() + 1);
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
    // Also of units gone since: their threads are still inside.
    for (auto& slot : gSlots)
        if (slot.hungSequence != 0 && slot.sequence.load(std::memory_order_acquire) == slot.hungSequence) ++n;
    return n;
}

size_t rendersInsideLongerThan(std::chrono::milliseconds time) {
    const int64_t now = coarseNanos();
    const int64_t least = std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
    size_t n = 0;
    for (auto& slot : gSlots)
        if ((slot.sequence.load(std::memory_order_acquire) & 1) != 0 &&
            now - slot.enteredNanos.load(std::memory_order_relaxed) > least)
            ++n;
    return n;
}

size_t markStuckRenders(std::chrono::milliseconds time) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.folder.empty()) return 0;
    const int64_t now = coarseNanos();
    const int64_t least = std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
    std::vector<BypassedEffect> found;
    for (auto& slot : gSlots) {
        const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
        const int64_t inside = now - slot.enteredNanos.load(std::memory_order_relaxed);
        if ((sequence & 1) == 0 || inside <= least || (slot.reported && slot.hungSequence == sequence)) continue;
        slot.reported = true;
        slot.hungSequence = sequence;
        slot.watched = std::chrono::nanoseconds(inside);
        markHangLocked(s, slot, found);
    }
    return found.size();
}

void setHangHandler(HangHandler handler) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hangHandler = std::move(handler);
}

}  // namespace AudioEffectGuard

namespace AudioToolboxSimulation {

void setEffectGuardTiming(std::chrono::milliseconds tick, std::chrono::milliseconds hang,
                          std::chrono::milliseconds late) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.tick = tick;
    s.hang = hang;
    s.late = late;
    s.wake.notify_all();
}

size_t effectGuardSlotsInUse() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.liveSlots;
}

}  // namespace AudioToolboxSimulation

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

void resetEffectGuardTiming() {
    AudioToolboxSimulation::setEffectGuardTiming(std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultTick),
                                                 std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultHang),
                                                 std::chrono::duration_cast<std::chrono::milliseconds>(kDefaultLate));
}

EffectGuardSlot* acquireEffectGuardSlot(const AudioComponentDescription& description, const std::string& name) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    topUpAltStacksLocked(s);
    for (auto& slot : gSlots) {
        // A slot whose last render is still inside (its unit went while it was) stays its own.
        if (slot.used.load(std::memory_order_relaxed)) continue;
        const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
        if (sequence & 1) continue;
        if (slot.draining) {
            slot.draining = false;
            --s.drainingSlots;
        }
        std::string line = keyOf(description) + "\t" + oneLine(name);
        if (line.size() > sizeof slot.line - 2) line.resize(sizeof slot.line - 2);
        line += '\n';
        std::memcpy(slot.line, line.data(), line.size());
        slot.lineLength = line.size();
        slot.periodMicros.store(0, std::memory_order_relaxed);
        slot.seenSequence = sequence;
        slot.watched = {};
        slot.reported = false;
        slot.hungSequence = 0;
        slot.lateRenders = 0;
        slot.lateLogged = {};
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
    if ((slot->sequence.load(std::memory_order_acquire) & 1) && !slot->draining) {
        slot->draining = true;
        ++s.drainingSlots;
    }
}

EffectRenderScope::EffectRenderScope(EffectGuardSlot* slot, UInt32 frames, Float64 sampleRate) noexcept
    : mSlot(slot) {
    if (mSlot == nullptr) return;
    useAltStack();
    const uint32_t period = sampleRate > 0 ? uint32_t(double(frames) * 1e6 / sampleRate) : 0;
    mSlot->periodMicros.store(period, std::memory_order_relaxed);
    mSlot->enteredNanos.store(coarseNanos(), std::memory_order_relaxed);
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

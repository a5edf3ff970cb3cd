#include "audio-toolbox/HostedEffectUnit.h"

#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/EffectHostWire.h"
#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "audio-toolbox/ParameterNotices.h"
#include "audio-toolbox/Simulation.h"
#include "core-foundation/CFString.h"
#include "dispatch/MachTime.h"
#include "stand-in-log/StandInLog.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

STANDIN_LOG_MODULE("EffectHosts");

namespace AudioToolboxInternal {

using namespace EffectHostWire;

namespace {

constexpr int64_t kMillis = 1000000;
constexpr int64_t kRenderLimitLeast = 500 * kMillis, kRenderLimitMost = 1000 * kMillis;
constexpr int kRenderLimitPeriods = 4;
constexpr int64_t kRequestLimit = 5000 * kMillis;
constexpr double kDeadlineShare = 0.4;
constexpr int64_t kDeadlineLeast = 300000;  // 0.3 ms, where the cycle is long enough
constexpr auto kTextWait = std::chrono::milliseconds(50);
constexpr int64_t kEndGrace = 200 * kMillis;  // an ended host's time to leave before SIGKILL
constexpr int64_t kStateRefresh = 300 * kMillis;  // after a change, the state is asked for again
constexpr int kTickMs = 20;
constexpr int64_t kEndStuckAfter = 50 * kMillis;  // a render inside this long as its host is ended

std::atomic<bool> gEnabled{false};
// Tests may lengthen the hand-off's deadline (a busy machine's wake-ups) and shorten the limits.
std::atomic<int64_t> gDeadlineLeast{kDeadlineLeast};
std::atomic<int64_t> gRenderLimitLeast{kRenderLimitLeast};
std::atomic<int64_t> gRequestLimit{kRequestLimit};

int pidfdOpen(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

std::mutex gChangeMutex;
std::function<void()> gChangeHandler;
std::vector<AudioComponentDescription> gSimulatedStarting;  // tests' effects starting, under gChangeMutex

// A host became ready, could not prepare its effect or faulted.
void changed() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(gChangeMutex);
        handler = gChangeHandler;
    }
    if (handler) handler();
}

bool sameEffect(const AudioComponentDescription& a, const AudioComponentDescription& b) {
    return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
           a.componentManufacturer == b.componentManufacturer;
}

struct ParameterEntry {
    AudioUnitParameterID id;
    AudioUnitParameterInfo info;  // name copied; unit and CF names below
    std::string cfName, unitName;
    std::vector<std::string> valueStrings;
};

}  // namespace

// One host process and what its unit keeps of it. Fields under mutex unless atomic.
struct EffectHost {
    ~EffectHost() {
        for (auto& p : parameterNames) CFRelease(p);
        if (shared) munmap(shared, sizeof(Shared));
        if (socket >= 0) close(socket);
        if (pidfd >= 0) close(pidfd);
    }

    std::string key, name;
    AudioComponentDescription description{};
    pid_t pid = -1;
    int socket = -1, pidfd = -1;
    Shared* shared = nullptr;

    std::atomic<bool> made{false};
    std::atomic<bool> failed{false};   // faulted, or could not make the effect: plays through for good
    std::atomic<bool> ending{false};   // the program ends it: its death is no fault
    std::atomic<bool> gone{false};     // its process ended and was reaped
    std::atomic<uint32_t> configSerial{0};      // asked for by the unit
    std::atomic<uint32_t> configuredSerial{0};  // carried out by the host
    std::atomic<uint32_t> refusedSerial{0};     // refused by the host: it plays through
    std::atomic<int64_t> periodNanos{0};
    std::atomic<int64_t> deadlineNanos{0};
    std::atomic<double> latencySeconds{0};
    std::atomic<uint64_t> missed{0};
    uint64_t missedLogged = 0;
    std::atomic<bool> parametersChanged{false};
    int64_t endAt = 0;  // when SIGKILL follows an end request
    int64_t stateDueAt = 0;

    // Set once when the host reports the effect made; read without the lock after made.
    std::vector<ParameterEntry> parameters;
    std::vector<CFStringRef> parameterNames;  // kept for the descriptions' CF names
    std::map<AudioUnitParameterID, uint32_t> slots;

    std::mutex mutex;
    AudioUnit unit = nullptr;  // its unit while it lives, for the unit's listeners
    std::condition_variable answered;
    std::deque<std::string> outgoing;  // packets not yet sent
    Assembler assembler;
    bool hasState = false;
    std::vector<uint8_t> lastState;
    bool restorePending = false;
    std::vector<std::pair<AudioUnitParameterID, float>> pendingSets;  // before the effect was made
    uint32_t nextId = 1;
    std::map<uint32_t, std::string> answers;
    uint32_t stateAsked = 0;  // the id of the last GetState, answered or not
    uint32_t stateAnswered = 0;

    // Any thread but an audio one.
    void send(const std::string& message);
    int slotOf(AudioUnitParameterID id) const {
        auto it = slots.find(id);
        return it == slots.end() ? -1 : int(it->second);
    }
};

namespace {

// ---- the supervisor ------------------------------------------------------------------------

class Supervisor {
public:
    static Supervisor& get() {
        static Supervisor* s = new Supervisor;  // lives until exit: its thread is detached
        return *s;
    }

    void add(const std::shared_ptr<EffectHost>& host) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mHosts.push_back(host);
            epoll_event e{};
            e.events = EPOLLIN | EPOLLRDHUP;
            e.data.fd = host->socket;
            epoll_ctl(mEpoll, EPOLL_CTL_ADD, host->socket, &e);
            e.events = EPOLLIN;
            e.data.fd = host->pidfd;
            epoll_ctl(mEpoll, EPOLL_CTL_ADD, host->pidfd, &e);
        }
        wake();
    }

    void wake() {
        const uint64_t one = 1;
        (void)!write(mWake, &one, sizeof one);
    }

    std::vector<std::shared_ptr<EffectHost>> hosts() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mHosts;
    }

    // Ends the host: a request, then its group killed after the grace. A render inside far past
    // its cycle as its unit goes (the program leaves, the effect is removed) is stuck: marked now,
    // so that the next start does not render it again, its limit may not have come yet.
    void end(EffectHost& host) {
        const Shared& s = *host.shared;
        const int64_t inside = monotonicNanos() - s.renderSince.load();
        if (!host.ending.load() && !host.failed.load() && s.renderCall.load() == uint32_t(Call::Render) &&
            inside > std::max(2 * host.periodNanos.load(), kEndStuckAfter)) {
            fault(host, AudioEffectGuard::Reason::Hang,
                  "has not returned from its render for " + std::to_string(inside / kMillis) + " ms as it ends");
            return;
        }
        host.failed.store(true);
        if (host.ending.exchange(true)) return;
        host.send(Writer(Message::End).take());
        std::lock_guard<std::mutex> lock(host.mutex);
        host.endAt = monotonicNanos() + kEndGrace;
    }

private:
    Supervisor() {
        mEpoll = epoll_create1(EPOLL_CLOEXEC);
        mWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = mWake;
        epoll_ctl(mEpoll, EPOLL_CTL_ADD, mWake, &e);
        std::thread([this] {
            tOnItsThread = true;
            run();
        }).detach();
    }

    void run() {
        std::vector<char> packet(kPacketBytes);
        for (;;) {
            epoll_event events[32];
            const int n = epoll_wait(mEpoll, events, 32, kTickMs);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == mWake) {
                    uint64_t v;
                    (void)!read(mWake, &v, sizeof v);
                    continue;
                }
                std::shared_ptr<EffectHost> host = byFd(fd);
                if (!host) continue;
                if (fd == host->pidfd) {
                    died(host);
                    continue;
                }
                if (events[i].events & EPOLLIN) readFrom(*host, packet);
                if (events[i].events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) died(host);
            }
            runJobs();
            tick();
        }
    }

    std::shared_ptr<EffectHost> byFd(int fd) {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto& h : mHosts)
            if (h->socket == fd || h->pidfd == fd) return h;
        return nullptr;
    }

    void readFrom(EffectHost& host, std::vector<char>& packet) {
        for (;;) {
            const ssize_t n = recv(host.socket, packet.data(), packet.size(), MSG_DONTWAIT);
            if (n <= 0) return;
            std::string message;
            bool whole;
            {
                std::lock_guard<std::mutex> lock(host.mutex);
                whole = host.assembler.take(packet.data(), size_t(n), message);
                if (host.assembler.broken()) {
                    STANDIN_ERR("the effect host of \"%s\" sent a message that cannot be read: it is ended",
                                host.name.c_str());
                    host.failed.store(true);
                }
            }
            if (host.failed.load() && !host.ending.load()) {
                end(host);
                return;
            }
            if (whole) handle(host, message);
        }
    }

    static void readParameters(EffectHost& host, Reader& r) {
        const uint32_t count = std::min(r.u32(), kMaxParameters);
        for (uint32_t i = 0; i < count && r.ok(); ++i) {
            ParameterEntry p{};
            p.id = r.u32();
            // Texts from plug-in code, cleaned as scanned names are.
            const std::string name = hostedText(r.text(), sizeof p.info.name - 1);
            std::memcpy(p.info.name, name.data(), name.size());
            p.cfName = hostedText(r.text(), kMaxHostedNameBytes);
            p.unitName = hostedText(r.text(), kMaxHostedNameBytes);
            p.info.unit = r.u32();
            p.info.minValue = r.f32();
            p.info.maxValue = r.f32();
            p.info.defaultValue = r.f32();
            p.info.flags = r.u32() & ~(kAudioUnitParameterFlag_CFNameRelease | kAudioUnitParameterFlag_HasCFNameString);
            p.info.clumpID = r.u32();
            const uint32_t strings = std::min<uint32_t>(r.u32(), 1024);
            for (uint32_t s = 0; s < strings && r.ok(); ++s) p.valueStrings.push_back(hostedText(r.text(), kMaxHostedNameBytes));
            if (!r.ok() || host.slots.count(p.id)) break;
            if (!p.cfName.empty()) {
                CFStringRef cf = CFStringCreateWithCString(nullptr, p.cfName.c_str(), kCFStringEncodingUTF8);
                if (cf) {
                    host.parameterNames.push_back(cf);
                    p.info.cfNameString = cf;
                    p.info.flags |= kAudioUnitParameterFlag_HasCFNameString;
                }
            }
            if (!p.unitName.empty()) {
                CFStringRef cf = CFStringCreateWithCString(nullptr, p.unitName.c_str(), kCFStringEncodingUTF8);
                if (cf) {
                    host.parameterNames.push_back(cf);
                    p.info.unitName = cf;
                }
            }
            host.slots[p.id] = uint32_t(host.parameters.size());
            host.parameters.push_back(std::move(p));
        }
    }

    void handle(EffectHost& host, const std::string& message) {
        Reader r(message);
        switch (r.type) {
            case Message::Made: {
                const OSStatus status = OSStatus(r.u32());
                if (status != noErr || host.made.load()) {
                    STANDIN_ERR("the effect \"%s\" could not be made in its host (%d): it plays through",
                                host.name.c_str(), int(status));
                    host.failed.store(true);
                    end(host);
                    if (status != noErr) noteEffectUnprepared(host.description, true);
                    changed();
                    return;
                }
                readParameters(host, r);
                host.latencySeconds.store(r.f64());
                const bool hasState = r.u32() != 0;
                std::vector<uint8_t> state = r.bytes();
                std::vector<std::pair<AudioUnitParameterID, float>> sets;
                {
                    std::lock_guard<std::mutex> lock(host.mutex);
                    host.hasState = hasState;
                    if (!host.restorePending) host.lastState = std::move(state);
                    sets.swap(host.pendingSets);
                }
                for (const auto& [id, value] : sets) {
                    const int slot = host.slotOf(id);
                    if (slot >= 0) host.shared->parameters[slot].store(value);
                }
                if (!sets.empty()) host.parametersChanged.store(true);
                host.made.store(true, std::memory_order_release);
                STANDIN_INF("the effect \"%s\" is made in its host (process %d, %zu parameters)", host.name.c_str(),
                            int(host.pid), host.parameters.size());
                // Its parameters are known only now: an editor open on the unit lists them.
                AudioUnitEvent event{};
                event.mEventType = kAudioUnitEvent_PropertyChange;
                {
                    std::lock_guard<std::mutex> lock(host.mutex);
                    event.mArgument.mProperty = {host.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0};
                }
                if (event.mArgument.mProperty.mAudioUnit)
                    ParameterNotices::notify(nullptr, event, 0.0f, mach_absolute_time());
                changed();
                return;
            }
            case Message::Configured: {
                const uint32_t serial = r.id;
                const OSStatus status = OSStatus(r.u32());
                host.latencySeconds.store(r.f64());
                const bool current = serial == host.configSerial.load();
                if (status != noErr) {
                    STANDIN_ERR("the effect \"%s\" does not take its format in its host (%d): it plays through",
                                host.name.c_str(), int(status));
                    host.refusedSerial.store(serial);
                    if (current) noteEffectUnprepared(host.description, true);
                    changed();
                    return;
                }
                host.configuredSerial.store(serial, std::memory_order_release);
                if (current) noteEffectUnprepared(host.description, false);
                changed();
                return;
            }
            case Message::State: {
                const OSStatus status = OSStatus(r.u32());
                std::vector<uint8_t> bytes = r.bytes();
                std::lock_guard<std::mutex> lock(host.mutex);
                if (r.id != kStateNotice && r.id >= host.stateAnswered) host.stateAnswered = r.id;
                if (r.id == 0) host.restorePending = false;  // the state a restore left
                if (status == noErr && r.ok() && !host.restorePending) host.lastState = std::move(bytes);
                host.answered.notify_all();
                return;
            }
            case Message::TextAnswer:
            case Message::ValueAnswer: {
                std::lock_guard<std::mutex> lock(host.mutex);
                host.answers[r.id] = message;
                host.answered.notify_all();
                return;
            }
            default:
                STANDIN_WRN("the effect host of \"%s\" sent an unknown message %u", host.name.c_str(), unsigned(r.type));
        }
    }

    // The host's process ended (or its socket hung up): a fault unless the program ended it.
    void died(const std::shared_ptr<EffectHost>& host) {
        if (host->gone.load()) return;
        const Call faulted = Call(host->shared->faultCall.load());
        const Call control = Call(host->shared->controlCall.load());
        const Call render = Call(host->shared->renderCall.load());
        if (!host->ending.load()) {
            // The call a fatal signal came to, as the host wrote it; else the one it was inside.
            const Call call = faulted != Call::None ? faulted : control != Call::None ? control : render;
            fault(*host, call == Call::Render || call == Call::None ? AudioEffectGuard::Reason::Rendering
                                                                    : AudioEffectGuard::Reason::Loading,
                  std::string("ended while inside its ") + callName(call));
        }
        kill(-host->pid, SIGKILL);
        reap(host);
    }

    void reap(const std::shared_ptr<EffectHost>& host) {
        // Killed or ending: its process is gone in a moment; a zombie is collected at the next tick.
        siginfo_t info{};
        if (waitid(P_PID, id_t(host->pid), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0) {
            if (errno != ECHILD) return;  // not yet: the pidfd wakes us again
        }
        host->gone.store(true);
        host->failed.store(true);
        host->answered.notify_all();
        std::lock_guard<std::mutex> lock(mMutex);
        epoll_ctl(mEpoll, EPOLL_CTL_DEL, host->socket, nullptr);
        epoll_ctl(mEpoll, EPOLL_CTL_DEL, host->pidfd, nullptr);
        mHosts.erase(std::remove(mHosts.begin(), mHosts.end(), host), mHosts.end());
    }

public:
    // Marks the effect, bypasses every instance of it and ends their hosts; tells the handler.
    void fault(EffectHost& host, AudioEffectGuard::Reason reason, const std::string& why) {
        STANDIN_ERR("the effect \"%s\" (%s) %s: it is bypassed", host.name.c_str(), host.key.c_str(), why.c_str());
        for (auto& other : hosts())
            if (other->key == host.key) {
                other->failed.store(true);
                if (other.get() != &host) end(*other);
            }
        host.ending.store(true);
        kill(-host.pid, SIGKILL);
        recordEffectFault(host.description, host.name, reason);
        changed();
    }

private:
    void tick() {
        const int64_t now = monotonicNanos();
        for (auto& host : hosts()) {
            flush(*host);
            if (host->gone.load()) continue;
            if (host->ending.load()) {
                int64_t endAt;
                {
                    std::lock_guard<std::mutex> lock(host->mutex);
                    endAt = host->endAt;
                }
                if (endAt != 0 && now >= endAt) kill(-host->pid, SIGKILL);
                reap(host);
                continue;
            }
            const Shared& s = *host->shared;
            const int64_t period = host->periodNanos.load(std::memory_order_relaxed);
            const int64_t renderLimit = std::min(std::max(kRenderLimitPeriods * period, gRenderLimitLeast.load()),
                                                 std::max(kRenderLimitMost, gRenderLimitLeast.load()));
            const Call control = Call(s.controlCall.load());
            if (s.renderCall.load() == uint32_t(Call::Render) && now - s.renderSince.load() > renderLimit) {
                fault(*host, AudioEffectGuard::Reason::Hang,
                      "has not returned from its render for " + std::to_string((now - s.renderSince.load()) / kMillis) +
                          " ms");
                continue;
            }
            if (control != Call::None && now - s.controlSince.load() > gRequestLimit.load()) {
                fault(*host, AudioEffectGuard::Reason::Hang,
                      std::string("has not returned from its ") + callName(control) + " for " +
                          std::to_string((now - s.controlSince.load()) / kMillis) + " ms");
                continue;
            }
            const uint64_t missed = host->missed.load(std::memory_order_relaxed);
            if (missed > host->missedLogged && (host->missedLogged == 0 || missed >= host->missedLogged * 2)) {
                STANDIN_WRN("the effect \"%s\" missed its deadline in %llu cycles: they played its input through",
                            host->name.c_str(), (unsigned long long)missed);
                host->missedLogged = missed;
            }
            if (host->made.load() && host->parametersChanged.exchange(false)) {
                host->send(Writer(Message::Parameters).take());
                std::lock_guard<std::mutex> lock(host->mutex);
                if (host->stateDueAt == 0) host->stateDueAt = now + kStateRefresh;
            }
            bool askState = false;
            {
                std::lock_guard<std::mutex> lock(host->mutex);
                if (host->stateDueAt != 0 && now >= host->stateDueAt && host->hasState) {
                    host->stateDueAt = 0;
                    askState = true;
                }
            }
            if (askState) requestState(*host);
        }
    }

public:
    static uint32_t requestState(EffectHost& host) {
        uint32_t id;
        {
            std::lock_guard<std::mutex> lock(host.mutex);
            id = host.stateAsked = host.nextId++;
        }
        host.send(Writer(Message::GetState, id).take());
        return id;
    }

    // Supervisor thread, or a sender: what the socket takes now goes; the rest waits for room.
    void flush(EffectHost& host) {
        std::lock_guard<std::mutex> lock(host.mutex);
        while (!host.outgoing.empty() && !host.gone.load()) {
            const std::string& p = host.outgoing.front();
            const ssize_t n = ::send(host.socket, p.data(), p.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n != ssize_t(p.size())) break;
            host.outgoing.pop_front();
        }
        epoll_event e{};
        e.events = EPOLLIN | EPOLLRDHUP | (host.outgoing.empty() ? 0u : uint32_t(EPOLLOUT));
        e.data.fd = host.socket;
        epoll_ctl(mEpoll, EPOLL_CTL_MOD, host.socket, &e);
    }

private:
    std::mutex mMutex;
    std::vector<std::shared_ptr<EffectHost>> mHosts;
    int mEpoll = -1, mWake = -1;
    static inline thread_local bool tOnItsThread = false;
    std::mutex mJobsMutex;
    std::condition_variable mJobsDone;
    std::deque<std::function<void()>*> mJobs;
    uint64_t mJobsRun = 0, mJobsQueued = 0;

    void runJobs() {
        std::unique_lock<std::mutex> lock(mJobsMutex);
        while (!mJobs.empty()) {
            std::function<void()>* job = mJobs.front();
            mJobs.pop_front();
            lock.unlock();
            (*job)();
            lock.lock();
            ++mJobsRun;
            mJobsDone.notify_all();
        }
    }

public:
    // Runs job on the supervisor's thread and waits for it: hosts are started there, since the
    // parent-death signal follows the thread that started a process, and this one lives as
    // long as the program.
    void onItsThread(std::function<void()> job) {
        if (tOnItsThread) {
            job();
            return;
        }
        std::unique_lock<std::mutex> lock(mJobsMutex);
        mJobs.push_back(&job);
        const uint64_t mine = ++mJobsQueued;
        lock.unlock();
        wake();
        lock.lock();
        mJobsDone.wait(lock, [&] { return mJobsRun >= mine; });
    }
};

}  // namespace

void EffectHost::send(const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& p : packets(message)) outgoing.push_back(std::move(p));
    }
    Supervisor::get().flush(*this);
}

// ---- starting a host -----------------------------------------------------------------------

namespace {

std::string hostProgram() {
    for (const auto& folder : programPlugInFolders()) {
        const std::string program = folder + "/tessaro-effect-host";
        if (access(program.c_str(), X_OK) == 0 && trustedForCode(program)) return program;
    }
    return {};
}

std::shared_ptr<EffectHost> startHost(const Component& c) {
    static const std::string program = hostProgram();
    if (program.empty()) {
        STANDIN_ERR("\"%s\" is not made: the effect host program is missing", c.name.c_str());
        return nullptr;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    const int memory = memfd_create("tessaro-effect-host", MFD_CLOEXEC);
    if (memory < 0 || ftruncate(memory, sizeof(Shared)) != 0) {
        close(pair[0]);
        close(pair[1]);
        if (memory >= 0) close(memory);
        return nullptr;
    }
    void* mapped = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    auto host = std::make_shared<EffectHost>();
    host->key = AudioEffectGuard::effectKey(c.description);
    host->name = c.name;
    host->description = c.description;
    host->socket = pair[0];
    if (mapped == MAP_FAILED) {
        close(pair[1]);
        close(memory);
        return nullptr;
    }
    host->shared = static_cast<Shared*>(mapped);
    // The host gets 0-2, its socket as 3 and the mapping as 4, nothing else; a group of its own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kSocketFd);
    posix_spawn_file_actions_adddup2(&actions, memory, kSharedFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kSharedFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    const std::string parent = std::to_string(getpid());
    const char* argv[] = {program.c_str(), parent.c_str(), nullptr};
    pid_t child = -1;
    int spawned = 0;
    Supervisor::get().onItsThread([&] {
        spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ);
    });
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    close(memory);
    if (spawned != 0) {
        STANDIN_ERR("the effect host for \"%s\" does not start: %s", c.name.c_str(), std::strerror(spawned));
        return nullptr;
    }
    host->pid = child;
    host->pidfd = pidfdOpen(child);
    if (host->pidfd < 0) {
        kill(-child, SIGKILL);
        waitpid(child, nullptr, 0);
        return nullptr;
    }
    Supervisor::get().add(host);
    return host;
}

std::string makeRequest(const Component& c) {
    Writer w(Message::Make);
    w.u32(c.description.componentType).u32(c.description.componentSubType).u32(c.description.componentManufacturer);
    w.text(c.name).u32(c.version);
    if (c.hosted) {
        w.u32(uint32_t(c.hosted->formatTag)).text(c.hosted->key).text(c.hosted->bundle).text(c.hosted->listedStamp);
        w.text(c.hosted->listing ? *c.hosted->listing : std::string());
    } else {
        w.u32('B').text(c.bundlePath).text(c.libraryPath).text(c.factoryName).text(std::string());
    }
    return w.take();
}

}  // namespace

bool hostsComponent(const Component& c) {
    if (!gEnabled.load()) return false;
    if (c.hosted) return c.hosted->listing != nullptr;
    return !c.builtIn && !c.effect && !c.version3 && !c.passThrough && !c.bundlePath.empty();
}

// ---- the unit ------------------------------------------------------------------------------

AudioUnitBase* HostedEffectUnit::create(Component* component, OSStatus* status) {
    std::shared_ptr<EffectHost> host = startHost(*component);
    if (!host) {
        *status = kAudioUnitErr_FailedInitialization;
        return nullptr;
    }
    host->send(makeRequest(*component));
    *status = noErr;
    return new HostedEffectUnit(component, std::move(host));
}

HostedEffectUnit::HostedEffectUnit(Component* component, std::shared_ptr<EffectHost> host)
    : AudioUnitBase(component, 1, 1), mHost(std::move(host)) {
    std::lock_guard<std::mutex> lock(mHost->mutex);
    mHost->unit = handle();
}

HostedEffectUnit::~HostedEffectUnit() {
    {
        std::lock_guard<std::mutex> lock(mHost->mutex);
        mHost->unit = nullptr;
    }
    Supervisor::get().end(*mHost);
}

void HostedEffectUnit::prepareForDisposal() { Supervisor::get().end(*mHost); }

bool HostedEffectUnit::ready() const {
    return mHost->made.load(std::memory_order_acquire) && !mHost->failed.load(std::memory_order_relaxed) &&
           initialized() &&
           mHost->configuredSerial.load(std::memory_order_acquire) == mHost->configSerial.load(std::memory_order_relaxed);
}

uint64_t HostedEffectUnit::missedCycles() const { return mHost->missed.load(std::memory_order_relaxed); }

pid_t HostedEffectUnit::hostProcess() const { return mHost->pid; }

OSStatus HostedEffectUnit::validateFormat(AudioUnitScope scope, AudioUnitElement element,
                                          const AudioStreamBasicDescription& format) {
    if (!isSupportedFormat(format) || !isNonInterleaved(format) || format.mBitsPerChannel != 32 ||
        (format.mFormatFlags & kAudioFormatFlagIsFloat) == 0 || format.mChannelsPerFrame == 0 ||
        format.mChannelsPerFrame > kMaxHostChannels)
        return kAudioUnitErr_FormatNotSupported;
    (void)scope;
    (void)element;
    return noErr;
}

OSStatus HostedEffectUnit::onInitialize() {
    const auto& format = mOutputFormats[0];
    if (mInputFormats[0].mChannelsPerFrame != format.mChannelsPerFrame ||
        mInputFormats[0].mSampleRate != format.mSampleRate)
        return kAudioUnitErr_FormatNotSupported;
    const uint32_t serial = mHost->configSerial.fetch_add(1) + 1;
    const UInt32 frames = std::min<UInt32>(maxFrames(), kMaxFrames);
    mHost->send(Writer(Message::Configure, serial).f64(format.mSampleRate).u32(format.mChannelsPerFrame).u32(frames).take());
    return noErr;
}

void HostedEffectUnit::onUninitialize() { mHost->configSerial.fetch_add(1); }

bool HostedEffectUnit::handOff(const AudioBufferList& in, UInt32 offset, UInt32 frames, const AudioTimeStamp& time,
                               AudioBufferList& out) noexcept {
    Shared& s = *mHost->shared;
    const UInt32 channels = std::min<UInt32>(in.mNumberBuffers, kMaxHostChannels);
    // Still busy with a cycle it missed: this one plays through as well.
    if (s.done.load(std::memory_order_acquire) != mSent) return false;
    for (UInt32 c = 0; c < channels; ++c)
        std::memcpy(s.in[c], static_cast<const float*>(in.mBuffers[c].mData) + offset, frames * sizeof(float));
    s.frames.store(frames, std::memory_order_relaxed);
    s.channels.store(channels, std::memory_order_relaxed);
    s.sampleTime.store(time.mSampleTime + offset, std::memory_order_relaxed);
    const uint32_t sequence = ++mSent;
    s.sent.store(sequence, std::memory_order_release);
    futexWake(s.sent);
    const int64_t deadline = monotonicNanos() + mHost->deadlineNanos.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t done = s.done.load(std::memory_order_acquire);
        if (done == sequence) break;
        const int64_t left = deadline - monotonicNanos();
        if (left <= 0) return false;
        futexWait(s.done, done, left);
    }
    if (s.renderStatus.load(std::memory_order_relaxed) != noErr) return false;
    for (UInt32 c = 0; c < channels; ++c)
        std::memcpy(static_cast<float*>(out.mBuffers[c].mData) + offset, s.out[c], frames * sizeof(float));
    return true;
}

OSStatus HostedEffectUnit::renderOutput(AudioUnitRenderActionFlags* flags, const AudioTimeStamp& time, UInt32,
                                        UInt32 frames, AudioBufferList* out) {
    AudioBufferList* in = mInputBuffers[0].list(frames);
    if (OSStatus status = pullInput(0, flags, time, frames, in)) return status;
    const Float64 rate = mOutputFormats[0].mSampleRate;
    if (rate > 0) {
        const int64_t period = int64_t(double(frames) * 1e9 / rate);
        mHost->periodNanos.store(period, std::memory_order_relaxed);
        // The least deadline never takes most of a short cycle, unless a test asked for it.
        int64_t least = gDeadlineLeast.load(std::memory_order_relaxed);
        if (least == kDeadlineLeast) least = std::min(least, int64_t(double(period) * 0.8));
        mHost->deadlineNanos.store(std::max(int64_t(period * kDeadlineShare), least), std::memory_order_relaxed);
    }
    const bool through = mBypass.load(std::memory_order_relaxed) != 0 || !ready() ||
                         in->mNumberBuffers != out->mNumberBuffers;
    for (UInt32 at = 0; at < frames; at += kMaxFrames) {
        const UInt32 n = std::min(frames - at, kMaxFrames);
        if (!through && handOff(*in, at, n, time, *out)) continue;
        if (!through) mHost->missed.fetch_add(1, std::memory_order_relaxed);
        for (UInt32 c = 0; c < std::min(in->mNumberBuffers, out->mNumberBuffers); ++c)
            if (out->mBuffers[c].mData != in->mBuffers[c].mData)
                std::memcpy(static_cast<float*>(out->mBuffers[c].mData) + at,
                            static_cast<const float*>(in->mBuffers[c].mData) + at, n * sizeof(float));
    }
    return noErr;
}

OSStatus HostedEffectUnit::getUnitProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement, void* data,
                                           UInt32* size, Boolean* writable) {
    switch (id) {
        case kAudioUnitProperty_Latency: {
            if (data == nullptr) {
                *size = sizeof(Float64);
                if (writable) *writable = false;
                return noErr;
            }
            if (*size < sizeof(Float64)) return kAudio_ParamError;
            const Float64 latency = mHost->latencySeconds.load();
            std::memcpy(data, &latency, sizeof latency);
            *size = sizeof latency;
            return noErr;
        }
        case kAudioUnitProperty_BypassEffect: {
            if (data == nullptr) {
                *size = sizeof(UInt32);
                if (writable) *writable = true;
                return noErr;
            }
            if (*size < sizeof(UInt32)) return kAudio_ParamError;
            const UInt32 on = mBypass.load();
            std::memcpy(data, &on, sizeof on);
            *size = sizeof on;
            return noErr;
        }
        default: return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus HostedEffectUnit::setUngatedProperty(AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement,
                                              const void* data, UInt32 size) {
    if (id != kAudioUnitProperty_BypassEffect) return kAudioUnitErr_InvalidProperty;
    if (data == nullptr || size < sizeof(UInt32)) return kAudio_ParamError;
    UInt32 on;
    std::memcpy(&on, data, sizeof on);
    mBypass.store(on != 0 ? 1 : 0);
    return noErr;
}

OSStatus HostedEffectUnit::reset() {
    if (mHost->made.load()) mHost->send(Writer(Message::Reset).take());
    return noErr;
}

OSStatus HostedEffectUnit::getParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                        AudioUnitParameterValue* value) {
    if (value == nullptr) return kAudio_ParamError;
    if (scope != kAudioUnitScope_Global || element != 0 || !mHost->made.load(std::memory_order_acquire))
        return kAudioUnitErr_InvalidParameter;
    const int slot = mHost->slotOf(id);
    if (slot < 0) return kAudioUnitErr_InvalidParameter;
    *value = mHost->shared->parameters[slot].load(std::memory_order_relaxed);
    return noErr;
}

OSStatus HostedEffectUnit::setParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                        AudioUnitParameterValue value) {
    if (scope != kAudioUnitScope_Global || element != 0) return kAudioUnitErr_InvalidParameter;
    if (!mHost->made.load(std::memory_order_acquire)) {
        // Before the host reported the effect: kept and set once it is made (the lock is never held
        // long; an audio thread that finds it taken drops the value).
        std::unique_lock<std::mutex> lock(mHost->mutex, std::try_to_lock);
        if (!lock.owns_lock() || mHost->made.load()) return kAudioUnitErr_InvalidParameter;
        if (!(value == value)) return kAudioUnitErr_InvalidParameter;
        if (mHost->pendingSets.size() < kMaxParameters) mHost->pendingSets.emplace_back(id, value);
        return noErr;
    }
    const int slot = mHost->slotOf(id);
    if (slot < 0) return kAudioUnitErr_InvalidParameter;
    const auto& info = mHost->parameters[size_t(slot)].info;
    if (!(value >= info.minValue && value <= info.maxValue)) return kAudioUnitErr_InvalidParameter;
    mHost->shared->parameters[slot].store(value, std::memory_order_relaxed);
    mHost->shared->parameterSerial.fetch_add(1, std::memory_order_release);
    mHost->parametersChanged.store(true, std::memory_order_relaxed);
    return noErr;
}

void HostedEffectUnit::listParameters(AudioUnitScope scope, std::vector<AudioUnitParameterID>& ids) const {
    if (scope != kAudioUnitScope_Global || !mHost->made.load(std::memory_order_acquire)) return;
    for (const auto& p : mHost->parameters) ids.push_back(p.id);
}

bool HostedEffectUnit::describeParameter(AudioUnitParameterID id, AudioUnitParameterInfo& info) const {
    if (!mHost->made.load(std::memory_order_acquire)) return false;
    const int slot = mHost->slotOf(id);
    if (slot < 0) return false;
    info = mHost->parameters[size_t(slot)].info;
    return true;
}

std::vector<std::string> HostedEffectUnit::parameterValueStrings(AudioUnitParameterID id) const {
    if (!mHost->made.load(std::memory_order_acquire)) return {};
    const int slot = mHost->slotOf(id);
    return slot < 0 ? std::vector<std::string>() : mHost->parameters[size_t(slot)].valueStrings;
}

namespace {

// A short request: the answer, or nothing after kTextWait (the caller shows the number).
bool askBriefly(EffectHost& host, Writer request, uint32_t id, std::string& answer) {
    host.send(request.take());
    std::unique_lock<std::mutex> lock(host.mutex);
    host.answered.wait_for(lock, kTextWait, [&] { return host.answers.count(id) || host.gone.load(); });
    auto it = host.answers.find(id);
    if (it == host.answers.end()) return false;
    answer = std::move(it->second);
    host.answers.erase(it);
    return true;
}

uint32_t nextRequest(EffectHost& host) {
    std::lock_guard<std::mutex> lock(host.mutex);
    host.answers.clear();  // answers that came too late
    return host.nextId++;
}

}  // namespace

bool HostedEffectUnit::parameterText(AudioUnitParameterID id, AudioUnitParameterValue value, std::string& text) const {
    if (!ready() && !mHost->made.load()) return false;
    if (mHost->failed.load() || mHost->slotOf(id) < 0) return false;
    const uint32_t request = nextRequest(*mHost);
    std::string answer;
    if (!askBriefly(*mHost, std::move(Writer(Message::Text, request).u32(id).f32(value)), request, answer)) return false;
    Reader r(answer);
    const bool found = r.u32() != 0;
    text = hostedText(r.text(), kMaxHostedNameBytes);
    return found && r.ok();
}

bool HostedEffectUnit::parameterValueForText(AudioUnitParameterID id, const std::string& text,
                                             AudioUnitParameterValue& value) const {
    if (!mHost->made.load() || mHost->failed.load() || mHost->slotOf(id) < 0) return false;
    const uint32_t request = nextRequest(*mHost);
    std::string answer;
    if (!askBriefly(*mHost, std::move(Writer(Message::ValueForText, request).u32(id).text(text)), request, answer))
        return false;
    Reader r(answer);
    const bool found = r.u32() != 0;
    value = r.f32();
    return found && r.ok();
}

bool HostedEffectUnit::hasState() const {
    // Not known before the host made the effect: a state set meanwhile is kept and carried out.
    std::lock_guard<std::mutex> lock(mHost->mutex);
    return !mHost->made.load() || mHost->hasState || !mHost->lastState.empty();
}

std::vector<UInt8> HostedEffectUnit::state() {
    std::lock_guard<std::mutex> lock(mHost->mutex);
    return mHost->lastState;
}

void HostedEffectUnit::setState(const UInt8* bytes, size_t size) {
    if (size == 0) return;
    {
        std::lock_guard<std::mutex> lock(mHost->mutex);
        mHost->lastState.assign(bytes, bytes + size);
        mHost->restorePending = true;  // until the host reports the state the restore left
    }
    mHost->send(Writer(Message::Restore).bytes(std::vector<uint8_t>(bytes, bytes + size)).take());
}

}  // namespace AudioToolboxInternal

namespace AudioEffectHosts {

using namespace AudioToolboxInternal;

void setEnabled(bool on) { gEnabled.store(on); }
bool enabled() { return gEnabled.load(); }

size_t collectStates(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::vector<std::pair<std::shared_ptr<EffectHost>, uint32_t>> asked;
    for (auto& host : Supervisor::get().hosts()) {
        if (!host->made.load() || host->failed.load() || host->ending.load()) continue;
        {
            std::lock_guard<std::mutex> lock(host->mutex);
            if (!host->hasState) continue;
        }
        asked.emplace_back(host, Supervisor::requestState(*host));
    }
    size_t answered = 0;
    for (auto& entry : asked) {
        EffectHost& host = *entry.first;
        const uint32_t id = entry.second;
        std::unique_lock<std::mutex> lock(host.mutex);
        if (host.answered.wait_until(lock, until, [&] { return host.stateAnswered >= id || host.gone.load(); }) &&
            host.stateAnswered >= id)
            ++answered;
    }
    return answered;
}

void endAll() {
    for (auto& host : Supervisor::get().hosts()) Supervisor::get().end(*host);
}

size_t hostCount() {
    size_t n = 0;
    for (auto& host : Supervisor::get().hosts()) n += host->gone.load() ? 0 : 1;
    return n;
}

bool isStarting(const AudioComponentDescription& description) {
    {
        std::lock_guard<std::mutex> lock(gChangeMutex);
        for (const auto& d : gSimulatedStarting)
            if (sameEffect(d, description)) return true;
    }
    for (auto& host : Supervisor::get().hosts())
        if (sameEffect(host->description, description) && !host->failed.load() && !host->ending.load() &&
            (!host->made.load() || (host->configuredSerial.load() != host->configSerial.load() &&
                                    host->refusedSerial.load() != host->configSerial.load())))
            return true;
    return false;
}

void setChangeHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(gChangeMutex);
    gChangeHandler = std::move(handler);
}

}  // namespace AudioEffectHosts

namespace AudioToolboxSimulation {

using namespace AudioToolboxInternal;

void setEffectHostTiming(std::chrono::microseconds deadlineLeast, std::chrono::milliseconds renderLimitLeast,
                         std::chrono::milliseconds requestLimit) {
    gDeadlineLeast.store(std::chrono::duration_cast<std::chrono::nanoseconds>(deadlineLeast).count());
    gRenderLimitLeast.store(std::chrono::duration_cast<std::chrono::nanoseconds>(renderLimitLeast).count());
    gRequestLimit.store(std::chrono::duration_cast<std::chrono::nanoseconds>(requestLimit).count());
}

void resetEffectHostTiming() {
    gDeadlineLeast.store(kDeadlineLeast);
    gRenderLimitLeast.store(kRenderLimitLeast);
    gRequestLimit.store(kRequestLimit);
}

int effectHostProcess(AudioComponentInstance unit) {
    auto* hosted = unit ? dynamic_cast<HostedEffectUnit*>(AudioUnitBase::from(unit)) : nullptr;
    return hosted ? hosted->hostProcess() : -1;
}

bool effectHostReady(AudioComponentInstance unit) {
    auto* hosted = unit ? dynamic_cast<HostedEffectUnit*>(AudioUnitBase::from(unit)) : nullptr;
    return hosted && hosted->ready();
}

void setEffectStarting(const AudioComponentDescription& description, bool starting) {
    {
        std::lock_guard<std::mutex> lock(gChangeMutex);
        auto& v = gSimulatedStarting;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& d) { return sameEffect(d, description); }), v.end());
        if (starting) v.push_back(description);
    }
    changed();
}

void clearEffectsStarting() {
    std::lock_guard<std::mutex> lock(gChangeMutex);
    gSimulatedStarting.clear();
}

uint64_t effectHostMissedCycles(AudioComponentInstance unit) {
    auto* hosted = unit ? dynamic_cast<HostedEffectUnit*>(AudioUnitBase::from(unit)) : nullptr;
    return hosted ? hosted->missedCycles() : 0;
}

}  // namespace AudioToolboxSimulation

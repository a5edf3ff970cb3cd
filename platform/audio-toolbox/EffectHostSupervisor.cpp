// The effect hosts' supervisor (EffectChainHosts.h): one thread that starts hosts, reads what they
// send, watches their records and limits, makes a chain's host again when its members change or
// one of them faults, and logs what the data threads counted. Everything a host sends is
// untrusted: indices and counts are bounded where they are read, an answer nobody asked for or a
// message the protocol does not have ends the host, and at most a bounded amount is read from
// one host per wake-up, so one host never delays another's hang being found.

#include "audio-toolbox/EffectChainHosts.h"

#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/ComponentRegistry.h"
#include "audio-toolbox/EffectEditorWire.h"
#include "audio-toolbox/EffectHosts.h"
#include "audio-toolbox/HostedEffectEditorLink.h"
#include "audio-toolbox/HostedEffectUnit.h"
#include "audio-toolbox/HostedPlugIns.h"
#include "audio-toolbox/ParameterNotices.h"
#include "core-foundation/CFString.h"
#include "dispatch/MachTime.h"
#include "stand-in-log/StandInLog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>

STANDIN_LOG_MODULE("EffectHosts");

namespace AudioToolboxInternal {

using namespace EffectHostWire;

using EffectHostSupervisor::changed;
using EffectHostSupervisor::pushPending;

namespace {

constexpr int64_t kMs = 1000000;
constexpr int64_t kRenderLimitMost = 1000 * kMs;
constexpr int kRenderLimitPeriods = 4;
constexpr int64_t kEndGrace = 200 * kMs;      // an ended host's time to leave before its warden ends it
constexpr int64_t kWardenGrace = 1000 * kMs;  // the warden's time to end a host before its group is killed
constexpr int64_t kStateRefresh = 100 * kMs;  // after a change, the state is asked for again
constexpr int64_t kRestoreSettle = 300 * kMs;  // values a restore brought back are no change
constexpr int64_t kRebuildDelay = 20 * kMs;   // the changes of one edit make one host
constexpr int64_t kRetireAfter = 1000 * kMs;  // no data thread holds a replaced placement then
constexpr int64_t kMissLogEvery = 1000 * kMs;
constexpr int64_t kEndStuckAfter = 50 * kMs;  // a render inside this long as its host is ended
constexpr int kTickMs = 20;         // while hosts start or end or a chain's host is due
constexpr int kSteadyTickMs = 100;  // while every host renders: its cost a cycle stays small
constexpr int64_t kIdleDeathWindow = 60000 * kMs;
constexpr size_t kIdleDeathsForgiven = 3;
constexpr int kPacketsPerWake = 64;  // read from one host before the others get their turn
constexpr size_t kMaxTexts = 4096;   // answers kept by a member
constexpr uint32_t kHostValuesPerCycle = 128;  // values a host changed, taken on the data thread a cycle

std::mutex gChangeMutex;
std::function<void()> gChangeHandler;

bool isLongCall(Call call) {
    // A plug-in may read samples or impulse responses while it is made, activated or restored.
    return call == Call::Make || call == Call::Activate || call == Call::Restore || call == Call::State;
}

std::shared_ptr<ParameterList> readParameters(Reader& r) {
    auto list = std::make_shared<ParameterList>();
    const uint32_t count = r.u32();
    if (count > kMaxParameters) {
        r.fail();
        return list;
    }
    for (uint32_t i = 0; i < count && r.ok(); ++i) {
        ParameterEntry p{};
        p.id = r.u32();
        // Texts from plug-in code, cleaned as scanned names are.
        const std::string name = hostedText(r.text(), sizeof p.info.name - 1);
        std::memcpy(p.info.name, name.data(), name.size());
        const std::string cfName = hostedText(r.text(), kMaxHostedNameBytes);
        const std::string unitName = hostedText(r.text(), kMaxHostedNameBytes);
        p.info.unit = r.u32();
        p.info.minValue = r.f32();
        p.info.maxValue = r.f32();
        p.info.defaultValue = r.f32();
        p.info.flags = r.u32() & ~(kAudioUnitParameterFlag_CFNameRelease | kAudioUnitParameterFlag_HasCFNameString);
        p.info.clumpID = r.u32();
        const uint32_t strings = r.u32();
        if (strings > 1024) r.fail();
        for (uint32_t s = 0; s < strings && r.ok(); ++s) p.valueStrings.push_back(hostedText(r.text(), kMaxHostedNameBytes));
        p.reportedValue = r.f32();
        p.hasText = r.u32() != 0;
        p.text = hostedText(r.text(), kMaxHostedNameBytes);
        // A range that is no range, or values past it, are not the plug-in's to give.
        if (!std::isfinite(p.info.minValue) || !std::isfinite(p.info.maxValue) || p.info.minValue > p.info.maxValue)
            r.fail();
        if (!std::isfinite(p.info.defaultValue)) p.info.defaultValue = p.info.minValue;
        p.info.defaultValue = std::clamp(p.info.defaultValue, p.info.minValue, p.info.maxValue);
        if (!std::isfinite(p.reportedValue)) p.reportedValue = p.info.defaultValue;
        p.reportedValue = std::clamp(p.reportedValue, p.info.minValue, p.info.maxValue);
        if (!r.ok() || list->slots.count(p.id)) {
            r.fail();
            break;
        }
        if (!cfName.empty()) {
            CFStringRef cf = CFStringCreateWithCString(nullptr, cfName.c_str(), kCFStringEncodingUTF8);
            if (cf) {
                list->names.push_back(cf);
                p.info.cfNameString = cf;
                p.info.flags |= kAudioUnitParameterFlag_HasCFNameString;
            }
        }
        if (!unitName.empty()) {
            CFStringRef cf = CFStringCreateWithCString(nullptr, unitName.c_str(), kCFStringEncodingUTF8);
            if (cf) {
                list->names.push_back(cf);
                p.info.unitName = cf;
            }
        }
        list->slots[p.id] = uint32_t(list->entries.size());
        list->entries.push_back(std::move(p));
    }
    return list;
}

bool sameList(const ParameterList& a, const ParameterList& b) {
    if (a.entries.size() != b.entries.size()) return false;
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const auto &x = a.entries[i].info, &y = b.entries[i].info;
        if (a.entries[i].id != b.entries[i].id || x.minValue != y.minValue || x.maxValue != y.maxValue ||
            x.defaultValue != y.defaultValue || x.flags != y.flags || std::strcmp(x.name, y.name) != 0)
            return false;
    }
    return true;
}

void notifyParameterList(HostedMember& member) {
    AudioUnitEvent event{};
    event.mEventType = kAudioUnitEvent_PropertyChange;
    event.mArgument.mProperty = {member.unit.load(), kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0};
    if (event.mArgument.mProperty.mAudioUnit) ParameterNotices::notify(nullptr, event, 0.0f, mach_absolute_time());
}

// The member's parameters as its host reported them; values of parameters it had before stay
// the program's, new ones take the host's.
void takeParameters(HostedMember& member, std::shared_ptr<ParameterList> list) {
    bool changed;
    {
        std::lock_guard<std::mutex> lock(member.mutex);
        changed = !member.parameters || !sameList(*member.parameters, *list);
        const uint32_t before = member.parameterCount.load();
        const uint32_t n = uint32_t(list->entries.size());
        member.parameterCount.store(std::min(before, n), std::memory_order_release);
        for (uint32_t slot = 0; slot < n; ++slot) {
            const ParameterEntry& p = list->entries[slot];
            const bool same = slot < before && member.ids[slot].load() == p.id && member.parametersKnown.load();
            member.minimum[slot].store(p.info.minValue);
            member.maximum[slot].store(p.info.maxValue);
            member.writable[slot].store((p.info.flags & kAudioUnitParameterFlag_IsWritable) != 0);
            member.ids[slot].store(p.id);
            const float kept = member.values[slot].load();
            member.values[slot].store(same ? std::clamp(kept, p.info.minValue, p.info.maxValue) : p.reportedValue);
        }
        member.parameterCount.store(n, std::memory_order_release);
        // Values set before the list was known are the program's: handed on as set now.
        for (const auto& [id, value] : member.earlySets) {
            const int slot = list->slotOf(id);
            if (slot < 0 || !member.writable[slot].load()) continue;
            member.values[slot].store(std::clamp(value, member.minimum[slot].load(), member.maximum[slot].load()));
            member.pending[slot / 64].fetch_or(uint64_t(1) << (slot % 64));
            member.anyPending.store(true);
        }
        member.earlySets.clear();
        member.parameters = std::move(list);
        member.parametersKnown.store(true, std::memory_order_release);
    }
    // Its parameters are known or described anew: an editor open on the unit lists them again.
    if (changed) notifyParameterList(member);
}

class Supervisor {
public:
    static Supervisor& get() {
        static Supervisor* s = new Supervisor;  // lives until exit: its thread is detached
        return *s;
    }

    void wake() {
        const uint64_t one = 1;
        (void)!write(mWake, &one, sizeof one);
    }

    std::vector<std::shared_ptr<ChainHost>> hosts() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mHosts;
    }

    void rebuildSoon(const std::shared_ptr<EffectChain>& chain) {
        {
            std::lock_guard<std::mutex> lock(chain->mutex);
            if (chain->rebuildAt == 0) chain->rebuildAt = monotonicNanos() + kRebuildDelay;
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (std::find(mDue.begin(), mDue.end(), chain) == mDue.end()) mDue.push_back(chain);
        }
        wake();
    }

    // Ends the host: a request, then its group killed after the grace. A render inside far past
    // its cycle as its unit goes (the program leaves, the effect is removed) is stuck: marked now,
    // so that the next start does not render it again, its limit may not have come yet.
    void end(ChainHost& host) {
        const Shared& s = *host.shared;
        const int64_t inside = monotonicNanos() - s.renderSince.load();
        if (!host.ending.load() && !host.failed.load() && Call(s.renderCall.load()) == Call::Render &&
            inside > std::max(2 * host.periodNanos.load(), kEndStuckAfter)) {
            if (auto member = blamed(host, s.renderMember.load())) {
                fault(member, AudioEffectGuard::Reason::Hang,
                      "has not returned from its render for " + std::to_string(inside / kMs) + " ms as it ends");
                return;
            }
        }
        host.failed.store(true);
        host.ready.store(false);
        if (host.ending.exchange(true)) return;
        host.send(Writer(Message::End).take());
        {
            std::lock_guard<std::mutex> lock(host.mutex);
            host.endAt = monotonicNanos() + kEndGrace;
        }
        wake();  // its grace is watched at the quick tick
    }

    // Ends a host's process and all it started, now: its warden is told, and kills every process
    // below it, also one that left the group or the session. Should the warden not be gone after
    // the grace, its group is killed.
    void stop(ChainHost& host) {
        kill(host.pid, kEndHostSignal);
        std::lock_guard<std::mutex> lock(host.mutex);
        host.wardenTold = true;
        host.endAt = monotonicNanos() + kWardenGrace;
    }

    // Marks the effect, bypasses every instance of it and ends their hosts; their chains get
    // hosts again without it; tells the handler.
    void fault(const std::shared_ptr<HostedMember>& member, AudioEffectGuard::Reason reason, const std::string& why) {
        STANDIN_ERR("the effect \"%s\" (%s) %s: it is bypassed", member->name.c_str(), member->key.c_str(), why.c_str());
        std::vector<std::shared_ptr<EffectChain>> chains;
        for (auto& host : hosts()) {
            bool holds = false;
            for (auto& m : host->members)
                if (m->key == member->key) {
                    m->faulted.store(true);
                    holds = true;
                }
            if (!holds) continue;
            host->failed.store(true);
            host->ready.store(false);
            host->ending.store(true);
            stop(*host);
            if (auto c = host->chainOf()) chains.push_back(c);
        }
        member->faulted.store(true);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            for (auto& weak : mMembers)
                if (auto m = weak.lock(); m && m->key == member->key) m->faulted.store(true);
        }
        recordEffectFault(member->description, member->name, reason);
        for (auto& chain : chains) rebuildSoon(chain);
        changed();
    }

    std::vector<std::shared_ptr<HostedMember>> members() {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<std::shared_ptr<HostedMember>> out;
        for (auto& w : mMembers)
            if (auto m = w.lock()) out.push_back(m);
        return out;
    }

    void retire(const Placement* p) { retire(p, monotonicNanos()); }

    void addMember(const std::shared_ptr<HostedMember>& member) {
        std::lock_guard<std::mutex> lock(mMutex);
        mMembers.erase(std::remove_if(mMembers.begin(), mMembers.end(), [](auto& w) { return w.expired(); }),
                       mMembers.end());
        mMembers.push_back(member);
    }

private:
    Supervisor() {
        mEpoll = epoll_create1(EPOLL_CLOEXEC);
        mWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = mWake;
        epoll_ctl(mEpoll, EPOLL_CTL_ADD, mWake, &e);
        HostedEffectEditorLink::install();
        std::thread([this] {
            run();
            {
                std::lock_guard<std::mutex> lock(mLeftMutex);
                mLeft = true;
                mLeftChanged.notify_all();
            }
            // Parked, not ended: the hosts' parent-death signal follows the thread that started
            // them, so they end with the process, as before.
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }).detach();
        // At exit the thread stops working before the statics it logs through are destroyed
        // (handlers run before the destructors of what was made earlier); one stuck is not waited
        // for long.
        std::atexit([] {
            Supervisor& self = get();
            self.mExiting.store(true);
            self.wake();
            std::unique_lock<std::mutex> lock(self.mLeftMutex);
            self.mLeftChanged.wait_for(lock, std::chrono::milliseconds(500), [&] { return self.mLeft; });
        });
    }

    // Milliseconds to the next tick, -1 for none: no host and nothing due, nothing wakes the
    // thread; hosts that all render are watched less often, still well within the least limit a
    // call is judged by.
    int tickMs() {
        std::lock_guard<std::mutex> lock(mMutex);
        bool quick = !mDue.empty();
        for (const auto& h : mHosts) quick = quick || !h->ready.load() || h->ending.load() || h->failed.load();
        if (!mHosts.empty() && !quick) {
            const int64_t least = std::min(gRenderLimitLeast.load(), gRequestLimit.load()) / 4 / kMs;
            return int(std::clamp<int64_t>(least, kTickMs, kSteadyTickMs));
        }
        if (quick) return kTickMs;
        std::lock_guard<std::mutex> retiredLock(mRetiredMutex);
        return !mRetired.empty() || !mRetiredHosts.empty() ? kTickMs : -1;
    }

    void run() {
        std::vector<char> packet(kPacketBytes);
        for (;;) {
            epoll_event events[32];
            const int n = epoll_wait(mEpoll, events, 32, tickMs());
            if (mExiting.load()) return;
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == mWake) {
                    uint64_t v;
                    (void)!read(mWake, &v, sizeof v);
                    continue;
                }
                std::shared_ptr<ChainHost> host = byFd(fd);
                if (!host) continue;
                if (fd == host->pidfd) {
                    died(host);
                    continue;
                }
                if (events[i].events & EPOLLIN) readFrom(host, packet);
                if (events[i].events & (EPOLLHUP | EPOLLRDHUP | EPOLLERR)) died(host);
            }
            tick();
        }
    }

    std::shared_ptr<ChainHost> byFd(int fd) {
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto& h : mHosts)
            if (h->socket == fd || h->pidfd == fd) return h;
        return nullptr;
    }

    // A host that sends what the protocol does not allow is broken: ended, and the effect it was
    // inside (if its record says so) handled as crashed.
    void broken(const std::shared_ptr<ChainHost>& host, const char* what) {
        if (host->failed.load()) return;
        const Shared& s = *host->shared;
        const Call control = Call(s.controlCall.load()), render = Call(s.renderCall.load());
        const uint32_t index = control != Call::None ? s.controlMember.load() : s.renderMember.load();
        if (control != Call::None || render != Call::None)
            if (auto member = blamed(*host, index)) {
                fault(member, AudioEffectGuard::Reason::Rendering, std::string("broke its host's protocol: ") + what);
                return;  // its line says it
            }
        STANDIN_ERR("the effect host of %s sent %s: it is ended", host->names.c_str(), what);
        end(*host);
        if (auto c = host->chainOf()) rebuildSoon(c);
    }

    void readFrom(const std::shared_ptr<ChainHost>& host, std::vector<char>& packet) {
        for (int k = 0; k < kPacketsPerWake && !host->failed.load(); ++k) {
            const ssize_t n = recv(host->socket, packet.data(), packet.size(), MSG_DONTWAIT);
            if (n <= 0) return;
            std::string message;
            bool whole, bad;
            {
                std::lock_guard<std::mutex> lock(host->mutex);
                whole = host->assembler.take(packet.data(), size_t(n), message);
                bad = host->assembler.broken();
            }
            if (bad) return broken(host, "a message that cannot be read");
            if (whole && !handle(host, message)) return;
        }
    }

    std::shared_ptr<HostedMember> memberAt(ChainHost& host, uint32_t index) {
        return index < host.members.size() ? host.members[index] : nullptr;
    }

    std::shared_ptr<HostedMember> blamed(ChainHost& host, uint32_t index) { return memberAt(host, index); }

    // False when the host was found broken.
    bool handle(const std::shared_ptr<ChainHost>& hostRef, const std::string& message) {
        ChainHost& host = *hostRef;
        Reader r(message);
        switch (r.type) {
            case Message::Made: {
                auto member = memberAt(host, r.u32());
                const OSStatus status = OSStatus(r.u32());
                if (!member || !r.ok()) return broken(hostRef, "an answer to a make it was not asked"), false;
                bool allMade, asked;
                {
                    std::lock_guard<std::mutex> lock(host.mutex);
                    asked = host.made < host.members.size();
                    allMade = asked && ++host.made == host.members.size();
                }
                // Not under the host's lock: ending it takes the lock.
                if (!asked) return broken(hostRef, "an answer nobody asked for"), false;
                if (status != noErr) {
                    STANDIN_ERR("the effect \"%s\" could not be made in its host (%d): it plays through",
                                member->name.c_str(), int(status));
                    member->unprepared.store(true);
                    end(host);
                    // Played through from now on, before anyone hears it is skipped.
                    if (auto c = host.chainOf()) rebuild(c);
                    noteEffectUnprepared(member->description, true);
                    changed();
                    return true;
                }
                auto list = readParameters(r);
                const double latency = r.f64();
                const bool hasState = r.u32() != 0;
                std::vector<uint8_t> state = r.bytes();
                if (!r.ok()) return broken(hostRef, "a description that cannot be read"), false;
                takeParameters(*member, std::move(list));
                member->latencySeconds.store(std::isfinite(latency) ? std::clamp(latency, 0.0, 10.0) : 0.0);
                {
                    std::lock_guard<std::mutex> lock(member->mutex);
                    member->hasState = member->hasState || hasState;
                    if (!member->restorePending && !member->stateKnown && hasState) member->lastState = std::move(state);
                }
                STANDIN_INF("the effect \"%s\" is made in its host (process %d, %u parameters)", member->name.c_str(),
                            int(host.pid), unsigned(member->parameterCount.load()));
                // Made only to be described: none of them is on, so the host goes.
                if (allMade) {
                    bool anyOn = false;
                    for (auto& m : host.members) anyOn |= m->bypass.load() == 0;
                    if (!anyOn)
                        if (auto c = host.chainOf()) rebuildSoon(c);
                }
                return true;
            }
            case Message::Configured: {
                const uint32_t serial = r.id;
                const OSStatus status = OSStatus(r.u32());
                const uint32_t count = r.u32();
                bool current;
                {
                    std::lock_guard<std::mutex> lock(host.mutex);
                    current = serial == host.configureSerial;
                }
                if (count > host.members.size()) return broken(hostRef, "more effects than it was given"), false;
                bool all = status == noErr && count == host.members.size();
                std::vector<std::shared_ptr<HostedMember>> unprepared;
                for (uint32_t k = 0; k < count && r.ok(); ++k) {
                    auto member = memberAt(host, r.u32());
                    const OSStatus s = OSStatus(r.u32());
                    const double latency = r.f64();
                    auto list = readParameters(r);
                    if (!member || !r.ok()) return broken(hostRef, "a format's answer that cannot be read"), false;
                    if (!current) continue;
                    if (s != noErr) {
                        STANDIN_ERR("the effect \"%s\" does not take its format in its host (%d): it plays through",
                                    member->name.c_str(), int(s));
                        member->unprepared.store(true);
                        unprepared.push_back(member);
                        all = false;
                        continue;
                    }
                    noteEffectUnprepared(member->description, false);
                    member->latencySeconds.store(std::isfinite(latency) ? std::clamp(latency, 0.0, 10.0) : 0.0);
                    takeParameters(*member, std::move(list));
                }
                if (!r.ok()) return broken(hostRef, "a format's answer that cannot be read"), false;
                if (!current) return true;
                if (!all) {
                    end(host);
                    if (auto c = host.chainOf()) rebuild(c);
                    for (auto& m : unprepared) noteEffectUnprepared(m->description, true);
                    changed();
                    return true;
                }
                becameReady(hostRef);
                return true;
            }
            case Message::State: {
                auto member = memberAt(host, r.u32());
                const OSStatus status = OSStatus(r.u32());
                std::vector<uint8_t> bytes = r.bytes();
                if (!member || !r.ok()) return broken(hostRef, "a state that cannot be read"), false;
                std::lock_guard<std::mutex> lock(member->mutex);
                // A value set that no known state holds yet: the first state known (the one its
                // host reads once it has its format) may already hold it, and is a change then.
                const bool changeOutstanding = member->changedSinceState.load(std::memory_order_relaxed) ||
                                               member->stateDueAt != 0 || member->stateAsked > member->stateAnswered;
                if (r.id != kStateNotice && r.id != 0) {
                    if (r.id > member->stateAsked) return broken(hostRef, "a state nobody asked for"), false;
                    member->stateAnswered = std::max(member->stateAnswered, r.id);
                }
                if (r.id == 0) {
                    // The state a restore left: the program's own, no change of the plug-in's;
                    // the values it brings back settle before a change counts again.
                    member->restorePending = false;
                    member->settledAt = monotonicNanos() + kRestoreSettle;
                }
                if (status == noErr && !member->restorePending) {
                    // A plug-in may have a state only once it has its format.
                    member->hasState = true;
                    if (r.id != 0 && (member->stateKnown || changeOutstanding) && member->lastState != bytes)
                        member->stateSerial.fetch_add(1);
                    member->lastState = std::move(bytes);
                    member->stateKnown = true;
                }
                member->answered.notify_all();
                return true;
            }
            case Message::TextAnswer:
            case Message::ValueAnswer: {
                std::unique_lock<std::mutex> lock(host.mutex);
                auto it = host.asked.find(r.id);
                if (it == host.asked.end() || (it->second != uint32_t(r.type) && it->second != 0))
                    return lock.unlock(), broken(hostRef, "an answer nobody asked for"), false;
                const bool waited = it->second != 0;  // 0: its asker stopped waiting
                host.asked.erase(it);
                if (!waited) return true;
                if (r.type == Message::TextAnswer) {
                    // Kept by its member, not here: no one waits for it.
                    lock.unlock();
                    textAnswered(host, r.id, message);
                    return true;
                }
                host.answers[r.id] = message;
                host.answeredText.notify_all();
                return true;
            }
            default:
                // The plug-ins' own editors: their link reads them.
                if (EffectEditorWire::isEditorMessage(uint32_t(r.type)) && HostedEffectEditorLink::fromHost(hostRef, message))
                    return true;
                return broken(hostRef, "a message it may not send"), false;
        }
    }

    // An asked text that came: kept by its member, and its row told to read it again.
    void textAnswered(ChainHost& host, uint32_t id, const std::string& message) {
        std::shared_ptr<HostedMember> member;
        AudioUnitParameterID parameter = 0;
        float value = 0;
        {
            std::lock_guard<std::mutex> lock(mTextsMutex);
            auto it = mTextRequests.find({&host, id});
            if (it == mTextRequests.end()) return;
            member = it->second.member.lock();
            parameter = it->second.parameter;
            value = it->second.value;
            mTextRequests.erase(it);
        }
        if (!member) return;
        Reader r(message);
        const bool found = r.u32() != 0;
        const std::string text = hostedText(r.text(), kMaxHostedNameBytes);
        {
            std::lock_guard<std::mutex> lock(member->mutex);
            if (member->texts.size() >= kMaxTexts) member->texts.clear();
            member->texts[{parameter, value}] = found && r.ok() ? text : std::string();
        }
        AudioUnitEvent event{};
        event.mEventType = kAudioUnitEvent_ParameterValueChange;
        event.mArgument.mParameter = {member->unit.load(), parameter, kAudioUnitScope_Global, 0};
        if (event.mArgument.mParameter.mAudioUnit) ParameterNotices::notify(nullptr, event, value, mach_absolute_time());
    }

public:
    struct TextRequest {
        std::weak_ptr<HostedMember> member;
        AudioUnitParameterID parameter;
        float value;
    };
    void noteTextRequest(ChainHost* host, uint32_t id, TextRequest request) {
        std::lock_guard<std::mutex> lock(mTextsMutex);
        if (mTextRequests.size() > kMaxTexts) mTextRequests.clear();
        mTextRequests[{host, id}] = std::move(request);
    }

private:
    // Every member made and configured: the chain's members render through this host from now
    // on; the host before it ends.
    void becameReady(const std::shared_ptr<ChainHost>& host) {
        const auto chain = host->chainOf();
        if (!chain) return;
        std::shared_ptr<ChainHost> previous;
        {
            std::lock_guard<std::mutex> lock(chain->mutex);
            if (chain->host == host) {
                // Took another format in place.
                host->ready.store(true, std::memory_order_release);
                changed();
                return;
            }
            if (chain->next != host) return;
            previous = chain->host;
            chain->host = host;
            chain->next.reset();
            place(*chain, host);
        }
        host->ready.store(true, std::memory_order_release);
        if (previous && previous != host) end(*previous);
        STANDIN_INF("the effects %s render in their host (process %d)", host->names.c_str(), int(host->pid));
        changed();
    }

    // Gives each member of the chain its place in host (null: none of them renders in a host).
    // Chain locked.
    void place(EffectChain& chain, const std::shared_ptr<ChainHost>& host) {
        std::vector<std::shared_ptr<HostedMember>> order;
        for (auto& w : chain.order) order.push_back(w.lock());
        std::vector<const Placement*> made(order.size(), nullptr);
        if (host) {
            // Runs: members of the host that follow each other with none of ours between.
            size_t k = 0;
            while (k < order.size()) {
                auto indexIn = [&](size_t at) -> int {
                    if (!order[at]) return -1;
                    for (size_t i = 0; i < host->members.size(); ++i)
                        if (host->members[i] == order[at]) return int(i);
                    return -2;  // one of the chain's not hosted now: it plays its input on
                };
                if (indexIn(k) < 0) {
                    ++k;
                    continue;
                }
                size_t end = k;
                std::vector<std::pair<size_t, int>> run;
                for (; end < order.size() && indexIn(end) != -1; ++end)
                    if (indexIn(end) >= 0) run.emplace_back(end, indexIn(end));
                const uint32_t first = uint32_t(run.front().second), count = uint32_t(run.back().second) - first + 1;
                for (size_t r = 0; r < run.size(); ++r) {
                    auto* p = new Placement;
                    p->host = host;
                    p->index = uint32_t(run[r].second);
                    p->role = r + 1 == run.size() ? Role::Tail : Role::Member;
                    p->first = first;
                    p->count = count;
                    made[run[r].first] = p;
                }
                k = end;
            }
        }
        const int64_t now = monotonicNanos();
        for (size_t k = 0; k < order.size(); ++k) {
            if (!order[k]) continue;
            HostedMember& member = *order[k];
            const Placement* p = made[k];
            if (p) {
                std::lock_guard<std::mutex> lock(member.mutex);
                // A member its host made anew takes the program's values: they are the latest.
                if (member.everHosted) {
                    for (uint32_t w = 0; w < kParameterWords; ++w) {
                        host->shared->members[p->index].fromHostChanged[w].store(0);
                        member.pending[w].store(~uint64_t(0));
                    }
                    member.anyPending.store(true);
                }
                member.everHosted = true;
                host->shared->members[p->index].bypass.store(member.bypass.load());
            }
            const Placement* old = member.placement.exchange(p, std::memory_order_acq_rel);
            if (old) retire(old, now);
            if (p) pushPending(member);
        }
    }

    void retire(const Placement* p, int64_t now) {
        std::lock_guard<std::mutex> lock(mRetiredMutex);
        mRetired.emplace_back(p, now + kRetireAfter);
    }

public:
    // The chain's host made again for its members as they are (its members not bypassed, alive,
    // prepared and not faulted, at the first initialised one's format; one not initialised yet
    // is made and takes that format, or none while no member has one).
    void rebuild(const std::shared_ptr<EffectChain>& chain) {
        std::vector<std::shared_ptr<HostedMember>> active;
        double rate = 0;
        uint32_t channels = 0, maxFrames = 0;
        std::shared_ptr<ChainHost> current;
        {
            std::lock_guard<std::mutex> lock(chain->mutex);
            chain->rebuildAt = 0;
            current = chain->next ? chain->next : chain->host;
            std::vector<std::shared_ptr<HostedMember>> candidates;
            for (auto& w : chain->order) {
                auto m = w.lock();
                if (!m || !m->alive.load() || m->faulted.load() || m->unprepared.load()) continue;
                // One bypassed here is made only to learn its parameters (its controls are read
                // and shown while it is off), then no host keeps it.
                if (m->bypass.load() && m->parametersKnown.load()) continue;
                candidates.push_back(m);
                std::lock_guard<std::mutex> mlock(m->mutex);
                if (rate == 0 && m->rate > 0) {
                    rate = m->rate;
                    channels = m->channels;
                }
            }
            for (auto& m : candidates) {
                std::lock_guard<std::mutex> mlock(m->mutex);
                if (m->rate > 0 && (m->rate != rate || m->channels != channels)) {
                    STANDIN_WRN("the effect \"%s\" is in another format than its chain's: it plays through",
                                m->name.c_str());
                    continue;
                }
                maxFrames = std::max(maxFrames, m->maxFrames);
                active.push_back(m);
            }
            // One host renders at most kMaxMembers; those after them play through, as effects
            // their host could not make (not marked by plug-in: the same one may render before).
            for (size_t i = kMaxMembers; i < active.size(); ++i) {
                STANDIN_WRN("the effect \"%s\" is past the %u effects one host renders: it plays through",
                            active[i]->name.c_str(), unsigned(kMaxMembers));
                active[i]->unprepared.store(true);
            }
            if (active.size() > kMaxMembers) active.resize(kMaxMembers);
            if (current && !current->failed.load() && current->members == active) {
                if (rate == 0 || (current->rate == rate && current->channels == channels &&
                                  current->maxFrames >= std::min(maxFrames, kMaxFrames)))
                    return;
                // The same effects in another format: the host takes it, no new host.
                reconfigure(*current, rate, channels, std::min(maxFrames, kMaxFrames));
                changed();
                return;
            }
            if (active.empty()) {
                // Nothing active: no host at all.
                if (chain->host) end(*chain->host);
                if (chain->next) end(*chain->next);
                chain->host.reset();
                chain->next.reset();
                place(*chain, nullptr);
                changed();
                return;
            }
        }
        auto host = start(chain, active, rate, channels, std::min(maxFrames, kMaxFrames));
        std::lock_guard<std::mutex> lock(chain->mutex);
        if (chain->next) end(*chain->next);
        chain->next = host;
        if (!host) {
            // No host starts: the members play through.
            if (chain->host) end(*chain->host);
            chain->host.reset();
            place(*chain, nullptr);
        }
        changed();
    }

private:
    void reconfigure(ChainHost& host, double rate, uint32_t channels, uint32_t maxFrames) {
        host.ready.store(false);  // its runs play their input until it has taken the format
        uint32_t serial;
        {
            std::lock_guard<std::mutex> lock(host.mutex);
            host.rate = rate;
            host.channels = channels;
            host.maxFrames = maxFrames;
            serial = ++host.configureSerial;
        }
        host.periodNanos.store(int64_t(double(std::max<uint32_t>(maxFrames, 1)) * 1e9 / rate));
        host.send(Writer(Message::Configure, serial).f64(rate).u32(channels).u32(maxFrames).take());
    }

    std::shared_ptr<ChainHost> start(const std::shared_ptr<EffectChain>& chain,
                                     const std::vector<std::shared_ptr<HostedMember>>& members, double rate,
                                     uint32_t channels, uint32_t maxFrames) {
        return EffectHostSupervisor::startHost(chain, members, rate, channels, maxFrames);
    }

    // The host's process ended (or its socket hung up): a fault unless the program ended it.
    // The process is the host's warden, which leaves as the host ended (its status, or the signal
    // that killed it) once every process below it is gone, and holds the socket till then.
    void died(const std::shared_ptr<ChainHost>& host) {
        if (host->gone.load()) return;
        siginfo_t info{};
        const bool left = waitid(P_PID, id_t(host->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
        if (!left && !host->ending.load()) {
            // The socket closes a moment before the warden's end can be read (or the host shut its
            // end down): judged by how it ended once it has (its pidfd), the warden told to end it
            // all in case it has not begun to.
            epoll_ctl(mEpoll, EPOLL_CTL_DEL, host->socket, nullptr);
            kill(host->pid, kEndHostSignal);
            return;
        }
        const Shared& s = *host->shared;
        const Call faulted = Call(s.faultCall.load());
        const Call control = Call(s.controlCall.load());
        const Call render = Call(s.renderCall.load());
        if (!host->ending.load()) {
            // The call a fatal signal came to, as the host wrote it; else the one it was inside.
            const Call call = faulted != Call::None ? faulted : control != Call::None ? control : render;
            const uint32_t index = faulted != Call::None  ? s.faultMember.load()
                                   : control != Call::None ? s.controlMember.load()
                                                           : s.renderMember.load();
            const bool fatal = info.si_pid != 0 && (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) &&
                               info.si_status != SIGKILL;
            auto chain = host->chainOf();
            if (call == Call::None && !fatal && chain && idleDeathForgiven(*chain)) {
                // Ended from outside while no plug-in code ran (killed, or a logout's signal): no
                // fault of an effect; its chain is made again with the effects' last state.
                STANDIN_WRN("the effect host of %s ended while idle: it is made again", host->names.c_str());
                host->failed.store(true);
                host->ready.store(false);
                host->ending.store(true);  // judged once
                kill(-host->pid, SIGKILL);
                reap(host);
                rebuildSoon(chain);
                return;
            }
            auto member = blamed(*host, index);
            if (!member && !host->members.empty()) member = host->members.front();
            if (member)
                fault(member,
                      call == Call::Render || call == Call::None || call == Call::Parameter
                          ? AudioEffectGuard::Reason::Rendering
                          : AudioEffectGuard::Reason::Loading,
                      std::string("ended while inside its ") + callName(call));
        }
        host->failed.store(true);
        host->ready.store(false);
        kill(-host->pid, SIGKILL);
        reap(host);
    }

    // A chain's host that dies idle is made again a few times a minute; more often, the first
    // of its effects is held for it.
    bool idleDeathForgiven(EffectChain& chain) {
        const int64_t now = monotonicNanos();
        std::lock_guard<std::mutex> lock(chain.mutex);
        while (!chain.idleDeaths.empty() && now - chain.idleDeaths.front() > kIdleDeathWindow) chain.idleDeaths.pop_front();
        chain.idleDeaths.push_back(now);
        return chain.idleDeaths.size() <= kIdleDeathsForgiven;
    }

    void reap(const std::shared_ptr<ChainHost>& host) {
        // Killed or ending: its process is gone in a moment; a zombie is collected at the next tick.
        siginfo_t info{};
        if (waitid(P_PID, id_t(host->pid), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0) {
            if (errno != ECHILD) return;  // not yet: the pidfd wakes us again
        }
        host->gone.store(true);
        host->failed.store(true);
        logMisses(*host, monotonicNanos(), true);  // the last ones, however soon after the line before
        HostedEffectEditorLink::hostGone(*host);
        host->answeredText.notify_all();
        for (auto& m : host->members) {
            std::lock_guard<std::mutex> lock(m->mutex);
            m->answered.notify_all();
        }
        std::lock_guard<std::mutex> lock(mMutex);
        epoll_ctl(mEpoll, EPOLL_CTL_DEL, host->socket, nullptr);
        epoll_ctl(mEpoll, EPOLL_CTL_DEL, host->pidfd, nullptr);
        mHosts.erase(std::remove(mHosts.begin(), mHosts.end(), host), mHosts.end());
        // Its memory goes once no data thread can hold it any more.
        std::lock_guard<std::mutex> retiredLock(mRetiredMutex);
        mRetiredHosts.emplace_back(host, monotonicNanos() + kRetireAfter);
    }

    void tick() {
        const int64_t now = monotonicNanos();
        std::vector<std::shared_ptr<EffectChain>> waiting, due, done;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            waiting = mDue;
        }
        // A chain's lock is never taken under the supervisor's own.
        for (auto& chain : waiting) {
            std::lock_guard<std::mutex> clock(chain->mutex);
            if (chain->rebuildAt == 0 || now >= chain->rebuildAt) done.push_back(chain);
            if (chain->rebuildAt != 0 && now >= chain->rebuildAt) due.push_back(chain);
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDue.erase(std::remove_if(mDue.begin(), mDue.end(),
                                      [&](auto& c) { return std::find(done.begin(), done.end(), c) != done.end(); }),
                       mDue.end());
        }
        {
            std::lock_guard<std::mutex> lock(mRetiredMutex);
            while (!mRetired.empty() && mRetired.front().second <= now) {
                delete mRetired.front().first;
                mRetired.pop_front();
            }
            while (!mRetiredHosts.empty() && mRetiredHosts.front().second <= now) mRetiredHosts.pop_front();
        }
        for (auto& chain : due) rebuild(chain);
        for (auto& host : hosts()) watch(host, now);
        HostedEffectEditorLink::deliver();
    }

    void watch(const std::shared_ptr<ChainHost>& hostRef, int64_t now) {
        ChainHost& host = *hostRef;
        flush(host);
        if (host.gone.load()) return;
        // Also while it ends: its runs may have missed cycles until their new host took them.
        logMisses(host, now);
        if (host.ending.load()) {
            int64_t endAt;
            bool told;
            {
                std::lock_guard<std::mutex> lock(host.mutex);
                endAt = host.endAt;
                told = host.wardenTold;
            }
            if (endAt != 0 && now >= endAt) {
                if (told)
                    kill(-host.pid, SIGKILL);
                else
                    stop(host);  // it did not leave when asked
            }
            reap(hostRef);
            return;
        }
        const Shared& s = *host.shared;
        const int64_t period = host.periodNanos.load(std::memory_order_relaxed);
        const int64_t renderLimit = std::min(std::max(kRenderLimitPeriods * period, gRenderLimitLeast.load()),
                                             std::max(kRenderLimitMost, gRenderLimitLeast.load()));
        const Call render = Call(s.renderCall.load());
        const Call control = Call(s.controlCall.load());
        if (render != Call::None && now - s.renderSince.load() > renderLimit) {
            if (auto member = blamed(host, s.renderMember.load())) {
                fault(member, AudioEffectGuard::Reason::Hang,
                      std::string("has not returned from its ") + callName(render) + " for " +
                          std::to_string((now - s.renderSince.load()) / kMs) + " ms");
                return;
            }
        }
        if (control != Call::None) {
            const int64_t limit = isLongCall(control) ? gLoadLimit.load() : gRequestLimit.load();
            if (now - s.controlSince.load() > limit)
                if (auto member = blamed(host, s.controlMember.load())) {
                    fault(member, AudioEffectGuard::Reason::Hang,
                          std::string("has not returned from its ") + callName(control) + " for " +
                              std::to_string((now - s.controlSince.load()) / kMs) + " ms");
                    return;
                }
        }
        if (!host.ready.load() && control == Call::None && now - host.startedAt > gLoadLimit.load() + kEndGrace) {
            // Not inside any call and still not ready: it will not become ready.
            fault(host.members.front(), AudioEffectGuard::Reason::Hang,
                  "has not become ready in its host for " + std::to_string((now - host.startedAt) / kMs) + " ms");
            return;
        }
        if (now - host.badWindowAt >= 1000 * kMs) {
            host.badWindowAt = now;
            host.badAtWindow.assign(host.members.size(), 0);
            for (size_t i = 0; i < host.members.size(); ++i) host.badAtWindow[i] = s.members[i].badCycles.load();
        }
        for (size_t i = 0; i < host.members.size(); ++i) {
            const MemberShared& ms = s.members[i];
            // Output no device may play, twice in a row or ten times in a second: the effect's fault.
            if (ms.badRun.load() >= 2 || ms.badCycles.load() - host.badAtWindow[i] >= 10) {
                fault(host.members[i], AudioEffectGuard::Reason::Rendering,
                      "played output that is not finite or past +40 dBFS");
                return;
            }
        }
        if (host.ready.load()) {
            EffectHostSupervisor::takeHostValues(host);
            bool pushed = false;
            for (auto& m : host.members) {
                if (m->anyPending.load()) {
                    pushPending(*m);
                    pushed = true;
                }
                refreshState(host, *m, now);
            }
            // While no cycle comes (its devices rest), the host's main thread takes the values.
            if (pushed) host.send(Writer(Message::Parameters).take());
        }
    }

    void refreshState(ChainHost& host, HostedMember& member, int64_t now) {
        uint32_t index = 0;
        for (; index < host.members.size() && host.members[index].get() != &member; ++index) {}
        bool ask = false;
        {
            std::lock_guard<std::mutex> lock(member.mutex);
            const bool changed = member.changedSinceState.exchange(false);
            if (changed && now >= member.settledAt && member.stateDueAt == 0) member.stateDueAt = now + kStateRefresh;
            if (member.stateDueAt != 0 && now >= member.stateDueAt && member.hasState) {
                member.stateDueAt = 0;
                ask = true;
            }
        }
        if (ask) requestState(host, member, index);
    }

    void logMisses(ChainHost& host, int64_t now, bool last = false) {
        const uint64_t missed = host.missed.load(std::memory_order_relaxed);
        if (missed == host.missedLogged || (!last && now - host.missedLoggedAt < kMissLogEvery)) return;
        // The member that spent the most time rendering since the last line is named.
        std::string slowest;
        uint64_t most = 0;
        host.renderNanosLogged.resize(host.members.size(), 0);
        for (size_t i = 0; i < host.members.size(); ++i) {
            const uint64_t spent = host.shared->members[i].renderNanos.load();
            const uint64_t since = spent - host.renderNanosLogged[i];
            host.renderNanosLogged[i] = spent;
            if (since > most) {
                most = since;
                slowest = host.members[i]->name;
            }
        }
        const uint64_t now_missed = missed - host.missedLogged;
        STANDIN_WRN("the effects %s missed their time in %llu cycles (%llu in all): those played their input, "
                    "faded%s%s",
                    host.names.c_str(), (unsigned long long)now_missed, (unsigned long long)missed,
                    slowest.empty() ? "" : "; the slowest is ", slowest.c_str());
        host.missedLogged = missed;
        host.missedLoggedAt = now;
    }

public:
    uint32_t requestState(ChainHost& host, HostedMember& member, uint32_t index) {
        // The values set so far belong to the state asked for.
        if (member.anyPending.load()) pushPending(member);
        uint32_t id;
        {
            std::lock_guard<std::mutex> lock(host.mutex);
            id = host.nextId++;
        }
        {
            std::lock_guard<std::mutex> lock(member.mutex);
            member.stateAsked = std::max(member.stateAsked, id);
        }
        host.send(Writer(Message::GetState, id).u32(index).take());
        return id;
    }

    // Supervisor thread, or a sender: what the socket takes now goes; the rest waits for room.
    void flush(ChainHost& host) {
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

    void add(const std::shared_ptr<ChainHost>& host) {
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

private:
    std::mutex mMutex;
    std::vector<std::shared_ptr<ChainHost>> mHosts;
    std::vector<std::weak_ptr<HostedMember>> mMembers;
    std::vector<std::shared_ptr<EffectChain>> mDue;
    std::mutex mRetiredMutex;  // a leaf: taken under any other lock, none under it
    std::deque<std::pair<const Placement*, int64_t>> mRetired;
    std::deque<std::pair<std::shared_ptr<ChainHost>, int64_t>> mRetiredHosts;
    int mEpoll = -1, mWake = -1;
    std::atomic<bool> mExiting{false};  // the process exits: the thread leaves
    std::mutex mLeftMutex;
    std::condition_variable mLeftChanged;
    bool mLeft = false;  // under mLeftMutex
    std::mutex mTextsMutex;
    std::map<std::pair<ChainHost*, uint32_t>, TextRequest> mTextRequests;
};

}  // namespace

ParameterList::~ParameterList() {
    for (auto& p : names) CFRelease(p);
}

HostedMember::HostedMember()
    : values(new std::atomic<float>[kMaxParameters]),
      minimum(new std::atomic<float>[kMaxParameters]),
      maximum(new std::atomic<float>[kMaxParameters]),
      ids(new std::atomic<uint32_t>[kMaxParameters]),
      writable(new std::atomic<bool>[kMaxParameters]) {
    for (auto& w : pending) w.store(0);
}

ChainHost::~ChainHost() {
    if (shared) munmap(shared, sizeof(Shared));
    if (socket >= 0) close(socket);
    if (pidfd >= 0) close(pidfd);
}

void ChainHost::send(const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& p : packets(message)) outgoing.push_back(std::move(p));
    }
    Supervisor::get().flush(*this);
}

namespace EffectHostSupervisor {

void rebuildSoon(const std::shared_ptr<EffectChain>& chain) { Supervisor::get().rebuildSoon(chain); }
void end(ChainHost& host) { Supervisor::get().end(host); }
std::vector<std::shared_ptr<ChainHost>> hosts() { return Supervisor::get().hosts(); }
void fault(const std::shared_ptr<HostedMember>& member, AudioEffectGuard::Reason reason, const std::string& why) {
    Supervisor::get().fault(member, reason, why);
}
uint32_t requestState(ChainHost& host, HostedMember& member, uint32_t index) {
    return Supervisor::get().requestState(host, member, index);
}
void wake() { Supervisor::get().wake(); }
void addMember(const std::shared_ptr<HostedMember>& member) { Supervisor::get().addMember(member); }
void watch(const std::shared_ptr<ChainHost>& host) { Supervisor::get().add(host); }
std::vector<std::shared_ptr<HostedMember>> members() { return Supervisor::get().members(); }
void retire(const Placement* placement) {
    if (placement) Supervisor::get().retire(placement);
}
void noteTextRequest(ChainHost* host, uint32_t id, const std::shared_ptr<HostedMember>& member,
                     AudioUnitParameterID parameter, float value) {
    Supervisor::get().noteTextRequest(host, id, {member, parameter, value});
}

void pushPending(HostedMember& member) {
    const Placement* p = member.placement.load(std::memory_order_acquire);
    if (!p || !p->host || p->host->failed.load()) return;
    member.anyPending.store(false);
    MemberShared& ms = p->host->shared->members[p->index];
    const uint32_t count = member.parameterCount.load(std::memory_order_acquire);
    bool any = false;
    for (uint32_t w = 0; w < kParameterWords && w * 64 < count; ++w) {
        uint64_t bits = member.pending[w].exchange(0);
        while (bits) {
            const uint32_t slot = w * 64 + uint32_t(__builtin_ctzll(bits));
            bits &= bits - 1;
            if (slot >= count || !member.writable[slot].load()) continue;
            ms.toHost[slot].store(member.values[slot].load(std::memory_order_relaxed), std::memory_order_relaxed);
            ms.toHostDirty[w].fetch_or(uint64_t(1) << (slot % 64), std::memory_order_release);
            any = true;
        }
    }
    if (any) p->host->shared->toHostSerial.fetch_add(1, std::memory_order_release);
}

void takeHostValues(ChainHost& host) noexcept {
    Shared& s = *host.shared;
    const uint32_t serial = s.fromHostSerial.load(std::memory_order_acquire);
    if (serial == host.fromHostSeen.load(std::memory_order_relaxed)) return;
    // The host decides how many values change: the data thread takes a bounded number a cycle,
    // the rest in the cycles after (their bits stay set, the serial unseen).
    uint32_t left = kHostValuesPerCycle;
    for (size_t i = 0; i < host.members.size() && i < kMaxMembers; ++i) {
        HostedMember& member = *host.members[i];
        MemberShared& ms = s.members[i];
        const uint32_t count = member.parameterCount.load(std::memory_order_acquire);
        const AudioUnit unit = member.unit.load(std::memory_order_relaxed);
        for (uint32_t w = 0; w < kParameterWords && w * 64 < count; ++w) {
            if (ms.fromHostChanged[w].load(std::memory_order_relaxed) == 0) continue;
            uint64_t bits = ms.fromHostChanged[w].exchange(0, std::memory_order_acquire);
            const uint64_t pending = member.pending[w].load(std::memory_order_relaxed);
            while (bits) {
                if (left == 0) {
                    ms.fromHostChanged[w].fetch_or(bits, std::memory_order_relaxed);
                    return;
                }
                const uint32_t slot = w * 64 + uint32_t(__builtin_ctzll(bits));
                bits &= bits - 1;
                --left;
                if (slot >= count || (pending >> (slot % 64)) & 1) continue;  // the program's value is newer
                float v = ms.fromHost[slot].load(std::memory_order_relaxed);
                if (!std::isfinite(v)) continue;
                v = std::clamp(v, member.minimum[slot].load(std::memory_order_relaxed),
                               member.maximum[slot].load(std::memory_order_relaxed));
                if (member.values[slot].exchange(v, std::memory_order_relaxed) == v) continue;
                if (member.writable[slot].load(std::memory_order_relaxed))
                    member.changedSinceState.store(true, std::memory_order_relaxed);
                if (unit)
                    ParameterNotices::unitChanged(
                        {unit, member.ids[slot].load(std::memory_order_relaxed), kAudioUnitScope_Global, 0}, v);
            }
        }
    }
    host.fromHostSeen.store(serial, std::memory_order_relaxed);
}

void changed() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(gChangeMutex);
        handler = gChangeHandler;
    }
    if (handler) handler();
}

void setChangeHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(gChangeMutex);
    gChangeHandler = std::move(handler);
}

}  // namespace EffectHostSupervisor

}  // namespace AudioToolboxInternal

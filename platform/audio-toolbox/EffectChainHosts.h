#pragma once
// Internal: what the program keeps of effects that run in effect hosts (EffectHosts.h).
// - HostedMember: one effect (one proxy unit, HostedEffectUnit): its values, descriptions and
//   last state, whichever host renders it now; it outlives its hosts.
// - ChainHost: one host process, the members it was made with (by index), its shared mapping and
//   its socket.
// - EffectChain: the effects of one chain in the order they render, with the units of ours
//   between them; its active members (not bypassed, prepared, not faulted) run in one host, each
//   run of them without one of ours between handed over at once by the run's last (its tail).
// - Placement: where a member renders now (host, index, its run): swapped whole when the chain
//   gets a new host; what the data thread reads without a lock. Hosts and placements that were
//   replaced are kept a while before they are freed (no data thread still holds them then).
// EffectHostSupervisor.cpp runs the hosts: requests, answers, faults, the chains' hosts made
// again; EffectHostStart.cpp starts them; HostedEffectUnit.cpp is the proxy unit and its hand-off.

#include "audio-toolbox/AudioComponent.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/EffectHostWire.h"

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace AudioToolboxInternal {

class Component;
class AudioUnitBase;
struct ChainHost;
struct EffectChain;

struct ParameterEntry {
    AudioUnitParameterID id = 0;
    AudioUnitParameterInfo info{};  // name copied; CF names below, owned by the list
    std::vector<std::string> valueStrings;
    float reportedValue = 0;  // the value the host described, and its text when it has one
    bool hasText = false;
    std::string text;
};

// A parameter list as a host reported it; replaced whole, never changed.
struct ParameterList {
    ~ParameterList();
    std::vector<ParameterEntry> entries;
    std::map<AudioUnitParameterID, uint32_t> slots;
    std::vector<CFStringRef> names;  // kept for the descriptions' CF names
    int slotOf(AudioUnitParameterID id) const {
        auto it = slots.find(id);
        return it == slots.end() ? -1 : int(it->second);
    }
};

enum class Role : uint32_t { None, Member, Tail };

struct Placement {
    std::shared_ptr<ChainHost> host;
    uint32_t index = 0;             // the member's in its host
    Role role = Role::None;
    uint32_t first = 0, count = 0;  // a tail's run, by member index
};

struct HostedMember {
    HostedMember();
    std::string key, name;
    std::string makeFields;  // its Make request's fields (makeFields), read when its unit was made
    AudioComponentDescription description{};
    std::atomic<AudioUnit> unit{nullptr};  // its proxy's handle while it lives, for notices
    std::atomic<bool> alive{true};
    std::atomic<bool> faulted{false};     // marked and bypassed: no host renders it again
    std::atomic<bool> unprepared{false};  // its host could not make it or take its format
    std::atomic<uint32_t> bypass{0};
    // The proxy's format once initialised (rate 0 before), under mutex.
    double rate = 0;
    uint32_t channels = 0, maxFrames = 0;

    // Values by slot: the program's view, any thread. pending: set by the program and not yet
    // handed to a host; writable: a value the program may set.
    std::unique_ptr<std::atomic<float>[]> values, minimum, maximum;
    std::unique_ptr<std::atomic<uint32_t>[]> ids;
    std::unique_ptr<std::atomic<bool>[]> writable;
    std::atomic<uint32_t> parameterCount{0};
    std::atomic<bool> parametersKnown{false};
    std::atomic<uint64_t> pending[EffectHostWire::kParameterWords];
    std::atomic<bool> anyPending{false};
    std::atomic<double> latencySeconds{0};
    std::atomic<bool> changedSinceState{false};  // a value it keeps in its state changed
    std::atomic<uint32_t> stateSerial{0};        // bumped when the plug-in's state changed by itself or by values set

    std::atomic<const Placement*> placement{nullptr};

    std::mutex mutex;  // guards what follows
    std::shared_ptr<const ParameterList> parameters;
    std::shared_ptr<EffectChain> chain;
    bool hasState = false;
    bool stateKnown = false;
    std::vector<uint8_t> lastState;
    bool restorePending = false;  // a state set that its host has not reported back yet
    bool everHosted = false;      // its values are the program's from then on
    std::map<std::pair<AudioUnitParameterID, float>, std::string> texts;  // answers of its host
    std::vector<std::pair<AudioUnitParameterID, float>> earlySets;  // set before its parameters were known
    std::condition_variable answered;
    uint32_t stateAsked = 0, stateAnswered = 0;  // ids of the last GetState asked and answered
    int64_t stateDueAt = 0;
    int64_t settledAt = 0;  // the values of the last restore are no change until then
};

struct ChainHost {
    ~ChainHost();
    std::string names;  // its members', for the log
    pid_t pid = -1;
    int socket = -1, pidfd = -1;
    EffectHostWire::Shared* shared = nullptr;
    std::vector<std::shared_ptr<HostedMember>> members;  // by index
    double rate = 0;
    uint32_t channels = 0, maxFrames = 0;

    std::atomic<bool> ready{false};   // every member made and configured: its chain renders through it
    std::atomic<bool> failed{false};  // faulted or ended: renders nothing more
    std::atomic<bool> ending{false};  // the program ends it: its death is no fault
    std::atomic<bool> gone{false};    // its process ended and was reaped
    std::atomic<int64_t> periodNanos{0};
    std::atomic<uint64_t> missed{0};
    std::atomic<uint32_t> fromHostSeen{0};
    int64_t startedAt = 0;
    int64_t endAt = 0;  // when its warden is told to end it after an end request, or its group is killed
                        // after that (wardenTold)
    bool wardenTold = false;
    uint64_t missedLogged = 0;
    int64_t missedLoggedAt = 0;
    std::vector<uint64_t> renderNanosLogged;
    int64_t badWindowAt = 0;             // the supervisor's: unplayable cycles counted a second at a time
    std::vector<uint64_t> badAtWindow;

    std::mutex mutex;  // guards what follows
    std::deque<std::string> outgoing;  // packets not yet sent
    EffectHostWire::Assembler assembler;
    uint32_t made = 0;  // members whose Made came
    uint32_t configureSerial = 0;
    uint32_t nextId = 1;
    std::map<uint32_t, std::string> answers;  // text answers asked for and come
    std::map<uint32_t, uint32_t> asked;       // ids of requests asked and not answered, by kind
    std::condition_variable answeredText;
    std::shared_ptr<EffectChain> chain;  // the chain it renders (a host may pass to another chain)

    void send(const std::string& message);
    std::shared_ptr<EffectChain> chainOf() {
        std::lock_guard<std::mutex> lock(mutex);
        return chain;
    }
};

struct EffectChain {
    std::mutex mutex;
    // In render order; null for a unit of ours between the members.
    std::vector<std::weak_ptr<HostedMember>> order;
    std::shared_ptr<ChainHost> host;  // renders the chain now
    std::shared_ptr<ChainHost> next;  // being made to render it
    int64_t rebuildAt = 0;            // a host to be made for its members as they are now
    std::deque<int64_t> idleDeaths;   // when its hosts died while no plug-in code ran
};

// The effect hosts' supervisor (EffectHostSupervisor.cpp).
namespace EffectHostSupervisor {

// Any thread but an audio one: the chain's host is made again for its members as they are,
// a moment from now (several changes of one edit make one host).
void rebuildSoon(const std::shared_ptr<EffectChain>& chain);
// Ends the host: a request, then its group killed after a grace.
void end(ChainHost& host);
// Every host now alive or being made.
std::vector<std::shared_ptr<ChainHost>> hosts();
// Marks the member's effect, bypasses every instance of it and makes their chains' hosts again
// without it; tells the handler.
void fault(const std::shared_ptr<HostedMember>& member, AudioEffectGuard::Reason reason, const std::string& why);
uint32_t requestState(ChainHost& host, HostedMember& member, uint32_t index);
// The member's values the program set, handed to its host now (any thread but an audio one).
void pushPending(HostedMember& member);
// The values a host published, taken into its members' (any thread; allocates nothing).
void takeHostValues(ChainHost& host) noexcept;
void wake();
void addMember(const std::shared_ptr<HostedMember>& member);
// The supervisor watches the host from now on (its socket, its process).
void watch(const std::shared_ptr<ChainHost>& host);
// A host for members at the format (rate 0: made, not configured yet), its requests sent
// (EffectHostStart.cpp); null when it does not start. The supervisor's thread only: the
// parent-death signal follows the thread that started a process.
std::shared_ptr<ChainHost> startHost(const std::shared_ptr<EffectChain>& chain,
                                     const std::vector<std::shared_ptr<HostedMember>>& members, double rate,
                                     uint32_t channels, uint32_t maxFrames);
std::vector<std::shared_ptr<HostedMember>> members();
// Freed once no data thread can hold it any more.
void retire(const Placement* placement);
// A text asked of a host for a member's parameter value: kept when it comes.
void noteTextRequest(ChainHost* host, uint32_t id, const std::shared_ptr<HostedMember>& member,
                     AudioUnitParameterID parameter, float value);
void setChangeHandler(std::function<void()> handler);
// Tells the change handler (hosts ready, not prepared, faulted).
void changed();

}  // namespace EffectHostSupervisor

// The fields of a Make request for the component after the member index (EffectHostStart.cpp).
std::string makeFields(const Component& component);

// Limits, which tests may change (HostedEffectUnit.cpp).
extern std::atomic<int64_t> gDeadlineLeast, gRenderLimitLeast, gRequestLimit, gLoadLimit;
extern std::atomic<bool> gHostingEnabled;

}  // namespace AudioToolboxInternal

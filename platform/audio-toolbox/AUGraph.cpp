// Processing graphs. The graph keeps its nodes and wanted connections; on an initialised graph
// AUGraphUpdate turns them into a plan (every input element of every node and its source) and
// applies it with the render gates of the units held, so a render cycle sees either the old
// topology or the new one. When a unit is rendering, the blocking form waits for that render
// to end; the form with an out flag leaves the plan to the output unit's IO thread, which
// applies it before a later cycle (trying the gates, never waiting). Removed units are
// disposed of once no plan can reach them.

#include "audio-toolbox/AUGraph.h"

#include "audio-toolbox/AudioUnitBase.h"
#include "audio-toolbox/HALOutputUnit.h"
#include "audio-toolbox/HostedEffectUnit.h"
#include "stand-in-log/StandInLog.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

STANDIN_LOG_MODULE("AudioToolbox");

using AudioToolboxInternal::AudioUnitBase;
using AudioToolboxInternal::HALOutputUnit;

struct OpaqueAUGraph {
    struct Node {
        AUNode id;
        AudioComponentDescription description;
        AudioUnitBase* unit = nullptr;
        bool skipped = false;  // an effect that could not be initialised: its input feeds on past it
    };
    struct Connection {
        AUNode source;
        UInt32 sourceBus;
        AUNode dest;
        UInt32 destBus;
    };
    struct Write {
        AudioUnitBase* unit;
        UInt32 bus;
        AudioUnitBase* source;
        UInt32 sourceBus;
    };

    std::vector<Node> nodes;
    std::vector<Connection> connections;
    AUNode nextID = 1;
    bool open = false;
    bool initialized = false;

    // The plan; owned by the control thread in state 0, by whoever applies it in state 2.
    std::vector<Write> plan;
    std::vector<AudioUnitBase*> planUnits;
    std::atomic<int> planState{0};  // 0 none or applied, 1 waiting for the IO thread, 2 being applied
    std::vector<AudioUnitBase*> removedSincePlan;  // still reachable through the applied topology
    std::vector<AudioUnitBase*> removedInPlan;     // unreachable once the plan is applied
    HALOutputUnit* hooked = nullptr;

    Node* node(AUNode id) {
        for (auto& n : nodes)
            if (n.id == id) return &n;
        return nullptr;
    }
    HALOutputUnit* outputUnit() {
        for (auto& n : nodes)
            if (n.description.componentType == kAudioUnitType_Output &&
                n.description.componentSubType == kAudioUnitSubType_HALOutput && n.unit)
                return static_cast<HALOutputUnit*>(n.unit);
        return nullptr;
    }
};

namespace {

void dispose(AudioUnitBase* unit) {
    if (unit == nullptr) return;
    unit->prepareForDisposal();
    unit->uninitialize();
    delete unit;
}

OSStatus instantiate(OpaqueAUGraph::Node& n) {
    if (n.unit) return noErr;
    AudioComponentDescription d = n.description;
    AudioComponent c = AudioComponentFindNext(nullptr, &d);
    if (c == nullptr) return badComponentType;
    AudioComponentInstance instance = nullptr;
    const OSStatus status = AudioComponentInstanceNew(c, &instance);
    if (status == noErr) n.unit = AudioUnitBase::from(instance);
    return status;
}

// The node that feeds a skipped effect's consumers: the first source up its inputs that is not skipped.
OpaqueAUGraph::Node* feedingSource(OpaqueAUGraph& g, OpaqueAUGraph::Node* s, UInt32& bus) {
    for (size_t hops = 0; s && s->skipped && hops <= g.nodes.size(); ++hops) {
        OpaqueAUGraph::Node* up = nullptr;
        for (const auto& c : g.connections)
            if (c.dest == s->id && c.destBus == 0) {
                up = g.node(c.source);
                bus = c.sourceBus;
            }
        s = up;
    }
    return s && !s->skipped ? s : nullptr;
}

bool isEffect(const AudioComponentDescription& d) {
    return d.componentType == kAudioUnitType_Effect || d.componentType == kAudioUnitType_MusicEffect;
}

std::mutex gUnpreparedMutex;
std::vector<AudioComponentDescription> gUnprepared;  // effects whose last initialisation in a graph failed

void noteUnprepared(const AudioComponentDescription& d, bool failed) {
    std::lock_guard<std::mutex> lock(gUnpreparedMutex);
    auto same = [&d](const AudioComponentDescription& e) {
        return e.componentType == d.componentType && e.componentSubType == d.componentSubType &&
               e.componentManufacturer == d.componentManufacturer;
    };
    const auto it = std::find_if(gUnprepared.begin(), gUnprepared.end(), same);
    if (failed && it == gUnprepared.end()) gUnprepared.push_back(d);
    if (!failed && it != gUnprepared.end()) gUnprepared.erase(it);
}

}  // namespace

void AudioToolboxInternal::noteEffectUnprepared(const AudioComponentDescription& d, bool unprepared) {
    noteUnprepared(d, unprepared);
}

namespace {

// An effect that fails to initialise is skipped, alone: the mix goes on without it.
OSStatus initializeNode(OpaqueAUGraph::Node& n) {
    const OSStatus s = n.unit->initialize();
    if (isEffect(n.description)) {
        noteUnprepared(n.description, s != noErr);
        n.skipped = s != noErr;
        if (s != noErr) {
            STANDIN_ERR("initialising effect node %d failed: %d; the graph runs without it", int(n.id), int(s));
            return noErr;
        }
    }
    return s;
}

void buildPlan(OpaqueAUGraph& g) {
    g.plan.clear();
    g.planUnits.clear();
    for (auto& n : g.nodes) {
        if (!n.unit) continue;
        g.planUnits.push_back(n.unit);
        for (UInt32 bus = 0; bus < n.unit->inputCount(); ++bus) {
            OpaqueAUGraph::Write w{n.unit, bus, nullptr, 0};
            for (const auto& c : g.connections)
                if (c.dest == n.id && c.destBus == bus)
                    if (UInt32 sourceBus = c.sourceBus; auto* s = feedingSource(g, g.node(c.source), sourceBus)) {
                        if (s->unit) {
                            w.source = s->unit;
                            w.sourceBus = sourceBus;
                        }
                    }
            g.plan.push_back(w);
        }
    }
}

// All or nothing: the gates of every unit of the plan, tried or waited for.
bool applyPlan(OpaqueAUGraph& g, bool wait) {
    size_t taken = 0;
    for (; taken < g.planUnits.size(); ++taken) {
        if (wait)
            g.planUnits[taken]->acquireGate();
        else if (!g.planUnits[taken]->tryAcquireGate())
            break;
    }
    const bool all = taken == g.planUnits.size();
    if (all)
        for (const auto& w : g.plan) w.unit->setConnectionGated(w.bus, w.source, w.sourceBus);
    while (taken > 0) g.planUnits[--taken]->releaseGate();
    return all;
}

// IO thread of the output unit, before each cycle.
void applyPendingPlan(void* context) {
    auto* g = static_cast<OpaqueAUGraph*>(context);
    int expected = 1;
    if (!g->planState.compare_exchange_strong(expected, 2, std::memory_order_acquire)) return;
    const bool applied = applyPlan(*g, false);
    g->planState.store(applied ? 0 : 1, std::memory_order_release);
}

// The plan belongs to the control thread again; a plan the IO thread has not applied yet is
// dropped (the next one describes the whole topology).
void reclaimPlan(OpaqueAUGraph& g) {
    for (;;) {
        int expected = 1;
        if (g.planState.compare_exchange_strong(expected, 0, std::memory_order_acquire)) return;  // never applied
        if (expected == 0) break;
        std::this_thread::yield();  // being applied by the IO thread right now
    }
    // Applied: what the applied plan dropped can go.
    for (auto* u : g.removedInPlan) dispose(u);
    g.removedInPlan.clear();
}

void unhook(OpaqueAUGraph& g) {
    if (g.hooked) g.hooked->setCycleHook(nullptr, nullptr);
    g.hooked = nullptr;
}

void hook(OpaqueAUGraph& g) {
    HALOutputUnit* out = g.outputUnit();
    if (out == g.hooked) return;
    unhook(g);
    if (out) out->setCycleHook(&applyPendingPlan, &g);
    g.hooked = out;
}

OSStatus update(OpaqueAUGraph& g, Boolean* outIsUpdated) {
    reclaimPlan(g);
    // The removed units the pending topology still reaches go with this plan.
    g.removedInPlan.insert(g.removedInPlan.end(), g.removedSincePlan.begin(), g.removedSincePlan.end());
    g.removedSincePlan.clear();
    buildPlan(g);
    // Units new to the graph are connected and initialised first: nothing renders them yet.
    OSStatus status = noErr;
    bool replan = false;
    for (auto& n : g.nodes) {
        if (!n.unit || n.unit->initialized()) continue;
        n.unit->acquireGate();
        for (const auto& w : g.plan)
            if (w.unit == n.unit) n.unit->setConnectionGated(w.bus, w.source, w.sourceBus);
        n.unit->releaseGate();
        const bool wasSkipped = n.skipped;
        const OSStatus s = initializeNode(n);
        if (s != noErr && status == noErr) status = s;
        if (n.skipped != wasSkipped) replan = true;
    }
    if (replan) buildPlan(g);
    hook(g);
    if (outIsUpdated == nullptr || applyPlan(g, false)) {
        if (outIsUpdated == nullptr) applyPlan(g, true);
        for (auto* u : g.removedInPlan) dispose(u);
        g.removedInPlan.clear();
        if (outIsUpdated) *outIsUpdated = true;
        return status;
    }
    *outIsUpdated = false;
    g.planState.store(1, std::memory_order_release);
    return status;
}

}  // namespace

extern "C" {

OSStatus NewAUGraph(AUGraph* outGraph) {
    if (outGraph == nullptr) return kAudio_ParamError;
    *outGraph = new OpaqueAUGraph();
    return noErr;
}

OSStatus AUGraphOpen(AUGraph g) {
    if (g == nullptr) return kAudio_ParamError;
    if (g->open) return noErr;
    for (auto& n : g->nodes)
        if (OSStatus s = instantiate(n)) return s;
    g->open = true;
    return noErr;
}

OSStatus AUGraphClose(AUGraph g) {
    if (g == nullptr) return kAudio_ParamError;
    if (!g->open) return noErr;
    if (HALOutputUnit* out = g->outputUnit()) out->stop();
    reclaimPlan(*g);
    unhook(*g);
    // Nothing renders any more: removed units go whether or not a plan dropped them yet.
    for (auto* u : g->removedSincePlan) dispose(u);
    for (auto* u : g->removedInPlan) dispose(u);
    g->removedSincePlan.clear();
    g->removedInPlan.clear();
    for (auto& n : g->nodes) {
        dispose(n.unit);
        n.unit = nullptr;
    }
    g->initialized = false;
    g->open = false;
    return noErr;
}

OSStatus DisposeAUGraph(AUGraph g) {
    if (g == nullptr) return kAudio_ParamError;
    AUGraphClose(g);
    delete g;
    return noErr;
}

OSStatus AUGraphAddNode(AUGraph g, const AudioComponentDescription* inDescription, AUNode* outNode) {
    if (g == nullptr || inDescription == nullptr || outNode == nullptr) return kAudio_ParamError;
    OpaqueAUGraph::Node n{g->nextID, *inDescription, nullptr};
    if (AudioComponentFindNext(nullptr, inDescription) == nullptr) return badComponentType;
    if (g->open)
        if (OSStatus s = instantiate(n)) return s;
    g->nodes.push_back(n);
    *outNode = g->nextID++;
    return noErr;
}

OSStatus AUGraphRemoveNode(AUGraph g, AUNode inNode) {
    if (g == nullptr) return kAudio_ParamError;
    auto it = std::find_if(g->nodes.begin(), g->nodes.end(), [inNode](const auto& n) { return n.id == inNode; });
    if (it == g->nodes.end()) return kAUGraphErr_NodeNotFound;
    std::erase_if(g->connections, [inNode](const auto& c) { return c.source == inNode || c.dest == inNode; });
    AudioUnitBase* unit = it->unit;
    g->nodes.erase(it);
    if (unit == nullptr) return noErr;
    if (g->initialized) {
        g->removedSincePlan.push_back(unit);  // the running topology may still reach it
    } else {
        for (auto& n : g->nodes)  // connections left from an earlier initialisation
            if (n.unit) {
                n.unit->acquireGate();
                n.unit->dropSource(unit);
                n.unit->releaseGate();
            }
        dispose(unit);
    }
    return noErr;
}

OSStatus AUGraphGetNodeCount(AUGraph g, UInt32* outNumberOfNodes) {
    if (g == nullptr || outNumberOfNodes == nullptr) return kAudio_ParamError;
    *outNumberOfNodes = UInt32(g->nodes.size());
    return noErr;
}

OSStatus AUGraphNodeInfo(AUGraph g, AUNode inNode, AudioComponentDescription* outDescription, AudioUnit* outAudioUnit) {
    if (g == nullptr) return kAudio_ParamError;
    auto* n = g->node(inNode);
    if (n == nullptr) return kAUGraphErr_NodeNotFound;
    if (outDescription) *outDescription = n->description;
    if (outAudioUnit) {
        if (!g->open) return kAUGraphErr_CannotDoInCurrentContext;
        *outAudioUnit = n->unit ? n->unit->handle() : nullptr;
    }
    return noErr;
}

OSStatus AUGraphConnectNodeInput(AUGraph g, AUNode inSourceNode, UInt32 inSourceOutputNumber, AUNode inDestNode,
                                 UInt32 inDestInputNumber) {
    if (g == nullptr) return kAudio_ParamError;
    auto* source = g->node(inSourceNode);
    auto* dest = g->node(inDestNode);
    if (source == nullptr || dest == nullptr) return kAUGraphErr_NodeNotFound;
    if (inSourceNode == inDestNode) return kAUGraphErr_InvalidConnection;
    if ((source->unit && inSourceOutputNumber >= source->unit->outputCount()) ||
        (dest->unit && inDestInputNumber >= dest->unit->inputCount()))
        return kAudioUnitErr_InvalidElement;
    for (const auto& c : g->connections)
        if (c.dest == inDestNode && c.destBus == inDestInputNumber) return kAUGraphErr_InvalidConnection;
    g->connections.push_back({inSourceNode, inSourceOutputNumber, inDestNode, inDestInputNumber});
    return noErr;
}

OSStatus AUGraphDisconnectNodeInput(AUGraph g, AUNode inDestNode, UInt32 inDestInputNumber) {
    if (g == nullptr) return kAudio_ParamError;
    if (g->node(inDestNode) == nullptr) return kAUGraphErr_NodeNotFound;
    std::erase_if(g->connections,
                  [&](const auto& c) { return c.dest == inDestNode && c.destBus == inDestInputNumber; });
    return noErr;
}

OSStatus AUGraphSetNodeInputCallback(AUGraph g, AUNode inDestNode, UInt32 inDestInputNumber,
                                     const AURenderCallbackStruct* inInputCallback) {
    if (g == nullptr || inInputCallback == nullptr) return kAudio_ParamError;
    auto* n = g->node(inDestNode);
    if (n == nullptr) return kAUGraphErr_NodeNotFound;
    if (n->unit == nullptr) return kAUGraphErr_CannotDoInCurrentContext;
    return n->unit->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, inDestInputNumber,
                                inInputCallback, sizeof *inInputCallback);
}

OSStatus AUGraphClearConnections(AUGraph g) {
    if (g == nullptr) return kAudio_ParamError;
    g->connections.clear();
    return noErr;
}

OSStatus AUGraphUpdate(AUGraph g, Boolean* outIsUpdated) {
    if (g == nullptr) return kAudio_ParamError;
    if (!g->initialized) {  // the changes take effect when the graph is initialised
        if (outIsUpdated) *outIsUpdated = true;
        return noErr;
    }
    return update(*g, outIsUpdated);
}

OSStatus AUGraphInitialize(AUGraph g) {
    if (g == nullptr) return kAudio_ParamError;
    if (g->initialized) return noErr;
    if (OSStatus s = AUGraphOpen(g)) return s;
    reclaimPlan(*g);
    buildPlan(*g);
    applyPlan(*g, true);
    bool skipped = false;
    for (auto& n : g->nodes)
        if (n.unit) {
            if (OSStatus s = initializeNode(n)) {
                STANDIN_ERR("initialising a graph node (%d) failed: %d", int(n.id), int(s));
                return s;
            }
            skipped = skipped || n.skipped;
        }
    if (skipped) {
        buildPlan(*g);
        applyPlan(*g, true);
    }
    g->initialized = true;
    hook(*g);
    return noErr;
}

OSStatus AUGraphUninitialize(AUGraph g) {
    if (g == nullptr) return kAudio_ParamError;
    if (!g->initialized) return noErr;
    if (HALOutputUnit* out = g->outputUnit()) out->stop();
    reclaimPlan(*g);
    for (auto& n : g->nodes)
        if (n.unit) n.unit->uninitialize();
    g->initialized = false;
    return noErr;
}

OSStatus AUGraphStart(AUGraph g) {
    if (g == nullptr) return kAudio_ParamError;
    if (!g->initialized)
        if (OSStatus s = AUGraphInitialize(g)) return s;
    HALOutputUnit* out = g->outputUnit();
    if (out == nullptr) return kAUGraphErr_OutputNodeErr;
    return out->start();
}

OSStatus AUGraphStop(AUGraph g) {
    if (g == nullptr) return kAudio_ParamError;
    HALOutputUnit* out = g->outputUnit();
    return out ? out->stop() : OSStatus(noErr);
}

OSStatus AUGraphIsOpen(AUGraph g, Boolean* outIsOpen) {
    if (g == nullptr || outIsOpen == nullptr) return kAudio_ParamError;
    *outIsOpen = g->open;
    return noErr;
}

OSStatus AUGraphIsInitialized(AUGraph g, Boolean* outIsInitialized) {
    if (g == nullptr || outIsInitialized == nullptr) return kAudio_ParamError;
    *outIsInitialized = g->initialized;
    return noErr;
}

OSStatus AUGraphIsRunning(AUGraph g, Boolean* outIsRunning) {
    if (g == nullptr || outIsRunning == nullptr) return kAudio_ParamError;
    HALOutputUnit* out = g->outputUnit();
    *outIsRunning = out != nullptr && out->running();
    return noErr;
}

Boolean AUGraphEffectIsSkipped(const AudioComponentDescription* d) {
    if (d == nullptr) return false;
    std::lock_guard<std::mutex> lock(gUnpreparedMutex);
    for (const auto& e : gUnprepared)
        if (e.componentType == d->componentType && e.componentSubType == d->componentSubType &&
            e.componentManufacturer == d->componentManufacturer)
            return true;
    return false;
}

OSStatus AUGraphGetCPULoad(AUGraph g, Float32* outAverageCPULoad) {
    if (g == nullptr || outAverageCPULoad == nullptr) return kAudio_ParamError;
    HALOutputUnit* out = g->outputUnit();
    *outAverageCPULoad = out ? out->cpuLoad() : 0.0f;
    return noErr;
}

}  // extern "C"

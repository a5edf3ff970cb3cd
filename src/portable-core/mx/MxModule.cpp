/*
 * Keeps the process-wide list of modules, and for each module the transports that reach it and the
 * stub resolutions that rest on it. Resolve goes through MakeLookup and AskModule to IssueQuery,
 * which engages a transport, sends the query and lets the transport go again. The answering module
 * records the resolution, so that RemoveTransport can vacate it once no transport is left. The
 * list is guarded by one recursive mutex, and each module guards its transports and its
 * resolutions with two mutexes of its own.
 */
#include "portable-core/mx/MxModule.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxSignature.h"
#include "portable-core/mx/MxStubResolution.h"
#include "portable-core/mx/MxTransport.h"
#include "portable-core/mx/TSerAtom.h"
#include "portable-core/mx/TSerAtomReader.h"
#include "portable-core/time/NplTimeout.h"

#include <algorithm>
#include <cinttypes>
#include <deque>
#include <memory>
#include <string>

NPL_DBG_MODULE("Mx");

namespace {

bool Empty(const char* text) { return text == nullptr || text[0] == '\0'; }

}  // namespace

struct MxModule::ModuleList {
    // Recursive because FindOrCreateModule and MxLocalAPISpecifier hold it while they call code
    // that locks it again.
    MxMutexBase mutex{true};
    // New modules are pushed to the front, so a reverse walk visits the oldest first.
    // CleanupModuleList deletes the modules it finds here.
    std::deque<MxModule*> modules;
};

// Null before the first use and again after CleanupModuleList; the find and count methods treat
// null as an empty list and do not create one.
std::atomic<MxModule::ModuleList*> MxModule::sModules{nullptr};
std::atomic<int64_t> MxModule::sCurrentlySafeTimestamp{0};
std::atomic<int32_t> MxModule::sInhibitPurging{0};

MxModule::ModuleList& MxModule::ListOrCreate()
{
    CreateModuleListIfNeeded();
    return *sModules.load(std::memory_order_acquire);
}

MxModule::MxModule(const MxModuleSpec& spec, bool insert) : m_spec(spec)
{
    RecordUse();
    CreateModuleListIfNeeded();
    RecordUse();
    // Without insert the module stays out of the list, so the find methods cannot return it and
    // CleanupModuleList does not delete it.
    if (insert) {
        ModuleList& list = *sModules.load(std::memory_order_acquire);
        const StMxMutexLock lock(list.mutex);
        list.modules.push_front(this);
    }
}

MxModule::~MxModule()
{
    // During CleanupModuleList the list pointer is already null, so this step is skipped. A module
    // that was never inserted is not found, and nothing is erased.
    if (ModuleList* list = sModules.load(std::memory_order_acquire)) {
        const StMxMutexLock lock(list->mutex);
        const auto it = std::find(list->modules.begin(), list->modules.end(), this);
        if (it != list->modules.end())
            list->modules.erase(it);
    }
    {
        const StMxMutexLock lock(m_transportMutex);
        // Drops the pointers; the transports themselves are not deleted here.
        m_transports.clear();
    }
    const StMxMutexLock lock(m_resolutionMutex);
    m_resolutions.clear();
}

void MxModule::CreateModuleListIfNeeded()
{
    if (sModules.load(std::memory_order_acquire) != nullptr)
        return;
    auto created = std::make_unique<ModuleList>();
    ModuleList* expected = nullptr;
    // Two threads may both get here with a list of their own. The exchange publishes one of them;
    // the loser keeps ownership in its unique_ptr, which deletes the spare list on return.
    if (sModules.compare_exchange_strong(expected, created.get(), std::memory_order_acq_rel)) {
        created.release();
        sCurrentlySafeTimestamp.store(NplGetTimeOfDayNanoseconds(), std::memory_order_relaxed);
    }
}

void MxModule::CleanupModuleList()
{
    ModuleList* list = sModules.load(std::memory_order_acquire);
    if (list == nullptr)
        return;
    std::deque<MxModule*> modules;
    {
        const StMxMutexLock lock(list->mutex);
        // The modules are moved out and the global pointer is cleared before anything is deleted.
        // Each module's destructor then sees no list, and neither locks the deleted mutex nor
        // erases from the deque being walked.
        modules.swap(list->modules);
    }
    sModules.store(nullptr, std::memory_order_release);
    delete list;
    for (MxModule* module : modules)
        delete module;
}

int32_t MxModule::ModuleCount()
{
    ModuleList* list = sModules.load(std::memory_order_acquire);
    if (list == nullptr)
        return 0;
    const StMxMutexLock lock(list->mutex);
    return static_cast<int32_t>(list->modules.size());
}

MxModule* MxModule::FindModule(const MxUID& uid)
{
    ModuleList* list = sModules.load(std::memory_order_acquire);
    if (list == nullptr)
        return nullptr;
    const StMxMutexLock lock(list->mutex);
    for (MxModule* module : list->modules) {
        if (module->GetUID() == uid) {
            // Being found counts as a use of the module, as in the other find methods.
            module->RecordUse();
            return module;
        }
    }
    return nullptr;
}

MxModule* MxModule::FindModuleForAPI(const char* apiName)
{
    ModuleList* list = sModules.load(std::memory_order_acquire);
    if (list == nullptr || apiName == nullptr)
        return nullptr;
    const StMxMutexLock lock(list->mutex);
    // Walks from the oldest module, so when two offer the same API name the one added first is
    // returned.
    for (auto it = list->modules.rbegin(); it != list->modules.rend(); ++it) {
        if ((*it)->m_spec.HasAPIName(apiName)) {
            (*it)->RecordUse();
            return *it;
        }
    }
    return nullptr;
}

MxModule* MxModule::FindModuleByName(const char* name)
{
    ModuleList* list = sModules.load(std::memory_order_acquire);
    if (list == nullptr || name == nullptr)
        return nullptr;
    const StMxMutexLock lock(list->mutex);
    // Oldest first here too, so of two modules with one name the earlier is returned.
    for (auto it = list->modules.rbegin(); it != list->modules.rend(); ++it) {
        if (USRStrcmp((*it)->GetName(), name) == 0) {
            (*it)->RecordUse();
            return *it;
        }
    }
    return nullptr;
}

MxModule* MxModule::FindOrCreateModule(const MxUID& uid) { return FindOrCreateModule(MxModuleSpec(uid, nullptr)); }

MxModule* MxModule::FindOrCreateModule(const MxModuleSpec& spec)
{
    ModuleList& list = ListOrCreate();
    // Held from the search through the insertion, so two threads asking for one UID cannot both
    // create a module for it.
    const StMxMutexLock lock(list.mutex);
    for (MxModule* module : list.modules) {
        if (module->GetUID() == spec.GetUID()) {
            // A module first known by its UID alone takes over the whole spec when a named one
            // arrives. One that already has a name keeps the spec it has.
            if (Empty(module->GetName()) && !Empty(spec.GetName()))
                module->m_spec = spec;
            module->RecordUse();
            return module;
        }
    }
    return new MxModule(spec, true);  // takes the list's mutex again: it is recursive
}

// Puts the stubs that were resolved through this module back to unresolved, with target 0, and
// then forgets them. RemoveTransport calls it when the module can no longer be reached.
void MxModule::VacateResolutions()
{
    RecordUse();
    const StMxMutexLock lock(m_resolutionMutex);
    for (MxStubResolution* resolution : m_resolutions) {
        resolution->target = 0;
        resolution->direct = false;
        resolution->stubFlag = 0;
        // A resolution with a fixed module keeps pointing at it even though its target is gone.
        if (!resolution->moduleFixed)
            resolution->module = nullptr;
    }
    m_resolutions.clear();
}

void MxModule::AddResolution(MxStubResolution* resolution)
{
    RecordUse();
    const StMxMutexLock lock(m_resolutionMutex);
    m_resolutions.push_back(resolution);
}

// Must be called before a registered resolution is freed, because VacateResolutions writes through
// the stored pointers. A resolution that was vacated earlier is no longer listed, and then nothing
// happens.
void MxModule::ResolutionDeleted(MxStubResolution* resolution)
{
    const StMxMutexLock lock(m_resolutionMutex);
    const auto it = std::find(m_resolutions.begin(), m_resolutions.end(), resolution);
    if (it != m_resolutions.end())
        m_resolutions.erase(it);
}

int32_t MxModule::ResolutionCount() const
{
    const StMxMutexLock lock(m_resolutionMutex);
    return static_cast<int32_t>(m_resolutions.size());
}

void MxModule::AddTransport(MxTransport* transport, int32_t distance)
{
    RecordUse();
    const StMxMutexLock lock(m_transportMutex);
    m_transports.emplace_back(transport, distance);
}

void MxModule::RemoveTransport(MxTransport* transport, int32_t distance)
{
    RecordUse();
    bool none;
    {
        const StMxMutexLock lock(m_transportMutex);
        // Both the transport and the distance must match, and one entry is removed. A transport
        // added at distances 5 and 6 stays listed at 6 after its removal at 5.
        const auto it = std::find(m_transports.begin(), m_transports.end(), std::pair{transport, distance});
        if (it != m_transports.end())
            m_transports.erase(it);
        none = m_transports.empty();
    }
    // Called after the transport mutex is released, so the resolution mutex is not taken while
    // that one is held. It also runs when the list was already empty.
    if (none)
        VacateResolutions();
}

int32_t MxModule::TransportCount() const
{
    const StMxMutexLock lock(m_transportMutex);
    return static_cast<int32_t>(m_transports.size());
}

void MxModule::DebugDumpAll()
{
    ModuleList& list = ListOrCreate();
    const StMxMutexLock lock(list.mutex);
    for (const MxModule* module : list.modules)
        module->DebugDump();
}

void MxModule::DebugDump() const
{
    std::string apis;
    // The length is tested before a name is added, so the last name may overshoot. With 2040
    // characters so far, a separator and a 20-character name give 2062, which the resize below
    // cuts to 2047.
    for (int32_t i = 0; i < m_spec.GetAPICount() && apis.size() < 2047; ++i) {
        if (i != 0)
            apis += ", ";
        apis += m_spec.GetAPIName(i);
    }
    if (apis.size() > 2047)
        apis.resize(2047);
    const MxUID& uid = GetUID();
    NPL_DBG("module %" PRId64 "-%" PRId64 " \"%s\" APIs: %s\n", static_cast<int64_t>(uid.first),
            static_cast<int64_t>(uid.second), GetName(), apis.c_str());
    const StMxMutexLock lock(m_transportMutex);
    for (const auto& [transport, distance] : m_transports) {
        NPL_DBG("  transport %p at distance %d\n", static_cast<const void*>(transport), distance);
        transport->DebugDump(0);
    }
}

// Names the module this code belongs to. An empty name is ignored, and a name the module already
// has is kept.
MxLocalModuleSpecifier::MxLocalModuleSpecifier(const char* name)
{
    if (Empty(name))
        return;
    const MxUID& uid = *MxComputeLocalModuleRef();
    MxModule::ModuleList& list = MxModule::ListOrCreate();
    const StMxMutexLock lock(list.mutex);
    for (MxModule* module : list.modules) {
        if (module->GetUID() == uid) {
            if (Empty(module->GetName()))
                module->m_spec.SetName(name);
            return;
        }
    }
    // The constructor puts the new module into the list, which is what keeps hold of it.
    new MxModule(MxModuleSpec(uid, name), true);
}

MxLocalAPISpecifier::MxLocalAPISpecifier(const char* apiName)
{
    if (Empty(apiName))
        return;
    MxModule::ModuleList& list = MxModule::ListOrCreate();
    // Covers the test and the addition together, so two threads cannot both add the same API name.
    const StMxMutexLock lock(list.mutex);
    MxModule* module = MxModule::FindOrCreateModule(*MxComputeLocalModuleRef());
    if (!module->m_spec.HasAPIName(apiName))
        module->m_spec.AddAPIName(apiName);
}

// Creates an unnamed entry for the local module when the list has none yet.
const char* MxGetLocalModuleName() { return MxModule::FindOrCreateModule(*MxComputeLocalModuleRef())->GetName(); }

// Picks a transport and returns it engaged and arbitrated; the caller must undo both, as
// IssueQuery does. Null means that no listed transport could be taken.
MxTransport* MxModule::EngageBestTransport()
{
    const pthread_t self = MxGetCurrentThreadRef();
    // Engaged under the list's mutex; arbitrated outside it.
    const auto tryOne = [this](MxTransport* transport) {
        {
            const StMxMutexLock lock(m_transportMutex);
            // The candidates were gathered under an earlier lock and may have been removed since.
            // The pointer is compared with the current list before it is used, and engaging it
            // under the same lock leaves no gap between the two steps.
            if (std::find_if(m_transports.begin(), m_transports.end(),
                             [transport](const auto& entry) { return entry.first == transport; }) == m_transports.end())
                return false;
            if (!transport->Engage())
                return false;
        }
        if (transport->Arbitrate())
            return true;
        // Arbitration failed, so the engagement made above is given back before the next candidate
        // is tried.
        transport->Disengage();
        return false;
    };
    std::vector<MxTransport*> bound;
    std::vector<MxTransport*> unbound;
    MxTransport* best = nullptr;
    {
        const StMxMutexLock lock(m_transportMutex);
        int32_t bestScore = 0;
        for (auto it = m_transports.rbegin(); it != m_transports.rend(); ++it) {
            MxTransport* transport = it->first;
            const pthread_t thread = transport->BoundThread();
            int32_t score;
            // A zero thread marks a transport that is not bound to a thread, and its score is its
            // plain distance.
            if (thread == pthread_t{}) {
                score = it->second;
                unbound.push_back(transport);
            } else if (pthread_equal(thread, self)) {
                // The bonus puts transports bound to the calling thread first: one at distance 5
                // scores -95 and beats an unbound one at distance 1.
                score = it->second - 100;
                bound.push_back(transport);
            } else {
                // Bound to another thread, so this thread does not consider it.
                continue;
            }
            // The lowest score wins. On a tie the transport met first stays, which is the one
            // added earliest.
            if (best == nullptr || score < bestScore) {
                best = transport;
                bestScore = score;
            }
        }
    }
    if (best != nullptr && tryOne(best))
        return best;
    // The best one could not be taken, so the rest are tried in the order they were added, without
    // regard to distance: first those bound to this thread, then the unbound ones.
    for (MxTransport* transport : bound)
        if (tryOne(transport))
            return transport;
    for (MxTransport* transport : unbound)
        if (tryOne(transport))
            return transport;
    // Last pass: every usable transport, as the list stands now.
    std::vector<MxTransport*> usable;
    {
        const StMxMutexLock lock(m_transportMutex);
        for (auto it = m_transports.rbegin(); it != m_transports.rend(); ++it)
            if (!it->first->IsBoundElsewhere())
                usable.push_back(it->first);
    }
    for (MxTransport* transport : usable)
        if (tryOne(transport))
            return transport;
    return nullptr;
}

int32_t MxModule::IssueQuery(TSerAtom& answer, const TSerAtomRef& message, uint32_t expectedTag, bool* direct)
{
    MxTransport* transport = EngageBestTransport();
    if (transport == nullptr)
        return kMxErrNoTransport;
    // Lets the transport go on each way out, including an exception from MakeQuery, in the reverse
    // order of taking it.
    struct Release {
        MxTransport* transport;
        ~Release()
        {
            transport->Unarbitrate();
            transport->Disengage();
        }
    } const release{transport};
    const int32_t result = transport->MakeQuery(answer, message, expectedTag);
    // Written on success alone, so after a failure the caller's flag keeps its earlier value.
    if (result == 0 && direct != nullptr)
        *direct = transport->IsDirect();
    return result;
}

namespace {

// 0 when the module answered with its own UID; the reply's layout is checked.
int32_t AskModule(MxModule* module, const MxSignature& signature, uint64_t& local, uint64_t& remote, bool* direct)
{
    TSerAtom request(kMxTagLookupRequest);
    request.AppendChild(MxSerializeUID(module->GetUID()));
    request.AppendChild(TSerAtom::MakeText(signature.Text()));
    TSerAtom reply;
    bool wasDirect = false;
    // Whatever the query's error was, it is reported as not found, so that MakeLookup goes on to
    // the next module.
    if (module->IssueQuery(reply, request.Ref(), kMxTagLookupReply, &wasDirect) != 0)
        return kMxErrNotFound;
    const TSerAtomReader reader(reply.Ref());
    // The reader moves forward through the reply, so the UID, the local value and the remote value
    // must be read in this order.
    const MxUID uid = reader.ReadUID();
    const int64_t localValue = reader.ReadInt64();
    const int64_t remoteValue = reader.ReadInt64();
    // An answer that carries another UID is refused. The outputs are written after this test, so a
    // refused candidate leaves nothing behind for the next one.
    if (!(uid == module->GetUID()))
        return kMxErrNotFound;
    // The values travel as signed 64-bit integers and the cast restores the bits: one with all 64
    // bits set arrives as -1 and becomes 0xFFFFFFFFFFFFFFFF again.
    local = static_cast<uint64_t>(localValue);
    remote = static_cast<uint64_t>(remoteValue);
    if (direct != nullptr)
        *direct = wasDirect;
    return 0;
}

}  // namespace

int32_t MxModule::MakeLookup(const MxSignature& signature, uint64_t& local, uint64_t& remote, MxModule*& module,
                             bool* direct)
{
    // A module given by the caller is the only one asked, with no search of the others if it
    // fails. With null, the module that answers is stored in the parameter.
    if (module != nullptr)
        return AskModule(module, signature, local, remote, direct);
    ModuleList* list = sModules.load(std::memory_order_acquire);
    if (list == nullptr)
        return kMxErrNotFound;
    // Raised before the pointers are copied and lowered on each way out, because the walk below
    // uses the modules without holding the list's mutex.
    sInhibitPurging.fetch_add(1, std::memory_order_acq_rel);
    struct Lower {
        ~Lower() { sInhibitPurging.fetch_sub(1, std::memory_order_acq_rel); }
    } const lower;
    // Oldest first; the list is newest first, and may grow at the front meanwhile.
    std::vector<MxModule*> modules;
    {
        // The walk works on a copy, so the list's mutex is not held while queries are on their
        // way.
        const StMxMutexLock lock(list->mutex);
        modules.assign(list->modules.rbegin(), list->modules.rend());
    }
    for (MxModule* candidate : modules) {
        if (AskModule(candidate, signature, local, remote, direct) == 0) {
            module = candidate;
            return 0;
        }
    }
    return kMxErrNotFound;
}

int32_t MxModule::Resolve(MxStubResolution& resolution, const MxSignature& signature, MxModule* hint)
{
    uint64_t local = 0;
    uint64_t remote = 0;
    bool direct = false;
    MxModule* module = hint;
    // On failure the resolution has not been touched.
    if (const int32_t result = MakeLookup(signature, local, remote, module, &direct))
        return result;
    resolution.module = module;
    // A direct transport gives the local function, which can be called in this process; otherwise
    // the remote value is kept for use in a call message.
    resolution.target = direct ? local : remote;
    resolution.direct = direct;
    module->RecordUse();
    // The module stores this address, so the resolution must stay where it is until it is vacated
    // or reported through ResolutionDeleted.
    module->AddResolution(&resolution);
    return 0;
}

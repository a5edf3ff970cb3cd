// The module registry: one MxModule for every module this process knows of, its own included,
// with its identity, the stub resolutions that point into it and the transports that lead to it
// (each with its distance). Modules are found by UID, by name, or by an API they offer.
//
// Threads: any thread. The module list and each module's two lists have recursive mutexes; a
// thread that holds the module list's mutex may create modules.
#pragma once

#include "portable-core/mx/MxModuleSpec.h"
#include "portable-core/mx/MxMutexBase.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

class MxSignature;
class MxStubResolution;
class TSerAtom;
class TSerAtomRef;
class MxTransport;

class MxModule {
public:
    // Copies the module spec; inserts the module as the newest of the module list when asked.
    MxModule(const MxModuleSpec& spec, bool insert);
    // Leaves the module list; the resolutions and transports themselves are left alone.
    ~MxModule();
    MxModule(const MxModule&) = delete;
    MxModule& operator=(const MxModule&) = delete;

    static void CreateModuleListIfNeeded();
    // Destroys every module and the list. Only at the end of the process: nothing may use a
    // module afterwards.
    static void CleanupModuleList();

    // Null when not found (or no list exists). Each records the safe timestamp in the module.
    static MxModule* FindModule(const MxUID& uid);
    // The oldest module offering the API.
    static MxModule* FindModuleForAPI(const char* apiName);
    // The oldest module of that name.
    static MxModule* FindModuleByName(const char* name);
    // The module of the UID; else a new one, without name or APIs, as the newest.
    static MxModule* FindOrCreateModule(const MxUID& uid);
    // The same by the module spec's UID. A module found without name takes the module spec's name and APIs;
    // one with a name keeps it. A new module gets the whole spec.
    static MxModule* FindOrCreateModule(const MxModuleSpec& spec);
    // Modules in the list, for tests and dumps.
    static int32_t ModuleCount();

    // Clears every resolution's target, direct flag and stub flag, and its module unless it is
    // module fixed; the list is emptied.
    void VacateResolutions();
    // Appends a resolution that now points into this module.
    void AddResolution(MxStubResolution* resolution);
    // Removes it from the list; one not on the list changes nothing.
    void ResolutionDeleted(MxStubResolution* resolution);
    int32_t ResolutionCount() const;

    void AddTransport(MxTransport* transport, int32_t distance);
    // Removes the first entry of that transport and distance; with no transport left the
    // resolutions are vacated.
    void RemoveTransport(MxTransport* transport, int32_t distance);
    int32_t TransportCount() const;

    // A transport to this module, engaged and arbitrated for the caller, or null. Bound to the
    // calling thread scores distance - 100, unbound its distance; the lowest score (the newer on a
    // tie) is tried first, then the bound, the unbound, and all usable ones in turn.
    MxTransport* EngageBestTransport();
    // Queries through the best transport; kMxErrNoTransport without one. *direct receives the
    // transport's direct flag when the query succeeded.
    int32_t IssueQuery(TSerAtom& answer, const TSerAtomRef& message, uint32_t expectedTag, bool* direct);

    // Resolves a stub: asks the hint module, or every module oldest first. 0 or an Mx error; the
    // resolution is unchanged on failure.
    static int32_t Resolve(MxStubResolution& resolution, const MxSignature& signature, MxModule* hint);
    // module: the module to ask on entry (null: every module), the one that answered on return.
    static int32_t MakeLookup(const MxSignature& signature, uint64_t& local, uint64_t& remote, MxModule*& module,
                              bool* direct);

    // Writes every module to the debug log, newest first.
    static void DebugDumpAll();
    void DebugDump() const;

    const MxModuleSpec& GetSpec() const { return m_spec; }
    const MxUID& GetUID() const { return m_spec.GetUID(); }
    const char* GetName() const { return m_spec.GetName(); }
    int64_t GetLastUse() const { return m_lastUse.load(std::memory_order_relaxed); }
    void RecordUse() { m_lastUse.store(sCurrentlySafeTimestamp.load(std::memory_order_relaxed), std::memory_order_relaxed); }

    // Wall-clock nanoseconds, set when the module list is created.
    static std::atomic<int64_t> sCurrentlySafeTimestamp;
    // Raised while a lookup walks the module list.
    static std::atomic<int32_t> sInhibitPurging;

private:
    struct ModuleList;
    // Null until the first module or find-or-create; newest module at the front.
    static std::atomic<ModuleList*> sModules;
    static ModuleList& ListOrCreate();

    friend class MxLocalModuleSpecifier;
    friend class MxLocalAPISpecifier;

    MxModuleSpec m_spec;
    mutable MxMutexBase m_resolutionMutex{true};
    std::vector<MxStubResolution*> m_resolutions;
    mutable MxMutexBase m_transportMutex{true};
    std::vector<std::pair<MxTransport*, int32_t>> m_transports;  // oldest first
    std::atomic<int64_t> m_lastUse{0};
};

// Names the local module (UID from MxComputeLocalModuleRef). A null or empty name does nothing;
// a module that has a name keeps it. Meant to be a static object of the module's code.
class MxLocalModuleSpecifier {
public:
    explicit MxLocalModuleSpecifier(const char* name);

private:
    int32_t m_reserved = 0;
};

// Adds an API name to the local module (once). A null or empty name does nothing.
class MxLocalAPISpecifier {
public:
    explicit MxLocalAPISpecifier(const char* apiName);

private:
    int32_t m_reserved = 0;
};

// The local module's name ("" when never named); the text belongs to the module.
const char* MxGetLocalModuleName();

// Application variables: named, typed singletons shared by the separately linked modules of one
// process (the program and shared libraries, each with its own copy of the core) through one
// process registry. The first module to attach builds the shared value with its construct
// function, later modules attach to the same value, the last to detach destroys it.
//
// The registry is published to the other modules through the environment variable
// "NorvaneAppVarRegistry" + the process id in 16 upper-case hexadecimal digits, whose value is
// "AV" + the registry's address in 16 upper-case hexadecimal digits + ".". A published value is
// used only when the address is readable and holds a registry marker and this process's id;
// anything else is refused and the module runs with unattached variables.
//
// Threads: every function may be called from any thread. Registry searches and changes run under
// the registry's spin lock; construct and destruct functions run with it held and must not reach
// the registry themselves.
#pragma once

#include <atomic>
#include <cstdint>

struct _CAppVarModuleIDPseudoStruct;
using CAppVarModuleID = _CAppVarModuleIDPseudoStruct*;

// One pointer-sized shared value (usually a pointer to the shared object).
struct CAppVarDatum {
    intptr_t value = 0;

    std::atomic_ref<intptr_t> Atomic() { return std::atomic_ref<intptr_t>(value); }
};

class CAppVarSharedRegistry;
class CBarebonesSpinLocker;

// One slot of the registry. The entry's address is also its datum's address.
struct CAppVarSharedEntry {
    CAppVarDatum datum;
    CAppVarSharedRegistry* registry = nullptr;  // null while free
    int32_t references = 0;                     // atomic; fewer than 1: free
    char* name = nullptr;
    char* type = nullptr;

    // Name and type rule (without the reference test).
    bool MatchesName(const char* name, const char* type, int typeLength) const;
};

// The process registry; its layout is shared by every module of the process.
class CAppVarSharedRegistry {
public:
    static constexpr int kSegmentEntries = 256;
    static constexpr int kPoolBytes = 4096;
    static constexpr uint32_t kMarkerWord = 0x41574752;  // "AWGR"

    struct Segment {
        Segment* next = nullptr;
        int32_t live = 0;
        int32_t used = 0;
        CAppVarSharedEntry entries[kSegmentEntries];
    };

    CAppVarSharedRegistry();

    // A live entry matching name and type, with one more reference; null when none.
    CAppVarSharedEntry* Access(CBarebonesSpinLocker& lock, const char* name, const char* type);
    // A new entry with one reference and the datum's value; null on failure.
    CAppVarSharedEntry* Create(CBarebonesSpinLocker& lock, const char* name, const char* type,
                               const CAppVarDatum& datum);
    // Drops a reference; true when it was the last (the slot is freed).
    bool Unassign(CBarebonesSpinLocker& lock, CAppVarSharedEntry* entry);
    char* DupString(const char* text, int length, const char* prefix);
    void FreeString(char* text);
    void AddClientModule() { std::atomic_ref<int32_t>(m_clientModules).fetch_add(1); }
    void RemoveClientModule() { std::atomic_ref<int32_t>(m_clientModules).fetch_sub(1); }
    int32_t ClientModules() { return std::atomic_ref<int32_t>(m_clientModules).load(); }

    // Whether the memory at address is a registry of this process (checked without trusting it).
    static bool IsPlausible(const void* address);
    void FreeSegments();

    volatile int32_t* LockWord() { return &m_lock; }

private:
    void ReleaseSlot(CAppVarSharedEntry* entry);
    bool InPool(const char* text) const { return text >= m_pool && text < m_pool + kPoolBytes; }

    uint32_t m_marker[12];
    int64_t m_ownerProcess;
    volatile int32_t m_lock = 0;
    int32_t m_clientModules = 0;
    char* m_poolNext;
    Segment m_first;
    char m_pool[kPoolBytes];
};

// This module's handle on one app variable.
class CAppVarModuleEntry {
public:
    using DatumFunction = void (*)(CAppVarDatum& datum);

    // Attaches to (or creates) the shared entry of name and type (type may be null).
    CAppVarModuleEntry(const char* name, DatumFunction construct, DatumFunction destruct, const char* type);
    // Detach, unless destructors are deactivated.
    ~CAppVarModuleEntry();
    CAppVarModuleEntry(const CAppVarModuleEntry&) = delete;
    CAppVarModuleEntry& operator=(const CAppVarModuleEntry&) = delete;

    // The shared datum, or this module's empty datum when unattached.
    CAppVarDatum& Access();
    void Detach();
    bool IsAttached() const { return m_entry != nullptr; }

    CAppVarModuleEntry* m_next = nullptr;

private:
    CAppVarSharedRegistry* m_registry = nullptr;
    CAppVarSharedEntry* m_entry = nullptr;
    DatumFunction m_destruct;
};

// A typed app variable; the datum holds a T* (or a T for pointer-sized T) as its construct
// function made it.
template <class T>
class CAppVar : public CAppVarModuleEntry {
public:
    CAppVar(const char* name, DatumFunction construct, DatumFunction destruct, const char* type)
        : CAppVarModuleEntry(name, construct, destruct != nullptr ? destruct : &DoDestruct, type)
    {
    }
    // Leaves the value alone (values that need destruction pass their own function).
    static void DoDestruct(CAppVarDatum&) {}
};

// The module's side of the registry: makes the module a client; its destruction detaches every
// entry of the module and closes the registry when no client is left.
class CAppVarModuleRegistry {
public:
    CAppVarModuleRegistry();
    ~CAppVarModuleRegistry();

    static CAppVarSharedRegistry* GetSharedRegistry();
    static CAppVarModuleEntry* AddModuleEntry(CAppVarModuleEntry* entry);
    static void ForceDetachAll();
};

CAppVarSharedRegistry* OpenAppVarSharedRegistry();
void CloseAppVarSharedRegistry(CAppVarSharedRegistry* registry);
// The environment variable's name for this process.
void AppVarRegistryVariableName(char (&name)[40]);

extern "C" {
// Builds the unit's statics now, for callers that need them before static initialisation has
// reached this unit: the unit record "CAppVar", the shared unique-number counter, the shared
// registry, the module registry and the cross-module cast of memory blocks.
void CAppVar_StaticInits();
void AppVarDoDeactivateDestructors();
bool AppVarAreDestructorsDeactivated();
int32_t DebugGetClientModules();
}

// 1 stands for the main executable.
CAppVarModuleID GetExecutableModuleID();
CAppVarModuleID GetLocalModuleID();
CAppVarModuleID SetExecutableModuleIDForDomain(CAppVarModuleID id);
const char* GetAppVarDomain(bool executable);

// Module variables: one value per module of the process, readable by any module through the
// owner's module identifier. Every module that declares the variable under the same name and
// type links one node into a list whose head is an app variable's shared value.
//
// CrossModuleDynCast<T> keeps, per module, that module's cast from CCountedObject to T, so an
// object made in one module can be cast with the main executable's type information.
//
// Threads: nodes are pushed and unlinked by compare-and-swap; lookups walk the list without a
// lock from any thread while modules come and go.
#pragma once

#include "portable-core/appvars/CAppVar.h"
#include "portable-core/objects/CCountedObject.h"
#include "portable-core/runtime/NPLResult.h"
#include "portable-core/runtime/SafeVar.h"

#include <atomic>
#include <cstdint>

struct CModuleVarEntry {
    CModuleVarEntry* next = nullptr;
    CAppVarModuleID module = nullptr;
    intptr_t value = 0;
    bool throwFlag = false;
};

class CModuleVarBase {
public:
    using Initialiser = void (*)(CAppVarDatum& value);

    // Attaches the list's app variable and links this module's node (value set by initialiser).
    CModuleVarBase(const char* name, Initialiser initialiser, bool throwFlag, const char* type);
    // Unlinks the node and detaches, unless destructors are deactivated.
    ~CModuleVarBase();
    CModuleVarBase(const CModuleVarBase&) = delete;
    CModuleVarBase& operator=(const CModuleVarBase&) = delete;

    // The value of module's node; without one: throws -1 (NPLThrow) when throwFlag is set,
    // otherwise this module's own value.
    intptr_t& AccessModuleVar(const CAppVarModuleID& module, bool throwFlag);
    intptr_t& LocalValue() { return m_node.value; }
    bool ThrowFlag() const { return m_node.throwFlag; }
    bool IsLinked() const;

    static void ConstructListHead(CAppVarDatum& datum);

private:
    std::atomic_ref<intptr_t> Head() { return std::atomic_ref<intptr_t>(m_datum->value); }

    CAppVar<CModuleVarEntry* volatile> m_entry;
    CModuleVarEntry m_node;
    CAppVarDatum* m_datum;
    // The list head when the entry could not attach: private, so the module's empty datum (which
    // every unattached app variable reads) stays 0.
    CAppVarDatum m_ownHead;
};

template <class T>
class CModuleVar : public CModuleVarBase {
public:
    CModuleVar(const char* name, Initialiser initialiser, bool throwFlag, const char* type)
        : CModuleVarBase(name, initialiser, throwFlag, type)
    {
    }
    T Get(const CAppVarModuleID& module, bool throwFlag)
    {
        return reinterpret_cast<T>(AccessModuleVar(module, throwFlag));
    }
};

// The type text of T for app and module variables.
template <class T>
struct TSignatureIDString {
    static const char* Get() { return __PRETTY_FUNCTION__; }
};

template <class T>
class CrossModuleDynCast {
public:
    using CastFunction = T* (*)(CCountedObject* object);
    using Variable = CModuleVar<CastFunction>;

    static T* LocalDynCast(CCountedObject* object) { return object != nullptr ? dynamic_cast<T*>(object) : nullptr; }
    static void sModuleDynCasts_ctm(CAppVarDatum& datum)
    {
        datum.value = reinterpret_cast<intptr_t>(&CrossModuleDynCast::LocalDynCast);
    }
    static Variable& sModuleDynCasts_svi()
    {
        return StSafeVarManager<Variable>::Access(sModuleDynCasts_svs, "@DC", &sModuleDynCasts_ctm, false,
                                                  TSignatureIDString<T>::Get());
    }
    // The main executable's cast; when the executable has none, this module's own (or -1 is
    // thrown when the variable's throw flag is set).
    static CastFunction _GetExeDynCast()
    {
        Variable& variable = sModuleDynCasts_svi();
        return variable.Get(GetExecutableModuleID(), variable.ThrowFlag());
    }

    static inline SafeVarStorage<Variable> sModuleDynCasts_svs;
    // Links every module's node at start-up.
    static inline const bool sModuleDynCasts_sva = (static_cast<void>(sModuleDynCasts_svi()), true);
};

class CMemoryBufferBlock;
extern template class CrossModuleDynCast<CMemoryBufferBlock>;

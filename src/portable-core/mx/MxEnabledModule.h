// The inventory of what one module offers to the others: its classes and, per class, the methods
// callable across modules. Every process keeps one local enabled module, filled as classes and
// method implementations register. Lookups by class name and by signature take no lock.
//
// Threads: FindClass and FindMethod from any thread, also while another registers. Changes by
// one thread at a time: the class and method lists are not locked. The process-wide
// registration functions serialise themselves.
#pragma once

#include "portable-core/mx/MxEnabledClass.h"
#include "portable-core/mx/MxMutexBase.h"
#include "portable-core/mx/TBarebonesHashTable.h"

class MxEnabledModule {
public:
    MxEnabledModule();
    // Deletes every class (and so every method).
    ~MxEnabledModule();
    MxEnabledModule(const MxEnabledModule&) = delete;
    MxEnabledModule& operator=(const MxEnabledModule&) = delete;

    const char* GetName() const { return m_name; }
    void SetName(const char* name);

    MxEnabledClass* FindClass(const MxString& name);
    const MxEnabledClass* FindClass(const MxString& name) const;
    // The class of that name; else a new one with the flag, added with AddClass.
    MxEnabledClass* FindOrCreateClass(const MxString& name, bool flag);
    // False, changing nothing, when the class is in a module already, its name is taken here,
    // or one of its signatures is taken here or listed twice in the class.
    bool AddClass(MxEnabledClass* enabledClass);
    // False when the class is not in this module. The class keeps its methods and belongs to the
    // caller; its signatures leave the method table.
    bool RemoveClass(MxEnabledClass* enabledClass);

    MxEnabledMethod* FindMethod(const MxSignature& signature) const;
    // The method of that signature text; else a new one in the class named by the text before its
    // first colon (the whole text without a colon), created with the flag when absent.
    MxEnabledMethod* FindOrCreateMethod(const MxSignature& signature, bool flag);

    MxEnabledClass* FirstClass() const { return m_classes.First(); }
    static MxEnabledClass* NextClass(const MxEnabledClass* enabledClass) { return enabledClass->links.next; }
    int32_t ClassCount() const { return m_classes.Count(); }

private:
    friend class MxEnabledClass;
    friend class MxEnabledModuleDeserializer;

    using ClassTable = TBarebonesHashTable<BarebonesTextKey, BarebonesPointerValue<MxEnabledClass>, MxMutexBase>;
    using MethodTable = TBarebonesHashTable<BarebonesTextKey, BarebonesPointerValue<MxEnabledMethod>, MxMutexBase>;

    char* m_name;
    TBarebonesList<MxEnabledClass> m_classes;
    ClassTable m_classTable;
    MethodTable m_methodTable;
};

// The 'mxMO' atom of a module: name, then one 'mxEC' atom per class.
class MxEnabledModuleSerializer {
public:
    explicit MxEnabledModuleSerializer(const MxEnabledModule* module) : m_module(module) {}
    operator TSerAtom() const;

private:
    const MxEnabledModule* m_module;
};

// Reads an 'mxMO' atom into a new module, held until taken. A layout error, a class name or a
// signature met twice throws 0x8C010001 through NPLThrow; nothing read is kept.
class MxEnabledModuleDeserializer {
public:
    explicit MxEnabledModuleDeserializer(const TSerAtomReader& reader);
    ~MxEnabledModuleDeserializer();
    MxEnabledModuleDeserializer(const MxEnabledModuleDeserializer&) = delete;
    MxEnabledModuleDeserializer& operator=(const MxEnabledModuleDeserializer&) = delete;

    MxEnabledModule* Take();

private:
    MxEnabledModule* m_module;
};

// The process's local enabled module, or null while nothing has registered.
MxEnabledModule* GetLocalMxEnabledModule();
// Creates the local enabled module when needed (exactly once), then FindOrCreateClass.
void MxPerformAdditionalClassRegistrationTasks(const char* className, bool flag);
// Creates the local enabled module when needed (exactly once), then FindOrCreateMethod.
void MxPerformAdditionalMethodRegistrationTasks(const MxSignature& signature, bool flag);

// One class that a module offers to other modules: its name, a flag the registry keeps but never
// interprets, and its methods in registration order.
//
// Threads: changes by one thread at a time (see MxEnabledModule).
#pragma once

#include "portable-core/mx/MxEnabledMethod.h"

class MxEnabledModule;

class MxEnabledClass {
public:
    // Copies the name; no module, no methods.
    MxEnabledClass(const MxString& name, bool flag);
    // Deletes every method, then leaves its module, as MxEnabledModule::RemoveClass does.
    ~MxEnabledClass();
    MxEnabledClass(const MxEnabledClass&) = delete;
    MxEnabledClass& operator=(const MxEnabledClass&) = delete;

    // False, changing nothing, when the method is in a class already or its signature is
    // already in this class's module.
    bool AddMethod(MxEnabledMethod* method);
    // False when the method is not in this class. The method then belongs to the caller.
    bool RemoveMethod(MxEnabledMethod* method);

    const char* GetName() const { return m_name; }
    bool GetFlag() const { return m_flag; }
    MxEnabledModule* GetModule() const { return m_module; }
    MxEnabledMethod* FirstMethod() const { return m_methods.First(); }
    static MxEnabledMethod* NextMethod(const MxEnabledMethod* method) { return method->links.next; }
    int32_t MethodCount() const { return m_methods.Count(); }

    TBarebonesListNode<MxEnabledClass> links;

private:
    friend class MxEnabledModule;
    friend class MxEnabledClassDeserializer;

    char* m_name;
    bool m_flag;
    MxEnabledModule* m_module = nullptr;
    TBarebonesList<MxEnabledMethod> m_methods;
};

// The 'mxEC' atom of a class: name, flag, then one 'mxEM' atom per method.
class MxEnabledClassSerializer {
public:
    explicit MxEnabledClassSerializer(const MxEnabledClass* enabledClass) : m_class(enabledClass) {}
    operator TSerAtom() const;

private:
    const MxEnabledClass* m_class;
};

// Reads an 'mxEC' atom into a new class, held until taken. A layout error or a signature listed
// twice throws 0x8C010001 through NPLThrow.
class MxEnabledClassDeserializer {
public:
    explicit MxEnabledClassDeserializer(const TSerAtomReader& reader);
    ~MxEnabledClassDeserializer();
    MxEnabledClassDeserializer(const MxEnabledClassDeserializer&) = delete;
    MxEnabledClassDeserializer& operator=(const MxEnabledClassDeserializer&) = delete;

    MxEnabledClass* Take();

private:
    MxEnabledClass* m_class;
};

// One method that a module offers to other modules, named by its signature text.
//
// Threads: changes by one thread at a time (see MxEnabledModule).
#pragma once

#include "portable-core/mx/MxSignature.h"
#include "portable-core/mx/TBarebonesList.h"

class MxEnabledClass;

class MxEnabledMethod {
public:
    // Copies the signature; no class.
    explicit MxEnabledMethod(const MxSignature& signature);
    // Leaves its class, as MxEnabledClass::RemoveMethod does.
    ~MxEnabledMethod();
    MxEnabledMethod(const MxEnabledMethod&) = delete;
    MxEnabledMethod& operator=(const MxEnabledMethod&) = delete;

    const MxSignature& GetSignature() const { return m_signature; }
    MxEnabledClass* GetClass() const { return m_class; }

    TBarebonesListNode<MxEnabledMethod> links;

private:
    friend class MxEnabledClass;
    friend class MxEnabledMethodDeserializer;
    friend class MxEnabledClassDeserializer;

    MxSignature m_signature;
    MxEnabledClass* m_class = nullptr;
};

// The 'mxEM' atom of a method: its 'mxSg' signature.
class MxEnabledMethodSerializer {
public:
    explicit MxEnabledMethodSerializer(const MxEnabledMethod* method) : m_method(method) {}
    operator TSerAtom() const;

private:
    const MxEnabledMethod* m_method;
};

// Reads an 'mxEM' atom into a new method, held until taken.
class MxEnabledMethodDeserializer {
public:
    explicit MxEnabledMethodDeserializer(const TSerAtomReader& reader);
    ~MxEnabledMethodDeserializer();
    MxEnabledMethodDeserializer(const MxEnabledMethodDeserializer&) = delete;
    MxEnabledMethodDeserializer& operator=(const MxEnabledMethodDeserializer&) = delete;

    MxEnabledMethod* Take();

private:
    MxEnabledMethod* m_method;
};

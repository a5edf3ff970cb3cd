// The serialization facility: names of its result codes (facility 3073), and the raw-pointer
// placeholder (raw pointers are never carried between modules).
//
// Threads: any thread.
#pragma once

#include "portable-core/mx/TSerAtom.h"
#include "portable-core/runtime/NPLResult.h"

class SerializationResultNames_kSerializationResultFacility final : public NPLResultNameProvider {
public:
    SerializationResultNames_kSerializationResultFacility()
        : NPLResultNameProvider(kSerializationResultFacility, -1)
    {
    }
    // The name of 0x8C010001 to 0x8C010006, else null.
    const char* GetResultName(NPLResult result) const override;
};

// A type-33 datum of one byte 0, whatever the pointer.
TSerAtom MxSerializeRawPointer(const void* pointer);
// Null, whatever the atom.
void* MxDeserializeRawPointer(const TSerAtomRef& atom);

// Creates the unit record "USerialization" and the facility's name provider, each once.
extern "C" void USerialization_StaticInits();

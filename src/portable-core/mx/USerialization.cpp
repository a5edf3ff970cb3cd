#include "portable-core/mx/USerialization.h"

#include "portable-core/runtime/SafeVar.h"

namespace {

const char* const kNames[] = {
    "Deserialization failed, layout not as expected",
    "Requested counted serialization missing from build",
    "Wrong counted serialization used",
    "Counted serialization not a subclass of requested type",
    "Atom size is too large",
    "Counted deserialization failed",
};

NPL_SAFE_VAR(SerializationResultNames_kSerializationResultFacility, sSerializationNames)
NPL_SAFE_VAR_UNIT_RECORD(sUSerializationUnit, "USerialization", 97)

NPL_SAFE_VAR_ACTIVATE(sSerializationNames);
NPL_SAFE_VAR_ACTIVATE(sUSerializationUnit);

}  // namespace

const char* SerializationResultNames_kSerializationResultFacility::GetResultName(NPLResult result) const
{
    const uint32_t index = static_cast<uint32_t>(result) - static_cast<uint32_t>(kSerErrLayout);
    return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : nullptr;
}

TSerAtom MxSerializeRawPointer(const void*)
{
    const uint8_t zero = 0;
    return TSerAtom::MakeDatum(CSerDatumType::kRawPointer, &zero, 1);
}

void* MxDeserializeRawPointer(const TSerAtomRef&) { return nullptr; }

void USerialization_StaticInits()
{
    sUSerializationUnit_svi();
    sSerializationNames_svi();
}

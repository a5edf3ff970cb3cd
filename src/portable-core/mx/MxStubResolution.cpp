#include "portable-core/mx/MxStubResolution.h"

#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxGenericException.h"
#include "portable-core/mx/MxModule.h"
#include "portable-core/mx/MxStaticInits.h"
#include "portable-core/mx/MxTransport.h"
#include "portable-core/mx/MxVirtualResolutionHashTable.h"
#include "portable-core/mx/TSerAtom.h"
#include "portable-core/mx/TSerAtomReader.h"
#include "portable-core/runtime/SafeVar.h"

namespace {

constexpr int32_t kProcessTableCount = 10000;

// Never torn down: stubs may resolve until the process ends.
MxVirtualResolutionHashTable& ProcessTable()
{
    static SafeVarStorage<MxVirtualResolutionHashTable> storage;
    return StSafeVarManager<MxVirtualResolutionHashTable, 0>::Access(storage, kProcessTableCount);
}

}  // namespace

void MxStubResolution_StaticInits() { static_cast<void>(ProcessTable()); }

MxStubResolution::~MxStubResolution()
{
    if (module != nullptr)
        module->ResolutionDeleted(this);
}

MxStubResolution* MxStubResolution::FindVirtualResolution(const char* name, const MxUID& uid)
{
    return ProcessTable().FindOrAdd(name, uid);
}

void MxStubResolution::ThrowUnresolvable(int32_t code) { throw MxGenericException(code, "unresolvable stub"); }

void MxStubResolution::PrepRemoteCall(MxPackage& package) const
{
    // A stub that never resolved has no module to address.
    if (module == nullptr || package.output == nullptr)
        ThrowUnresolvable(kMxErrNotFound);
    TSerAtom& output = *package.output;
    output = TSerAtom(kMxTagCallRequest);
    output.AppendChild(MxSerializeUID(module->GetUID()));
    output.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt64, static_cast<int64_t>(target)));
}

MxPackage& MxStubResolution::RemoteCall(TSerAtom& reply, MxPackage& package) const
{
    if (module == nullptr || package.output == nullptr)
        ThrowUnresolvable(kMxErrNotFound);
    // The transport is released however the query ends: an exception the callee threw comes
    // back as one; no transport at all is kMxErrNoTransport.
    const int32_t result = module->IssueQuery(reply, package.output->Ref(), kMxTagCallReply, nullptr);
    if (result != 0)
        MxError::Throw(result);
    package.reader = TSerAtomReader(reply.Ref());
    return package;
}

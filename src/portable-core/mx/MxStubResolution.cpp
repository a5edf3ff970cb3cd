#include "portable-core/mx/MxStubResolution.h"

#include "portable-core/mx/MxModule.h"
#include "portable-core/mx/MxStaticInits.h"
#include "portable-core/mx/MxVirtualResolutionHashTable.h"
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

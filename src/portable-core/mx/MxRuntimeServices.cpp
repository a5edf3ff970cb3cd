#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/runtime/CSizeableHash.h"
#include "portable-core/runtime/SafeVar.h"

namespace {

NPL_SAFE_VAR(MxUID, sLocalModuleRef, MxGenerateLocalModuleRef());

} // namespace

MxUID MxGenerateLocalModuleRef()
{
    CSizeableHash hash;
    hash.MakeRandom();
    MxUID uid{};
    hash.GetUUID(uid.first, uid.second);
    return uid;
}

const MxUID* MxComputeLocalModuleRef()
{
    return &sLocalModuleRef_svi();
}

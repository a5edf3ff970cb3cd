// A separately built module for the app-variable tests: the test program loads two copies of it,
// each with its own copy of the portable core.
#include "portable-core/appvars/CAppVar.h"
#include "portable-core/appvars/CModuleVar.h"
#include "portable-core/appvars/CRecycledCountedObject.h"
#include "portable-core/buffers/CMemoryBufferBlock.h"

namespace {

struct SharedThing {
    int* destructs;
};

int* gConstructs = nullptr;
int* gDestructs = nullptr;
CAppVar<SharedThing*>* gVar = nullptr;

void ConstructThing(CAppVarDatum& datum)
{
    ++*gConstructs;
    datum.value = reinterpret_cast<intptr_t>(new SharedThing{gDestructs});
}

void DestructThing(CAppVarDatum& datum)
{
    auto* thing = reinterpret_cast<SharedThing*>(datum.value);
    ++*thing->destructs;
    delete thing;
    datum.value = 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void* TestModule_LocalModuleID() { return GetLocalModuleID(); }

__attribute__((visibility("default"))) int32_t TestModule_NextUniqueID()
{
    return CRecycledCountedObject::AssignUniqueID();
}

__attribute__((visibility("default"))) int32_t TestModule_ClientModules() { return DebugGetClientModules(); }

// Attaches this module to the shared thing; returns the shared value.
__attribute__((visibility("default"))) intptr_t TestModule_Attach(int* constructs, int* destructs)
{
    gConstructs = constructs;
    gDestructs = destructs;
    gVar = new CAppVar<SharedThing*>("TestSharedThing", &ConstructThing, &DestructThing, nullptr);
    return gVar->Access().value;
}

__attribute__((visibility("default"))) void TestModule_Detach()
{
    delete gVar;
    gVar = nullptr;
}

// A block made with this module's classes, as a plain counted object (one reference taken).
__attribute__((visibility("default"))) CCountedObject* TestModule_MakeBlock(int32_t size)
{
    CCountedObject* block = new CMemoryBufferBlock(size, 6, nullptr);
    block->rc_Ref();
    return block;
}

__attribute__((visibility("default"))) void* TestModule_ExeCastFunction()
{
    return reinterpret_cast<void*>(CrossModuleDynCast<CMemoryBufferBlock>::_GetExeDynCast());
}

__attribute__((visibility("default"))) void* TestModule_LocalCastFunction()
{
    return reinterpret_cast<void*>(&CrossModuleDynCast<CMemoryBufferBlock>::LocalDynCast);
}
}

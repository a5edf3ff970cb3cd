// A module of its own, loaded by the linker transport test with dlopen: it has its own copy of
// the Mx runtime (so its own module UID) and exports MxEntryPoint.
#include "portable-core/mx/MxLinkerTransport.h"
#include "portable-core/mx/MxLocalImplementations.h"
#include "portable-core/mx/MxModule.h"
#include "portable-core/mx/MxRuntimeServices.h"
#include "portable-core/mx/MxSignature.h"
#include "portable-core/mx/TSerAtom.h"

namespace {

int PeerTwice(int value) { return value * 2; }
int RemoteTwice(MxPackage& package)
{
    const int32_t value = package.reader.ReadInt32();
    package.output->AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, PeerTwice(value)));
    return 0;
}

const bool sRegistered = [] {
    MxLocalImplementations::Register(MxSignature(kMxSigMethod, "Peer::Twice", false),
                                     reinterpret_cast<MxLocalImplementations::LocalFunction>(reinterpret_cast<void (*)()>(&PeerTwice)), &RemoteTwice);
    return true;
}();

}  // namespace

extern "C" __attribute__((visibility("default"))) void MxPeerModule(MxUID* uid, int32_t* transports)
{
    *uid = *MxComputeLocalModuleRef();
    *transports = 0;
    (void)sRegistered;
}

// Pulls the entry point out of the runtime's static library, so that dlsym finds it here.
extern "C" __attribute__((visibility("default"))) MxEntryPointFunction const MxPeerEntryPoint = &MxEntryPoint;

extern "C" __attribute__((visibility("default"))) int32_t MxPeerTransportsTo(const MxUID* uid)
{
    MxModule* module = MxModule::FindModule(*uid);
    return module != nullptr ? module->TransportCount() : -1;
}

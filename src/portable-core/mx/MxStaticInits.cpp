#include "portable-core/mx/MxStaticInits.h"

#include "portable-core/log/DebugPrint.h"
#include "portable-core/mx/MxEnabledModule.h"
#include "portable-core/runtime/SafeVar.h"

NPL_DBG_MODULE("Mx");

namespace {

// Has no state: it stands for the accounting of time spent serving other modules.
struct MxClientTimeAccounting {
    char unused = 0;
};

NPL_SAFE_VAR(MxClientTimeAccounting, gMxClientTimeAccounting)
NPL_SAFE_VAR_UNIT_RECORD(sMxUnit, "Mx", __LINE__)

struct AtLoad {
    AtLoad()
    {
        // The reverse of Mx_StaticInits.
        gMxClientTimeAccounting_svi();
        MxExceptionRegistrar_StaticInits();
        MxStubResolution_StaticInits();
        static_cast<void>(GetLocalMxEnabledModule());
        sMxUnit_svi();
    }
};
const AtLoad sAtLoad;

}  // namespace

void Mx_StaticInits()
{
    sMxUnit_svi();
    static_cast<void>(GetLocalMxEnabledModule());  // the slot is a plain null pointer until used
    MxStubResolution_StaticInits();
    MxExceptionRegistrar_StaticInits();
    gMxClientTimeAccounting_svi();
}

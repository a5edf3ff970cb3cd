// Process-level services of the Mx runtime: the module reference that identifies this
// process's module to its peers.
//
// Threads: any thread.
#pragma once

#include "portable-core/mx/MxUID.h"

// A new random identifier on every call.
MxUID MxGenerateLocalModuleRef();
// This process's module reference: made once, on the first call, and never changed.
const MxUID* MxComputeLocalModuleRef();

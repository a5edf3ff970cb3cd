// What a caller's stub knows about the method it calls: the module that answered the lookup and
// what to call there. A resolution that points into a module is on that module's resolution
// list until it is destroyed or vacated.
//
// Threads: a resolution belongs to its stub; the module lists lock themselves.
#pragma once

#include "portable-core/mx/MxUID.h"

#include <cstdint>

class MxModule;
class TSerAtom;
struct MxPackage;

class MxStubResolution {
public:
    MxStubResolution() = default;
    // Leaves its module's resolution list.
    ~MxStubResolution();
    MxStubResolution(const MxStubResolution&) = delete;
    MxStubResolution& operator=(const MxStubResolution&) = delete;

    // The process-wide resolution of a virtual method (its name known by the address of a
    // constant text) in the module of the UID: created on first use, the same object after.
    static MxStubResolution* FindVirtualResolution(const char* name, const MxUID& uid);

    // The caller's side of a remote call. PrepRemoteCall starts the call message ('Qcal' with
    // the module's UID and the target) in the package's output atom; the stub code appends the
    // arguments. RemoteCall sends it through the module's best transport and returns the package
    // reading the reply ('Rcal') from its start. Failures throw MxGenericException: a missing
    // transport or a failed call with its code (message "MxError"), an exception the callee
    // threw as itself; a stub that is not resolved throws as ThrowUnresolvable(kMxErrNotFound).
    void PrepRemoteCall(MxPackage& package) const;
    MxPackage& RemoteCall(TSerAtom& reply, MxPackage& package) const;
    // Throws MxGenericException(code, "unresolvable stub"): the stub code's answer to a failed
    // resolve.
    [[noreturn]] static void ThrowUnresolvable(int32_t code);

    MxModule* module = nullptr;
    uint64_t target = 0;  // the local function when direct, else the remote function
    bool direct = false;
    bool moduleFixed = false;  // vacating keeps the module
    uint8_t stubFlag = 0;      // owned by the stub code; vacating clears it
};

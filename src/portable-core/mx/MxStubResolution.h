// What a caller's stub knows about the method it calls: the module that answered the lookup and
// what to call there. A resolution that points into a module is on that module's resolution
// list until it is destroyed or vacated.
//
// Threads: a resolution belongs to its stub; the module lists lock themselves.
#pragma once

#include "portable-core/mx/MxUID.h"

#include <cstdint>

class MxModule;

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

    MxModule* module = nullptr;
    uint64_t target = 0;  // the local function when direct, else the remote function
    bool direct = false;
    bool moduleFixed = false;  // vacating keeps the module
    uint8_t stubFlag = 0;      // owned by the stub code; vacating clears it
};

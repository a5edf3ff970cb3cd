// Scope-bound owners of CoreFoundation references: each wrapper holds at most one reference,
// takes it over, retains it or copies it on construction, and releases it when destroyed, so
// early returns never leak. The held reference is the public member mRef (null: empty); a
// failed Create or Copy call leaves the wrapper empty.
//
// Threads: a wrapper is used by one thread at a time.
#pragma once

#include "core-foundation/CFBase.h"
#include "core-foundation/CFString.h"

enum CFOwnership {
    kCFOwnershipAdopt = 0,   // the caller's reference (Create or Copy rule) is taken over
    kCFOwnershipRetain = 1,  // retained; the caller keeps its own
    kCFOwnershipCopy = 2,    // a copy made with the class's copy function is taken over
};

class TCFType {
public:
    TCFType() = default;
    // Copy is not available at this level and leaves the wrapper empty.
    TCFType(CFTypeRef ref, CFOwnership ownership);
    virtual ~TCFType();
    TCFType(const TCFType&) = delete;
    TCFType& operator=(const TCFType&) = delete;

    virtual CFStringRef CopyDescription() const;  // the caller owns the result
    virtual CFIndex GetRetainCount() const;
    // Raw pass-throughs for callers that balance them; the wrapper keeps its pointer.
    virtual void Release();
    virtual CFTypeRef Retain();

    // Retains the new reference (kCFOwnershipRetain) before releasing the old one, so setting
    // the reference already held is harmless; kCFOwnershipCopy leaves the wrapper empty.
    void SetCFRef(CFTypeRef ref, CFOwnership ownership);

    CFTypeRef mRef = nullptr;
};

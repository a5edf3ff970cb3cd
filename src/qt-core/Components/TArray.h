// Owners of CoreFoundation arrays (see TCFType).
//
// Threads: a wrapper is used by one thread at a time.
#pragma once

#include "core-foundation/CFArray.h"
#include "qt-core/Components/TCFType.h"

class TArray : public TCFType {
public:
    TArray() = default;
    TArray(CFArrayRef array, CFOwnership ownership);  // copy: CFArrayCreateCopy
    TArray(const void** values, CFIndex count, const CFArrayCallBacks* callBacks);
};

class TMutableArray : public TArray {
public:
    // copy: CFArrayCreateMutableCopy with the capacity
    TMutableArray(CFMutableArrayRef array, CFIndex capacity, CFOwnership ownership);
    TMutableArray(CFIndex capacity, const CFArrayCallBacks* callBacks);
    TMutableArray(const void** values, CFIndex count, CFIndex capacity, const CFArrayCallBacks* callBacks);
};

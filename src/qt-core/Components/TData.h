// Owners of CoreFoundation data (see TCFType).
//
// Threads: a wrapper is used by one thread at a time.
#pragma once

#include "core-foundation/CFData.h"
#include "qt-core/Components/TCFType.h"

class TData : public TCFType {
public:
    TData() = default;
    TData(CFDataRef data, CFOwnership ownership);  // copy: CFDataCreateCopy
    TData(const UInt8* bytes, CFIndex length);
};

class TMutableData : public TData {
public:
    // copy: CFDataCreateMutableCopy with the capacity
    TMutableData(CFDataRef data, CFIndex capacity, CFOwnership ownership);
    explicit TMutableData(CFIndex capacity);
    TMutableData(const UInt8* bytes, CFIndex length, CFIndex capacity);
};

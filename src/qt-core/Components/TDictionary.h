// Owners of CoreFoundation dictionaries (see TCFType).
//
// Threads: a wrapper is used by one thread at a time.
#pragma once

#include "core-foundation/CFDictionary.h"
#include "qt-core/Components/TCFType.h"

class TDictionary : public TCFType {
public:
    TDictionary() = default;
    TDictionary(CFDictionaryRef dictionary, CFOwnership ownership);  // copy: CFDictionaryCreateCopy
    TDictionary(const void** keys, const void** values, CFIndex count, const CFDictionaryKeyCallBacks* keyCallBacks,
                const CFDictionaryValueCallBacks* valueCallBacks);
};

class TMutableDictionary : public TDictionary {
public:
    // copy: CFDictionaryCreateMutableCopy with the capacity
    TMutableDictionary(CFDictionaryRef dictionary, CFIndex capacity, CFOwnership ownership);
    TMutableDictionary(CFIndex capacity, const CFDictionaryKeyCallBacks* keyCallBacks,
                       const CFDictionaryValueCallBacks* valueCallBacks);
};

#pragma once
// Dictionaries of the CoreFoundation stand-in. With the CF-type callbacks keys and values are
// retained and keys compare with CFEqual; with null callbacks they are raw pointers compared by
// address. Not thread-safe for mutation; reading from several threads is fine.

#include "core-foundation/CFBase.h"

extern "C" {

typedef const struct CFDictionaryImpl* CFDictionaryRef;
typedef struct CFDictionaryImpl* CFMutableDictionaryRef;

struct CFDictionaryKeyCallBacks {
    CFIndex version;
    const void* retain;
    const void* release;
    const void* copyDescription;
    const void* equal;
    const void* hash;
};
struct CFDictionaryValueCallBacks {
    CFIndex version;
    const void* retain;
    const void* release;
    const void* copyDescription;
    const void* equal;
};
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

CFTypeID CFDictionaryGetTypeID(void);
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef alloc, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef alloc, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
// Copies hold the same entries (retained again when the dictionary retains) with the same callbacks.
CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef alloc, CFDictionaryRef dict);
CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFDictionaryRef dict);
void CFDictionarySetValue(CFMutableDictionaryRef dict, const void* key, const void* value);
// Like CFDictionarySetValue, but leaves an existing entry of the key as it is.
void CFDictionaryAddValue(CFMutableDictionaryRef dict, const void* key, const void* value);
CFIndex CFDictionaryGetCount(CFDictionaryRef dict);
const void* CFDictionaryGetValue(CFDictionaryRef dict, const void* key);  // Get rule; null when absent
Boolean CFDictionaryContainsKey(CFDictionaryRef dict, const void* key);
// Fills either array (when not null) with CFDictionaryGetCount entries, in insertion order.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dict, const void** keys, const void** values);

}  // extern "C"

#pragma once
// Arrays of the CoreFoundation stand-in. With callbacks (kCFTypeArrayCallBacks) the array
// retains its CF values; with null callbacks it keeps raw pointers. Not thread-safe for
// mutation; reading from several threads is fine.

#include "core-foundation/CFBase.h"

extern "C" {

typedef const struct CFArrayImpl* CFArrayRef;
typedef struct CFArrayImpl* CFMutableArrayRef;

struct CFArrayCallBacks {
    CFIndex version;
    const void* retain;  // only whether it is set matters here
    const void* release;
    const void* copyDescription;
    const void* equal;
};
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

CFTypeID CFArrayGetTypeID(void);
CFArrayRef CFArrayCreate(CFAllocatorRef alloc, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks);
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef alloc, CFIndex capacity, const CFArrayCallBacks* callBacks);
void CFArrayAppendValue(CFMutableArrayRef array, const void* value);
// Copies hold the same values (retained again when the array retains) with the same callbacks.
CFArrayRef CFArrayCreateCopy(CFAllocatorRef alloc, CFArrayRef array);
CFMutableArrayRef CFArrayCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFArrayRef array);
// Replaces the values in the range with newCount new ones (an empty range inserts at its
// location). Nothing changes when the range does not lie inside the array.
void CFArrayReplaceValues(CFMutableArrayRef array, CFRange range, const void** newValues, CFIndex newCount);
CFIndex CFArrayGetCount(CFArrayRef array);
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);  // null when out of range

}  // extern "C"

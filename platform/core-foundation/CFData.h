#pragma once
// Byte buffers of the CoreFoundation stand-in. Immutable data is thread-safe; mutable data is
// not thread-safe for mutation.

#include "core-foundation/CFBase.h"

extern "C" {

typedef const struct CFDataImpl* CFDataRef;
typedef struct CFDataImpl* CFMutableDataRef;

CFTypeID CFDataGetTypeID(void);
CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length);
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef alloc, CFIndex capacity);
void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
const UInt8* CFDataGetBytePtr(CFDataRef data);  // null for empty data
void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer);

}  // extern "C"

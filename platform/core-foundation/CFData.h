#pragma once
// Byte buffers of the CoreFoundation stand-in. A mutable buffer made with a capacity never grows
// beyond it (appends that would are refused); capacity 0 means no limit. Not thread-safe for
// mutation; reading from several threads is fine.

#include "core-foundation/CFBase.h"

extern "C" {

typedef const struct CFDataImpl* CFDataRef;
typedef struct CFDataImpl* CFMutableDataRef;

CFTypeID CFDataGetTypeID(void);
CFDataRef CFDataCreate(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length);
CFDataRef CFDataCreateCopy(CFAllocatorRef alloc, CFDataRef data);
CFMutableDataRef CFDataCreateMutable(CFAllocatorRef alloc, CFIndex capacity);
// Null when the data is longer than a non-zero capacity.
CFMutableDataRef CFDataCreateMutableCopy(CFAllocatorRef alloc, CFIndex capacity, CFDataRef data);
void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
// Valid until the data changes or is released; null for empty data.
const UInt8* CFDataGetBytePtr(CFDataRef data);
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data);
void CFDataGetBytes(CFDataRef data, CFRange range, UInt8* buffer);

}  // extern "C"

#pragma once
// Reference-counted objects of the CoreFoundation stand-in.
// Every function is thread-safe: counts change by atomic operations only.

#include "core-foundation/MacTypes.h"

#include <cstddef>

extern "C" {

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef unsigned long CFOptionFlags;
typedef const void* CFTypeRef;
typedef const struct CFAllocatorImpl* CFAllocatorRef;
typedef CFTypeRef CFPropertyListRef;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

enum { kCFNotFound = -1 };

typedef CFIndex CFComparisonResult;
enum { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

// Allocators are accepted for signature compatibility; all memory comes from the C++ heap.
extern const CFAllocatorRef kCFAllocatorDefault;

// A null reference is tolerated and ignored (returns null / 0 / false).
CFTypeRef CFRetain(CFTypeRef cf);
void CFRelease(CFTypeRef cf);
CFIndex CFGetRetainCount(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef cf);
// A new string describing the object: a string's own text, else "<type id: address>".
// Create rule; null for a null reference.
const struct CFStringImpl* CFCopyDescription(CFTypeRef cf);

}  // extern "C"

#pragma once
// Immutable Unicode strings of the CoreFoundation stand-in, held as UTF-16 like the real type.
// Lengths and ranges count UTF-16 code units. All functions are thread-safe.

#include "core-foundation/CFBase.h"

extern "C" {

typedef const struct CFStringImpl* CFStringRef;
typedef UInt32 CFStringEncoding;

enum : CFStringEncoding {
    kCFStringEncodingMacRoman = 0,
    kCFStringEncodingUTF16 = 0x0100,
    kCFStringEncodingUnicode = 0x0100,
    kCFStringEncodingISOLatin1 = 0x0201,
    kCFStringEncodingASCII = 0x0600,
    kCFStringEncodingUTF8 = 0x08000100,
    kCFStringEncodingUTF32 = 0x0c000100,
    kCFStringEncodingUTF16LE = 0x14000100,  // decoding only (as USB string descriptors carry text)
    kCFStringEncodingInvalidId = 0xffffffffU,
};

typedef CFOptionFlags CFStringCompareFlags;
enum : CFStringCompareFlags { kCFCompareCaseInsensitive = 1 };

CFTypeID CFStringGetTypeID(void);

// Null when the bytes are not valid in the encoding (UTF-8, ASCII, ISO Latin 1, UTF-16 in
// host order).
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
CFStringRef CFStringCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes,
                                    CFStringEncoding encoding, Boolean isExternalRepresentation);
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
CFStringRef CFStringCreateCopy(CFAllocatorRef alloc, CFStringRef str);

// A string that lives for the whole process; the same text gives the same object.
CFStringRef CFStringMakeConstantString(const char* utf8);
#define CFSTR(literal) CFStringMakeConstantString("" literal "")

CFIndex CFStringGetLength(CFStringRef str);
UniChar CFStringGetCharacterAtIndex(CFStringRef str, CFIndex idx);
void CFStringGetCharacters(CFStringRef str, CFRange range, UniChar* buffer);

// The internal 8-bit text when the string keeps one that is valid in the encoding (ASCII
// and UTF-8 only); null otherwise, as for any string holding non-ASCII characters. Callers
// must be ready to convert with CFStringGetCString or CFStringGetBytes.
const char* CFStringGetCStringPtr(CFStringRef str, CFStringEncoding encoding);

// Worst-case bytes for length UTF-16 units in the encoding (no terminator), kCFNotFound on overflow.
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);

// Whole string plus terminator; false when it does not fit or a character cannot be encoded.
Boolean CFStringGetCString(CFStringRef str, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);

// Converts the range into buffer (or only measures when buffer is null). Stops at the first
// character that does not fit; a character that cannot be encoded is replaced by lossByte,
// or stops the conversion when lossByte is 0. Returns the number of UTF-16 units converted.
CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen);

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);

}  // extern "C"

#pragma once
// Immutable Unicode strings of the CoreFoundation stand-in, held as UTF-16 like the real type.
// Lengths and ranges count UTF-16 code units. All functions are thread-safe.

#include "core-foundation/CFBase.h"

#include <cstdarg>

extern "C" {

typedef const struct CFStringImpl* CFStringRef;
typedef struct CFStringImpl* CFMutableStringRef;
typedef const struct CFDataImpl* CFDataRef;
typedef const struct CFDictionaryImpl* CFDictionaryRef;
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
// The encoding of the system's C strings: UTF-8 here.
CFStringEncoding CFStringGetSystemEncoding(void);

// Converts the range into buffer (or only measures when buffer is null). Stops at the first
// character that does not fit; a character that cannot be encoded is replaced by lossByte,
// or stops the conversion when lossByte is 0. Returns the number of UTF-16 units converted.
CFIndex CFStringGetBytes(CFStringRef str, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen);

CFComparisonResult CFStringCompare(CFStringRef a, CFStringRef b, CFStringCompareFlags options);

// Pascal strings (a length byte, then the bytes) in the encoding; null when not decodable.
CFStringRef CFStringCreateWithPascalString(CFAllocatorRef alloc, ConstStr255Param pStr, CFStringEncoding encoding);
// False when the string or the length byte does not fit the buffer, or a character cannot be
// encoded.
Boolean CFStringGetPascalString(CFStringRef str, StringPtr buffer, CFIndex bufferSize, CFStringEncoding encoding);

// The string's bytes in the encoding (a character that cannot be encoded becomes lossByte, or
// makes the result null when lossByte is 0), and back.
CFDataRef CFStringCreateExternalRepresentation(CFAllocatorRef alloc, CFStringRef str, CFStringEncoding encoding,
                                               UInt8 lossByte);
CFStringRef CFStringCreateFromExternalRepresentation(CFAllocatorRef alloc, CFDataRef data, CFStringEncoding encoding);
// Null when the range does not lie inside the string.
CFStringRef CFStringCreateWithSubstring(CFAllocatorRef alloc, CFStringRef str, CFRange range);

// printf formats plus "%@" (the CFCopyDescription text of a CF object). Supported: the flags
// "-+ #0", widths and precisions (also "*"), the length modifiers hh h l ll q j z t L and the
// conversions d i u o x X c s p f F e E g G a A and "%%"; "%s" takes UTF-8. The format
// options are accepted and ignored. Null for an unknown directive or text that is not UTF-8.
CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format, ...);
CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef alloc, CFDictionaryRef formatOptions,
                                                 CFStringRef format, va_list arguments);

// Mutable strings. maxLength is a hint (0: none); the string grows as needed. Appending to
// an immutable string, or text that does not decode, leaves the string unchanged.
CFMutableStringRef CFStringCreateMutable(CFAllocatorRef alloc, CFIndex maxLength);
CFMutableStringRef CFStringCreateMutableCopy(CFAllocatorRef alloc, CFIndex maxLength, CFStringRef str);
void CFStringAppend(CFMutableStringRef str, CFStringRef appended);
void CFStringAppendCharacters(CFMutableStringRef str, const UniChar* chars, CFIndex numChars);
void CFStringAppendPascalString(CFMutableStringRef str, ConstStr255Param pStr, CFStringEncoding encoding);
void CFStringAppendCString(CFMutableStringRef str, const char* cStr, CFStringEncoding encoding);
void CFStringAppendFormat(CFMutableStringRef str, CFDictionaryRef formatOptions, CFStringRef format, ...);
void CFStringAppendFormatAndArguments(CFMutableStringRef str, CFDictionaryRef formatOptions, CFStringRef format,
                                      va_list arguments);

// The first occurrence; {kCFNotFound, 0} when absent or when toFind is empty.
CFRange CFStringFind(CFStringRef str, CFStringRef toFind, CFStringCompareFlags options);
Boolean CFStringHasPrefix(CFStringRef str, CFStringRef prefix);
Boolean CFStringHasSuffix(CFStringRef str, CFStringRef suffix);
// The leading number after white space; 0 when there is none (an int saturates).
SInt32 CFStringGetIntValue(CFStringRef str);
double CFStringGetDoubleValue(CFStringRef str);

}  // extern "C"

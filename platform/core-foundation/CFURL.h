#pragma once
// URLs of the CoreFoundation stand-in: file URLs built from paths, and any URL from text.
// Thread-safe; immutable.

#include "core-foundation/CFString.h"

extern "C" {

typedef const struct CFURLImpl* CFURLRef;
typedef CFIndex CFURLPathStyle;
enum : CFURLPathStyle { kCFURLPOSIXPathStyle = 0 };

CFTypeID CFURLGetTypeID(void);
// A relative path is made absolute from the current working folder.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef alloc, CFStringRef path, CFURLPathStyle style,
                                       Boolean isDirectory);
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef alloc, const UInt8* buffer, CFIndex length,
                                                 Boolean isDirectory);
// Null when the text has no scheme; baseURL is not supported and must be null.
CFURLRef CFURLCreateWithString(CFAllocatorRef alloc, CFStringRef text, CFURLRef baseURL);
// A relative path is taken inside the folder of a file base URL (the base itself when it is a
// folder URL); without a base it is made absolute from the current working folder. Null with a
// base that is not a file URL.
CFURLRef CFURLCreateWithFileSystemPathRelativeToBase(CFAllocatorRef alloc, CFStringRef path, CFURLPathStyle style,
                                                     Boolean isDirectory, CFURLRef baseURL);
// The text decoded from the bytes in the encoding, as CFURLCreateWithString takes it.
CFURLRef CFURLCreateWithBytes(CFAllocatorRef alloc, const UInt8* bytes, CFIndex length, CFStringEncoding encoding,
                              CFURLRef baseURL);
CFStringRef CFURLGetString(CFURLRef url);  // Get rule: owned by the URL
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle style);  // null for non-file URLs
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen);

}  // extern "C"

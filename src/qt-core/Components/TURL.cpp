/*
 * Each constructor turns its input into one CFURLRef for TCFType to own; a URL created here is
 * adopted, because its create call already returned the one reference that the wrapper must give
 * back.
 */
#include "qt-core/Components/TURL.h"

// A copy request is turned into a retain before the base class sees it, because TCFType itself has
// no copy function and would hold null.
TURL::TURL(CFURLRef url, CFOwnership ownership)
    : TCFType(url, ownership == kCFOwnershipCopy ? kCFOwnershipRetain : ownership) {}

TURL::TURL(const UInt8* bytes, CFIndex length, CFStringEncoding encoding, CFURLRef baseURL)
    : TCFType(CFURLCreateWithBytes(kCFAllocatorDefault, bytes, length, encoding, baseURL), kCFOwnershipAdopt) {}

TURL::TURL(CFStringRef text, CFURLRef baseURL)
    : TCFType(CFURLCreateWithString(kCFAllocatorDefault, text, baseURL), kCFOwnershipAdopt) {}

TURL::TURL(CFStringRef path, CFURLPathStyle style, Boolean isDirectory, CFURLRef baseURL)
    : TCFType(CFURLCreateWithFileSystemPathRelativeToBase(kCFAllocatorDefault, path, style, isDirectory, baseURL),
              kCFOwnershipAdopt) {}

TURL::TURL(const UInt8* fileSystemBytes, CFIndex length, Boolean isDirectory)
    : TCFType(CFURLCreateFromFileSystemRepresentation(kCFAllocatorDefault, fileSystemBytes, length, isDirectory),
              kCFOwnershipAdopt) {}

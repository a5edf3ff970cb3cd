// Owners of CoreFoundation URLs (see TCFType). URLs are immutable, so a copy is a retain.
//
// Threads: a wrapper is used by one thread at a time.
#pragma once

#include "core-foundation/CFURL.h"
#include "qt-core/Components/TCFType.h"

class TURL : public TCFType {
public:
    TURL() = default;
    TURL(CFURLRef url, CFOwnership ownership);
    TURL(const UInt8* bytes, CFIndex length, CFStringEncoding encoding, CFURLRef baseURL);
    TURL(CFStringRef text, CFURLRef baseURL);
    TURL(CFStringRef path, CFURLPathStyle style, Boolean isDirectory, CFURLRef baseURL);
    TURL(const UInt8* fileSystemBytes, CFIndex length, Boolean isDirectory);
};

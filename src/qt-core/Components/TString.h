// Owners of CoreFoundation strings (see TCFType), with the string accessors. The accessors are
// called on a non-empty wrapper only.
//
// Threads: a wrapper is used by one thread at a time.
#pragma once

#include "core-foundation/CFData.h"
#include "core-foundation/CFDictionary.h"
#include "qt-core/Components/TCFType.h"

class TString : public TCFType {
public:
    TString() = default;
    TString(ConstStr255Param pascalString, CFStringEncoding encoding);
    TString(const char* cString, CFStringEncoding encoding);
    TString(const UniChar* characters, CFIndex count);
    TString(const UInt8* bytes, CFIndex length, CFStringEncoding encoding, Boolean isExternalRepresentation);
    TString(CFDataRef data, CFStringEncoding encoding);
    TString(CFStringRef string, CFOwnership ownership);  // copy: CFStringCreateCopy
    TString(CFDictionaryRef formatOptions, CFStringRef format, ...);
    TString(CFStringRef string, CFRange range);

    CFComparisonResult Compare(CFStringRef other, CFStringCompareFlags flags) const;
    CFRange Find(CFStringRef toFind, CFStringCompareFlags flags) const;
    UniChar GetCharacter(CFIndex index) const;
    void GetCharacters(CFIndex location, CFIndex length, UniChar* buffer) const;
    double GetDoubleValue() const;
    int GetIntValue() const;
    CFIndex GetLength() const;
    Boolean GetString(StringPtr pascalBuffer, CFIndex bufferSize, CFStringEncoding encoding) const;
    Boolean GetString(char* buffer, CFIndex bufferSize, CFStringEncoding encoding) const;
    Boolean HasPrefix(CFStringRef prefix) const;
    Boolean HasSuffix(CFStringRef suffix) const;

protected:
    CFStringRef string() const { return static_cast<CFStringRef>(mRef); }
};

class TMutableString : public TString {
public:
    explicit TMutableString(CFIndex capacity);
    TMutableString(ConstStr255Param pascalString, CFIndex capacity, CFStringEncoding encoding);
    TMutableString(const char* cString, CFIndex capacity, CFStringEncoding encoding);
    TMutableString(const UniChar* characters, CFIndex count, CFIndex capacity);
    TMutableString(const UInt8* bytes, CFIndex length, CFIndex capacity, CFStringEncoding encoding,
                   Boolean isExternalRepresentation);
    TMutableString(CFDataRef data, CFIndex capacity, CFStringEncoding encoding);
    // copy: CFStringCreateMutableCopy with the capacity
    TMutableString(CFStringRef string, CFIndex capacity, CFOwnership ownership);
    TMutableString(CFDictionaryRef formatOptions, CFStringRef format, ...);
    TMutableString(CFStringRef string, CFRange range, CFIndex capacity);

private:
    CFMutableStringRef mutableString() const { return static_cast<CFMutableStringRef>(const_cast<void*>(mRef)); }
    // Takes a mutable copy of the temporary when it was made.
    void AdoptMutableCopyOf(const TString& temporary, CFIndex capacity);
};

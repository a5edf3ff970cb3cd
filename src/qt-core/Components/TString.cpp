#include "qt-core/Components/TString.h"

#include <cstdarg>

TString::TString(ConstStr255Param pascalString, CFStringEncoding encoding)
    : TCFType(CFStringCreateWithPascalString(kCFAllocatorDefault, pascalString, encoding), kCFOwnershipAdopt) {}

TString::TString(const char* cString, CFStringEncoding encoding)
    : TCFType(CFStringCreateWithCString(kCFAllocatorDefault, cString, encoding), kCFOwnershipAdopt) {}

TString::TString(const UniChar* characters, CFIndex count)
    : TCFType(CFStringCreateWithCharacters(kCFAllocatorDefault, characters, count), kCFOwnershipAdopt) {}

TString::TString(const UInt8* bytes, CFIndex length, CFStringEncoding encoding, Boolean isExternalRepresentation)
    : TCFType(CFStringCreateWithBytes(kCFAllocatorDefault, bytes, length, encoding, isExternalRepresentation),
              kCFOwnershipAdopt) {}

TString::TString(CFDataRef data, CFStringEncoding encoding)
    : TCFType(CFStringCreateFromExternalRepresentation(kCFAllocatorDefault, data, encoding), kCFOwnershipAdopt) {}

TString::TString(CFStringRef string, CFOwnership ownership)
    : TCFType(ownership == kCFOwnershipCopy ? CFStringCreateCopy(kCFAllocatorDefault, string) : string,
              ownership == kCFOwnershipCopy ? kCFOwnershipAdopt : ownership) {}

TString::TString(CFDictionaryRef formatOptions, CFStringRef format, ...) {
    va_list arguments;
    va_start(arguments, format);
    SetCFRef(CFStringCreateWithFormatAndArguments(kCFAllocatorDefault, formatOptions, format, arguments),
             kCFOwnershipAdopt);
    va_end(arguments);
}

TString::TString(CFStringRef string, CFRange range)
    : TCFType(CFStringCreateWithSubstring(kCFAllocatorDefault, string, range), kCFOwnershipAdopt) {}

CFComparisonResult TString::Compare(CFStringRef other, CFStringCompareFlags flags) const {
    return CFStringCompare(string(), other, flags);
}

CFRange TString::Find(CFStringRef toFind, CFStringCompareFlags flags) const {
    return CFStringFind(string(), toFind, flags);
}

UniChar TString::GetCharacter(CFIndex index) const { return CFStringGetCharacterAtIndex(string(), index); }

void TString::GetCharacters(CFIndex location, CFIndex length, UniChar* buffer) const {
    CFStringGetCharacters(string(), CFRangeMake(location, length), buffer);
}

double TString::GetDoubleValue() const { return CFStringGetDoubleValue(string()); }

int TString::GetIntValue() const { return CFStringGetIntValue(string()); }

CFIndex TString::GetLength() const { return CFStringGetLength(string()); }

Boolean TString::GetString(StringPtr pascalBuffer, CFIndex bufferSize, CFStringEncoding encoding) const {
    return CFStringGetPascalString(string(), pascalBuffer, bufferSize, encoding);
}

Boolean TString::GetString(char* buffer, CFIndex bufferSize, CFStringEncoding encoding) const {
    return CFStringGetCString(string(), buffer, bufferSize, encoding);
}

Boolean TString::HasPrefix(CFStringRef prefix) const { return CFStringHasPrefix(string(), prefix); }

Boolean TString::HasSuffix(CFStringRef suffix) const { return CFStringHasSuffix(string(), suffix); }

void TMutableString::AdoptMutableCopyOf(const TString& temporary, CFIndex capacity) {
    if (temporary.mRef != nullptr)
        SetCFRef(CFStringCreateMutableCopy(kCFAllocatorDefault, capacity, static_cast<CFStringRef>(temporary.mRef)),
                 kCFOwnershipAdopt);
}

TMutableString::TMutableString(CFIndex capacity) {
    SetCFRef(CFStringCreateMutable(kCFAllocatorDefault, capacity), kCFOwnershipAdopt);
}

TMutableString::TMutableString(ConstStr255Param pascalString, CFIndex capacity, CFStringEncoding encoding)
    : TMutableString(capacity) {
    if (mRef != nullptr) CFStringAppendPascalString(mutableString(), pascalString, encoding);
}

TMutableString::TMutableString(const char* cString, CFIndex capacity, CFStringEncoding encoding)
    : TMutableString(capacity) {
    if (mRef != nullptr) CFStringAppendCString(mutableString(), cString, encoding);
}

TMutableString::TMutableString(const UniChar* characters, CFIndex count, CFIndex capacity) : TMutableString(capacity) {
    if (mRef != nullptr) CFStringAppendCharacters(mutableString(), characters, count);
}

TMutableString::TMutableString(const UInt8* bytes, CFIndex length, CFIndex capacity, CFStringEncoding encoding,
                               Boolean isExternalRepresentation) {
    AdoptMutableCopyOf(TString(bytes, length, encoding, isExternalRepresentation), capacity);
}

TMutableString::TMutableString(CFDataRef data, CFIndex capacity, CFStringEncoding encoding) {
    AdoptMutableCopyOf(TString(data, encoding), capacity);
}

TMutableString::TMutableString(CFStringRef string, CFIndex capacity, CFOwnership ownership) {
    if (ownership == kCFOwnershipCopy)
        SetCFRef(CFStringCreateMutableCopy(kCFAllocatorDefault, capacity, string), kCFOwnershipAdopt);
    else SetCFRef(string, ownership);
}

TMutableString::TMutableString(CFDictionaryRef formatOptions, CFStringRef format, ...) {
    SetCFRef(CFStringCreateMutable(kCFAllocatorDefault, 0), kCFOwnershipAdopt);
    if (mRef == nullptr) return;
    va_list arguments;
    va_start(arguments, format);
    CFStringAppendFormatAndArguments(mutableString(), formatOptions, format, arguments);
    va_end(arguments);
}

TMutableString::TMutableString(CFStringRef string, CFRange range, CFIndex capacity) {
    AdoptMutableCopyOf(TString(string, range), capacity);
}

#pragma once
// Code signing of the Security stand-in: the signing certificate chain of a program on disk or
// of the running program. Here a program's chain is the PEM file beside it ("<program>.pem",
// leaf first or in any order); a program without one is unsigned. Callers: any thread.

#include "core-foundation/CFArray.h"
#include "core-foundation/CFData.h"
#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFString.h"
#include "core-foundation/CFURL.h"
#include "security/SecItem.h"

extern "C" {

typedef const struct __SecCode* SecCodeRef;
typedef const struct __SecCode* SecStaticCodeRef;
typedef const struct __SecCertificate* SecCertificateRef;
typedef UInt32 SecCSFlags;

enum {
    kSecCSDefaultFlags = 0,
    kSecCSInternalInformation = 1 << 0,
    kSecCSSigningInformation = 1 << 1,
    kSecCSRequirementInformation = 1 << 2,
};

enum {
    errSecCSUnimplemented = -67072,
    errSecCSStaticCodeNotFound = -67068,
    errSecCSSignatureFailed = -67061,
};

// Key of the signing information: the array of SecCertificateRef, leaf first as stored.
extern const CFStringRef kSecCodeInfoCertificates;

OSStatus SecStaticCodeCreateWithPath(CFURLRef path, SecCSFlags flags, SecStaticCodeRef* staticCode);
OSStatus SecCodeCopySelf(SecCSFlags flags, SecCodeRef* self);
OSStatus SecCodeCopyStaticCode(SecCodeRef code, SecCSFlags flags, SecStaticCodeRef* staticCode);
// Without a chain file the dictionary has no kSecCodeInfoCertificates; an unreadable chain
// file gives errSecCSSignatureFailed.
OSStatus SecCodeCopySigningInformation(SecStaticCodeRef code, SecCSFlags flags, CFDictionaryRef* information);
// The certificate's DER bytes.
CFDataRef SecCertificateCopyData(SecCertificateRef certificate);

}  // extern "C"

#pragma once
// Keychain items of the Security stand-in: internet-password items (server, account, data).
// Items live in the desktop's Secret Service when one answers, otherwise in memory for the
// run; they are never written to a plain file. Callers: any one thread at a time (the GUI
// thread in the program); the functions take no locks of their own beyond the backend's.

#include "core-foundation/CFArray.h"
#include "core-foundation/CFData.h"
#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFNumber.h"
#include "core-foundation/CFString.h"

extern "C" {

typedef SInt32 OSStatus;

enum {
    errSecSuccess = 0,
    errSecParam = -50,
    errSecAllocate = -108,
    errSecNotAvailable = -25291,
    errSecDuplicateItem = -25299,
    errSecItemNotFound = -25300,
    errSecInteractionNotAllowed = -25308,
    errSecDecode = -26275,
};

extern const CFStringRef kSecClass;
extern const CFStringRef kSecClassInternetPassword;
extern const CFStringRef kSecAttrServer;
extern const CFStringRef kSecAttrAccount;
extern const CFStringRef kSecValueData;
extern const CFStringRef kSecReturnAttributes;  // value kCFBooleanTrue
extern const CFStringRef kSecReturnData;        // value kCFBooleanTrue
extern const CFStringRef kSecMatchLimit;
extern const CFStringRef kSecMatchLimitOne;  // the default
extern const CFStringRef kSecMatchLimitAll;

// Query: kSecClass (internet password), kSecAttrServer and optionally kSecAttrAccount, the
// return keys and the match limit. Limit one gives a dictionary (attributes, plus kSecValueData
// when data is asked for) or, with data alone, the CFData; limit all gives an array of such
// dictionaries in the order the items were added. No match: errSecItemNotFound, *result null.
OSStatus SecItemCopyMatching(CFDictionaryRef query, CFTypeRef* result);
// Attributes: kSecClass, kSecAttrServer, kSecAttrAccount, kSecValueData. errSecDuplicateItem
// when an item of that server and account exists.
OSStatus SecItemAdd(CFDictionaryRef attributes, CFTypeRef* result);
// Replaces the data (kSecValueData of attributesToUpdate) of every item the query matches.
OSStatus SecItemUpdate(CFDictionaryRef query, CFDictionaryRef attributesToUpdate);
OSStatus SecItemDelete(CFDictionaryRef query);
// A text for a status (Create rule); reserved must be null.
CFStringRef SecCopyErrorMessageString(OSStatus status, void* reserved);

}  // extern "C"

#pragma once
// Bundles of the CoreFoundation stand-in. A bundle is a folder laid out as
// <root>/Contents/Resources/...; bundles are found by identifier in a process-wide registry
// that platform/core-foundation/Simulation.h fills. Thread-safe.

#include "core-foundation/CFString.h"
#include "core-foundation/CFURL.h"

extern "C" {

typedef const struct CFBundleImpl* CFBundleRef;

// Keys of the information dictionary.
extern const CFStringRef kCFBundleIdentifierKey;  // "CFBundleIdentifier"
extern const CFStringRef kCFBundleVersionKey;     // "CFBundleVersion"

CFTypeID CFBundleGetTypeID(void);
// Get rule: the registry owns the bundle; null when no bundle has the identifier.
CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef identifier);
// The registered main bundle, else one for the folder of the running executable.
CFBundleRef CFBundleGetMainBundle(void);
CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);  // Get rule
CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// URL of Resources/[subDirName/]name[.type] when that file or folder exists, else null.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);
// Get rule: a string value of the bundle's information, null when the key is not set.
CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);

}  // extern "C"

#pragma once
// Property lists of the CoreFoundation stand-in, read and written through libplist:
// dictionaries with string keys, arrays, strings, numbers, booleans and data. Reading detects
// the XML and the binary form; writing makes either. Thread-safe (no shared state).

#include "core-foundation/CFStream.h"

extern "C" {

typedef CFIndex CFPropertyListFormat;
enum : CFPropertyListFormat {
    kCFPropertyListOpenStepFormat = 1,
    kCFPropertyListXMLFormat_v1_0 = 100,
    kCFPropertyListBinaryFormat_v1_0 = 200,
};
typedef CFOptionFlags CFPropertyListMutabilityOptions;
enum : CFPropertyListMutabilityOptions {
    kCFPropertyListImmutable = 0,
    kCFPropertyListMutableContainers = 1,
    kCFPropertyListMutableContainersAndLeaves = 2,
};
typedef const struct CFErrorImpl* CFErrorRef;  // never created: errors are reported as null results

// Reads the whole stream (streamLength 0) or that many bytes. Null when the bytes are not a
// property list of the supported types; format receives the form that was read.
CFPropertyListRef CFPropertyListCreateWithStream(CFAllocatorRef alloc, CFReadStreamRef stream, CFIndex streamLength,
                                                 CFOptionFlags options, CFPropertyListFormat* format,
                                                 CFErrorRef* error);
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef alloc, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFErrorRef* error);
// Bytes written to the open stream; 0 when the list holds an unsupported type or the format is
// not XML or binary.
CFIndex CFPropertyListWrite(CFPropertyListRef propertyList, CFWriteStreamRef stream, CFPropertyListFormat format,
                            CFOptionFlags options, CFErrorRef* error);
CFDataRef CFPropertyListCreateData(CFAllocatorRef alloc, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                   CFOptionFlags options, CFErrorRef* error);
Boolean CFPropertyListIsValid(CFPropertyListRef plist, CFPropertyListFormat format);

}  // extern "C"

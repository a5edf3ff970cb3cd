#pragma once
// The COM-style vocabulary of plug-in interfaces: IUnknown, interface IDs and HRESULTs.

#include "core-foundation/CFUUID.h"

extern "C" {

typedef SInt32 HRESULT;
typedef UInt32 ULONG;
typedef void* LPVOID;
typedef CFUUIDBytes REFIID;

#define S_OK ((HRESULT)0x00000000L)
#define E_NOINTERFACE ((HRESULT)0x80000004L)

// 00000000-0000-0000-C000-000000000046
#define IUnknownUUID                                                                                          \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, \
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)

}  // extern "C"

/*
 * Describes the two function tables through which an audio server and a driver module call each
 * other. The server obtains the driver's table from the module's factory, calls Initialize with
 * its own host table, and from then on asks for properties, registers clients and runs IO through
 * the driver table. For IO a client is added first, then started, and the IO operations follow
 * cycle by cycle until it is stopped. Both tables are binary interfaces: the order and signature
 * of their entries must match on the two sides.
 */
#pragma once
// The audio server's plug-in interface: the driver interface table a driver module exports
// through its factory, the host interface the server hands to the driver, and the client and
// IO-cycle records. Drivers call the host from any thread; the host calls the driver from its
// own threads and each device's IO thread.

#include "core-audio/AudioHardwareBase.h"
#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFPlugInCOM.h"
#include "core-foundation/CFString.h"
#include "core-foundation/CFUUID.h"

#include <sys/types.h>

extern "C" {

// 443ABAB8-E7B3-491A-B985-BEB9187030DB
#define kAudioServerPlugInTypeUUID                                                                            \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0x44, 0x3A, 0xBA, 0xB8, 0xE7, 0xB3, 0x49, 0x1A, 0xB9, 0x85, 0xBE, \
                                   0xB9, 0x18, 0x70, 0x30, 0xDB)
// EEA5773D-CC43-49F1-8E00-8F96E7D23B17
#define kAudioServerPlugInDriverInterfaceUUID                                                                 \
    CFUUIDGetConstantUUIDWithBytes(nullptr, 0xEE, 0xA5, 0x77, 0x3D, 0xCC, 0x43, 0x49, 0xF1, 0x8E, 0x00, 0x8F, \
                                   0x96, 0xE7, 0xD2, 0x3B, 0x17)

// The steps an IO cycle can consist of, passed as inOperationID. AudioSystem.cpp asks for two of
// them: ReadInput for a hosted device that records, and WriteMix for one that plays.
enum : UInt32 {
    kAudioServerPlugInIOOperationThread = FourCC("thrd"),
    kAudioServerPlugInIOOperationCycle = FourCC("cycl"),
    kAudioServerPlugInIOOperationReadInput = FourCC("read"),
    kAudioServerPlugInIOOperationConvertInput = FourCC("cinp"),
    kAudioServerPlugInIOOperationProcessInput = FourCC("pinp"),
    kAudioServerPlugInIOOperationProcessOutput = FourCC("pout"),
    kAudioServerPlugInIOOperationMixOutput = FourCC("mixo"),
    kAudioServerPlugInIOOperationProcessMix = FourCC("pmix"),
    kAudioServerPlugInIOOperationConvertMix = FourCC("cmix"),
    kAudioServerPlugInIOOperationWriteMix = FourCC("rite"),
};

// Identifies one IO client to the driver. mClientID is the number later passed to StartIO, StopIO
// and the IO operations. A process can hold more than one: in AudioSystem.cpp it has one for its
// own procs and a further one for each hosted device its stacked aggregate feeds.
struct AudioServerPlugInClientInfo {
    UInt32 mClientID;
    pid_t mProcessID;
    Boolean mIsNativeEndian;
    CFStringRef mBundleID;
};

// One cycle seen at three moments of the device's time line. The sample times are positions on the
// device's clock and the host times are the matching moments on the machine's clock.
struct AudioServerPlugInIOCycleInfo {
    UInt64 mIOCycleCounter;
    UInt32 mNominalIOBufferFrameSize;
    AudioTimeStamp mInputTime;
    AudioTimeStamp mOutputTime;
    AudioTimeStamp mCurrentTime;
    Float64 mMainHostTicksPerFrame;
    Float64 mDeviceHostTicksPerFrame;
};

// Declared ahead because the functions in the table take a reference to the table itself.
struct AudioServerPlugInHostInterface;
typedef const AudioServerPlugInHostInterface* AudioServerPlugInHostRef;

struct AudioServerPlugInHostInterface {
    // inAddresses points to inNumberAddresses entries, so several changes of one object can travel
    // in one call.
    OSStatus (*PropertiesChanged)(AudioServerPlugInHostRef inHost, AudioObjectID inObjectID,
                                  UInt32 inNumberAddresses, const AudioObjectPropertyAddress* inAddresses);
    // The caller owns the returned value.
    OSStatus (*CopyFromStorage)(AudioServerPlugInHostRef inHost, CFStringRef inKey, CFPropertyListRef* outData);
    OSStatus (*WriteToStorage)(AudioServerPlugInHostRef inHost, CFStringRef inKey, CFPropertyListRef inData);
    OSStatus (*DeleteFromStorage)(AudioServerPlugInHostRef inHost, CFStringRef inKey);
    // First half of a handshake. The host answers a request with PerformDeviceConfigurationChange
    // or AbortDeviceConfigurationChange, handing back the same action and info, so what
    // inChangeInfo points to must stay valid until one of them arrives.
    OSStatus (*RequestDeviceConfigurationChange)(AudioServerPlugInHostRef inHost, AudioObjectID inDeviceObjectID,
                                                 UInt64 inChangeAction, void* inChangeInfo);
};

struct AudioServerPlugInDriverInterface;
// A pointer to a pointer, as in COM: the driver object starts with a pointer to its table. A call
// therefore reads (*driver)->StartIO(driver, device, client).
typedef AudioServerPlugInDriverInterface** AudioServerPlugInDriverRef;

struct AudioServerPlugInDriverInterface {
    // This slot and the next three have the layout of the COM IUnknown table that CFPlugIn
    // expects. Moving them, or putting an entry in front of them, makes callers jump to the wrong
    // function.
    void* _reserved;
    HRESULT (*QueryInterface)(void* inDriver, REFIID inUUID, LPVOID* outInterface);
    ULONG (*AddRef)(void* inDriver);
    ULONG (*Release)(void* inDriver);
    OSStatus (*Initialize)(AudioServerPlugInDriverRef inDriver, AudioServerPlugInHostRef inHost);
    OSStatus (*CreateDevice)(AudioServerPlugInDriverRef inDriver, CFDictionaryRef inDescription,
                             const AudioServerPlugInClientInfo* inClientInfo, AudioObjectID* outDeviceObjectID);
    OSStatus (*DestroyDevice)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID);
    OSStatus (*AddDeviceClient)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                                const AudioServerPlugInClientInfo* inClientInfo);
    OSStatus (*RemoveDeviceClient)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                                   const AudioServerPlugInClientInfo* inClientInfo);
    OSStatus (*PerformDeviceConfigurationChange)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                                                 UInt64 inChangeAction, void* inChangeInfo);
    OSStatus (*AbortDeviceConfigurationChange)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                                               UInt64 inChangeAction, void* inChangeInfo);
    // The client's process ID is part of the question, so a driver can give different processes
    // different answers about the same object.
    Boolean (*HasProperty)(AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID, pid_t inClientProcessID,
                           const AudioObjectPropertyAddress* inAddress);
    OSStatus (*IsPropertySettable)(AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID,
                                   pid_t inClientProcessID, const AudioObjectPropertyAddress* inAddress,
                                   Boolean* outIsSettable);
    OSStatus (*GetPropertyDataSize)(AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID,
                                    pid_t inClientProcessID, const AudioObjectPropertyAddress* inAddress,
                                    UInt32 inQualifierDataSize, const void* inQualifierData, UInt32* outDataSize);
    // inDataSize is the room at outData and outDataSize receives what was written. For a list,
    // callers in AudioSystem.cpp offer a fixed room and then cut their vector to the returned
    // size.
    OSStatus (*GetPropertyData)(AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID,
                                pid_t inClientProcessID, const AudioObjectPropertyAddress* inAddress,
                                UInt32 inQualifierDataSize, const void* inQualifierData, UInt32 inDataSize,
                                UInt32* outDataSize, void* outData);
    OSStatus (*SetPropertyData)(AudioServerPlugInDriverRef inDriver, AudioObjectID inObjectID,
                                pid_t inClientProcessID, const AudioObjectPropertyAddress* inAddress,
                                UInt32 inQualifierDataSize, const void* inQualifierData, UInt32 inDataSize,
                                const void* inData);
    OSStatus (*StartIO)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID, UInt32 inClientID);
    OSStatus (*StopIO)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID, UInt32 inClientID);
    // Yields one matching pair of sample time and host time, from which the caller extrapolates.
    // With the pair 16384 and T at 48000 Hz, the device stands at 16432 one millisecond after T.
    OSStatus (*GetZeroTimeStamp)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                                 UInt32 inClientID, Float64* outSampleTime, UInt64* outHostTime, UInt64* outSeed);
    OSStatus (*WillDoIOOperation)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                                  UInt32 inClientID, UInt32 inOperationID, Boolean* outWillDo,
                                  Boolean* outWillDoInPlace);
    OSStatus (*BeginIOOperation)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                                 UInt32 inClientID, UInt32 inOperationID, UInt32 inIOBufferFrameSize,
                                 const AudioServerPlugInIOCycleInfo* inIOCycleInfo);
    // Unlike the calls around it, this one names a stream, because the buffers it works on hold
    // that stream's frames.
    OSStatus (*DoIOOperation)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                              AudioObjectID inStreamObjectID, UInt32 inClientID, UInt32 inOperationID,
                              UInt32 inIOBufferFrameSize, const AudioServerPlugInIOCycleInfo* inIOCycleInfo,
                              void* ioMainBuffer, void* ioSecondaryBuffer);
    OSStatus (*EndIOOperation)(AudioServerPlugInDriverRef inDriver, AudioObjectID inDeviceObjectID,
                               UInt32 inClientID, UInt32 inOperationID, UInt32 inIOBufferFrameSize,
                               const AudioServerPlugInIOCycleInfo* inIOCycleInfo);
};

// The factory a driver module exports (its name comes from the module's declaration).
typedef void* (*AudioServerPlugInFactory)(CFAllocatorRef allocator, CFUUIDRef requestedTypeUUID);

}  // extern "C"

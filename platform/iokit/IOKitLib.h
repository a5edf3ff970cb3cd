#pragma once
// The IOKit stand-in: the I/O registry of USB devices and their interfaces, iterators, matching
// dictionaries, matching notifications delivered through a run-loop source, and the plug-in
// mechanism that hands out USB device and interface objects. The devices live on a simulated
// bus that platform/iokit/Simulation.h plugs and unplugs.
//
// Threads: every function may be called from any thread. Notification callbacks run on the
// thread that runs the run loop holding the port's source.

#include "core-foundation/CFDictionary.h"
#include "core-foundation/CFPlugInCOM.h"
#include "core-foundation/CFRunLoop.h"
#include "core-foundation/CFUUID.h"

#include <cstdint>

extern "C" {

typedef int kern_return_t;
typedef kern_return_t IOReturn;
typedef uint32_t mach_port_t;
typedef mach_port_t io_object_t;
typedef io_object_t io_service_t;
typedef io_object_t io_iterator_t;
typedef io_object_t io_registry_entry_t;
typedef char io_name_t[128];
typedef uint32_t IOOptionBits;

#define MACH_PORT_NULL ((mach_port_t)0)
#ifndef KERN_SUCCESS
#define KERN_SUCCESS 0
#endif

#define kIOReturnSuccess KERN_SUCCESS
#define kIOReturnError ((IOReturn)0xE00002BC)
#define kIOReturnNoMemory ((IOReturn)0xE00002BD)
#define kIOReturnNoResources ((IOReturn)0xE00002BE)
#define kIOReturnNoDevice ((IOReturn)0xE00002C0)
#define kIOReturnBadArgument ((IOReturn)0xE00002C2)
#define kIOReturnExclusiveAccess ((IOReturn)0xE00002C5)
#define kIOReturnUnsupported ((IOReturn)0xE00002C7)
#define kIOReturnIOError ((IOReturn)0xE00002CA)
#define kIOReturnNotOpen ((IOReturn)0xE00002CD)
#define kIOReturnTimeout ((IOReturn)0xE00002D6)
#define kIOReturnNotFound ((IOReturn)0xE00002F0)

// The main port of the registry; 0 asks for the default one.
extern const mach_port_t kIOMainPortDefault;
extern const mach_port_t kIOMasterPortDefault;
extern mach_port_t bootstrap_port;
kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* mainPort);
mach_port_t mach_task_self(void);
kern_return_t mach_port_deallocate(mach_port_t task, mach_port_t name);

// Objects: every handle a function hands out holds one reference, released with IOObjectRelease.
kern_return_t IOObjectRelease(io_object_t object);
kern_return_t IOObjectRetain(io_object_t object);
// The next object with its own reference, or 0 at the end.
io_object_t IOIteratorNext(io_iterator_t iterator);
Boolean IOIteratorIsValid(io_iterator_t iterator);

// A matching dictionary for services of the class ("IOUSBDevice"); add "idVendor" and
// "idProduct" (SInt32 numbers) to narrow it.
CFMutableDictionaryRef IOServiceMatching(const char* name);
// Consumes one reference of matching.
kern_return_t IOServiceGetMatchingServices(mach_port_t mainPort, CFDictionaryRef matching, io_iterator_t* existing);

kern_return_t IORegistryEntryGetName(io_registry_entry_t entry, io_name_t name);
kern_return_t IORegistryEntryGetRegistryEntryID(io_registry_entry_t entry, uint64_t* entryID);

// Matching notifications.
typedef struct IONotificationPortImpl* IONotificationPortRef;
typedef void (*IOServiceMatchingCallback)(void* refcon, io_iterator_t iterator);
#define kIOFirstMatchNotification "IOServiceFirstMatch"
#define kIOMatchedNotification "IOServiceMatched"
#define kIOTerminatedNotification "IOServiceTerminate"

IONotificationPortRef IONotificationPortCreate(mach_port_t mainPort);
// Invalidates the run-loop source; callbacks of the port's notifications stop. Call it on the
// thread that runs the loop holding the source.
void IONotificationPortDestroy(IONotificationPortRef notify);
// Get rule: owned by the port.
CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify);
// Consumes one reference of matching. The iterator first yields the present matches (none for
// terminations); the callback fires for later arrivals (or departures) once the iterator has
// been drained, which is what arms it.
kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort, const char* notificationType,
                                               CFDictionaryRef matching, IOServiceMatchingCallback callback,
                                               void* refCon, io_iterator_t* notification);

// System power: sleep and wake messages for the registered client, delivered through the
// port's run-loop source (add it in the common modes). A client acknowledges can-sleep and
// will-sleep with IOAllowPowerChange and the message argument; sleep waits for it.
typedef io_object_t io_connect_t;
typedef void (*IOServiceInterestCallback)(void* refcon, io_service_t service, uint32_t messageType,
                                          void* messageArgument);
#define kIOMessageCanSystemSleep ((uint32_t)0xE0000270)
#define kIOMessageSystemWillSleep ((uint32_t)0xE0000280)
#define kIOMessageSystemWillNotSleep ((uint32_t)0xE0000290)
#define kIOMessageSystemHasPoweredOn ((uint32_t)0xE0000300)
#define kIOMessageSystemWillPowerOn ((uint32_t)0xE0000320)

// The root power port, 0 on failure; *thePortRef and *notifier receive the notification port
// and the registration (destroy and deregister them, and close the root port, to stop).
io_connect_t IORegisterForSystemPower(void* refcon, IONotificationPortRef* thePortRef,
                                      IOServiceInterestCallback callback, io_object_t* notifier);
IOReturn IODeregisterForSystemPower(io_object_t* notifier);
IOReturn IOAllowPowerChange(io_connect_t kernelPort, intptr_t notificationID);
kern_return_t IOServiceClose(io_connect_t connect);

// Plug-ins: COM-style objects whose first member points to their function table.
#define IUNKNOWN_C_GUTS                                                    \
    void* _reserved;                                                       \
    HRESULT (*QueryInterface)(void* thisPointer, REFIID iid, LPVOID* ppv); \
    ULONG (*AddRef)(void* thisPointer);                                    \
    ULONG (*Release)(void* thisPointer)

struct IOCFPlugInInterface {
    IUNKNOWN_C_GUTS;
    UInt16 version;
    UInt16 revision;
};

// C2A79ED7-3C44-4A1E-9A6D-3B5E2C7E1A01
#define kIOCFPlugInInterfaceID                                                                                       \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0xC2, 0xA7, 0x9E, 0xD7, 0x3C, 0x44, 0x4A, 0x1E, 0x9A, 0x6D, \
                                   0x3B, 0x5E, 0x2C, 0x7E, 0x1A, 0x01)

kern_return_t IOCreatePlugInInterfaceForService(io_service_t service, CFUUIDRef pluginType, CFUUIDRef interfaceType,
                                                IOCFPlugInInterface*** theInterface, SInt32* theScore);
kern_return_t IODestroyPlugInInterface(IOCFPlugInInterface** interface);

}  // extern "C"

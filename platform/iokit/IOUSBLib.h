/*
 * Declares the USB side of the plug-in objects: plain structs for control requests, descriptors
 * and search criteria, and two function tables through which callers reach a device or one of its
 * interfaces. A caller creates a plug-in for a service with a user-client type id, asks it through
 * QueryInterface for a table by interface id, and calls through that table.
 * CreateInterfaceIterator leads from a device to its interface services, which take the same steps
 * to get their own table.
 */
#pragma once
// USB user-client objects of the IOKit stand-in: the device interface (open, identity,
// configuration, control transfers on the default pipe, interface iteration) and the interface
// interface (open, identity, alternate settings, pipes). Obtained through
// IOCreatePlugInInterfaceForService and QueryInterface.

#include "iokit/IOKitLib.h"

extern "C" {

// Fits the 16-bit fields of IOUSBFindInterfaceRequest but lies outside the 8-bit range of real
// class codes and alternate settings, so it cannot collide with one. Zero is a real value, so a
// zero-filled request is not a wildcard.
#define kIOUSBFindInterfaceDontCare 0xFFFF

#define kIOUSBPipeStalled ((IOReturn)0xE000404F)
#define kIOUSBUnknownPipeErr ((IOReturn)0xE0004061)

enum { kUSBOut = 0, kUSBIn = 1, kUSBNone = 2, kUSBAnyDirn = 3 };
enum { kUSBControl = 0, kUSBIsoc = 1, kUSBBulk = 2, kUSBInterrupt = 3 };
enum { kUSBDeviceSpeedLow = 0, kUSBDeviceSpeedFull = 1, kUSBDeviceSpeedHigh = 2, kUSBDeviceSpeedSuper = 3 };

struct IOUSBDevRequest {
    // Bit 7 is the direction, bits 5 and 6 the type and the low five bits the recipient: 0xA1 is
    // device-to-host, class, interface.
    UInt8 bmRequestType;
    UInt8 bRequest;
    UInt16 wValue;
    UInt16 wIndex;
    UInt16 wLength;
    void* pData;
    UInt32 wLenDone;
};

struct IOUSBDevRequestTO {
    UInt8 bmRequestType;
    UInt8 bRequest;
    UInt16 wValue;
    UInt16 wIndex;
    UInt16 wLength;
    void* pData;
    UInt32 wLenDone;
    UInt32 noDataTimeout;      // milliseconds
    UInt32 completionTimeout;  // milliseconds
};

// Packed to the nine bytes USB sends; the alignment of the 16-bit field would otherwise pad the
// size to ten.
struct __attribute__((packed)) IOUSBConfigurationDescriptor {
    UInt8 bLength;
    UInt8 bDescriptorType;
    UInt16 wTotalLength;
    UInt8 bNumInterfaces;
    UInt8 bConfigurationValue;
    UInt8 iConfiguration;
    UInt8 bmAttributes;
    UInt8 MaxPower;
};
typedef IOUSBConfigurationDescriptor* IOUSBConfigurationDescriptorPtr;

struct IOUSBFindInterfaceRequest {
    UInt16 bInterfaceClass;
    UInt16 bInterfaceSubClass;
    UInt16 bInterfaceProtocol;
    UInt16 bAlternateSetting;
};

// Standard host-to-device control requests (they change the device's state) need the device
// open; reads and class or vendor requests do not.
struct IOUSBDeviceInterface500 {
    // These four slots come first so that the table also serves as an IUnknown table. Slot order
    // is the binary contract, and calls go through a pointer to the table pointer:
    // (*device)->GetDeviceVendor(device, &vendor).
    IUNKNOWN_C_GUTS;
    IOReturn (*USBDeviceOpen)(void* self);
    IOReturn (*USBDeviceClose)(void* self);
    IOReturn (*GetDeviceVendor)(void* self, UInt16* vendor);
    IOReturn (*GetDeviceProduct)(void* self, UInt16* product);
    IOReturn (*GetDeviceReleaseNumber)(void* self, UInt16* release);
    IOReturn (*GetDeviceSpeed)(void* self, UInt8* speed);
    IOReturn (*GetLocationID)(void* self, UInt32* locationID);
    IOReturn (*GetNumberOfConfigurations)(void* self, UInt8* count);
    // index counts from 0 to one less than GetNumberOfConfigurations, whereas SetConfiguration
    // takes the descriptor's bConfigurationValue.
    IOReturn (*GetConfigurationDescriptorPtr)(void* self, UInt8 index, IOUSBConfigurationDescriptorPtr* desc);
    IOReturn (*GetConfiguration)(void* self, UInt8* configNum);
    IOReturn (*SetConfiguration)(void* self, UInt8 configNum);
    IOReturn (*DeviceRequest)(void* self, IOUSBDevRequest* req);
    IOReturn (*DeviceRequestTO)(void* self, IOUSBDevRequestTO* req);
    // The iterator carries a reference that the caller gives back with IOObjectRelease, as does
    // each service taken from it.
    IOReturn (*CreateInterfaceIterator)(void* self, IOUSBFindInterfaceRequest* req, io_iterator_t* iter);
    // Yields a string descriptor index, not the text; 0 means the device has no serial number
    // string.
    IOReturn (*USBGetSerialNumberStringIndex)(void* self, UInt8* index);
};

struct IOUSBInterfaceInterface500 {
    IUNKNOWN_C_GUTS;
    IOReturn (*USBInterfaceOpen)(void* self);
    IOReturn (*USBInterfaceClose)(void* self);
    IOReturn (*GetInterfaceClass)(void* self, UInt8* intfClass);
    IOReturn (*GetInterfaceSubClass)(void* self, UInt8* intfSubClass);
    IOReturn (*GetInterfaceProtocol)(void* self, UInt8* intfProtocol);
    IOReturn (*GetInterfaceNumber)(void* self, UInt8* intfNumber);
    IOReturn (*GetAlternateSetting)(void* self, UInt8* intfAltSetting);
    IOReturn (*GetNumEndpoints)(void* self, UInt8* intfNumEndpoints);
    IOReturn (*SetAlternateInterface)(void* self, UInt8 alternateSetting);
    // pipeRef 0 is the default control pipe; the others run from 1 to GetNumEndpoints. That count
    // depends on the alternate setting, so ask again after SetAlternateInterface.
    IOReturn (*GetPipeProperties)(void* self, UInt8 pipeRef, UInt8* direction, UInt8* number, UInt8* transferType,
                                  UInt16* maxPacketSize, UInt8* interval);
};

// Plug-in types of the two user clients.
// 4E5A1D02-7B61-4C0E-8E3B-52F0A6C1D301
#define kIOUSBDeviceUserClientTypeID                                                                                 \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x4E, 0x5A, 0x1D, 0x02, 0x7B, 0x61, 0x4C, 0x0E, 0x8E, 0x3B, \
                                   0x52, 0xF0, 0xA6, 0xC1, 0xD3, 0x01)
// 4E5A1D02-7B61-4C0E-8E3B-52F0A6C1D302
#define kIOUSBInterfaceUserClientTypeID                                                                              \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x4E, 0x5A, 0x1D, 0x02, 0x7B, 0x61, 0x4C, 0x0E, 0x8E, 0x3B, \
                                   0x52, 0xF0, 0xA6, 0xC1, 0xD3, 0x02)
// Interface ids; either device id gives the full device table.
// 9A3E1C55-0D2B-4F67-B1C8-7E4D2A90F511
#define kIOUSBDeviceInterfaceID                                                                                      \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x9A, 0x3E, 0x1C, 0x55, 0x0D, 0x2B, 0x4F, 0x67, 0xB1, 0xC8, \
                                   0x7E, 0x4D, 0x2A, 0x90, 0xF5, 0x11)
// 9A3E1C55-0D2B-4F67-B1C8-7E4D2A90F500
#define kIOUSBDeviceInterfaceID500                                                                                   \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x9A, 0x3E, 0x1C, 0x55, 0x0D, 0x2B, 0x4F, 0x67, 0xB1, 0xC8, \
                                   0x7E, 0x4D, 0x2A, 0x90, 0xF5, 0x00)
// 6C0D38C3-B093-4EA7-809B-09FB5DDDAC16
#define kIOUSBInterfaceInterfaceID500                                                                                \
    CFUUIDGetConstantUUIDWithBytes(kCFAllocatorDefault, 0x6C, 0x0D, 0x38, 0xC3, 0xB0, 0x93, 0x4E, 0xA7, 0x80, 0x9B, \
                                   0x09, 0xFB, 0x5D, 0xDD, 0xAC, 0x16)

}  // extern "C"

// Helpers over the IOKit USB user-client interfaces: finding USB devices by vendor, product and
// location id, opening a device or one of its interfaces, string descriptors and serial
// numbers, walking all USB devices, and the USB ids inside a device path.
//
// Threads: no state and no locks; each call runs on the caller's thread (the USB observer, the
// microphone objects, the firmware update, the audio device layer). An enumeration calls its
// callback synchronously on the same thread. Not for audio threads: they talk to the bus.
// Every handle and interface obtained on the way is released before returning, except the one
// returned, which the caller owns.
#pragma once

#include "device-support/NVAVDeviceID1.h"
#include "iokit/IOUSBLib.h"

#include <cstdint>
#include <functional>
#include <string>

namespace IOKit {

// One USB device of an enumeration.
struct Device {
    uint32_t locationID = 0;
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    uint16_t bcdDevice = 0;  // release number, binary-coded decimal
    char name[128] = {};     // the registry entry's name
    uint64_t registryEntryID = 0;
    std::string serialNumber;  // UTF-8; empty when the device has none or it cannot be read
};

// "IOUSBDevice" with "idVendor" and "idProduct" as SInt32 numbers; null when a number cannot be made.
CFMutableDictionaryRef GetMatchingDictionary(uint16_t vendorID, uint16_t productID);
// The first device with the ids at the location (0: any location), or 0.
io_service_t GetDeviceRefAtLocation(uint16_t vendorID, uint16_t productID, uint32_t locationID, bool logWhenMissing);
// The device's interface, or null. Unopened when open is false (queries only; give it back
// with Release). With open set the device is opened and its first configuration made active
// (an already active configuration is left alone); give it back with CloseDevice.
IOUSBDeviceInterface500** GetDeviceInterfaceRefForDeviceRefAndOpenDevice(io_service_t device, bool open);
IOReturn GetDeviceSpeed(IOUSBDeviceInterface500** device, uint8_t& speed);
// The service of the interface with that number (the last match), or 0. The device interface
// passed in stays the caller's.
io_service_t GetInterfaceRefForDeviceInterface(IOUSBDeviceInterface500** device, uint8_t interfaceNumber);
// The interface's interface, or null; alternateSetting 0 leaves the setting as it is.
IOUSBInterfaceInterface500** GetInterfaceForInterfaceRefAndOpen(io_service_t interface, uint8_t alternateSetting,
                                                                 bool open);
void CloseInterface(IOUSBInterfaceInterface500** interface);
void CloseDevice(IOUSBDeviceInterface500** device);
// String descriptor index (English, US) as UTF-8.
IOReturn GetUSBStringDescriptor(IOUSBDeviceInterface500** device, int index, std::string& text);
// Release number of the device, 0 when it cannot be found or opened.
uint16_t GetUSBBCDDevice(uint16_t vendorID, uint16_t productID, uint32_t locationID);
// kIOReturnNotFound when the device names no serial-number string.
IOReturn GetDeviceSerialNumber(IOUSBDeviceInterface500** device, std::string& serialNumber);
std::string GetDeviceSerialNumber(uint16_t vendorID, uint16_t productID, uint32_t locationID);

// Calls the callback for every USB device (of the vendor unless it is 0) until it returns
// true. Devices whose identity cannot be read are skipped. kIOReturnBadArgument without a
// callback; otherwise the result of the registry lookup.
using EnumerateCallback = std::function<bool(const Device&)>;
IOReturn EnumerateDevices(uint16_t vendorID, const EnumerateCallback& callback);
IOReturn EnumerateDevices(const EnumerateCallback& callback);

}  // namespace IOKit

// The USB ids inside a device path, in its compact form (16 to 18 characters: location,
// vendor and product in hexadecimal at the end) or its long form (36 characters beginning
// with eight "0"). Outputs are written vendor, product, location, each once it converted.
bool ParseUSBDevicePath(const std::string& path, uint32_t& locationID, int& vendorID, int& productID);
// USB id of the path; every field 0 when it is not a USB path.
NVAVDeviceID1 NVAV_GetNorvaneDeviceIdFromDevicePath(const std::string& path);
// Serial number of the device the path names; empty when none.
std::string NVAV_GetUSBSerialNumber(const std::string& path);

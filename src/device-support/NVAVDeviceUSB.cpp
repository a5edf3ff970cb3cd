/*
 * Finds USB devices and interfaces through IOKit, reads their identity, and extracts ids from
 * device path strings. A lookup runs in stages: a matching dictionary leads to a service, the
 * service to a plug-in, and the plug-in to a device or interface object that can be asked for
 * details. A parsed path becomes a device id, and that id is the key for finding the device and
 * reading its serial number. Services and objects handed to a caller are owned references:
 * services go back through IOObjectRelease, objects through their Release or the matching close
 * function. Failures come back as 0, null, an empty string or an IOReturn code.
 */
#include "device-support/NVAVDeviceUSB.h"

#include "device-support/NVAVSourceDescriptor.h"

#include "core-foundation/CFNumber.h"
#include "core-foundation/CFString.h"
#include "portable-core/log/DebugPrint.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

NPL_DBG_MODULE("NVAVDeviceUSB");

// IOKit objects are pointers to a pointer to a function table, and Release takes the object itself
// as its argument. The outer pointer is checked here; the inner one must be valid.
template <typename T>
void release(T** object)
{
    if (object != nullptr)
        (*object)->Release(object);
}

// The plug-in of a service and the interface it hands out; the plug-in is destroyed either way.
template <typename Interface>
IOReturn queryInterface(io_service_t service, CFUUIDRef pluginType, CFUUIDRef interfaceID, Interface**& result)
{
    result = nullptr;
    IOCFPlugInInterface** plugin = nullptr;
    SInt32 score = 0;
    const IOReturn created = IOCreatePlugInInterfaceForService(service, pluginType, kIOCFPlugInInterfaceID, &plugin, &score);
    if (plugin == nullptr)
        return created != kIOReturnSuccess ? created : kIOReturnError;
    if (created != kIOReturnSuccess) {
        IODestroyPlugInInterface(plugin);
        return created;
    }
    const HRESULT answer =
        (*plugin)->QueryInterface(plugin, CFUUIDGetUUIDBytes(interfaceID), reinterpret_cast<LPVOID*>(&result));
    IODestroyPlugInInterface(plugin);
    return answer == S_OK ? kIOReturnSuccess : IOReturn(answer);
}

// Opens the interface interface of an interface service, with the messages both callers share.
IOUSBInterfaceInterface500** interfaceOfService(io_service_t service)
{
    // The result is an unopened interface that the caller owns and has to release, also when it
    // never opens it.
    IOUSBInterfaceInterface500** intf = nullptr;
    IOCFPlugInInterface** plugin = nullptr;
    SInt32 score = 0;
    IOReturn err = IOCreatePlugInInterfaceForService(service, kIOUSBInterfaceUserClientTypeID, kIOCFPlugInInterfaceID,
                                                     &plugin, &score);
    if (err != kIOReturnSuccess || plugin == nullptr) {
        NPL_ERR("unable to create plugin. err = %x", unsigned(err));
        if (plugin != nullptr)
            IODestroyPlugInInterface(plugin);
        return nullptr;
    }
    const HRESULT answer = (*plugin)->QueryInterface(plugin, CFUUIDGetUUIDBytes(kIOUSBInterfaceInterfaceID500),
                                                     reinterpret_cast<LPVOID*>(&intf));
    // The plug-in is needed just for the query. The interface obtained from it holds its own
    // reference and outlives it.
    IODestroyPlugInInterface(plugin);
    err = answer == S_OK ? kIOReturnSuccess : IOReturn(answer);
    if (intf == nullptr) {
        NPL_ERR("unable to create a device interface. err = %x, usbInterface = NULL", unsigned(err));
        return nullptr;
    }
    // An error that still delivered an object must release that object, or its reference would
    // leak.
    if (err != kIOReturnSuccess || *intf == nullptr) {
        NPL_ERR("unable to create a device interface. err = %x, usbInterface = %p", unsigned(err), static_cast<void*>(intf));
        if (*intf != nullptr)
            release(intf);
        return nullptr;
    }
    return intf;
}

// Hexadecimal field as std::stoi/stoul with base 16 read it: leading white space, a sign and
// "0x" are accepted, conversion stops at the first other character, no digit fails.
std::optional<long long> parseHex(const std::string& field)
{
    // Examples: "1a2b" gives 6699, "12g4" stops at the g and gives 18, and "zz" gives nothing.
    if (field.empty())
        return std::nullopt;
    const char* begin = field.c_str();
    char* end = nullptr;
    // strtoll reports overflow through errno and does not clear it on success, so an old ERANGE
    // would otherwise reject a valid field.
    errno = 0;
    const long long value = std::strtoll(begin, &end, 16);
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    return value;
}

bool inInt32(long long v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Writes one summary line per endpoint number to the log. A pipe whose properties cannot be read
// is reported and left out; the caller is not told.
void logPipes(IOUSBInterfaceInterface500** intf, uint8_t endpoints)
{
    struct Pipe {
        bool ok = false;
        UInt8 direction = 0, number = 0, transferType = 0, interval = 0;
        UInt16 maxPacketSize = 0;
    };
    // The endpoint count leaves out the default control pipe, which is pipe 0. Two endpoints
    // therefore mean pipes 0, 1 and 2.
    std::vector<Pipe> pipes(size_t(endpoints) + 1);
    for (size_t i = 0; i < pipes.size(); ++i) {
        Pipe& p = pipes[i];
        const IOReturn err = (*intf)->GetPipeProperties(intf, UInt8(i), &p.direction, &p.number, &p.transferType,
                                                        &p.maxPacketSize, &p.interval);
        if (err != kIOReturnSuccess) {
            NPL_ERR("unable to get pipe properties for pipe %d, err = %d", int(i), int(err));
            continue;
        }
        p.ok = true;
        NPL_DBG("%d %d %d %d %d \n", int(i), p.direction, p.number, p.transferType, p.maxPacketSize);
    }
    // Endpoint numbers arrive as UInt8, so 256 entries cover the possible values.
    std::vector<bool> seen(256, false);
    for (size_t i = 0; i < pipes.size(); ++i) {
        const Pipe& p = pipes[i];
        if (!p.ok || seen[p.number])
            continue;
        seen[p.number] = true;
        // An IN and an OUT pipe can share one endpoint number and are logged together. If pipe 1
        // is IN and pipe 2 is OUT, both with number 1, the line says in:1 out:2, and pipe 2 is
        // skipped later. A partner of 0 means that there is none.
        int partner = 0;
        for (size_t j = 0; j < pipes.size(); ++j)
            if (j != i && pipes[j].ok && pipes[j].number == p.number && pipes[j].direction != p.direction)
                partner = int(j);
        const bool in = p.direction == kUSBIn || p.direction == kUSBAnyDirn;
        const bool out = p.direction == kUSBOut || p.direction == kUSBAnyDirn;
        NPL_INF("pipe %d:  in:%d  out:%d  transferType:%d  maxPacketSize:%d  interval:%d", p.number,
                in ? int(i) : partner, out ? int(i) : partner, p.transferType, p.maxPacketSize, p.interval);
    }
}

}  // namespace

namespace IOKit {

// Returns a dictionary that the caller owns, or null. It selects devices by vendor and product;
// the location has to be checked on the services found.
CFMutableDictionaryRef GetMatchingDictionary(uint16_t vendorID, uint16_t productID)
{
    CFMutableDictionaryRef matching = IOServiceMatching("IOUSBDevice");
    if (matching == nullptr)
        return nullptr;
    // CFNumberCreate reads four bytes through the pointer for this number type, so the 16-bit ids
    // are widened first.
    const SInt32 vendor = vendorID;
    const SInt32 product = productID;
    CFNumberRef vendorNumber = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &vendor);
    CFNumberRef productNumber = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &product);
    if (vendorNumber == nullptr || productNumber == nullptr) {
        if (vendorNumber != nullptr)
            CFRelease(vendorNumber);
        if (productNumber != nullptr)
            CFRelease(productNumber);
        CFRelease(matching);
        return nullptr;
    }
    CFDictionaryAddValue(matching, CFSTR("idVendor"), vendorNumber);
    CFDictionaryAddValue(matching, CFSTR("idProduct"), productNumber);
    // The dictionary retains the values added to it, so the references made here are given up.
    CFRelease(vendorNumber);
    CFRelease(productNumber);
    return matching;
}

// Returns a service reference that the caller must release, or 0. A locationID of 0 accepts the
// first device with the right vendor and product.
io_service_t GetDeviceRefAtLocation(uint16_t vendorID, uint16_t productID, uint32_t locationID, bool logWhenMissing)
{
    CFMutableDictionaryRef matching = GetMatchingDictionary(vendorID, productID);
    if (matching == nullptr)
        return 0;
    io_iterator_t iterator = 0;
    // IOServiceGetMatchingServices consumes the reference to the dictionary, on failure too, so
    // there is no CFRelease for it here.
    if (IOServiceGetMatchingServices(kIOMainPortDefault, matching, &iterator) != kIOReturnSuccess)
        return 0;
    io_service_t found = 0;
    while (io_service_t service = IOIteratorNext(iterator)) {
        // After a match the loop goes on just to release the services that are left in the
        // iterator.
        if (found != 0) {
            IOObjectRelease(service);
            continue;
        }
        if (locationID == 0) {
            found = service;
            continue;
        }
        // The device is not opened for this question. Opening asks for exclusive access, which
        // fails while another program has the device open.
        IOUSBDeviceInterface500** device = GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, false);
        if (device == nullptr) {
            IOObjectRelease(service);
            break;
        }
        UInt32 location = 0;
        const IOReturn err = (*device)->GetLocationID(device, &location);
        release(device);
        if (err != kIOReturnSuccess)
            NPL_WRN("GetLocationID returned %x", unsigned(err));
        // A location that cannot be read counts as no match, and the service is released like that
        // of a different device.
        if (err == kIOReturnSuccess && location == locationID)
            found = service;
        else
            IOObjectRelease(service);
    }
    IOObjectRelease(iterator);
    if (found == 0 && logWhenMissing)
        NPL_WRN("Unable to find USB device VID 0x%04X / PID 0x%04X / Location 0x%08X, kernel result = 0x%x",
                unsigned(vendorID), unsigned(productID), unsigned(locationID), 0u);
    return found;
}

// Turns a service into a device object in two steps, plug-in and then query. The service reference
// stays with the caller. With open set, the device is also opened and given a configuration; a
// failure on the way undoes the earlier steps and returns null.
IOUSBDeviceInterface500** GetDeviceInterfaceRefForDeviceRefAndOpenDevice(io_service_t deviceRef, bool open)
{
    if (deviceRef == 0) {
        NPL_ERR("device_ref can not be null");
        return nullptr;
    }
    IOCFPlugInInterface** plugin = nullptr;
    SInt32 score = 0;
    IOReturn err = IOCreatePlugInInterfaceForService(deviceRef, kIOUSBDeviceUserClientTypeID, kIOCFPlugInInterfaceID,
                                                     &plugin, &score);
    if (plugin == nullptr) {
        NPL_DBG("no plugin (err=%x)\n", unsigned(err));
        return nullptr;
    }
    if (err != kIOReturnSuccess) {
        IODestroyPlugInInterface(plugin);
        return nullptr;
    }
    IOUSBDeviceInterface500** device = nullptr;
    const HRESULT answer =
        (*plugin)->QueryInterface(plugin, CFUUIDGetUUIDBytes(kIOUSBDeviceInterfaceID), reinterpret_cast<LPVOID*>(&device));
    IODestroyPlugInInterface(plugin);
    if (answer != S_OK) {
        if (device != nullptr) {
            NPL_ERR("unable to create a device interface. ret = %x, dev = %p", unsigned(answer), static_cast<void*>(device));
            release(device);
        }
        return nullptr;
    }
    if (device == nullptr)
        return nullptr;
    // An object returned unopened is given back with Release alone; CloseDevice is the counterpart
    // for an opened one.
    if (!open)
        return device;

    err = (*device)->USBDeviceOpen(device);
    if (err != kIOReturnSuccess) {
        NPL_ERR("unable to open device. ret = %08x", unsigned(err));
        // The open has failed, so there is nothing to close and the object is just released. From
        // here on, failures go through CloseDevice, which closes and releases.
        release(device);
        return nullptr;
    }
    UInt8 count = 0;
    err = (*device)->GetNumberOfConfigurations(device, &count);
    if (err != kIOReturnSuccess || count == 0) {
        NPL_ERR("unable to obtain the number of configurations. ret = %x", unsigned(err));
        CloseDevice(device);
        return nullptr;
    }
    // The descriptor belongs to the device object: it is not freed here and must not be used after
    // the device is released.
    IOUSBConfigurationDescriptorPtr config = nullptr;
    err = (*device)->GetConfigurationDescriptorPtr(device, 0, &config);
    if (err != kIOReturnSuccess || config == nullptr) {
        NPL_ERR("unable to get config descriptor for index 0");
        CloseDevice(device);
        return nullptr;
    }
    // Setting the active configuration again would reset the device under the system's audio
    // driver; only an unconfigured device gets it.
    UInt8 active = 0;
    // If the active configuration cannot be read, the device is treated as unconfigured and the
    // first configuration is set.
    const bool alreadyActive = (*device)->GetConfiguration(device, &active) == kIOReturnSuccess &&
                               active == config->bConfigurationValue;
    if (!alreadyActive) {
        err = (*device)->SetConfiguration(device, config->bConfigurationValue);
        if (err != kIOReturnSuccess) {
            NPL_ERR("unable to set the configuration");
            CloseDevice(device);
            return nullptr;
        }
    }
    return device;
}

// On failure speed keeps the value the caller put in.
IOReturn GetDeviceSpeed(IOUSBDeviceInterface500** device, uint8_t& speed)
{
    if (device == nullptr || *device == nullptr)
        return kIOReturnBadArgument;
    UInt8 value = 0;
    const IOReturn err = (*device)->GetDeviceSpeed(device, &value);
    if (err == kIOReturnSuccess)
        speed = value;
    return err;
}

// Returns a service reference that the caller must release, or 0 when no interface has this number
// or the search fails.
io_service_t GetInterfaceRefForDeviceInterface(IOUSBDeviceInterface500** device, uint8_t interfaceNumber)
{
    if (device == nullptr || *device == nullptr)
        return 0;
    // The request names no class, subclass, protocol or alternate setting, so the iterator covers
    // the interfaces in general and the number is compared in the loop.
    IOUSBFindInterfaceRequest request{kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare,
                                      kIOUSBFindInterfaceDontCare, kIOUSBFindInterfaceDontCare};
    io_iterator_t iterator = 0;
    if ((*device)->CreateInterfaceIterator(device, &request, &iterator) != kIOReturnSuccess) {
        // The device interface is the caller's: it is not released here.
        NPL_ERR("unable to create interface iterator");
        return 0;
    }
    io_service_t found = 0;
    while (io_service_t service = IOIteratorNext(iterator)) {
        IOUSBInterfaceInterface500** intf = interfaceOfService(service);
        // One interface that cannot be queried ends the search with 0, even after a match. The
        // current service, an earlier match and the iterator are three separate references, and
        // all three are released.
        if (intf == nullptr) {
            IOObjectRelease(service);
            if (found != 0)
                IOObjectRelease(found);
            IOObjectRelease(iterator);
            return 0;
        }
        UInt8 number = 255, endpoints = 0, cls = 0, subclass = 0;
        // A number that could not be read is set to 255, so a partly written value cannot pass for
        // the wanted interface.
        if ((*intf)->GetInterfaceNumber(intf, &number) != kIOReturnSuccess)
            number = 255;
        (*intf)->GetNumEndpoints(intf, &endpoints);
        (*intf)->GetInterfaceClass(intf, &cls);
        (*intf)->GetInterfaceSubClass(intf, &subclass);
        release(intf);
        if (number == interfaceNumber) {
            NPL_INF("found interface: 0x%x  (num=%d, class=%d/%d, endpoints=%d)", unsigned(service), number, cls,
                    subclass, endpoints);
            if (found != 0)
                IOObjectRelease(found);  // the last match wins
            // The service reference moves to found and is released by the caller; services that do
            // not match are released in the loop.
            found = service;
        } else {
            IOObjectRelease(service);
        }
    }
    IOObjectRelease(iterator);
    return found;
}

IOUSBInterfaceInterface500** GetInterfaceForInterfaceRefAndOpen(io_service_t interface, uint8_t alternateSetting,
                                                                 bool open)
{
    IOUSBInterfaceInterface500** intf = interfaceOfService(interface);
    if (intf == nullptr)
        return nullptr;
    if (alternateSetting != 0) {
        const IOReturn err = (*intf)->SetAlternateInterface(intf, alternateSetting);
        if (err != kIOReturnSuccess)
            NPL_WRN("SetAlternateInterface failed. err = %x", unsigned(err));
    }
    if (!open)
        return intf;
    IOReturn err = (*intf)->USBInterfaceOpen(intf);
    if (err != kIOReturnSuccess) {
        NPL_ERR("unable to open interface. err = %x", unsigned(err));
        // As with the device, a failed open needs a release, while a failure after it needs
        // CloseInterface.
        release(intf);
        return nullptr;
    }
    UInt8 endpoints = 0;
    err = (*intf)->GetNumEndpoints(intf, &endpoints);
    if (err != kIOReturnSuccess) {
        NPL_ERR("unable to get number of endpoints. err = %x", unsigned(err));
        CloseInterface(intf);
        return nullptr;
    }
    // The pipes are read for the log alone; errors there do not keep the interface from being
    // returned.
    if (endpoints != 255)
        logPipes(intf, endpoints);
    return intf;
}

// The interface is closed while the reference is still held, then released. The pointer must not
// be used afterwards. Null is ignored.
void CloseInterface(IOUSBInterfaceInterface500** interface)
{
    if (interface == nullptr || *interface == nullptr)
        return;
    (*interface)->USBInterfaceClose(interface);
    (*interface)->Release(interface);
}

// Closing comes before the release for the same reason as with an interface: the release may free
// the object. The caller's pointer is left as it was and must be discarded.
void CloseDevice(IOUSBDeviceInterface500** device)
{
    if (device == nullptr || *device == nullptr)
        return;
    (*device)->USBDeviceClose(device);
    (*device)->Release(device);
}

// Reads one string from the device and converts it to UTF-8. The text argument is written on
// success and keeps its old value on failure.
IOReturn GetUSBStringDescriptor(IOUSBDeviceInterface500** device, int index, std::string& text)
{
    if (device == nullptr || *device == nullptr)
        return kIOReturnBadArgument;
    uint8_t buffer[256] = {};
    IOUSBDevRequest request{};
    request.bmRequestType = 0x80;  // device to host, standard, device
    request.bRequest = 6;          // GET_DESCRIPTOR
    // The high byte 3 asks for a string descriptor and the low byte is the string's index: index 2
    // gives 0x0302.
    request.wValue = UInt16(0x0300 | (index & 0xFF));
    request.wIndex = 0x0409;       // English (United States)
    request.wLength = sizeof buffer;
    request.pData = buffer;
    const IOReturn err = (*device)->DeviceRequest(device, &request);
    // A bad argument is passed back without the log entry that other request errors get.
    if (err == kIOReturnBadArgument)
        return err;
    if (err != kIOReturnSuccess) {
        NPL_ERR("Could not get USB device descriptor: %d", int(err));
        return err;
    }
    // The first byte is the length of the whole descriptor, including this byte and the type byte.
    // A value of 12 leaves ten bytes, five UTF-16 units. As a byte it is at most 255, so the text
    // stays inside the buffer.
    const unsigned length = buffer[0];
    if (length < 2) {
        NPL_ERR("USB device descriptor too short: %ld", long(length) - 2);
        return kIOReturnError;
    }
    CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault, buffer + 2, CFIndex(length - 2),
                                                 kCFStringEncodingUTF16LE, false);
    if (string == nullptr)
        return kIOReturnError;
    // Non-Latin text can grow on conversion, up to three bytes for one UTF-16 unit. Text that does
    // not fit into 255 bytes plus the terminator gives an error and is not cut.
    char utf8[256] = {};
    const bool converted = CFStringGetCString(string, utf8, sizeof utf8, kCFStringEncodingUTF8);
    CFRelease(string);
    if (!converted)
        return kIOReturnError;
    text = utf8;
    return kIOReturnSuccess;
}

// Returns the release number in binary-coded decimal, so 0x0102 reads as 1.02. A result of 0 also
// stands for a device that was not found or did not answer.
uint16_t GetUSBBCDDevice(uint16_t vendorID, uint16_t productID, uint32_t locationID)
{
    io_service_t service = GetDeviceRefAtLocation(vendorID, productID, locationID, true);
    if (service == 0)
        return 0;
    IOUSBDeviceInterface500** device = GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, false);
    // The service has done its part once the device object exists or has failed, so it is released
    // before the null check and both paths are covered.
    IOObjectRelease(service);
    if (device == nullptr)
        return 0;
    // The underscore keeps the variable from hiding the release helper called below.
    UInt16 release_ = 0;
    if ((*device)->GetDeviceReleaseNumber(device, &release_) != kIOReturnSuccess)
        release_ = 0;
    release(device);
    return release_;
}

IOReturn GetDeviceSerialNumber(IOUSBDeviceInterface500** device, std::string& serialNumber)
{
    if (device == nullptr || *device == nullptr)
        return kIOReturnBadArgument;
    UInt8 index = 0;
    // The device names a string index first; the text itself takes a second request.
    const IOReturn err = (*device)->USBGetSerialNumberStringIndex(device, &index);
    if (err != kIOReturnSuccess)
        return err;
    // String index 0 is the language list, not a serial number.
    if (index == 0)
        return kIOReturnNotFound;
    return GetUSBStringDescriptor(device, index, serialNumber);
}

// Finds the device by its ids and then asks the overload above. A missing device, a failed request
// and a device without a serial number all give an empty string.
std::string GetDeviceSerialNumber(uint16_t vendorID, uint16_t productID, uint32_t locationID)
{
    io_service_t service = GetDeviceRefAtLocation(vendorID, productID, locationID, true);
    if (service == 0)
        return {};
    IOUSBDeviceInterface500** device = GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, false);
    IOObjectRelease(service);
    if (device == nullptr)
        return {};
    std::string serial;
    if (GetDeviceSerialNumber(device, serial) != kIOReturnSuccess)
        serial.clear();
    release(device);
    return serial;
}

// Calls the callback once for each device whose data could be read. The result is success even
// when no device fits or the callback ends the run early; an error means that the search could not
// start.
IOReturn EnumerateDevices(uint16_t vendorID, const EnumerateCallback& callback)
{
    if (!callback)
        return kIOReturnBadArgument;
    io_iterator_t iterator = 0;
    const IOReturn found = IOServiceGetMatchingServices(kIOMainPortDefault, IOServiceMatching("IOUSBDevice"), &iterator);
    if (found != kIOReturnSuccess) {
        NPL_ERR("IOServiceGetMatchingServices returned (%x)", unsigned(found));
        return found;
    }
    while (io_service_t service = IOIteratorNext(iterator)) {
        IOUSBDeviceInterface500** device = GetDeviceInterfaceRefForDeviceRefAndOpenDevice(service, false);
        // A device that gives no object is passed over, and the others are still visited.
        if (device == nullptr) {
            IOObjectRelease(service);
            continue;
        }
        Device record;
        // Returns true when the call failed, after logging it, so it can serve as a link in the
        // condition below.
        const auto skip = [&](const char* what, IOReturn err) {
            if (err != kIOReturnSuccess)
                NPL_WRN("%s returned (%x)", what, unsigned(err));
            return err != kIOReturnSuccess;
        };
        bool stop = false;
        // The checks run from left to right and stop at the first failure. The vendor is read
        // first, so other vendors' devices are dropped before more requests go out. A vendorID of
        // 0 lets every vendor through.
        if (!skip("GetDeviceVendor", (*device)->GetDeviceVendor(device, &record.vendorID)) &&
            (vendorID == 0 || vendorID == record.vendorID) &&
            !skip("GetLocationID", (*device)->GetLocationID(device, &record.locationID)) &&
            !skip("GetDeviceProduct", (*device)->GetDeviceProduct(device, &record.productID)) &&
            !skip("GetDeviceReleaseNumber", (*device)->GetDeviceReleaseNumber(device, &record.bcdDevice)) &&
            !skip("IORegistryEntryGetName", IORegistryEntryGetName(service, record.name)) &&
            !skip("IORegistryEntryGetRegistryEntryID", IORegistryEntryGetRegistryEntryID(service, &record.registryEntryID))) {
            // The serial number is optional. Index 0 or a failed request leaves it empty, and the
            // callback still gets the record.
            UInt8 index = 0;
            const IOReturn indexErr = (*device)->USBGetSerialNumberStringIndex(device, &index);
            if (indexErr != kIOReturnSuccess) {
                NPL_WRN("USBGetSerialNumberStringIndex returned (%x)", unsigned(indexErr));
            } else if (index != 0) {
                const IOReturn err = GetUSBStringDescriptor(device, index, record.serialNumber);
                if (err != kIOReturnSuccess) {
                    record.serialNumber.clear();
                    NPL_WRN("GetUSBStringDescriptor(SerialNumberStringIndex) returned (%x) for VID/PID %04X/%04X",
                            unsigned(err), unsigned(record.vendorID), unsigned(record.productID));
                }
            }
            // A true result from the callback asks to stop. The flag is looked at after the
            // releases below, so an early end does not leak the device or its service.
            stop = callback(record);
        }
        release(device);
        IOObjectRelease(service);
        if (stop)
            break;
    }
    IOObjectRelease(iterator);
    return kIOReturnSuccess;
}

IOReturn EnumerateDevices(const EnumerateCallback& callback)
{
    return EnumerateDevices(0, callback);
}

}  // namespace IOKit

// Accepts two layouts and reads hexadecimal fields at fixed places. On false the outputs may be
// partly written: the vendor is stored before the product is checked. Callers use them only after
// true.
bool ParseUSBDevicePath(const std::string& path, uint32_t& locationID, int& vendorID, int& productID)
{
    if (path.find('#') != std::string::npos)
        return false;
    std::string location, vendor, product;
    const size_t n = path.size();
    if (path.find('-') == std::string::npos) {
        // The short layout has two leading characters, six to eight for the location, then four
        // each for vendor and product. "0x141100001a2b0003" has 18 characters and gives location
        // 0x14110000, vendor 0x1a2b and product 0x0003. The two leading characters are not
        // checked.
        if (n < 16 || n > 18)
            return false;
        location = path.substr(2, n - 10);
        vendor = path.substr(n - 8, 4);
        product = path.substr(n - 4, 4);
    } else {
        // The long layout looks like a GUID whose first group is zero.
        // "00000000-1411-0000-1a2b-000000030000" gives the same ids: the location is joined from
        // groups two and three, the vendor is group four, and the product is the middle four
        // digits of the last group.
        if (n != 36 || path.compare(0, 8, "00000000") != 0)
            return false;
        location = path.substr(9, 4) + path.substr(14, 4);
        vendor = path.substr(19, 4);
        product = path.substr(28, 4);
    }
    const auto v = parseHex(vendor);
    if (!v || !inInt32(*v))
        return false;
    vendorID = int(*v);
    const auto p = parseHex(product);
    if (!p || !inInt32(*p))
        return false;
    productID = int(*p);
    // The location id is an unsigned 32-bit value: ids at and above 0x80000000 are valid.
    const auto l = parseHex(location);
    // The parsed value is 64 bits wide, so 0x80000000 arrives as a positive number and passes,
    // while a field with a minus sign is refused.
    if (!l || *l < 0 || *l > 0xFFFFFFFFLL)
        return false;
    locationID = uint32_t(*l);
    return true;
}

NVAVDeviceID1 NVAV_GetNorvaneDeviceIdFromDevicePath(const std::string& path)
{
    uint32_t location = 0;
    int vendor = 0, product = 0;
    // An unreadable path gives the default id with bus kind none, which callers use to recognise
    // the failure.
    if (!ParseUSBDevicePath(path, location, vendor, product))
        return {};
    return NVAVDeviceID1{kNVAVBusKindUSB, uint16_t(vendor), uint16_t(product), location};
}

std::string NVAV_GetUSBSerialNumber(const std::string& path)
{
    const NVAVDeviceID1 id = NVAV_GetNorvaneDeviceIdFromDevicePath(path);
    // The bus kind is tested, not the ids, because the kind is what tells a parsed path from a
    // refused one. Without this test the search would run with ids of zero.
    if (id.busKind != kNVAVBusKindUSB)
        return {};
    return IOKit::GetDeviceSerialNumber(id.vendorID, id.productID, id.locationID);
}

bool NVAVSourceDescriptor::IsUsbDevice(const std::string& devicePath, uint16_t vendorID, uint16_t productID)
{
    uint32_t location = 0;
    int vendor = 0, product = 0;
    // The parser has to run first, since the comparisons read what it writes. They are made as
    // int, so a parsed value is not cut to 16 bits before it is compared. The location plays no
    // part in the answer.
    return ParseUSBDevicePath(devicePath, location, vendor, product) && vendor == vendorID && product == productID;
}

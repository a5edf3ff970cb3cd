#pragma once
// Control of the IOKit stand-in's simulated USB bus, for tests and device models. Product code
// never includes this header.
//
// A plugged device is a registry entry with its descriptors, string descriptors, interfaces
// (with alternate settings and endpoints) and a handler that answers control transfers with
// real bytes. Plugging and unplugging fire the matching notifications. Threads: any thread; the
// handler runs on the thread that sends the request, without the bus lock, so it may plug or
// unplug devices itself (a device that re-enumerates).

#include "iokit/IOUSBLib.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace IOKitSimulation {

// One control transfer as it reached the device: the setup packet, the bytes sent to the
// device (host-to-device requests) and the time-outs of a DeviceRequestTO (0 otherwise).
struct ControlRequest {
    uint8_t bmRequestType = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
    std::vector<uint8_t> data;
    uint32_t noDataTimeout = 0;
    uint32_t completionTimeout = 0;
};

// The device's answer: a status, the bytes it returns (device-to-host; cut to wLength), and for
// host-to-device requests how many bytes it took (all of them when unset).
struct ControlResult {
    IOReturn status = kIOReturnSuccess;
    std::vector<uint8_t> data;
    std::optional<uint32_t> lengthDone;
};

using ControlHandler = std::function<ControlResult(const ControlRequest&)>;

struct Endpoint {
    uint8_t number = 1;
    uint8_t direction = kUSBIn;
    uint8_t transferType = kUSBBulk;
    uint16_t maxPacketSize = 64;
    uint8_t interval = 0;
};

// One alternate setting of one interface; list alternate setting 0 of every interface.
struct Interface {
    uint8_t number = 0;
    uint8_t alternateSetting = 0;
    uint8_t interfaceClass = 0;
    uint8_t interfaceSubClass = 0;
    uint8_t interfaceProtocol = 0;
    std::vector<Endpoint> endpoints;
};

struct Device {
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    uint16_t bcdDevice = 0;
    uint32_t locationID = 0;
    uint8_t speed = kUSBDeviceSpeedHigh;
    std::string name = "USB device";  // the registry entry's name
    std::map<uint8_t, std::string> strings;  // string descriptors by index, UTF-8 (sent as UTF-16LE)
    uint8_t serialNumberIndex = 0;            // 0: no serial number
    uint8_t numConfigurations = 1;
    uint8_t configurationValue = 1;           // bConfigurationValue of configuration 0
    bool configuredAtPlug = true;             // the system's driver has set configuration 0
    std::vector<Interface> interfaces;
    // Answers every control transfer; without one the bus answers the standard descriptor
    // requests (answerStandardRequest) and stalls the rest.
    ControlHandler handler;
    // Injected failures: the named device or interface call ("USBDeviceOpen", "GetLocationID",
    // "GetDeviceVendor", "IORegistryEntryGetName", "USBGetSerialNumberStringIndex", ...) returns
    // the given result.
    std::map<std::string, IOReturn> failures;
};

// One of our USB microphones, the Cirro Solo: vendor 0x4E56, product 110, with manufacturer,
// product and serial-number strings and its audio interfaces (control, streaming in and out).
// Its registry name is the name its audio device has in the audio system
// (CoreAudioSimulation::norvaneMicrophone), which is how the two are matched.
Device norvaneMicrophone(uint32_t locationID = 0x14100000, const std::string& name = "Norvane Cirro Solo",
                         const std::string& serialNumber = "NCS0001");

// Plugs the device in; returns its registry entry id. First-match notifications fire.
uint64_t plug(const Device& device);
// Unplugs it; termination notifications fire. Objects still held answer kIOReturnNoDevice.
bool unplug(uint64_t entryID);
void unplugAll();
// Registry entry id of the plugged device at the location, 0 when none.
uint64_t entryAtLocation(uint32_t locationID);

// What the bus answers for standard requests: GET_DESCRIPTOR of the device descriptor and of
// string descriptors (index 0: the language list, English (US)); a stall otherwise.
ControlResult answerStandardRequest(const Device& device, const ControlRequest& request);

// The control transfers that reached the device, oldest first.
std::vector<ControlRequest> requests(uint64_t entryID);
void clearRequests(uint64_t entryID);

bool isOpen(uint64_t entryID);
uint8_t activeConfiguration(uint64_t entryID);  // 0: not configured
void setActiveConfiguration(uint64_t entryID, uint8_t configurationValue);
int setConfigurationCount(uint64_t entryID);  // SetConfiguration calls that reached the device

// Object handles, plug-ins and device/interface objects still alive (leak checks).
int liveObjects();

// The result of every IOServiceGetMatchingServices (success by default).
void setMatchingServicesResult(IOReturn result);
// The result of IOMasterPort and the port it yields (success and a valid port by default).
void setMainPortResult(IOReturn result, mach_port_t port = 1);

}  // namespace IOKitSimulation

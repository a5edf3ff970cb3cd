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
#include <memory>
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

// Makes the named call of a plugged device fail from now on (kIOReturnSuccess clears it); see
// Device::failures.
void setDeviceFailure(uint64_t entryID, const std::string& call, IOReturn result);

// ---- System power ----
//
// Queues the message (kIOMessageSystemWillSleep, ...) with its argument on every registered
// power client and signals their ports; the callbacks run when the run loop holding a port's
// source runs. Answers how many clients it reached.
int sendSystemPowerMessage(uint32_t messageType, intptr_t argument);
// IOAllowPowerChange calls since the last clear, oldest first.
struct PowerAcknowledgement {
    io_connect_t rootPort = 0;
    intptr_t argument = 0;
};
std::vector<PowerAcknowledgement> powerAcknowledgements();
void clearPowerAcknowledgements();
// Registered clients (deregistered ones not counted) and root ports not yet closed.
int powerRegistrations();
int openRootPowerPorts();
// IORegisterForSystemPower fails (returns 0) from now on when set.
void setSystemPowerRegistrationFails(bool fails);

// ---- Our microphones ----
//
// A simulated microphone of ours (vendor 0x4E56) for any product id, in audio or firmware-update
// (DFU) mode, with serial number, location id and firmware (bcdDevice). In audio mode it keeps a
// live and a stored settings image of its model's size and answers the settings requests byte
// for byte: class requests to entity 0x33 on interface 0 (wIndex 0x3300), 0xA1 GET_MEM 0x85 and
// 0x21 SET_MEM 0x05 (MEM 3 both ways for the pro microphone, ids 114 and 115), wValue 0 live or
// 2 stored, wLength exactly the model's size. Anything else stalls; standard requests get the
// bus's answers. A DFU-mode device has one DFU interface (class 0xFE, subclass 1) and answers
// no settings request. Hold the object as long as the test uses the device; the device keeps
// its memory while plugged.

enum class MicrophoneFault {
    TimeOut,        // the request times out (kIOReturnTimeout) and moves nothing
    ShortTransfer,  // one byte fewer than asked moves; a write changes nothing
    Stall,          // the request stalls
};

class SimulatedMicrophone {
public:
    SimulatedMicrophone(uint16_t productID, const std::string& serialNumber, uint32_t locationID,
                        uint16_t bcdDevice = 0x0130);

    // The description that plug() puts on the bus; change it (faults, no serial) before plugging.
    Device& device() { return device_; }
    uint64_t plug();
    bool unplug();
    // The registry entry of the device as it is plugged now (it changes when it re-enumerates).
    uint64_t entryID() const;

    // Settings size of a product id in audio mode at that firmware; 0 in DFU mode.
    static size_t settingsSize(uint16_t productID, uint16_t bcdDevice);
    // "Norvane Cirro Solo", ...: the registry name, also the model piece of the audio UID.
    static std::string registryName(uint16_t productID);
    static bool isDFUMode(uint16_t productID);

    std::vector<uint8_t> settings(bool stored) const;
    void setSettings(bool stored, const std::vector<uint8_t>& image);  // cut or zero-padded to size
    // A control on the device changes a live setting, as the hardware does.
    void setLiveByte(size_t offset, uint8_t value);
    // The next count settings requests meet the fault.
    void injectFault(MicrophoneFault fault, int count = 1);
    // Settings requests answered since plugging (faulted ones not counted).
    int settingsReads() const;
    int settingsWrites() const;

    std::vector<ControlRequest> requests() const { return IOKitSimulation::requests(entryID()); }
    void clearRequests() { IOKitSimulation::clearRequests(entryID()); }

    // ---- Firmware update (DFU 1.1) ----
    //
    // Models with a firmware image (Solo, Studio, Pro, Interface, Mini, Hub) carry in audio mode
    // a DFU run-time interface (number 3: class 0xFE, subclass 1, protocol 1). DETACH to it
    // re-enumerates the device at the same location in DFU mode under its DFU id (product id + 1;
    // the Mini keeps 152), with one DFU interface (number 0, protocol 2), in dfuIDLE. There:
    // DNLOAD with data takes the next block (dfuDNLOAD-SYNC; GETSTATUS answers dfuDNBUSY for
    // busyPolls polls, then dfuDNLOAD-IDLE); DNLOAD without data after the last block starts the
    // manifestation (GETSTATUS: dfuMANIFEST, then dfuIDLE), after which the device goes back to
    // application mode by itself, except the Mini, which goes back on DETACH. CLRSTATUS leaves
    // dfuERROR, ABORT returns to dfuIDLE, GETSTATE answers the state. A request out of turn
    // stalls and sets dfuERROR with errSTALLEDPKT (15).
    struct DfuBehaviour {
        uint32_t pollTimeoutMs = 0;  // bwPollTimeout of every status answer
        int busyPolls = 0;           // dfuDNBUSY answers after each block
        int errorAtBlock = -1;       // the status after this block is dfuERROR with errorStatus
        uint8_t errorStatus = 0x06;  // errPROG
        bool ignoreDetach = false;   // DETACH is answered but the device stays where it is
        bool silent = false;         // every DFU request times out
        bool returnToApplication = true;  // after manifestation; false: stays in DFU mode
    };
    void setDfuBehaviour(const DfuBehaviour& behaviour);
    bool inDFUMode() const;
    uint16_t currentProductID() const;
    // The bytes of every block downloaded since plugging, in order.
    std::vector<uint8_t> downloadedImage() const;
    // Every DFU class request (to the DFU interface, in either mode), oldest first.
    std::vector<ControlRequest> dfuRequests() const;
    // dfuIDLE 2, dfuDNLOAD-IDLE 5, dfuERROR 10, ...; application mode answers appIDLE 0.
    uint8_t dfuState() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    Device device_;
};

}  // namespace IOKitSimulation

// A connected microphone of ours on this platform: the base model with the IOKit USB device
// interface, reading and writing the settings image as class control requests to entity 0x33
// on interface 0 (GET_MEM 0x85 / SET_MEM 0x05, or MEM 3 for the pro microphone; wValue 0 live,
// 2 stored; 500 ms time-outs). The device is opened on the first request and closed when the
// object goes.
//
// Threads: any thread; requests are serialised on the object's recursive mutex, taken after
// the settings lock of the base. A request blocks its caller for at most about 500 ms.
#pragma once

#include "devices/NVTSUSBMicrophoneBase.h"
#include "iokit/IOUSBLib.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include <string>
#include <vector>

class NVTSUSBMicrophone : public NVTSUSBMicrophoneBase {
public:
    NVTSUSBMicrophone(const NVAVDeviceID1& deviceID, std::string serialNumber, int64_t firmwareVersion,
                      std::shared_ptr<NVAVSlowLog> slowLog);
    ~NVTSUSBMicrophone() override;

    // The device interface was found (opening is not required).
    bool IsMicrophoneConnected() override;
    // 0 when open (already or now); the IOKit status otherwise.
    IOReturn OpenInterface();
    // Bytes read; 0 on any failure. DFU-mode devices are refused.
    int32_t RetrieveConfiguration(uint8_t* buffer, uint32_t size, uint8_t selector, bool request3) override;
    // Bytes written; 0 when the request failed, -1 without an open interface or for a DFU-mode device.
    int32_t TransferConfiguration(uint8_t* buffer, uint32_t size, uint8_t selector, bool request3) override;

    // The device interface looked up at construction, or null; the microphone keeps owning it
    // (the firmware update borrows it for its DETACH request).
    IOUSBDeviceInterface500** GetDeviceInterface() const { return deviceInterface; }

    // The serial-number piece of an audio device's hardware id ("…:Norvane:<model>:<serial>:1",
    // five or six colon-separated pieces); empty otherwise.
    static std::string GetSerialNumberFromHardwareID(const std::string& hardwareID);

private:
    int32_t SendRequest(uint8_t requestType, uint8_t request, uint8_t* buffer, uint32_t size, uint8_t selector);

    IOUSBDeviceInterface500** deviceInterface = nullptr;
    bool interfaceOpen = false;
    CNplThreadMutex mutex;
};

// The non-empty pieces of text between occurrences of the delimiter (which must not be empty).
std::vector<std::string> split(const std::string& text, const std::string& delimiter);

// What a capture device of the maker is: the base record of a device's capabilities (name and
// id) and the maker's device types, found from a device id by a fixed table.
//
// Threads: values and pure functions; any thread.
#pragma once

#include "device-support/NVAVDeviceID1.h"

#include <cstdint>
#include <string>

class NVAVDeviceCapabilities {
public:
    virtual ~NVAVDeviceCapabilities() = default;

    std::string name;
    NVAVDeviceID1 id;
};

enum NVAVNorvaneDeviceType : int32_t {
    kNVAVNorvaneDeviceTypeNone = 0,
    kNVAVNorvaneDeviceTypeCaptureUSB = 1,     // USB capture card
    kNVAVNorvaneDeviceTypeCaptureUSBPro = 2,  // USB capture card, 4K model
    kNVAVNorvaneDeviceTypeCapturePCIe = 3,    // internal capture card
    kNVAVNorvaneDeviceTypeCamera = 4,         // USB camera
    kNVAVNorvaneDeviceTypeCapturePartner = 5, // capture card built by a partner vendor
};

constexpr uint16_t kNVAVNorvaneUSBVendorID = 0x4E56;
constexpr uint16_t kNVAVNorvanePCIVendorID = 0x4E53;

// The maker's device type of the id; 0 for a device that is not one of them (logged when the
// id is of the maker's vendor but not in the table).
NVAVNorvaneDeviceType NVAV_NorvaneDeviceTypeFromDeviceID(const NVAVDeviceID1& id);
// The device type of the USB device a device path names.
NVAVNorvaneDeviceType NVAV_GetNorvaneDeviceTypeFromDevicePath(const std::string& devicePath);

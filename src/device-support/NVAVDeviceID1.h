// The identity of one piece of hardware: bus kind, vendor, product and location id.
//
// Threads: a plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

enum NVAVBusKind : uint32_t {
    kNVAVBusKindNone = 0,
    kNVAVBusKindUSB = 1,
    kNVAVBusKindPCI = 2,
};

struct NVAVDeviceID1 {
    uint32_t busKind = kNVAVBusKindNone;
    uint16_t vendorID = 0;   // USB vendor id, or the PCI subsystem vendor id
    uint16_t productID = 0;  // USB product id, or the PCI subsystem id
    uint32_t locationID = 0; // USB location id; 0 when identified without one

    bool operator==(const NVAVDeviceID1&) const = default;

    // "USB VID/PID: 0x1a2b/0x0003 (240)": prefix by bus kind, ids in hexadecimal.
    std::string toString() const;
};

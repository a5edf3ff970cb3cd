// The description of one source the engine can open (audio device, capture device, test
// generator, virtual capture). Copied by value and kept in lists.
//
// Threads: a plain value; its operations are pure and may run on any thread.
#pragma once

#include "device-support/NVAVEngineTypes.h"

#include <cstdint>
#include <string>

struct NVAVSourceDescriptor {
    std::string name;
    int32_t state = -1;       // -1 blank, 1 once filled from a device
    std::string identifier;   // stable id: decimal text of a 64-bit hash
    bool flag = false;
    std::string text1;
    std::string text2;
    std::string text3;
    NVAVSourceType sourceType = kNVAVSourceTypeUnknown;
    int32_t usage = 0;        // 2 audio device, 1 virtual capture, 4 test generator
    int32_t number = 0;
    std::string devicePath;   // the platform's text id of the device
    std::string text4;

    // "%s: %s <%s>" with the type's text, the name and the device path; at most 127 characters.
    std::string toString() const;
    // The device path as it takes part in comparisons: for three capture-device ids only the
    // first 76 characters count.
    std::string ComparableDevicePath() const;

    // True when the device path is a USB path with these vendor and product ids (any location).
    static bool IsUsbDevice(const std::string& devicePath, uint16_t vendorID, uint16_t productID);
    bool IsUsbDevice(uint16_t vendorID, uint16_t productID) const
    {
        return IsUsbDevice(devicePath, vendorID, productID);
    }
};

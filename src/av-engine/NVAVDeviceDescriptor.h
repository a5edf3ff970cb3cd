// One audio device as the engine lists it: name, device path (the decimal audio object id),
// unique identifier, direction and capabilities.
//
// Threads: a value; any thread.
#pragma once

#include "device-support/capabilities/NVAVDeviceCapabilities.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum NVAVDeviceType : int32_t {
    NVAVDeviceTypeNone = 0,  // no device: every field empty
    NVAVDeviceTypeInput = 1,
    NVAVDeviceTypeOutput = 2,
};

struct NVAVDeviceDescriptor {
    std::string name;        // UTF-8
    std::string devicePath;  // the AudioObjectID in decimal, e.g. "73"
    std::string uniqueID;    // the device UID, UTF-8 (the application's hardware id)
    std::string text4;       // not filled on this platform
    NVAVDeviceType deviceType = NVAVDeviceTypeNone;
    // An NVAVDeviceCapabilitiesAudioCapture on this platform.
    std::shared_ptr<NVAVDeviceCapabilities> capabilities;
};

using NVAVDeviceDescriptorList = std::vector<NVAVDeviceDescriptor>;

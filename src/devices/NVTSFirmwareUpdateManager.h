// Firmware update manager: so far only the lookup of the firmware image the program ships for
// a microphone model, in its bundle's "Contents/Resources/" folder.
//
// Threads: static, no state; any thread (it lists and examines files).
#pragma once

#include "devices/NVTSFirmwareVersion.h"
#include "device-support/NVAVResult.h"

#include <string>

class NVTSFirmwareUpdateManager {
public:
    // Sets path to the image of the product (the Cirro Mini's: the first ".rfw" file of the
    // folder in name order); leaves it as passed when the product has no image. Ok when a file
    // exists at path afterwards, else ErrNotFound.
    static NVAVResult GetFirmwarePathForDevice(NorvaneUSBProductID productID, std::string& path);

private:
    // The main bundle's resource folder, with a trailing "/"; empty without a main bundle.
    static std::string GetResourceFolder();
};

// The description a device unit carries: a descriptor (of which the name and device path are
// used) and whether it is present, with its JSON form {"Device Name", "Device Path",
// "Device Present"}.
//
// Threads: a value; any thread.
#pragma once

#include "av-engine/NVAVDeviceDescriptor.h"
#include "device-support/NVAVResult.h"

#include <string>

class NVAVDeviceDescription : public NVAVDeviceDescriptor {
public:
    virtual ~NVAVDeviceDescription() = default;
    virtual std::string ToJSON() const;
    // Reads "Device Name" and "Device Path" (a missing member reads as empty) and marks the
    // description present: Ok. Text that is not a JSON object: ErrInvalidParameter, nothing changed.
    virtual NVAVResult FromJSON(const std::string& text);

    bool present = false;
};

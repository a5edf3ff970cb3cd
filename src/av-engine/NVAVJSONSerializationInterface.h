// Objects that write themselves to JSON text and read themselves back.
//
// Threads: as the implementing object.
#pragma once

#include "device-support/NVAVResult.h"

#include <string>

class NVAVJSONSerializationInterface {
public:
    virtual ~NVAVJSONSerializationInterface() = default;
    virtual std::string ToJSON() const = 0;
    virtual NVAVResult FromJSON(const std::string& text) = 0;
};

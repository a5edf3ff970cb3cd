// The value types of the engine's typed-property model: property types, the tri-state, keys,
// object identifiers, data values and the key-value pair that carries one property value.
//
// Threads: values; any thread.
#pragma once

#include "device-support/geometry/NVCGeometryTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class NVAVPropertyType : int32_t {
    None = 0,
    Integer = 1,  // 64-bit signed
    Double = 2,
    String = 3,
    JSON = 4,  // JSON text
    Size = 5,
    Rect = 6,
    Bool = 7,
    TriState = 8,
    Data = 9,
    Observer = 10,  // a pseudo-property that only carries observers
};

// "None", "Integer", ... as the type's name; "" for any other value.
const char* _NVAVPropertyTypeToString(NVAVPropertyType type);

enum class NVAVTriState : int32_t { False = 0, True = 1, Undefined = -1 };

using NVAVPropertyKey = std::string;
using NVAVObjectID = std::string;
using NVAVData = std::vector<uint8_t>;

class NVAVObject;
using NVAVObjectPtr = std::shared_ptr<NVAVObject>;

// One property value in transit. Built zeroed; then the type, the key and the one value of
// that type are set.
struct NVAVPropertyKVPair {
    NVAVPropertyType type = NVAVPropertyType::None;
    NVAVPropertyKey key;
    union {
        int64_t intValue = 0;
        double doubleValue;
        bool boolValue;
        NVAVTriState triStateValue;
    };
    NVCSizeInteger sizeValue;
    NVCRectInteger rectValue;
    std::string stringValue;  // String and JSON
    NVAVData dataValue;
};

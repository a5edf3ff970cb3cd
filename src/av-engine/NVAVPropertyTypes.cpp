#include "av-engine/NVAVPropertyTypes.h"

const char* _NVAVPropertyTypeToString(NVAVPropertyType type)
{
    switch (type) {
    case NVAVPropertyType::None: return "None";
    case NVAVPropertyType::Integer: return "Integer";
    case NVAVPropertyType::Double: return "Double";
    case NVAVPropertyType::String: return "String";
    case NVAVPropertyType::JSON: return "JSON";
    case NVAVPropertyType::Size: return "Size";
    case NVAVPropertyType::Rect: return "Rect";
    case NVAVPropertyType::Bool: return "Bool";
    case NVAVPropertyType::TriState: return "TriState";
    case NVAVPropertyType::Data: return "Data";
    case NVAVPropertyType::Observer: return "Observer";
    }
    return "";
}

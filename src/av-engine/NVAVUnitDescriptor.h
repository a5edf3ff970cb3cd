// Value records the engine manager hands out about its registered units: the unit descriptor
// (taken at one moment), the filter and sink records built on it, and one entry of a unit's
// property list. Source records are NVAVSourceDescriptor, whose first seven fields carry the
// unit descriptor (name, kind in `state`, object id in `identifier`, has-owner in `flag`,
// owner's name and id in `text1` and `text2`, lookup name in `text3`).
//
// Threads: values; any thread.
#pragma once

#include "av-engine/NVAVPropertyTypes.h"
#include "av-engine/NVAVUnitConfigs.h"
#include "device-support/NVAVSourceDescriptor.h"

#include <cstdint>
#include <string>
#include <vector>

struct NVAVUnitDescriptor {
    std::string friendlyName;
    int32_t kind = -1;  // -1 none, 0 pipeline, 1 source, 2 sink, 3 filter
    std::string objectID;
    bool hasOwner = false;
    std::string ownerName;
    std::string ownerID;
    std::string lookupName;

    bool operator==(const NVAVUnitDescriptor&) const = default;

    // The descriptors of the described unit's direct children (through the manager).
    std::vector<NVAVUnitDescriptor> GetChildren() const;

    // The descriptor fields of a source record, and a source record starting with them.
    static NVAVUnitDescriptor FromSource(const NVAVSourceDescriptor& source);
    NVAVSourceDescriptor ToSource() const;
};

struct NVAVFilterDescriptor : NVAVUnitDescriptor {
    NVAVFilterType filterType = NVAVFilterTypeUnknown;
};

struct NVAVSinkDescriptor : NVAVUnitDescriptor {
    NVAVSinkType sinkType = NVAVSinkTypeUnknown;
    std::string path;
    bool sinkOption = false;
};

struct NVAVPropertyInfo {
    NVAVPropertyKey name;
    NVAVPropertyType type = NVAVPropertyType::None;
    bool readOnly = false;
};

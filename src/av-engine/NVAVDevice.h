// The engine's device unit: a filter that carries a device description, shown through the
// read-only JSON property "Device Description".
//
// Threads: as NVAVUnit.
#pragma once

#include "av-engine/NVAVDeviceDescription.h"
#include "av-engine/NVAVFilter.h"

#include <memory>
#include <string>

class NVAVDevice : public NVAVFilter {
public:
    // Named "Device <name>"; the owner, when given, becomes the unit's owner.
    NVAVDevice(const std::string& name, KVCMap* properties, const std::shared_ptr<NVAVUnit>& owner);
    ~NVAVDevice() override;

    // The description's JSON text.
    std::string DeviceInfo() const;
    NVAVDeviceDescription& Description() { return m_description; }

    // The filter's table plus "Device Description" (JSON, ReadOnly).
    static KVCMap* GetMyObjectProperties();

protected:
    NVAVDeviceDescription m_description;
    std::weak_ptr<NVAVUnit> m_ownerUnit;
};

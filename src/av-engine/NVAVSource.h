// The base of the engine's source units. So far the least the registry, the factories and the
// unit state order need: a unit made from a source configuration that reports its source type,
// usage type and "Device Path", and initialises its output pins with one pin type.
//
// Threads: as NVAVUnit.
#pragma once

#include "av-engine/NVAVUnit.h"
#include "av-engine/NVAVUnitConfigs.h"

class NVAVSource : public NVAVUnit {
public:
    // A null table means the source class's own.
    NVAVSource(const std::string& friendlyName, KVCMap* properties, const NVAVSourceConfig& config, int32_t outputs);
    NVAVSourceType GetSourceType() const { return m_config.sourceType; }
    int32_t GetSourceUsageType() const { return m_config.usageType; }
    std::string GetDevicePath() const { return m_config.devicePath; }
    virtual NVAVResult InitSource(NVAVPinType pinType) { return InitUnit(pinType, pinType); }

    // The unit's table plus "Device Path" (String, ReadOnly).
    static KVCMap* GetMyObjectProperties();

protected:
    NVAVSourceConfig m_config;
};

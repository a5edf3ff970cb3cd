// The base of the engine's source units. So far the least the unit state order needs: a unit
// made from a source configuration that reports its source type.
//
// Threads: as NVAVUnit.
#pragma once

#include "av-engine/NVAVUnit.h"
#include "av-engine/NVAVUnitConfigs.h"

class NVAVSource : public NVAVUnit {
public:
    NVAVSource(const std::string& friendlyName, KVCMap* properties, const NVAVSourceConfig& config, int32_t outputs)
        : NVAVUnit(friendlyName, properties, 0, outputs), m_config(config)
    {
    }
    NVAVSourceType GetSourceType() const { return m_config.sourceType; }
    int32_t GetSourceUsageType() const { return m_config.usageType; }

protected:
    NVAVSourceConfig m_config;
};

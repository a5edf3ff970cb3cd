// The base of the engine's sink units. So far the least the unit state order needs: a unit made
// from a sink configuration with input pins only.
//
// Threads: as NVAVUnit.
#pragma once

#include "av-engine/NVAVUnit.h"
#include "av-engine/NVAVUnitConfigs.h"

class NVAVSink : public NVAVUnit {
public:
    NVAVSink(const std::string& friendlyName, KVCMap* properties, const NVAVSinkConfig& config, int32_t inputs)
        : NVAVUnit(friendlyName, properties, inputs, 0), m_config(config)
    {
    }
    NVAVSinkType GetSinkType() const { return m_config.sinkType; }
    NVAVResult Init() override
    {
        return InitUnit(m_config.blockingInput ? PinTypeThreadedBlocking : PinTypeThreaded, PinTypeDirect);
    }

protected:
    NVAVSinkConfig m_config;
    int32_t m_audioBufferSizeMsec = -1;
};

// The base of the engine's filter units: a unit made from a filter configuration, with the
// "Filter Processing active" property. So far the least the device units need.
//
// Threads: as NVAVUnit.
#pragma once

#include "av-engine/NVAVUnit.h"
#include "av-engine/NVAVUnitConfigs.h"

class NVAVFilterInterface {
public:
    explicit NVAVFilterInterface(const NVAVFilterConfig& config)
        : m_filterType(config.filterType), m_blockingInput(config.blockingInput)
    {
    }
    virtual ~NVAVFilterInterface() = default;
    virtual NVAVFilterType GetFilterType() const { return m_filterType; }

protected:
    NVAVFilterType m_filterType;
    bool m_blockingInput;
};

class NVAVFilter : public NVAVUnit, public NVAVFilterInterface {
public:
    NVAVFilter(const std::string& friendlyName, KVCMap* properties, const NVAVFilterConfig& config, int32_t inputs,
               int32_t outputs);
    ~NVAVFilter() override;

    virtual bool IsFilterProcessingActive() const { return m_filterProcessingActive; }
    virtual void SetIsFilterProcessingActive(bool active) { m_filterProcessingActive = active; }

    NVAVResult Init() override;
    void Deinit() override;

    // The unit's table plus "Filter Processing active" (Bool, ReadWrite).
    static KVCMap* GetMyObjectProperties();

private:
    bool m_filterProcessingActive = true;
};

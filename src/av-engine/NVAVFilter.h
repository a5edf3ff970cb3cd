// The base of the engine's filter units: a unit made from a filter configuration, which creates
// its pins through InitFilter and carries the "Filter Processing active" property.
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
    virtual NVAVResult InitFilter(NVAVPinType input, NVAVPinType output) = 0;

protected:
    NVAVFilterType m_filterType;
    bool m_blockingInput;
};

class NVAVFilter : public NVAVUnit, public NVAVFilterInterface {
public:
    NVAVFilter(const std::string& friendlyName, KVCMap* properties, const NVAVFilterConfig& config, int32_t inputs,
               int32_t outputs);
    // Deinitialises a still initialised filter (with a warning).
    ~NVAVFilter() override;

    virtual bool IsFilterProcessingActive() const { return m_filterProcessingActive; }
    virtual void SetIsFilterProcessingActive(bool active) { m_filterProcessingActive = active; }
    NVAVFilterType GetFilterType() const override { return m_filterType; }
    // Creates the pins with these queue kinds.
    NVAVResult InitFilter(NVAVPinType input, NVAVPinType output) override;

    // Filters are meant to call InitFilter; this warns and does so with threaded (blocking when
    // configured) inputs and passthrough outputs.
    NVAVResult Init() override;
    void Deinit() override;

    // The unit's table plus "Filter Processing active" (Bool, ReadWrite).
    static KVCMap* GetMyObjectProperties();

protected:
    // Subclasses whose destructor deinitialises themselves call this first, so the base does not
    // deinitialise again.
    void DeinitInDestructor();

private:
    bool m_filterProcessingActive = true;
};

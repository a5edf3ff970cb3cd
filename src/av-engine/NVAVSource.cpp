#include "av-engine/NVAVSource.h"

#include "av-engine/NVAVCommonConstants.h"

NVAVSource::NVAVSource(const std::string& friendlyName, KVCMap* properties, const NVAVSourceConfig& config,
                       int32_t outputs)
    : NVAVUnit(friendlyName, properties ? properties : GetMyObjectProperties(), 0, outputs), m_config(config)
{
}

KVCMap* NVAVSource::GetMyObjectProperties()
{
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVUnit::GetMyObjectProperties());
        table->Add(new KVCStringProperty<NVAVSource>(kNVAVPropDevicePath, nullptr, &NVAVSource::GetDevicePath));
        return table;
    }();
    return map;
}

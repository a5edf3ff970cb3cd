#include "av-engine/NVAVFilter.h"

#include "av-engine/NVAVCommonConstants.h"

NVAVFilter::NVAVFilter(const std::string& friendlyName, KVCMap* properties, const NVAVFilterConfig& config,
                       int32_t inputs, int32_t outputs)
    : NVAVUnit(friendlyName, properties ? properties : GetMyObjectProperties(), inputs, outputs),
      NVAVFilterInterface(config)
{
}

NVAVFilter::~NVAVFilter() = default;

KVCMap* NVAVFilter::GetMyObjectProperties()
{
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVUnit::GetMyObjectProperties());
        table->Add(new KVCBoolProperty<NVAVFilter>(kNVAVPropFilterProcessingActive,
                                                   &NVAVFilter::SetIsFilterProcessingActive,
                                                   &NVAVFilter::IsFilterProcessingActive));
        return table;
    }();
    return map;
}

NVAVResult NVAVFilter::Init()
{
    return NVAVUnit::Init();
}

void NVAVFilter::Deinit()
{
    NVAVUnit::Deinit();
}

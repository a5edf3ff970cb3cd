/*
 * Supplies what the filter units share: the property table, pin creation through InitFilter, and a
 * last Deinit for a filter destroyed while still initialised. Init only forwards to InitFilter
 * with default pin types.
 */
#include "av-engine/NVAVFilter.h"

#include "av-engine/NVAVCommonConstants.h"
#include "portable-core/log/DebugPrint.h"

#include <exception>

NPL_DBG_MODULE("NVAVFilter");

// Null properties select this class's own table; a subclass with more properties passes its table
// instead.
NVAVFilter::NVAVFilter(const std::string& friendlyName, KVCMap* properties, const NVAVFilterConfig& config,
                       int32_t inputs, int32_t outputs)
    : NVAVUnit(friendlyName, properties ? properties : GetMyObjectProperties(), inputs, outputs),
      NVAVFilterInterface(config)
{
}

NVAVFilter::~NVAVFilter()
{
    DeinitInDestructor();
}

void NVAVFilter::DeinitInDestructor()
{
    if (!IsInitialized())
        return;
    NPL_WRN("Deinit called in destructor");
    // Destructors are noexcept by default, so an exception leaving here would end the program.
    try {
        // Virtual calls reach the class being destroyed, so a subclass calls this from its own
        // destructor to have its own Deinit run.
        Deinit();
    } catch (...) {
        NPL_ERR("Exception when calling Deinit() in destructor");
    }
}

KVCMap* NVAVFilter::GetMyObjectProperties()
{
    static KVCMap* const map = [] {
        // Works on a copy, so the added property does not show up in the base unit's table. The
        // table is built once and never freed, so pointers to it stay valid.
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
    NPL_WRN("Implementation error: Call InitFilter() instead of Init() for %s (TODO)", GetFriendlyName().c_str());
    return InitFilter(m_blockingInput ? PinTypeThreadedBlocking : PinTypeThreaded, PinTypePassthrough);
}

NVAVResult NVAVFilter::InitFilter(NVAVPinType input, NVAVPinType output)
{
    return NVAVUnit::InitUnit(input, output);
}

void NVAVFilter::Deinit()
{
    NVAVUnit::Deinit();
}

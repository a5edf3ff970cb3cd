/*
 * Gives the engine's sinks their common set-up, teardown and entry for pushed audio. Init picks
 * the pin threading from the configuration and hands it through InitSink to InitUnit.
 * SendAudioFrame forwards only while the unit runs.
 */
#include "av-engine/NVAVSink.h"

#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVCommonConstants.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/threads/NplDispatchQueue.h"

NPL_DBG_MODULE("NVAVSink");

NVAVSink::NVAVSink(const std::string& friendlyName, KVCMap* properties, const NVAVSinkConfig& config,
                   int32_t inputs)
    : NVAVUnit(friendlyName, properties ? properties : GetMyObjectProperties(), inputs, 0), m_config(config)
{
}

NVAVSink::~NVAVSink()
{
    DeinitInDestructor();
}

void NVAVSink::DeinitInDestructor()
{
    // A re-initialisation under way finishes first; none starts after.
    m_reinitQueue.reset();
    if (!IsInitialized())
        return;
    NPL_WRN("Deinit called in destructor");
    // Virtual calls made in a destructor reach only the class being destroyed, so from ~NVAVSink
    // this runs the base Deinit. Exceptions end here, since one leaving a destructor would
    // terminate the process.
    try {
        Deinit();
    } catch (...) {
        NPL_ERR("Exception when calling Deinit() in destructor");
    }
}

KVCMap* NVAVSink::GetMyObjectProperties()
{
    // Built once on first use and never freed, so the pointer stays valid for every sink.
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVUnit::GetMyObjectProperties());
        table->Add(new KVCIntProperty<NVAVSink>(kNVAVPropAudioBufferSizeMs, &NVAVSink::SetAudioBufferSizeMsec,
                                                &NVAVSink::GetAudioBufferSizeMsec));
        return table;
    }();
    return map;
}

NVAVResult NVAVSink::InitSink(NVAVPinType inputType)
{
    return InitUnit(inputType, PinTypeDirect);
}

NVAVResult NVAVSink::Init()
{
    return InitSink(m_config.blockingInput ? PinTypeThreadedBlocking : PinTypeThreaded);
}

void NVAVSink::Deinit()
{
    NVAVUnit::Deinit();
}

NVAVResult NVAVSink::SendAudioFrame(std::shared_ptr<NVAVAudioBuffer> buffer)
{
    if (GetUnitState() != NVAVUnitStateRunning)
        return NVAVResult::ErrInvalidState;
    return SendFrame(GetInputCount() >= 2 ? 1 : 0, std::move(buffer));
}

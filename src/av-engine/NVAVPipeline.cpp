#include "av-engine/NVAVPipeline.h"

#include "av-engine/KVCProperty.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVProcessor.h"
#include "av-engine/NVAVSource.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"

NPL_DBG_MODULE("NVAVPipeline");

NVAVPipeline::NVAVPipeline(int32_t pipelineType, KVCMap* properties)
    : NVAVUnit("NVAVPipeline", properties != nullptr ? properties : GetMyObjectProperties(), 0, 0),
      m_pipelineType(pipelineType)
{
    dbgCheckAssertion(pipelineType != 0, __func__, __FILE__, __LINE__);
}

NVAVPipeline::~NVAVPipeline()
{
    std::lock_guard lock(m_stateLock);
    if (IsInitialized()) {
        NPL_WRN("Deinit called in destructor");
        try {
            Deinit();
        } catch (...) {
            NPL_ERR("Exception when calling Deinit() in destructor");
        }
    }
}

KVCMap* NVAVPipeline::GetMyObjectProperties()
{
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVUnit::GetMyObjectProperties());
        table->Add(new KVCBoolProperty<NVAVPipeline>(kNVAVPropHasWorkingSource, nullptr,
                                                     &NVAVPipeline::GetHasWorkingSource));
        return table;
    }();
    return map;
}

std::shared_ptr<NVAVPipeline> NVAVPipeline::Self()
{
    return std::dynamic_pointer_cast<NVAVPipeline>(shared_from_this());
}

std::shared_ptr<NVAVProcessor> NVAVPipeline::GetProcessor()
{
    std::lock_guard lock(m_processorLock);
    return m_processor;
}

NVAVResult NVAVPipeline::InitPipeline(bool stayPaused)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    std::lock_guard lock(m_stateLock);
    m_settings = NVAVManager::GetNVAVManager()->GetEngineSettings();
    std::shared_ptr<NVAVFilter> filter;
    NVAVResult result =
        NVAVManager::GetNVAVManager()->CreateFilter(NVAVFilterConfig{NVAVFilterTypeProcessor}, filter, Self(), true);
    if (result.Succeeded()) {
        std::lock_guard processorLock(m_processorLock);
        m_processor = std::dynamic_pointer_cast<NVAVProcessor>(filter);
    } else if (filter) {
        NVAVManager::GetNVAVManager()->RemoveUnit(filter);
    }
    if (result.Succeeded())
        result = InitInternal();
    if (result.Succeeded()) {
        std::lock_guard processorLock(m_processorLock);
        if (m_processor)
            m_processor->StartThreads();
    }
    if (result.Succeeded())
        StoreUnitState(NVAVUnitStatePaused);
    else
        Deinit();
    if (!stayPaused && result.Succeeded())
        SetUnitState(NVAVUnitStateRunning);
    return result;
}

void NVAVPipeline::Deinit()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    StoreUnitState(NVAVUnitStateUninitialized);
    std::shared_ptr<NVAVProcessor> processor = GetProcessor();
    if (processor)
        processor->Deinit();
    {
        std::lock_guard lock(m_processorLock);
        if (m_processor) {
            if (m_processor->IsOwnedBy(*this))
                NVAVManager::GetNVAVManager()->RemoveUnit(m_processor);
            m_processor->Deinit();
            m_processor.reset();
        }
    }
    NVAVUnit::Deinit();
}

NVAVResult NVAVPipeline::SetUnitState(NVAVUnitState state)
{
    if (state != NVAVUnitStatePaused && state != NVAVUnitStateRunning) {
        dbgCheckAssertion(0, __func__, __FILE__, __LINE__);
        return NVAVResult::ErrUnknown;
    }
    return NVAVUnit::SetUnitState(state);
}

std::shared_ptr<NVAVSource> NVAVPipeline::AddSource(NVAVSourceDescriptor descriptor)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    dbgCheckAssertion(descriptor.sourceType != 0 && descriptor.usage != 0, __func__, __FILE__, __LINE__);
    NVAVSourceConfig config{descriptor.sourceType, descriptor.usage, descriptor.devicePath};
    std::shared_ptr<NVAVSource> source;
    NVAVResult result = NVAVManager::GetNVAVManager()->CreateSource(config, source, Self(), false);
    if (source) {
        result = source->InitSource(PinTypePull);
        if (result.Succeeded()) {
            std::lock_guard lock(m_processorLock);
            if (m_processor)
                m_processor->AddSource(source);
            else
                result = NVAVResult::ErrNotInitialized;
        }
        std::lock_guard lock(m_processorLock);
        SetBoolProperty(kNVAVPropHasWorkingSource, m_processor && m_processor->HasNonEmptySource());
    } else {
        NPL_WRN("NVAVManager::GetNVAVManager()->GetSource(%d) FAILED", int(descriptor.sourceType));
    }
    return result.Succeeded() ? source : nullptr;
}

void NVAVPipeline::RemoveSource(const NVAVSourceDescriptor& descriptor)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    std::shared_ptr<NVAVSource> source;
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    if (manager->FindSource(descriptor.sourceType, descriptor.usage, source, Self()).Succeeded() && source) {
        source->Deinit();
        {
            std::lock_guard lock(m_processorLock);
            if (m_processor)
                m_processor->RemoveSource(source);
        }
        if (source->IsOwnedBy(*this))
            manager->RemoveUnit(source);
        source->Deinit();
    }
    std::lock_guard lock(m_processorLock);
    if (m_processor)
        SetBoolProperty(kNVAVPropHasWorkingSource, m_processor->HasNonEmptySource());
}

void NVAVPipeline::DeinitSource(const NVAVSourceDescriptor& descriptor)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    std::shared_ptr<NVAVSource> source;
    if (NVAVManager::GetNVAVManager()->FindSource(descriptor.sourceType, descriptor.usage, source, Self()).Succeeded() &&
        source)
        source->Deinit();
}

NVAVResult NVAVPipeline::GetMainSource(std::shared_ptr<NVAVSource>& source)
{
    NVAVResult result =
        NVAVManager::GetNVAVManager()->FindSource(static_cast<NVAVSourceType>(0), 1, source, Self());
    return result.Succeeded() && source ? NVAVResult(NVAVResult::Ok) : NVAVResult(NVAVResult::ErrNotFound);
}

NVAVResult NVAVPipeline::SelectAudio(const std::vector<NVAVSourceDescriptor>& sources, const NVAVObjectID& receiverID)
{
    std::lock_guard lock(m_processorLock);
    if (!m_processor)
        return NVAVResult::ErrNullPointer;
    NVAVSourceDescriptor main;
    if (!NVAVManager::GetNVAVManager()->GetMainSourceForPipeline(GetObjectID(), main).Succeeded()) {
        NPL_ERR("No main source found");
        return NVAVResult::ErrNotFound;
    }
    std::vector<NVAVSourceDescriptor> routed = sources;
    if (routed.empty())
        routed.push_back(main);
    return m_processor->SetAudioRouting(routed, main.identifier, receiverID);
}

NVAVResult NVAVPipeline::SelectDefaultAudio(const NVAVObjectID& receiverID)
{
    std::lock_guard lock(m_processorLock);
    return SelectAudio({}, receiverID);
}

std::vector<NVAVSourceDescriptor> NVAVPipeline::GetAudioRouting(const NVAVObjectID& receiverID)
{
    std::lock_guard lock(m_processorLock);
    return m_processor ? m_processor->GetAudioRouting(receiverID) : std::vector<NVAVSourceDescriptor>{};
}

bool NVAVPipeline::CheckSettingsForPauseState(const NVAVEngineSettings& settings) const
{
    if (GetUnitState() != NVAVUnitStateRunning)
        return false;
    return !(settings.primarySource == m_settings.primarySource) ||
           settings.processorAdditionalDelayMs != m_settings.processorAdditionalDelayMs ||
           settings.processorJitterCompensation != m_settings.processorJitterCompensation;
}

void NVAVPipeline::UpdateConfiguration(NVAVEngineSettings settings)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    std::lock_guard lock(m_stateLock);
    const NVAVUnitState before = GetUnitState();
    const bool paused = CheckSettingsForPauseState(settings);
    if (paused)
        SetUnitState(NVAVUnitStatePaused);
    if (settings != m_settings) {
        m_settings = settings;
        UpdateConfigurationInternal(settings);
    }
    if (paused)
        SetUnitState(before);
}

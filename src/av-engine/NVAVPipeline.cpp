#include "av-engine/NVAVPipeline.h"

#include "av-engine/KVCProperty.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVProcessor.h"
#include "av-engine/NVAVSink.h"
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
        table->Add(new KVOProperty(kNVAVPropCommonObserver));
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
        if (result.Succeeded())
            source->AddObserver(KVOItem{nullptr, nullptr, std::weak_ptr<KVObserver>(Self())},
                                kNVAVPropDeviceSignalState);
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
    if (!m_settings)
        return true;
    return !(settings.primarySource == m_settings->primarySource) ||
           settings.processorAdditionalDelayMs != m_settings->processorAdditionalDelayMs ||
           settings.processorJitterCompensation != m_settings->processorJitterCompensation;
}

void NVAVPipeline::UpdateConfiguration(NVAVEngineSettings settings)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    std::lock_guard lock(m_stateLock);
    const NVAVUnitState before = GetUnitState();
    const bool paused = CheckSettingsForPauseState(settings);
    if (paused)
        SetUnitState(NVAVUnitStatePaused);
    if (!m_settings || settings != *m_settings) {
        m_settings = settings;
        UpdateConfigurationInternal(settings);
    }
    if (paused)
        SetUnitState(before);
}

bool NVAVPipeline::HasVRRVideoSource()
{
    std::shared_ptr<NVAVSource> main;
    const bool found = GetMainSource(main).Succeeded();
    dbgCheckAssertion(found, __func__, __FILE__, __LINE__);
    return found && main->HasProperty(kNVAVPropDeviceSignalIsVRR) && main->GetBoolProperty(kNVAVPropDeviceSignalIsVRR);
}

std::shared_ptr<NVAVSink> NVAVPipeline::FindOwnSink(NVAVSinkType type)
{
    std::shared_ptr<NVAVSink> sink;
    if (auto self = weak_from_this().lock()) {
        NVAVManager::GetNVAVManager()->FindSink(type, sink, std::static_pointer_cast<NVAVUnit>(Self()), "");
        return sink;
    }
    // Being destroyed: walk the child units instead.
    std::vector<std::shared_ptr<NVAVUnit>> pending = GetChildUnits();
    while (!pending.empty()) {
        auto unit = pending.front();
        pending.erase(pending.begin());
        if (auto candidate = std::dynamic_pointer_cast<NVAVSink>(unit); candidate && candidate->GetSinkType() == type)
            return candidate;
        const auto below = unit->GetChildUnits();
        pending.insert(pending.end(), below.begin(), below.end());
    }
    return nullptr;
}

void NVAVPipeline::AttachCastlaneSink(const std::shared_ptr<NVAVSink>& sink)
{
    // The sink hears signal changes of the capture source and of this pipeline's working source.
    const KVOItem item{nullptr, nullptr, std::weak_ptr<KVObserver>(std::static_pointer_cast<NVAVUnit>(sink))};
    std::shared_ptr<NVAVSource> capture;
    if (NVAVManager::GetNVAVManager()
            ->FindSource(kNVAVSourceTypeVideoCaptureDshow, 1, capture, nullptr)
            .Succeeded() &&
        capture)
        capture->AddObserver(item, kNVAVPropDeviceSignalState);
    AddObserver(item, kNVAVPropHasWorkingSource);
    std::lock_guard lock(m_processorLock);
    if (m_processor) {
        m_processor->AddReceiver(sink);
        sink->SetBoolProperty(kNVAVPropCastlaneHasSource, m_processor->HasNonEmptySource());
    }
}

NVAVResult NVAVPipeline::AddCastlaneOutput(NVAVSinkType type)
{
    NVAVSinkConfig config;
    config.sinkType = type;
    config.mediaKind = 2;
    config.sinkOption = true;
    std::shared_ptr<NVAVSink> sink;
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    const NVAVResult result = manager->CreateSink(config, sink, Self(), true);
    if (sink) {
        if (type == NVAVSinkTypeCastlaneNDI) {
            const NVAVEngineSettings settings = manager->GetEngineSettings();
            sink->SetSizeProperty(kNVAVPropCastlaneMaximumResolution,
                                  NVCSizeInteger{settings.castlane.maxWidth, settings.castlane.maxHeight});
            sink->SetDoubleProperty(kNVAVPropCastlaneMaximumFrameRate, settings.castlane.maxFramerateFps);
            std::lock_guard lock(m_processorLock);
            if (m_processor)
                m_processor->AddReceiver(sink);
        } else {
            AttachCastlaneSink(sink);
        }
        sink->SetUnitState(NVAVUnitStateRunning);
    }
    ConfigureAudioMixerRouting();
    return result;
}

NVAVResult NVAVPipeline::RemoveCastlaneOutput(NVAVSinkType type, bool routeAlways)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    std::shared_ptr<NVAVSink> sink = FindOwnSink(type);
    if (sink) {
        {
            std::lock_guard lock(m_processorLock);
            if (m_processor)
                m_processor->RemoveReceiver(sink);
        }
        if (sink->IsOwnedBy(*this))
            NVAVManager::GetNVAVManager()->RemoveUnit(sink);
        sink->Deinit();
    }
    // A pipeline being destroyed has no routing left to configure.
    if ((routeAlways || IsInitialized()) && !weak_from_this().expired())
        ConfigureAudioMixerRouting();
    return sink ? NVAVResult(NVAVResult::Ok) : NVAVResult(NVAVResult::ErrNotFound);
}

NVAVResult NVAVPipeline::AddCastlaneNDIOutput()
{
    return AddCastlaneOutput(NVAVSinkTypeCastlaneNDI);
}

NVAVResult NVAVPipeline::RemoveCastlaneNDIOutput()
{
    return RemoveCastlaneOutput(NVAVSinkTypeCastlaneNDI, false);
}

bool NVAVPipeline::HasCastlaneNDIOutput()
{
    return FindOwnSink(NVAVSinkTypeCastlaneNDI) != nullptr;
}

NVAVResult NVAVPipeline::AddCastlaneIPCOutput()
{
    return AddCastlaneOutput(NVAVSinkTypeCastlaneIPC);
}

NVAVResult NVAVPipeline::RemoveCastlaneIPCOutput()
{
    return RemoveCastlaneOutput(NVAVSinkTypeCastlaneIPC, true);
}

bool NVAVPipeline::HasCastlaneIPCOutput()
{
    return FindOwnSink(NVAVSinkTypeCastlaneIPC) != nullptr;
}

NVAVResult NVAVPipeline::SetCastlaneIPCErrorScreenPaths(const NVAVUTF8String& noSignalPath,
                                                        const NVAVUTF8String& noSourcePath)
{
    auto sink = FindOwnSink(NVAVSinkTypeCastlaneIPC);
    if (!sink)
        return NVAVResult::ErrNotFound;
    sink->SetStringProperty(kNVAVPropCastlaneNoSignalBitmapPath, noSignalPath);
    sink->SetStringProperty(kNVAVPropCastlaneNoSourceBitmapPath, noSourcePath);
    return NVAVResult::Ok;
}

std::shared_ptr<NVAVSink> NVAVPipeline::GetAndRemoveCastlaneSink(bool ipc)
{
    auto sink = FindOwnSink(ipc ? NVAVSinkTypeCastlaneIPC : NVAVSinkTypeCastlaneNDI);
    if (!sink)
        return nullptr;
    {
        std::lock_guard lock(m_processorLock);
        if (m_processor)
            m_processor->RemoveReceiver(sink);
    }
    ConfigureAudioMixerRouting();
    return sink;
}

NVAVResult NVAVPipeline::AddExistingCastlaneSink(const std::shared_ptr<NVAVSink>& sink)
{
    if (!sink)
        return NVAVResult::ErrNullPointer;
    AttachCastlaneSink(sink);
    sink->SetUnitState(NVAVUnitStateRunning);
    ConfigureAudioMixerRouting();
    return NVAVResult::Ok;
}

NVAVResult NVAVPipeline::AddPreview(void* view, bool noGPUAutoSelect)
{
    NVAVSinkConfig config;
    config.sinkType = NVAVSinkTypePreview;
    config.mediaKind = 2;
    config.view = view;
    std::shared_ptr<NVAVSink> preview;
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    NVAVResult result = manager->CreateSink(config, preview, Self(), true);
    if (preview && noGPUAutoSelect) {
        std::shared_ptr<NVAVSink> video;
        result = manager->FindSink(NVAVSinkTypeVideoRenderer, video, Self(), "");
        if (result.Succeeded() && video)
            video->SetBoolProperty(kNVAVPropAutoSelectGPU, false);
    }
    if (result.Succeeded() && preview) {
        std::lock_guard lock(m_processorLock);
        if (m_processor)
            m_processor->AddReceiver(preview);
    }
    return result;
}

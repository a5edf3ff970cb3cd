// The engine manager's pipeline side: the preview pipeline's start and stop, the pipeline list,
// the Castlane outputs of the preview, sources by selector, the stop-and-restart cycle, the
// live-commentary source, pool statistics and outside settings handlers.
#include "av-engine/NVAVManager.h"

#include "av-engine/NVAVMemoryPoolRAM.h"
#include "av-engine/NVAVPipelinePreview.h"
#include "av-engine/NVAVSink.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"
#include "portable-core/threads/CNplThreadMutexLock.h"

NPL_DBG_MODULE("NVAVManager");

namespace {

NVAVSourceDescriptor DescriptorOf(const NVAVSourceSelector& selector)
{
    NVAVSourceDescriptor descriptor;
    descriptor.sourceType = static_cast<NVAVSourceType>(selector.deviceType);
    descriptor.usage = selector.usageType;
    descriptor.devicePath = selector.devicePath;
    return descriptor;
}

}  // namespace

NVAVResult NVAVManager::StartPreview(void* view, bool startFlag, NVAVCastlaneMode castlaneMode,
                                     NVAVSourceSelector selector, PreviewMode, bool startPaused)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    {
        CNplThreadMutexLock lock(m_unitsMutex);
        dbgCheckAssertion(m_initialized && m_pipelineList.empty(), __func__, __FILE__, __LINE__);
    }
    NVAVPreviewPipelineConfig config;
    config.kind = 1;
    config.view = view;
    config.startFlag = startFlag;
    config.castlaneMode = castlaneMode;
    config.virtualCamera = m_engineSettings.virtualCameraSettings.enabled;
    config.sidevoxActive = m_engineSettings.isSidevoxActivated || m_engineSettings.liveCommentaryFlag;
    config.sidevoxMonitoring = m_engineSettings.sidevoxEnableMonitoring;
    config.sourceType = static_cast<NVAVSourceType>(selector.deviceType);
    config.usageType = selector.usageType;
    config.devicePath = selector.devicePath;

    auto pipeline = std::make_shared<NVAVPipelinePreview>(config);
    NVAVResult result = pipeline->InitPipeline(true);
    if (result.Succeeded()) {
        AddPipeline(pipeline);
        pipeline->UpdateConfiguration(m_engineSettings);
        m_engineSettings.RegisterNotificationHandler(pipeline);
        result = pipeline->SetUnitState(startPaused ? NVAVUnitStatePaused : NVAVUnitStateRunning);
    } else {
        // Reported to the caller: a preview that could not be built is not a success.
        result.LogError("InitPipeline()");
    }
    pipeline.reset();
    DumpActiveUnitList();
    return result;
}

void NVAVManager::StopPreview()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    StopPipeline(GetPipeline(NVAVPipelineTypePreview));
    DumpActiveUnitList();
}

void NVAVManager::StopPipeline(std::shared_ptr<NVAVPipeline> pipeline)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (!pipeline)
        return;
    try {
        m_engineSettings.UnregisterNotificationHandler(pipeline);
        RemovePipeline(pipeline);
        pipeline->SetUnitState(NVAVUnitStatePaused);
        pipeline->Deinit();
        pipeline.reset();
    } catch (...) {
        dbgCheckAssertion(0, __func__, __FILE__, __LINE__);
    }
}

void NVAVManager::RemovePipeline(const std::shared_ptr<NVAVUnit>& pipeline)
{
    if (!pipeline)
        return;
    CNplThreadMutexLock lock(m_unitsMutex);
    try {
        m_pipelineList.remove(pipeline);
    } catch (...) {
        dbgCheckAssertion(0, __func__, __FILE__, __LINE__);
    }
}

std::shared_ptr<NVAVPipeline> NVAVManager::GetPipeline(int32_t pipelineType)
{
    CNplThreadMutexLock lock(m_unitsMutex);
    dbgCheckAssertion(m_pipelineList.size() < 4, __func__, __FILE__, __LINE__);
    for (const auto& unit : m_pipelineList)
        if (auto pipeline = std::dynamic_pointer_cast<NVAVPipeline>(unit);
            pipeline && pipeline->GetPipelineType() == pipelineType)
            return pipeline;
    return nullptr;
}

std::shared_ptr<NVAVPipeline> NVAVManager::GetPreviewPipeline()
{
    return GetPipeline(NVAVPipelineTypePreview);
}

NVAVObjectID NVAVManager::GetPreviewPipelineID()
{
    const auto pipeline = GetPreviewPipeline();
    return pipeline ? pipeline->GetObjectID() : NVAVObjectID();
}

namespace {

bool ProbeSink(NVAVManager* manager, NVAVSinkType type)
{
    NVAVSinkConfig config;
    config.sinkType = type;
    config.mediaKind = 2;
    std::shared_ptr<NVAVSink> sink;
    if (!manager->CreateSink(config, sink, nullptr, true).Succeeded() || !sink)
        return false;
    manager->RemoveUnit(sink);
    sink->Deinit();
    return true;
}

}  // namespace

bool NVAVManager::IsCastlaneNDIOutputAvailable()
{
    return ProbeSink(this, NVAVSinkTypeCastlaneNDI);
}

bool NVAVManager::IsCastlaneIPCOutputAvailable()
{
    return ProbeSink(this, NVAVSinkTypeCastlaneIPC);
}

void NVAVManager::StartCastlaneNDIOutput()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    dbgCheckAssertion(m_initialized, __func__, __FILE__, __LINE__);
    const auto preview = GetPreviewPipeline();
    dbgCheckAssertion(preview != nullptr, __func__, __FILE__, __LINE__);
    if (preview)
        preview->AddCastlaneNDIOutput();
    DumpActiveUnitList();
}

void NVAVManager::StopCastlaneNDIOutput()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    const auto preview = GetPreviewPipeline();
    dbgCheckAssertion(preview != nullptr, __func__, __FILE__, __LINE__);
    if (preview)
        preview->RemoveCastlaneNDIOutput();
    DumpActiveUnitList();
}

void NVAVManager::StartCastlaneIPCOutput(const NVAVUTF8String& noSignalPath, const NVAVUTF8String& noSourcePath,
                                         bool flag)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    dbgCheckAssertion(m_initialized && flag, __func__, __FILE__, __LINE__);
    const auto preview = GetPreviewPipeline();
    dbgCheckAssertion(preview != nullptr, __func__, __FILE__, __LINE__);
    if (preview) {
        preview->AddCastlaneIPCOutput();
        preview->SetCastlaneIPCErrorScreenPaths(noSignalPath, noSourcePath);
    }
    DumpActiveUnitList();
}

void NVAVManager::StopCastlaneIPCOutput()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    const auto preview = GetPreviewPipeline();
    dbgCheckAssertion(preview != nullptr, __func__, __FILE__, __LINE__);
    if (preview) {
        dbgCheckAssertion(preview->HasCastlaneIPCOutput(), __func__, __FILE__, __LINE__);
        preview->RemoveCastlaneIPCOutput();
    }
    DumpActiveUnitList();
}

void NVAVManager::SetCastlaneIPCErrorScreenPaths(const NVAVUTF8String& noSignalPath,
                                                 const NVAVUTF8String& noSourcePath)
{
    dbgCheckAssertion(m_initialized, __func__, __FILE__, __LINE__);
    if (const auto preview = GetPreviewPipeline())
        preview->SetCastlaneIPCErrorScreenPaths(noSignalPath, noSourcePath);
}

bool NVAVManager::IsCastlaneNDIOutputEnabled()
{
    const auto preview = GetPreviewPipeline();
    return preview && preview->HasCastlaneNDIOutput();
}

bool NVAVManager::IsCastlaneIPCOutputEnabled()
{
    const auto preview = GetPreviewPipeline();
    return preview && preview->HasCastlaneIPCOutput();
}

void NVAVManager::AddSource(const std::shared_ptr<NVAVPipeline>& pipeline, const NVAVSourceSelector& selector) const
{
    if (!pipeline)
        return;
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    dbgCheckAssertion(m_initialized, __func__, __FILE__, __LINE__);
    NPL_INF("Add source: Type %d <%s>", int(selector.deviceType), selector.devicePath.c_str());
    pipeline->AddSource(DescriptorOf(selector));
}

void NVAVManager::RemoveSource(const std::shared_ptr<NVAVPipeline>& pipeline, const NVAVSourceSelector& selector,
                               bool deinitOnly) const
{
    if (!pipeline)
        return;
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    dbgCheckAssertion(m_initialized, __func__, __FILE__, __LINE__);
    NPL_INF("%s source: Type %d <%s>", deinitOnly ? "Deinit" : "Remove", int(selector.deviceType),
            selector.devicePath.c_str());
    if (deinitOnly)
        pipeline->DeinitSource(DescriptorOf(selector));
    else
        pipeline->RemoveSource(DescriptorOf(selector));
}

void NVAVManager::AddSource(const NVAVObjectID& pipelineID, const NVAVSourceSelector& selector)
{
    std::shared_ptr<NVAVPipeline> pipeline;
    if (GetPipelineByID(pipelineID, &pipeline).Succeeded() && pipeline)
        AddSource(pipeline, selector);
}

void NVAVManager::RemoveSource(const NVAVObjectID& pipelineID, const NVAVSourceSelector& selector)
{
    std::shared_ptr<NVAVPipeline> pipeline;
    if (GetPipelineByID(pipelineID, &pipeline).Succeeded() && pipeline)
        RemoveSource(pipeline, selector, false);
}

void NVAVManager::DeinitSource(const NVAVObjectID&, const NVAVSourceSelector&) {}

void NVAVManager::UpdateAudioRouting(const NVAVObjectID& pipelineID)
{
    std::shared_ptr<NVAVPipeline> pipeline;
    if (GetPipelineByID(pipelineID, &pipeline).Succeeded() && pipeline)
        pipeline->ConfigureAudioMixerRouting();
}

void NVAVManager::StopCurrentPipelines()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    m_restartConfig.Reset();
    std::list<std::shared_ptr<NVAVUnit>> pipelines;
    {
        CNplThreadMutexLock lock(m_unitsMutex);
        pipelines = m_pipelineList;
    }
    for (const auto& unit : pipelines) {
        auto pipeline = std::dynamic_pointer_cast<NVAVPipeline>(unit);
        if (!pipeline)
            continue;
        if (auto preview = std::dynamic_pointer_cast<NVAVPipelinePreview>(pipeline);
            preview && pipeline->GetPipelineType() == NVAVPipelineTypePreview) {
            *m_restartConfig.config = preview->GetConfig();
            m_restartConfig.restartPreview = true;
            StopPreview();
        } else {
            StopPipeline(pipeline);
        }
    }
}

void NVAVManager::RestartPreviousPipelines()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    if (!m_restartConfig.restartPreview)
        return;
    const NVAVPreviewPipelineConfig& saved = *m_restartConfig.config;
    NVAVSourceSelector selector;
    selector.deviceType = saved.sourceType;
    selector.usageType = saved.usageType;
    selector.devicePath = saved.devicePath;
    StartPreview(saved.view, saved.startFlag, saved.castlaneMode, selector, PreviewMode::Unspecified, false);
}

void NVAVManager::AddSidevoxSource()
{
    if (auto preview = std::dynamic_pointer_cast<NVAVPipelinePreview>(GetPreviewPipeline()))
        preview->AddAudioCaptureSource();
}

void NVAVManager::RemoveSidevoxSource()
{
    if (auto preview = std::dynamic_pointer_cast<NVAVPipelinePreview>(GetPreviewPipeline()))
        preview->RemoveAudioCaptureSource();
}

std::pair<int64_t, int64_t> NVAVManager::GetMemoryPoolStatistics(bool query)
{
    if (!query)
        return {0, 0};
    const auto pool = GetMemoryPoolRAM();
    if (!pool)
        return {0, 0};
    return {pool->GetNumEntries(), pool->GetTotalSizeMB()};
}

void NVAVManager::RegisterExternalNotificationHandler(const std::shared_ptr<NVAVSettingsNotificationInterface>& handler)
{
    m_engineSettings.RegisterNotificationHandler(handler);
}

void NVAVManager::UnregisterExternalNotificationHandler(
    const std::shared_ptr<NVAVSettingsNotificationInterface>& handler)
{
    m_engineSettings.UnregisterNotificationHandler(handler);
}

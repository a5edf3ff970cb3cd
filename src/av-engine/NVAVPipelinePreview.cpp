/*
 * Builds the preview pipeline from its configuration, keeps its capture source in step with the
 * engine settings and decides which sources each sink hears. InitInternal attaches the main
 * source, then the preview sink and the outputs. Later settings arrive in
 * UpdateConfigurationInternal, which adds or removes the capture source and ends by routing again.
 * ConfigureAudioMixerRouting asks the manager for the current sources and settings on each call,
 * so it can be repeated after a change. The state lock is recursive, which lets these methods call
 * one another while holding it.
 */
#include "av-engine/NVAVPipelinePreview.h"

#include "av-engine/KVCProperty.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVFilter.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVSink.h"
#include "av-engine/NVAVSource.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/log/TraceScope.h"

NPL_DBG_MODULE("NVAVPipeline");

namespace {

// Adding and removing both build the descriptor here, so RemoveSource is given the same type and
// usage that AddSource got. Usage 2 keeps it apart from the main source, which InitInternal adds
// with usage 1.
NVAVSourceDescriptor CaptureSourceDescriptor()
{
    NVAVSourceDescriptor descriptor;
    descriptor.sourceType = kNVAVSourceTypeAudioDevice;
    descriptor.usage = 2;
    return descriptor;
}

}  // namespace

NVAVPipelinePreview::NVAVPipelinePreview(const NVAVPreviewPipelineConfig& config)
    : NVAVPipeline(NVAVPipelineTypePreview, GetMyObjectProperties()), m_config(config)
{
    SetFriendlyName("NVAVPipelinePreview");
}

NVAVPipelinePreview::~NVAVPipelinePreview()
{
    // The lock belongs to the base class, so it still exists when the guard releases it at the end
    // of this body.
    std::lock_guard lock(m_stateLock);
    if (IsInitialized()) {
        // The base would only stop its own part: stop the outputs here while this class exists.
        NPL_WRN("Deinit called in destructor");
        // An exception leaving a destructor would end the process, so a failing teardown is only
        // logged.
        try {
            DeinitPreview();
        } catch (...) {
            NPL_ERR("Exception when calling Deinit() in destructor");
        }
    }
}

KVCMap* NVAVPipelinePreview::GetMyObjectProperties()
{
    // Built once, on the first call, and shared by all instances. The constructor hands it to the
    // base before this object exists, hence a static method.
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVPipeline::GetMyObjectProperties());
        table->Add(new KVCBoolProperty<NVAVPipelinePreview>(kNVAVPropIsLibraryDirty, &NVAVPipelinePreview::SetIsLibraryDirty,
                                                            &NVAVPipelinePreview::GetIsLibraryDirty));
        table->Add(new KVCBoolProperty<NVAVPipelinePreview>(kNVAVPropPreviewIsLive, &NVAVPipelinePreview::SetPreviewIsLive,
                                                            &NVAVPipelinePreview::GetPreviewIsLive));
        return table;
    }();
    return map;
}

NVAVResult NVAVPipelinePreview::InitInternal()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    NVAVResult result = NVAVResult::Ok;
    // Source type 0 leaves the result at Ok, so a pipeline without a main source still gets its
    // preview sink. When a source cannot be added, neither the preview nor the outputs are
    // created.
    if (m_config.sourceType != 0) {
        NVAVSourceDescriptor descriptor;
        descriptor.sourceType = m_config.sourceType;
        descriptor.usage = 1;
        descriptor.devicePath = m_config.devicePath;
        result = AddSource(descriptor) ? NVAVResult::Ok : NVAVResult::ErrNotFound;
    }
    if (result.Succeeded()) {
        result = AddPreview(m_config.view, true);
        // The mode is a bit set: 3 passes both tests (3 & 1 is 1, 3 & 2 is 2) and adds both
        // outputs, 0 adds none. Their results are not part of the method's result.
        if (m_config.castlaneMode & NVAVCastlaneModeNDI)
            AddCastlaneNDIOutput();
        if (m_config.castlaneMode & NVAVCastlaneModeIPC)
            AddCastlaneIPCOutput();
    }
    if (result.Succeeded())
        AddObservers();
    return result;
}

NVAVResult NVAVPipelinePreview::AddAudioCaptureSource()
{
    std::lock_guard lock(m_stateLock);
    if (m_audioCaptureSourceAdded)
        return NVAVResult::OkNoDataChanged;
    // The new source takes the state the pipeline has now, so one added to a paused pipeline is
    // paused as well.
    if (auto source = AddSource(CaptureSourceDescriptor()))
        source->SetUnitState(GetUnitState());
    m_audioCaptureSourceAdded = true;
    return ConfigureAudioMixerRouting();
}

NVAVResult NVAVPipelinePreview::RemoveAudioCaptureSource()
{
    std::lock_guard lock(m_stateLock);
    if (!m_audioCaptureSourceAdded)
        return NVAVResult::OkNoDataChanged;
    RemoveSource(CaptureSourceDescriptor());
    m_audioCaptureSourceAdded = false;
    return ConfigureAudioMixerRouting();
}

void NVAVPipelinePreview::UpdateConfigurationInternal(NVAVEngineSettings settings)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    std::lock_guard lock(m_stateLock);
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    // Either reason silences the renderer: audioMute false with enableAudioProcessing false gives
    // false || true, so it is muted. A sink this pipeline does not have is passed over.
    if (auto renderer = FindOwnSink(NVAVSinkTypeAudioRenderer))
        renderer->SetBoolProperty(kNVAVPropAudioMute, settings.audioMute || !settings.enableAudioProcessing, true);
    if (auto castlane = FindOwnSink(NVAVSinkTypeCastlaneNDI)) {
        castlane->SetSizeProperty(kNVAVPropCastlaneMaximumResolution,
                                  NVCSizeInteger{settings.castlane.maxWidth, settings.castlane.maxHeight});
        castlane->SetDoubleProperty(kNVAVPropCastlaneMaximumFrameRate, settings.castlane.maxFramerateFps);
    }
    // Written back so that GetConfig tells the live-commentary state now in force, not the one the
    // pipeline was built with.
    m_config.sidevoxMonitoring = settings.sidevoxEnableMonitoring;
    m_config.sidevoxActive = settings.isSidevoxActivated || settings.liveCommentaryFlag;
    if (m_config.sidevoxActive) {
        if (!m_audioCaptureSourceAdded)
            AddAudioCaptureSource();
        NVAVSourceDescriptor sidevox;
        // Usage 0 counts as no source even when the lookup succeeds; the mono setting is then left
        // alone.
        if (manager->GetSidevoxSourceForPipeline(GetObjectID(), sidevox).Succeeded() && sidevox.usage != 0) {
            std::shared_ptr<NVAVFilter> converter;
            if (auto unit = manager->GetUnit(sidevox.identifier);
                unit && manager->FindFilter(NVAVFilterTypeAudioConverter, converter, unit, "").Succeeded() && converter)
                // The manager's settings, not the notification's: the mono mix is the stored choice.
                converter->SetBoolProperty(kNVAVPropAudioConverterMonoMix, manager->GetEngineSettings().sidevoxForceMono);
        }
    } else {
        RemoveAudioCaptureSource();
    }
    // Also needed when the capture source stays as it is: a change of the monitoring flag alone
    // alters what the preview sink should mix.
    ConfigureAudioMixerRouting();
}

// Works in two stages, the preview sink first and then the sinks with their option set. With main
// source A and monitored Sidevox source S, the preview gets {A, S} and each of the others only
// {A}. Without a main source nothing is routed.
NVAVResult NVAVPipelinePreview::ConfigureAudioMixerRouting()
{
    NVAVManager* manager = NVAVManager::GetNVAVManager();
    std::vector<NVAVSourceDescriptor> routing;
    NVAVSourceDescriptor main;
    NVAVResult result = manager->GetMainSourceForPipeline(GetObjectID(), main);
    if (result.Succeeded()) {
        if (main.usage == 0)
            result = NVAVResult::ErrNotFound;
        else
            routing.push_back(main);
    }
    NVAVResult routingCheck = NVAVResult::OkButIncomplete;
    if (result.Succeeded()) {
        const NVAVEngineSettings& settings = manager->GetEngineSettings();
        const bool sidevoxInUse = settings.isSidevoxActivated || settings.liveCommentaryFlag;
        // Sidevox can be in use without being monitored; its source then stays attached but is
        // left out of the preview's mix.
        if (sidevoxInUse && settings.sidevoxEnableMonitoring) {
            NVAVSourceDescriptor sidevox;
            result = manager->GetSidevoxSourceForPipeline(GetObjectID(), sidevox);
            // When the lookup succeeds with usage 0, the result stays successful: the preview
            // still gets the main source, and the gap shows as OkButIncomplete at the end.
            if (result.Succeeded() && sidevox.usage != 0) {
                routing.push_back(sidevox);
            } else {
                NPL_ERR("Couldn't find Sidevox source for monitoring");
                routingCheck = NVAVResult::ErrNotFound;
            }
        }
    }
    std::shared_ptr<NVAVSink> preview;
    if (result.Succeeded()) {
        preview = FindOwnSink(NVAVSinkTypePreview);
        if (!preview)
            result = NVAVResult::ErrNotFound;
    }
    if (result.Succeeded())
        result = SelectAudio(routing, preview->GetObjectID());
    NVAVResult defaultCheck = NVAVResult::Ok;
    if (result.Succeeded()) {
        // A sink that fails is logged and the loop goes on, so the others still get their routing.
        // One remembered failure is enough for OkButIncomplete.
        for (const auto& sink : manager->GetActiveSinks(std::static_pointer_cast<NVAVUnit>(Self()))) {
            if (!sink.sinkOption)
                continue;
            NVAVResult selected = SelectDefaultAudio(sink.objectID);
            if (!selected.Succeeded()) {
                selected.LogError("SelectDefaultAudio()");
                defaultCheck = selected;
            }
        }
    }
    if (!routingCheck.Succeeded() || !defaultCheck.Succeeded())
        return NVAVResult::OkButIncomplete;
    return result;
}

void NVAVPipelinePreview::Deinit()
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    DeinitPreview();
}

// Not virtual, so Deinit and the destructor run exactly the same steps.
void NVAVPipelinePreview::DeinitPreview()
{
    StoreUnitState(NVAVUnitStateUninitialized);
    RemoveObservers();
    if (auto renderer = FindOwnSink(NVAVSinkTypeAudioRenderer))
        renderer->Deinit();
    // The outputs go before the base's Deinit, because that drops the processor whose receivers
    // they are.
    RemoveCastlaneIPCOutput();
    RemoveCastlaneNDIOutput();
    NVAVPipeline::Deinit();
}

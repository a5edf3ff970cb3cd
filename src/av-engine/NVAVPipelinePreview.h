// The preview pipeline (type 1): a main source from its configuration shown in a preview sink,
// optionally the Castlane outputs, and a live-commentary ("Sidevox") audio capture source that
// comes and goes with the engine settings. It routes the main source (and the live-commentary
// source when monitored) into the preview sink's mix, and the main source alone into every sink
// whose sink option is set.
//
// Threads: as NVAVPipeline; the operations that change the pipeline run under its state lock.
#pragma once

#include "av-engine/NVAVPipeline.h"
#include "av-engine/NVAVPreviewPipelineConfig.h"

class NVAVPipelinePreview : public NVAVPipeline {
public:
    explicit NVAVPipelinePreview(const NVAVPreviewPipelineConfig& config);
    // Deinitialises a still initialised pipeline (with a warning), children included.
    ~NVAVPipelinePreview() override;

    // The main source (none for source type 0), the preview sink and the configured Castlane
    // outputs. The state is left to InitPipeline, which sets it once the processor runs.
    NVAVResult InitInternal() override;
    NVAVResult ConfigureAudioMixerRouting() override;
    // Mutes the renderer, sizes the NDI output, follows the live-commentary settings and routes.
    void UpdateConfigurationInternal(NVAVEngineSettings settings) override;
    // Stops the audio renderer and the Castlane outputs, then the base.
    void Deinit() override;

    // OkNoDataChanged when there is nothing to do; else the routing's result. The mark follows
    // the calls: a failed add still counts as added until a remove.
    NVAVResult AddAudioCaptureSource();
    NVAVResult RemoveAudioCaptureSource();
    bool IsAudioCaptureSourceAdded() const { return m_audioCaptureSourceAdded; }

    NVAVResult AddObservers() { return NVAVResult::Ok; }
    NVAVResult RemoveObservers() { return NVAVResult::Ok; }

    virtual void SetIsLibraryDirty(bool on) { m_isLibraryDirty = on; }
    virtual bool GetIsLibraryDirty() const { return m_isLibraryDirty; }
    virtual void SetPreviewIsLive(bool on) { m_previewIsLive = on; }
    virtual bool GetPreviewIsLive() const { return m_previewIsLive; }

    const NVAVPreviewPipelineConfig& GetConfig() const { return m_config; }

    // The pipeline's table plus "Is Library Dirty" and "Preview Is Live".
    static KVCMap* GetMyObjectProperties();

private:
    void DeinitPreview();

    bool m_isLibraryDirty = false;
    bool m_previewIsLive = false;
    bool m_audioCaptureSourceAdded = false;
    NVAVPreviewPipelineConfig m_config;
};

// The base of the engine's pipelines: a unit owning one processor, the sources attached to it
// and the sinks it feeds. Derived pipelines build their units in InitInternal and set the
// mixer routing in ConfigureAudioMixerRouting. Pipelines must be held by shared pointers: the
// units they create name the pipeline as their owner.
//
// Threads: any one caller thread at a time; NotifySettingsChanged on the thread publishing a
// settings change. Lock order: state lock, then processor lock, then the manager's.
#pragma once

#include "av-engine/NVAVEngineSettings.h"
#include "av-engine/NVAVUnit.h"
#include "device-support/NVAVSourceDescriptor.h"

#include <memory>
#include <mutex>
#include <vector>

class NVAVProcessor;
class NVAVSource;

class NVAVPipeline : public NVAVUnit {
public:
    // 1 = preview. The processor idles a type-2 pipeline's slots that requested nothing.
    NVAVPipeline(int32_t pipelineType, KVCMap* properties);
    // Deinitialises a still initialised pipeline (with a warning).
    ~NVAVPipeline() override;

    int32_t GetPipelineType() const { return m_pipelineType; }

    NVAVResult Init() override { return InitPipeline(false); }
    // Processor, derived units, processor thread; Paused, then Running unless asked to stay paused.
    virtual NVAVResult InitPipeline(bool stayPaused);
    virtual NVAVResult InitInternal() = 0;
    virtual NVAVResult ConfigureAudioMixerRouting() = 0;
    // Uninitialized; the processor stopped, taken out of the manager and dropped.
    void Deinit() override;
    // Paused and Running only (anything else: ErrUnknown, nothing changes).
    NVAVResult SetUnitState(NVAVUnitState state) override;

    // Creates, initialises and attaches a source of the descriptor's type and usage; empty on failure.
    std::shared_ptr<NVAVSource> AddSource(NVAVSourceDescriptor descriptor);
    void RemoveSource(const NVAVSourceDescriptor& descriptor);
    void DeinitSource(const NVAVSourceDescriptor& descriptor);
    NVAVResult GetMainSource(std::shared_ptr<NVAVSource>& source);
    bool GetHasWorkingSource() const { return m_hasWorkingSource; }

    // Routes the sources (the main source when empty) into the receiver's mix.
    NVAVResult SelectAudio(const std::vector<NVAVSourceDescriptor>& sources, const NVAVObjectID& receiverID);
    NVAVResult SelectDefaultAudio(const NVAVObjectID& receiverID);
    std::vector<NVAVSourceDescriptor> GetAudioRouting(const NVAVObjectID& receiverID);

    void NotifySettingsChanged(const NVAVEngineSettings& settings) { UpdateConfiguration(settings); }
    // Applies settings that differ from those applied last, pausing a running pipeline around
    // changes of the primary source or the processor's timing.
    virtual void UpdateConfiguration(NVAVEngineSettings settings);
    virtual void UpdateConfigurationInternal(NVAVEngineSettings) {}
    bool CheckSettingsForPauseState(const NVAVEngineSettings& settings) const;

    std::shared_ptr<NVAVProcessor> GetProcessor();

    static KVCMap* GetMyObjectProperties();

protected:
    std::shared_ptr<NVAVPipeline> Self();

    std::recursive_mutex m_stateLock;
    std::recursive_mutex m_processorLock;
    std::shared_ptr<NVAVProcessor> m_processor;

private:
    bool m_hasWorkingSource = false;
    int32_t m_pipelineType;
    NVAVEngineSettings m_settings;
};

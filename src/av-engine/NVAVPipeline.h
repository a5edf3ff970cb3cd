// The base of the engine's pipelines: a unit owning one processor, the sources attached to it
// and the sinks it feeds (a preview sink and the two Castlane outputs). Derived pipelines build
// their units in InitInternal and set the mixer routing in ConfigureAudioMixerRouting. A
// pipeline listens to engine-settings changes once the manager registered it. Pipelines must be
// held by shared pointers: the units they create name the pipeline as their owner.
//
// Threads: any one caller thread at a time; NotifySettingsChanged on the thread publishing a
// settings change. Lock order: state lock, then processor lock, then the manager's.
#pragma once

#include "av-engine/NVAVEngineSettings.h"
#include "av-engine/NVAVUnit.h"
#include "av-engine/NVAVUnitConfigs.h"
#include "device-support/NVAVSourceDescriptor.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class NVAVProcessor;
class NVAVSink;
class NVAVSource;

class NVAVPipeline : public NVAVUnit, public NVAVSettingsNotificationInterface {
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

    // Creates, initialises, observes ("Device Signal State") and attaches a source of the
    // descriptor's type and usage; empty on failure.
    std::shared_ptr<NVAVSource> AddSource(NVAVSourceDescriptor descriptor);
    void RemoveSource(const NVAVSourceDescriptor& descriptor);
    void DeinitSource(const NVAVSourceDescriptor& descriptor);
    NVAVResult GetMainSource(std::shared_ptr<NVAVSource>& source);
    bool GetHasWorkingSource() const { return m_hasWorkingSource; }
    // Whether the main source reports "Device Signal Is VRR".
    bool HasVRRVideoSource();

    // Routes the sources (the main source when empty) into the receiver's mix.
    NVAVResult SelectAudio(const std::vector<NVAVSourceDescriptor>& sources, const NVAVObjectID& receiverID);
    NVAVResult SelectDefaultAudio(const NVAVObjectID& receiverID);
    std::vector<NVAVSourceDescriptor> GetAudioRouting(const NVAVObjectID& receiverID);

    // The outputs (sink types 8 and 9): created Running as receivers of the processor; the
    // routing is configured again after each change. Without a processor nothing is attached.
    NVAVResult AddCastlaneNDIOutput();
    NVAVResult RemoveCastlaneNDIOutput();
    bool HasCastlaneNDIOutput();
    NVAVResult AddCastlaneIPCOutput();
    NVAVResult RemoveCastlaneIPCOutput();
    bool HasCastlaneIPCOutput();
    NVAVResult SetCastlaneIPCErrorScreenPaths(const NVAVUTF8String& noSignalPath, const NVAVUTF8String& noSourcePath);
    // Detaches the output (IPC when ipc) and hands it over as it is: still Running, registered
    // and owned by this pipeline; AddExistingCastlaneSink attaches it to another pipeline.
    std::shared_ptr<NVAVSink> GetAndRemoveCastlaneSink(bool ipc);
    NVAVResult AddExistingCastlaneSink(const std::shared_ptr<NVAVSink>& sink);
    // The preview sink (type 1) on the view, attached to the processor; with noGPUAutoSelect the
    // video renderer's "Auto-select GPU" is switched off first (ErrNotFound without one).
    virtual NVAVResult AddPreview(void* view, bool noGPUAutoSelect);

    void NotifySettingsChanged(const NVAVEngineSettings& settings) override { UpdateConfiguration(settings); }
    // Applies settings that differ from those applied last (the first settings always apply),
    // pausing a running pipeline around changes of the primary source or the processor's timing.
    virtual void UpdateConfiguration(NVAVEngineSettings settings);
    virtual void UpdateConfigurationInternal(NVAVEngineSettings) {}
    bool CheckSettingsForPauseState(const NVAVEngineSettings& settings) const;

    std::shared_ptr<NVAVProcessor> GetProcessor();
    // The base observes its sources' signal state and does nothing with it.
    using NVAVUnit::UpdateObserver;
    void UpdateObserver(NVAVObjectID, NVAVPropertyKVPair, KVCProperty*) override {}

    static KVCMap* GetMyObjectProperties();

protected:
    std::shared_ptr<NVAVPipeline> Self();
    // The sink of the type below this pipeline: through the manager's registry while the
    // pipeline is shared, through its child units while it is being destroyed.
    std::shared_ptr<NVAVSink> FindOwnSink(NVAVSinkType type);
    NVAVResult AddCastlaneOutput(NVAVSinkType type);
    NVAVResult RemoveCastlaneOutput(NVAVSinkType type, bool routeAlways);
    void AttachCastlaneSink(const std::shared_ptr<NVAVSink>& sink);

    std::recursive_mutex m_stateLock;
    std::recursive_mutex m_processorLock;
    std::shared_ptr<NVAVProcessor> m_processor;

private:
    bool m_hasWorkingSource = false;
    int32_t m_pipelineType;
    // The settings applied last; none before the first update, which therefore always applies.
    std::optional<NVAVEngineSettings> m_settings;
};

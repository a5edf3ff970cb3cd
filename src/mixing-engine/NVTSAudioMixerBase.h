// The platform-neutral mixer of one mix: its inputs, nine mixer-node slots, its output and
// monitoring output, three buffer sizes and the running flag, reconciled with the mixer
// configuration. The platform mixer derives from it and does the audio work in its hooks.
// Threads: GUI thread, except UpdateAudioLevels (the engine's level thread) and the lookups
// that take the mutexes (GetInputWithID, GetInput, GetMixerNodeWithID, GetOutput,
// GetMonitoringOutput).
#pragma once

#include "device-support/NVAVResult.h"
#include "device-support/NVAVTime.h"
#include "mixer-config/model/NVTSEngineItemType.h"
#include "mixing-engine/NVTSAudioUnitInterface.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NVTSAudioInputBase;
class NVTSAudioMixerNodeBase;
class NVTSAudioOutputBase;
class NVTSAudioPluginInstanceBase;
class NVTSEngineConfiguration;
class NVTSInputConfiguration;
class NVTSOutputConfiguration;

class NVTSAudioMixerBase : public NVTSAudioUnitInterface {
public:
    static constexpr int kMixerNodeSlots = 9;
    using MixerNodes = std::array<std::shared_ptr<NVTSAudioMixerNodeBase>, kMixerNodeSlots>;

    // Only the second text is used: the mix id.
    NVTSAudioMixerBase(const std::string& name, const std::string& mixerID);
    ~NVTSAudioMixerBase() override;
    NVTSAudioMixerBase(const NVTSAudioMixerBase&) = delete;
    NVTSAudioMixerBase& operator=(const NVTSAudioMixerBase&) = delete;

    const std::string& GetMixerID() const { return mMixerID; }

    virtual void updateWithConfiguration(const std::shared_ptr<NVTSEngineConfiguration>& configuration);
    virtual void UpdateAudioFiltersForInput(const std::shared_ptr<NVTSAudioInputBase>& input,
                                            const std::shared_ptr<NVTSInputConfiguration>& configuration);
    virtual void UpdateDefaultAudioFiltersForInput(const std::shared_ptr<NVTSInputConfiguration>& configuration);
    virtual NVAVResult StartMixing(NVAVTimestamp startTime);
    virtual void SetGainForInputWithIdentifier(std::string identifier, double gain);
    // Decibels; the base has no reading (see GetOutputVULevel).
    virtual double GetVULevelForMixerNode(const std::shared_ptr<NVTSAudioMixerNodeBase>& node, int32_t channel);
    virtual NVAVResult SetMixerOutputLevel(double level);
    virtual NVAVResult SetMixerOutputMute(bool muted);
    virtual double GetOutputVULevel(int32_t channel);
    std::shared_ptr<NVTSAudioOutputBase> GetMonitoringOutput() const;
    virtual void SetOutputIdentifier(const std::string& identifier, NVTSEngineItemType itemType);
    virtual void SetMonitorIdentifier(const std::string& identifier);
    virtual void SetMonitorMute(bool muted);
    virtual void SetSecondaryOutputIdentifier(const std::string& identifier);
    // The device the mix plays into when the configuration gives it a secondary output, the
    // configured output being outputID (empty when unavailable): here the aggregate output device.
    virtual std::string GetOutputIdentifierWithSecondaryOutput(const std::string& outputID,
                                                               const std::string& secondaryID);
    MixerNodes GetMixerNodes() const { return mMixerNodes; }
    // Ok whether a node carried the old identifier or not.
    NVAVResult ChangeMixerNodeInputID(const std::string& oldIdentifier, const std::string& newIdentifier);
    virtual void StopMixing();
    // Silences the input (gain 0) or restores the given volume.
    virtual void SetMuteForInput(const std::string& identifier, bool muted, double volume);
    virtual bool GetNeedsAudioLevelUpdates() { return true; }
    virtual void UpdateMixerAfterInputIDChange(const std::shared_ptr<NVTSEngineConfiguration>& configuration,
                                               const std::shared_ptr<NVTSInputConfiguration>& input,
                                               const std::string& oldIdentifier);
    void GetBufferSizeMSec(int64_t& input, int64_t& mixer, int64_t& output) const;
    // Later inputs and outputs receive them; existing ones keep theirs.
    void SetBufferSizeMSec(int64_t input, int64_t mixer, int64_t output);
    virtual std::shared_ptr<NVTSAudioPluginInstanceBase> GetAudioPluginInstance(const std::string& inputID,
                                                                               const std::string& filterConfigID);
    virtual void UpdateSettingsForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                                    const std::vector<uint8_t>& settings);
    virtual void UpdateOutput(const std::shared_ptr<NVTSOutputConfiguration>& output);
    virtual void AddInput(std::shared_ptr<NVTSAudioInputBase> input);
    virtual void UpdateInput(const std::shared_ptr<NVTSInputConfiguration>& configuration);
    virtual std::shared_ptr<NVTSAudioInputBase> CreateInput(const std::shared_ptr<NVTSInputConfiguration>& configuration);
    virtual std::shared_ptr<NVTSAudioMixerNodeBase> CreateMixerNode(
        const std::shared_ptr<NVTSInputConfiguration>& input, const std::shared_ptr<NVTSOutputConfiguration>& output);
    virtual void AddInputToMixerSource(const std::shared_ptr<NVTSAudioInputBase>& input, int32_t mixerNodeSlot);
    virtual void RemoveInputSourceFromMixer(const std::shared_ptr<NVTSAudioInputBase>& input);
    virtual void RemoveMixerNodeForInput(const std::shared_ptr<NVTSAudioInputBase>& input);
    virtual void CreateMixerNodeForInput(const std::shared_ptr<NVTSAudioInputBase>& input,
                                         const std::shared_ptr<NVTSEngineConfiguration>& configuration);

    void InitMixerNodeSlots();
    void InitMixerNodeSlot(unsigned slot);
    int32_t GetFreeMixerNodeSlot() const;
    int32_t GetMixerNodeSlotForMixerNode(const std::shared_ptr<NVTSAudioMixerNodeBase>& node) const;
    std::shared_ptr<NVTSAudioMixerNodeBase> GetMixerNodeWithID(const std::string& identifier) const;
    int32_t GetMixerNodeSlotForInput(const std::shared_ptr<NVTSAudioInputBase>& input) const;
    // Skips free slots; the function may set the flag to end the walk. Runs under the nodes mutex.
    void EnumerateMixerNodes(const std::function<void(const std::shared_ptr<NVTSAudioMixerNodeBase>&, bool*)>& f);
    // One pass of the engine's level loop.
    void UpdateAudioLevels();
    std::shared_ptr<NVTSAudioInputBase> GetInput(const std::shared_ptr<NVTSInputConfiguration>& configuration) const;
    // The first input with exactly this identifier; empty when none.
    std::shared_ptr<NVTSAudioInputBase> GetInputWithID(const std::string& identifier) const;
    std::shared_ptr<NVTSAudioInputBase> AddInputToMixer(const std::shared_ptr<NVTSInputConfiguration>& configuration);
    void ConfigureNewInput(const std::shared_ptr<NVTSAudioInputBase>& input);
    std::shared_ptr<NVTSAudioOutputBase> GetOutput() const;
    int32_t GetMonitorState() const { return mMonitorState; }

protected:
    std::string mMixerID;
    MixerNodes mMixerNodes;
    mutable std::recursive_mutex mMixerNodesMutex;
    std::vector<std::shared_ptr<NVTSAudioInputBase>> mAudioInputs;
    mutable std::recursive_mutex mInputsMutex;
    mutable std::recursive_mutex mOutputMutex;
    std::shared_ptr<NVTSAudioOutputBase> mOutput;
    std::shared_ptr<NVTSAudioOutputBase> mMonitoringOutput;
    int32_t mMonitorState = 0;
    int64_t mInputBufferSizeMSec = 30;
    int64_t mMixerBufferSizeMSec = 30;
    int64_t mOutputBufferSizeMSec = 30;
};

// The mixer of one mix on this platform: turns the base's bookkeeping into sound through a
// graph relay (a primary graph on the mix's output device, a monitor graph on its monitoring
// device), rebuilds the graphs when devices or effect chains change, keeps gains and the output
// volume in them, and routes the stream mix's second output through the aggregate device.
// Threads: GUI thread; delayed restarts run on the main queue and hold the mixer weakly.
#pragma once

#include "mixing-engine/NVTSAudioMixerBase.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class NVTSAudioEngineDelegate;
class NVTSAudioEngineGraph;
class NVTSAudioEngineGraphInterface;
class NVTSAudioGraphMixerInput;
class NVTSFilterConfiguration;

class NVTSAudioGraphMixer : public NVTSAudioMixerBase, public std::enable_shared_from_this<NVTSAudioGraphMixer> {
public:
    static constexpr int64_t kRestartDelayNanoseconds = 200000000;

    NVTSAudioGraphMixer(const std::string& name, const std::string& mixerID);
    ~NVTSAudioGraphMixer() override;

    NVAVResult AudioUnitStart(NVAVTimestamp startTime) override;
    void updateWithConfiguration(const std::shared_ptr<NVTSEngineConfiguration>& configuration) override;
    void UpdateAudioFiltersForInput(const std::shared_ptr<NVTSAudioInputBase>& input,
                                    const std::shared_ptr<NVTSInputConfiguration>& configuration) override;
    void UpdateDefaultAudioFiltersForInput(const std::shared_ptr<NVTSInputConfiguration>& configuration) override;
    NVAVResult StartMixing(NVAVTimestamp startTime) override;
    void SetGainForInputWithIdentifier(std::string identifier, double gain) override;
    NVAVResult SetMixerOutputLevel(double level) override;
    NVAVResult SetMixerOutputMute(bool muted) override;
    void SetOutputIdentifier(const std::string& identifier, NVTSEngineItemType itemType) override;
    void SetMonitorIdentifier(const std::string& identifier) override;
    // Only the stream mix has a second output; another mix's is ignored with a warning.
    void SetSecondaryOutputIdentifier(const std::string& identifier) override;
    // The stream mix plays into the aggregate device, or into the stream loop-back while the
    // aggregate for this secondary output could not be made; another mix keeps its output.
    std::string GetOutputIdentifierWithSecondaryOutput(const std::string& outputID,
                                                       const std::string& secondaryID) override;
    void StopMixing() override;
    void SetMuteForInput(const std::string& identifier, bool muted, double volume) override;
    std::shared_ptr<NVTSAudioPluginInstanceBase> GetAudioPluginInstance(const std::string& inputID,
                                                                       const std::string& filterConfigID) override;
    void UpdateSettingsForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                            const std::vector<uint8_t>& settings) override;
    std::shared_ptr<NVTSAudioInputBase> CreateInput(const std::shared_ptr<NVTSInputConfiguration>& configuration) override;
    void AddInputToMixerSource(const std::shared_ptr<NVTSAudioInputBase>& input, int32_t mixerNodeSlot) override;
    void RemoveMixerNodeForInput(const std::shared_ptr<NVTSAudioInputBase>& input) override;

    void SetEngineDelegate(std::weak_ptr<NVTSAudioEngineDelegate> delegate) { mEngineDelegate = std::move(delegate); }
    // Called after every change of what the mix needs of its devices: its graphs, inputs, gains.
    void SetNeedsChangedHandler(std::function<void()> handler) { mNeedsChanged = std::move(handler); }
    // Called, on the thread that sets it, when an input's gain rises from 0 (unmuted, or its
    // volume raised from 0): with the mix's and the input's identifiers, before NeedsChanged.
    void SetInputRaisedHandler(std::function<void(const std::string&, const std::string&)> handler)
    {
        mInputRaised = std::move(handler);
    }
    // Rebuilds and starts the mix's graphs; without output (or identifier) the mix stays without.
    void RestartAudioGraph();
    // Not started. The monitor flag appends " Monitor" to the graph's name.
    std::shared_ptr<NVTSAudioEngineGraph> CreateAudioEngineGraph(const std::string& deviceID, bool monitor);
    std::vector<std::shared_ptr<NVTSAudioGraphMixerInput>> GetGraphMixerInputs() const;
    std::shared_ptr<NVTSAudioGraphMixerInput> GetGraphMixerInputWithID(const std::string& identifier) const;
    void UpdateFiltersBypassedSetting(const std::shared_ptr<NVTSEngineConfiguration>& configuration);
    // Without a graph the out values stay as they were.
    void GetLevelsForInput(const std::string& inputID, double& left, double& right) const;
    void GetCombinedLevelsForInputs(const std::set<std::string>& inputIDs, double& left, double& right) const;
    void GetLevelsForOutput(double& left, double& right) const;
    std::string GetD2DescriptionString() const;

    std::shared_ptr<NVTSAudioEngineGraphInterface> GetAudioGraph() const { return mAudioGraph; }
    const std::string& GetSecondaryOutputID() const { return mSecondaryOutputID; }

private:
    // The new effect list an input's snapshot is compared with.
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> EffectiveFilters(
        NVTSEngineItemType itemType, const std::shared_ptr<NVTSInputConfiguration>& configuration) const;
    void ScheduleRestart();
    void ApplyEffectStatesToMonitor(const std::shared_ptr<NVTSAudioEngineGraph>& graph);

    void TakeBackReturnedInputs();
    std::shared_ptr<NVTSAudioEngineGraphInterface> mAudioGraph;
    std::weak_ptr<NVTSAudioEngineDelegate> mEngineDelegate;
    std::string mSecondaryOutputID;
    std::function<void()> mNeedsChanged;
    std::function<void(const std::string&, const std::string&)> mInputRaised;
    void NeedsChanged()
    {
        if (mNeedsChanged)
            mNeedsChanged();
    }
};

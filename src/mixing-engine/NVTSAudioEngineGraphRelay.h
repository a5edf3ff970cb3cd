// The graph a mix's mixer talks to: a primary graph on the mix's output device and an optional
// monitor graph on its monitoring device that plays the same inputs, gains, effects and volume.
// Changes go to both; plug-in instances and effect ids come from the primary graph; input
// levels follow the primary graph while it runs, the output level the monitor graph.
// Threads: GUI thread.
#pragma once

#include "mixing-engine/NVTSAudioEngineGraphInterface.h"

#include <memory>

class NVTSAudioEngineGraph;

class NVTSAudioEngineGraphRelay : public NVTSAudioEngineGraphInterface {
public:
    NVTSAudioEngineGraphRelay(std::shared_ptr<NVTSAudioEngineGraph> primaryGraph,
                              std::shared_ptr<NVTSAudioEngineGraph> monitorGraph);
    ~NVTSAudioEngineGraphRelay() override;

    // The first failure of the graphs (primary first), else 0.
    OSStatus start() override;
    OSStatus stop() override;
    void SetGainForInputWithIdentifier(const std::string& inputID, double gain) override;
    float GetGainForInputAtIndex(unsigned long index) const override;
    void SetOutputVolume(float volume) override;
    float GetOutputVolume() const override;
    OSStatus AddInput(std::shared_ptr<NVTSAudioGraphMixerInput> input) override;
    OSStatus RemoveInputWithID(std::string inputID) override;
    std::shared_ptr<NVTSAudioPluginInstanceBase> GetAudioPluginInstance(const std::string& inputID,
                                                                        const std::string& filterConfigID) override;
    // Rebuilds the chain in both graphs, then posts "audioNodeChanged" for every active effect.
    void UpdateFiltersForInputWithID(std::string inputID,
                                     std::vector<std::shared_ptr<NVTSFilterConfiguration>> filters) override;
    void UpdateSettingsForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                            const std::vector<uint8_t>& settings) override;
    void UpdateEnabledForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                           bool enabled) override;
    std::set<std::string> GetActiveFilterConfigIDs() override;
    void GetLevelsForInput(const std::string& inputID, double& left, double& right) const override;
    void GetCombinedLevelsForInputs(const std::set<std::string>& inputIDs, double& left, double& right) const override;
    void GetLevelsForOutput(double& left, double& right) const override;
    std::string GetD2DescriptionString(std::string nodeName, std::string mixID, std::string label) const override;

    const std::shared_ptr<NVTSAudioEngineGraph>& GetPrimaryGraph() const { return mPrimaryGraph; }
    const std::shared_ptr<NVTSAudioEngineGraph>& GetMonitorGraph() const { return mMonitorGraph; }
    // Replaces or (with empty) releases the monitor graph; the old one stops when it goes.
    void SetMonitorGraph(std::shared_ptr<NVTSAudioEngineGraph> monitorGraph) { mMonitorGraph = std::move(monitorGraph); }

    // Posts "audioNodeChanged" with "filterConfigID" for each id, in order.
    static void PostAudioNodeChanged(const std::set<std::string>& filterConfigIDs);

private:
    std::shared_ptr<NVTSAudioEngineGraph> mPrimaryGraph;
    std::shared_ptr<NVTSAudioEngineGraph> mMonitorGraph;
};

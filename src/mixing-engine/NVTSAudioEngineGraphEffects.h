// The effect chains of a graph's input slots: each slot's effect nodes in configuration order
// between its converter and its mixer bus, with the speech-enhancement node "Vocara" directly
// behind the first sample recorder. The static building blocks are members of
// NVTSAudioEngineGraph; the five chain operations of a running graph live in
// NVTSAudioEngineGraphEffectChains, a view of the graph members they use, so that the graph
// answers them by handing over its AUGraph, mixer node, name, parameter communication and
// slots.
// Threads: the thread that drives the engine (the GUI thread). The output device's IO thread
// renders the graph meanwhile; structural changes take effect through AUGraphUpdate.
#pragma once

#include "audio-toolbox/AUGraph.h"
#include "device-support/NVTSSharedNames.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class NVTSAudioEngineGraphInput;
class NVTSAudioEngineGraphNode;
class NVTSAudioPluginInstanceBase;
class NVTSFilterConfiguration;
class NVTSPluginParameterCommunication;

// The sample recorder's plug-in identifier and display name, and the speech node's name.
inline constexpr const char* kSampleRecorderPluginID = NVTSSharedNames::kSampleRecorderPluginID;
inline constexpr const char* kSampleRecorderName = NVTSSharedNames::kSampleRecorderName;
inline constexpr const char* kDenoiseNodeName = NVTSSharedNames::kDenoiseEffectName;

// First node whose filter id equals id; empty when none.
std::shared_ptr<NVTSAudioEngineGraphNode> GetGraphNodeWithIDFromGraphNodes(
    std::vector<std::shared_ptr<NVTSAudioEngineGraphNode>> nodes, const std::string& id);
// First configuration whose filter configuration id equals id; empty when none.
std::shared_ptr<NVTSFilterConfiguration> GetConfigWithIDFromFilterConfigs(
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> configurations, const std::string& id);

struct NVTSAudioEngineGraphEffectChains {
    static constexpr int kSlotCount = 9;

    AUGraph mGraph = nullptr;
    AUNode mMixerNode = 0;
    std::string mGraphName;  // the mix id, or the mix id followed by " Monitor"
    NVTSPluginParameterCommunication* mParameterCommunication = nullptr;  // may be null: nothing to tell
    NVTSAudioEngineGraphInput* mInputs = nullptr;                         // kSlotCount slots

    // An instance ("?") with the effect node's unit (not owned) and the effect's stored state;
    // empty for an unknown input or effect.
    std::shared_ptr<NVTSAudioPluginInstanceBase> GetAudioPluginInstance(const std::string& inputID,
                                                                        const std::string& filterConfigID) const;
    // Rebuilds the input's chain for a changed list; effects that stay keep their units.
    void UpdateFiltersForInputWithID(const std::string& inputID,
                                     std::vector<std::shared_ptr<NVTSFilterConfiguration>> filters);
    void UpdateSettingsForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                            const std::vector<uint8_t>& settings);
    // Bypasses or runs the effect in this mix and records the mix in its active mix ids.
    void UpdateEnabledForInputFilterWithID(const std::string& inputID, const std::string& filterConfigID,
                                           bool enabled);
    // Filter ids of the nodes of every filled slot ("Vocara" for a speech node).
    std::set<std::string> GetActiveFilterConfigIDs() const;

    // The first slot of the input; null when none.
    NVTSAudioEngineGraphInput* slotForInput(const std::string& inputID) const;
};

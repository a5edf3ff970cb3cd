// The graph's effect operations, answered by the effect chains over a view of the graph's
// members (NVTSAudioEngineGraphEffects.h).
#include "mixing-engine/NVTSAudioEngineGraph.h"

#include "mixing-engine/NVTSAudioEngineGraphEffects.h"
#include "mixing-engine/NVTSAudioPluginInstance.h"

namespace {
NVTSAudioEngineGraphEffectChains chainsOf(NVTSAudioEngineGraph& graph)
{
    NVTSAudioEngineGraphEffectChains chains;
    chains.mGraph = graph.mGraph;
    chains.mMixerNode = graph.mMainMixer.mMixerNode;
    chains.mGraphName = graph.mGraphName;
    chains.mParameterCommunication = graph.mParameterCommunication;
    chains.mInputs = graph.mInputs;
    return chains;
}
}  // namespace

std::shared_ptr<NVTSAudioPluginInstanceBase> NVTSAudioEngineGraph::GetAudioPluginInstance(
    const std::string& inputID, const std::string& filterConfigID)
{
    return chainsOf(*this).GetAudioPluginInstance(inputID, filterConfigID);
}

void NVTSAudioEngineGraph::UpdateFiltersForInputWithID(std::string inputID,
                                                       std::vector<std::shared_ptr<NVTSFilterConfiguration>> filters)
{
    chainsOf(*this).UpdateFiltersForInputWithID(inputID, std::move(filters));
}

void NVTSAudioEngineGraph::UpdateSettingsForInputFilterWithID(const std::string& inputID,
                                                              const std::string& filterConfigID,
                                                              const std::vector<uint8_t>& settings)
{
    chainsOf(*this).UpdateSettingsForInputFilterWithID(inputID, filterConfigID, settings);
}

void NVTSAudioEngineGraph::UpdateEnabledForInputFilterWithID(const std::string& inputID,
                                                             const std::string& filterConfigID, bool enabled)
{
    chainsOf(*this).UpdateEnabledForInputFilterWithID(inputID, filterConfigID, enabled);
}

std::set<std::string> NVTSAudioEngineGraph::GetActiveFilterConfigIDs()
{
    return chainsOf(*this).GetActiveFilterConfigIDs();
}

// The effect chain of an input slot, between its converter and its mixer bus. So far the chain
// is empty: BuildFilterGraphNodes adds no node, so the converter feeds the bus directly, and the
// effect operations find nothing to change. Connecting, disconnecting and removing already walk
// whatever nodes the slot lists, so a builder that fills mFilterNodes needs nothing more here.
#include "mixing-engine/NVTSAudioEngineGraph.h"

#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "portable-core/log/DebugPrint.h"

namespace {
NPL_DBG_MODULE_LEVEL("AudioGraph", eDbgPrintLevelInfo);

void logError(const char* where, OSStatus status)
{
    const UInt32 code = static_cast<UInt32>(status);
    char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                    static_cast<char>(code), 0};
    for (int i = 0; i < 4; ++i)
        if (text[i] < 0x20 || text[i] > 0x7e) text[i] = '?';
    NPL_ERR("CoreAudio error in %s: %d ('%s')", where, static_cast<int>(status), text);
}
}  // namespace

OSStatus NVTSAudioEngineGraph::BuildFilterGraphNodes(AUGraph, NVTSAudioEngineGraphInput&, std::string,
                                                     std::vector<std::shared_ptr<NVTSAudioEngineGraphNode>>)
{
    return noErr;
}

OSStatus NVTSAudioEngineGraph::connectFilterNodesForInput(NVTSAudioEngineGraphInput& input, AUGraph graph,
                                                          AUNode mixerNode, SInt32 bus)
{
    input.mBus = bus;
    AUNode source = input.mConverterNode->mNode;
    for (const auto& node : input.mFilterNodes) {
        const OSStatus status = AUGraphConnectNodeInput(graph, source, 0, node->mNode, 0);
        if (status != noErr) {
            logError("AUGraphConnectNodeInput", status);
            return status;
        }
        source = node->mNode;
    }
    const OSStatus status = AUGraphConnectNodeInput(graph, source, 0, mixerNode, static_cast<UInt32>(bus));
    if (status != noErr) logError("AUGraphConnectNodeInput", status);
    return status;
}

OSStatus NVTSAudioEngineGraph::disconnectFilterNodesForInput(NVTSAudioEngineGraphInput& input, AUGraph graph,
                                                             AUNode mixerNode, SInt32 bus)
{
    for (const auto& node : input.mFilterNodes) {
        const OSStatus status = AUGraphDisconnectNodeInput(graph, node->mNode, 0);
        if (status != noErr) {
            logError("AUGraphDisconnectNodeInput", status);
            return status;
        }
    }
    if (bus < 0) return noErr;
    const OSStatus status = AUGraphDisconnectNodeInput(graph, mixerNode, static_cast<UInt32>(bus));
    if (status != noErr) logError("AUGraphDisconnectNodeInput", status);
    return status;
}

OSStatus NVTSAudioEngineGraph::RemoveFilterGraphNodes(AUGraph graph, NVTSAudioEngineGraphInput& input, std::string,
                                                      std::vector<std::shared_ptr<NVTSFilterConfiguration>> keep)
{
    OSStatus result = noErr;
    for (const auto& node : input.mFilterNodes) {
        bool kept = false;
        for (const auto& configuration : keep)
            if (configuration && configuration->mFilterConfigID == node->mFilterID) kept = true;
        if (kept) continue;
        result = AUGraphRemoveNode(graph, node->mNode);
        if (result != noErr) logError("AUGraphRemoveNode", result);
    }
    input.mFilterNodes.clear();
    return result;
}

std::shared_ptr<NVTSAudioPluginInstanceBase> NVTSAudioEngineGraph::GetAudioPluginInstance(const std::string&,
                                                                                        const std::string&)
{
    return {};
}

void NVTSAudioEngineGraph::UpdateFiltersForInputWithID(std::string,
                                                       std::vector<std::shared_ptr<NVTSFilterConfiguration>>)
{
}

void NVTSAudioEngineGraph::UpdateSettingsForInputFilterWithID(const std::string&, const std::string&,
                                                              const std::vector<uint8_t>&)
{
}

void NVTSAudioEngineGraph::UpdateEnabledForInputFilterWithID(const std::string&, const std::string&, bool)
{
}

std::set<std::string> NVTSAudioEngineGraph::GetActiveFilterConfigIDs()
{
    std::set<std::string> ids;
    for (const auto& input : mInputs) {
        if (input.mInputID.empty()) continue;
        for (const auto& node : input.mFilterNodes)
            if (node) ids.insert(node->mFilterID);
    }
    return ids;
}

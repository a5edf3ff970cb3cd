/*
 * Builds, wires, edits and removes the effect chain that runs from an input's converter to its
 * mixer bus. A chain is a slot's ordered node list, and each configured effect's node carries its
 * configuration's id, which is how later calls find its unit again. The static building blocks
 * each do one stage and keep no state of their own beyond the slot they are given. The operations
 * of the running graph look up a slot by input id and combine those stages in a fixed order:
 * disconnect, remove, copy configurations, build, connect, update. Nothing here takes a lock, so
 * the caller's thread has to be the one that owns the slots.
 */
#include "mixing-engine/NVTSAudioEngineGraphEffects.h"

#include "audio-toolbox/EffectHosts.h"
#include "core-foundation/CFPropertyList.h"
#include "core-foundation/CFStream.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixing-engine/NVTSAudioEngineGraph.h"
#include "mixing-engine/NVTSAudioEngineGraphInput.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "mixing-engine/NVTSAudioGraphStatusText.h"
#include "mixing-engine/NVTSAudioPluginInstance.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "mixing-engine/NVTSDenoiseAudioUnit.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"
#include "portable-core/log/DebugPrint.h"

namespace {
NPL_DBG_MODULE_LEVEL("AudioGraph", eDbgPrintLevelInfo);

// State blobs come from files and presets; a larger one is not a unit's state.
constexpr size_t kMaxSettingsBytes = 16u * 1024 * 1024;

using NVTSAudioGraphStatusText::statusText;

// Names the failing call. logGraphError below is the variant without a call name, used where a
// plug-in or its format is refused.
void logEffectsError(const char* where, OSStatus status)
{
    NPL_ERR("CoreAudio error in %s: %d ('%s')", where, static_cast<int>(status), statusText(status).c_str());
}

void logGraphError(OSStatus status)
{
    NPL_ERR("CoreAudio error in mixer audio graph: %d ('%s')", static_cast<int>(status), statusText(status).c_str());
}

// A node of the graph for an effect, whose unit accepts slices of up to 1600 frames.
OSStatus addEffectNode(AUGraph graph, OSType type, OSType subType, OSType manufacturer, NVTSAudioEngineGraphNode& node)
{
    // Zero flags and a zero mask leave type, subtype and manufacturer alone to select the
    // component.
    const AudioComponentDescription description{type, subType, manufacturer, 0, 0};
    OSStatus status = AUGraphAddNode(graph, &description, &node.mNode);
    if (status != noErr) return status;
    status = AUGraphNodeInfo(graph, node.mNode, nullptr, &node.mAudioUnit);
    if (status != noErr) {
        // Without its unit the node is of no use to the chain, so it is taken out again and the
        // graph holds no node that the slot does not list.
        AUGraphRemoveNode(graph, node.mNode);
        return status;
    }
    const UInt32 maxFrames = 1600;
    status = AudioUnitSetProperty(node.mAudioUnit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                  &maxFrames, sizeof(maxFrames));
    if (status != noErr) logEffectsError("AddGraphNode/AudioUnitSetProperty", status);
    return status;
}

// Keeps the speech node to one per chain: a second sample recorder configuration finds the first
// one's speech node here. The match is by name, which BuildDenoiseGraphNode sets.
bool hasDenoiseNode(const NVTSAudioEngineGraphInput& input)
{
    for (const auto& node : input.mFilterNodes)
        if (node && node->mName == kDenoiseNodeName) return true;
    return false;
}

// The slot's format, taken from its converter while it is still unknown (an application slot
// learns its rate only from the converter).
void settleStreamFormat(NVTSAudioEngineGraphInput& input)
{
    // A sample rate of 0 marks the format as unknown. Once it is filled in, later builds keep it
    // and do not ask the converter again; without a converter unit it stays unknown.
    if (input.mStreamFormat.mSampleRate != 0 || !input.mConverterNode || !input.mConverterNode->mAudioUnit) return;
    NVTSAudioEngineGraphInput::GetUnitStreamFormat(input.mConverterNode->mAudioUnit, kAudioUnitScope_Output, 0,
                                                   input.mStreamFormat, "");
}

} // namespace

// Returns the first node with the id, or null when there is none. Null entries are skipped, so
// callers may pass a list as it stands.
std::shared_ptr<NVTSAudioEngineGraphNode> GetGraphNodeWithIDFromGraphNodes(
    std::vector<std::shared_ptr<NVTSAudioEngineGraphNode>> nodes, const std::string& id)
{
    for (const auto& node : nodes)
        if (node && node->mFilterID == id) return node;
    return nullptr;
}

std::shared_ptr<NVTSFilterConfiguration> GetConfigWithIDFromFilterConfigs(
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> configurations, const std::string& id)
{
    for (const auto& configuration : configurations)
        if (configuration && configuration->mFilterConfigID == id) return configuration;
    return nullptr;
}

// ---- building blocks -----------------------------------------------------------------------

OSStatus NVTSAudioEngineGraph::BuildFilterGraphNodes(AUGraph graph, NVTSAudioEngineGraphInput& input,
                                                     std::string mixID,
                                                     std::vector<std::shared_ptr<NVTSAudioEngineGraphNode>> reusableNodes)
{
    // The format has to be known before the loop, because new effect units and the speech unit are
    // given it on both their input and output sides.
    settleStreamFormat(input);
    bool denoiseRefused = false;
    // List order is signal order, and nodes are appended to mFilterNodes, so the list must be
    // empty on entry; RemoveFilterGraphNodes leaves it that way. For configurations A, recorder, B
    // the result is A, recorder, speech node, B. A disabled configuration gets no node at all,
    // unlike an effect that is merely bypassed in this mix.
    for (const auto& configuration : input.mFilterConfigurations) {
        if (!configuration || !configuration->mIsEnabled) continue;

        // A node that survived from the previous chain is taken over with its unit, so its running
        // state, format and bypass setting are left alone. Only a newly made node goes through the
        // setup below.
        std::shared_ptr<NVTSAudioEngineGraphNode> node =
            GetGraphNodeWithIDFromGraphNodes(reusableNodes, configuration->mFilterConfigID);
        if (!node) {
            const std::string& pluginID = configuration->mPluginID;
            // An effect that crashed or hung the program before stays in the chain, without a unit.
            if (NVTSAudioPluginManager::IsPluginBypassed(pluginID)) {
                NPL_WRN("effect \"%s\" of %s bypassed: its plug-in crashed or stopped responding before",
                        configuration->mPluginDisplayName.c_str(), input.mInputID.c_str());
                continue;
            }
            node = std::make_shared<NVTSAudioEngineGraphNode>(configuration->mPluginDisplayName);
            node->mEffectTypeCode = NVTSAudioPluginManager::GetEffectTypeCodeForIdentifier(pluginID);
            const OSStatus status =
                addEffectNode(graph, NVTSAudioPluginManager::GetComponentTypeCodeForIdentifier(pluginID),
                              node->mEffectTypeCode, NVTSAudioPluginManager::GetManufacturerCodeForIdentifier(pluginID),
                              *node);
            // A failure need not end the build. A plug-in that waits for the scan or cannot be
            // loaded only loses its own place, and its neighbours are later connected directly to
            // each other. Any other failure returns its status to the caller.
            if (status != noErr) {
                // Not described yet: it keeps its place without a unit and joins when the scan ends.
                if (NVTSAudioPluginManager::IsPluginAwaitingScan(pluginID)) {
                    NPL_WRN("effect \"%s\" of %s waits for the plug-in scan to describe its plug-in",
                            configuration->mPluginDisplayName.c_str(), input.mInputID.c_str());
                    continue;
                }
                // Installed but not describable now: bypassed until a scan describes it.
                if (const std::string why = NVTSAudioPluginManager::GetPluginBundleProblem(pluginID); !why.empty()) {
                    NPL_WRN("effect \"%s\" of %s bypassed: its plug-in is installed but cannot be loaded (%s)",
                            configuration->mPluginDisplayName.c_str(), input.mInputID.c_str(), why.c_str());
                    continue;
                }
                logGraphError(status);
                return status;
            }
            // Set only now that the unit exists. From here on the lookups by configuration id, and
            // the reuse in a later build, can find this node.
            node->mFilterID = configuration->mFilterConfigID;
            ApplyFilterSettingsToAudioUnit(configuration->mFilterSettings, node->mAudioUnit);
            AudioUnitSetProperty(node->mAudioUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                 &input.mStreamFormat, sizeof(input.mStreamFormat));
            AudioUnitSetProperty(node->mAudioUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                 &input.mStreamFormat, sizeof(input.mStreamFormat));
            // The sample recorder starts bypassed everywhere; its controller switches it per mix.
            const bool bypass = configuration->mActiveMixerIDs.count(mixID) == 0 ||
                                configuration->mPluginDisplayName == kSampleRecorderName;
            // With active mixes {a} and mixID b the count is 0, so the unit starts bypassed. It
            // still has its node in the chain, which lets UpdateEnabledForInputFilterWithID switch
            // it on without rewiring the graph.
            ApplyBypassSettingsToAudioUnit(bypass, node->mAudioUnit);
        }
        input.mFilterNodes.push_back(node);

        // The speech node directly follows the sample recorder. It is skipped once this chain has
        // one, or once its format was refused during this build, since every further try would use
        // the same format.
        if (configuration->mPluginID != kSampleRecorderPluginID || denoiseRefused || hasDenoiseNode(input)) continue;
        // The node object belongs to the slot and outlives a rebuild; BuildDenoiseGraphNode
        // overwrites its graph node and unit. The old graph node must therefore be removed before
        // a new build, while its number is still known.
        if (!input.mDenoiseNode) input.mDenoiseNode = std::make_shared<NVTSAudioEngineGraphNode>();
        OSStatus status = BuildDenoiseGraphNode(input, graph, input.mDenoiseNode);
        if (status != noErr) {
            logEffectsError("BuildDenoiseGraphNode", status);
            return status;
        }
        status = NVTSAudioEngineGraphInput::SetUnitStreamFormat(input.mDenoiseNode->mAudioUnit, kAudioUnitScope_Output,
                                                                0, input.mStreamFormat);
        if (status == noErr)
            status = NVTSAudioEngineGraphInput::SetUnitStreamFormat(input.mDenoiseNode->mAudioUnit,
                                                                    kAudioUnitScope_Input, 0, input.mStreamFormat);
        if (status != noErr) {
            // A format the speech unit cannot take: the chain runs without it.
            logGraphError(status);
            NPL_WRN("%s left out of the chain of %s", kDenoiseNodeName, input.mInputID.c_str());
            AUGraphRemoveNode(graph, input.mDenoiseNode->mNode);
            // The unit goes with its graph node, so the slot's lasting node object must not keep
            // pointing to it.
            input.mDenoiseNode->mAudioUnit = nullptr;
            denoiseRefused = true;
            continue;
        }
        input.mFilterNodes.push_back(input.mDenoiseNode);
    }
    return noErr;
}

// Fills the given node with a fresh speech unit, its name and its stored default state. Setting
// the stream format and adding the node to the chain are left to the caller, which can still drop
// the node if the format is refused.
OSStatus NVTSAudioEngineGraph::BuildDenoiseGraphNode(NVTSAudioEngineGraphInput& input, AUGraph graph,
                                                     std::shared_ptr<NVTSAudioEngineGraphNode> node)
{
    // Comes before AUGraphAddNode, which looks the component up by the description.
    registerDenoiseAudioUnit();
    const AudioComponentDescription description = DenoiseAudioUnitComponentDescription();
    OSStatus status = AUGraphAddNode(graph, &description, &node->mNode);
    if (status != noErr) {
        logEffectsError("AUGraphAddNode", status);
        return status;
    }
    status = AUGraphNodeInfo(graph, node->mNode, nullptr, &node->mAudioUnit);
    if (status != noErr) {
        logEffectsError("AUGraphNodeInfo", status);
        return status;
    }
    node->mName = kDenoiseNodeName;
    // The speech node has no configuration id of its own, so the constant serves as one: lookups
    // by id and GetActiveFilterConfigIDs treat it like any other effect.
    node->mFilterID = kDenoiseNodeName;
    if (const auto defaults = input.GetDefaultFilterConfigurationWithPluginID(kDenoiseNodeName)) {
        // The new unit is not registered with the parameter communication yet: it takes the
        // stored state here, the input's speech nodes in the other mixes through the call.
        ApplyFilterSettingsToAudioUnit(defaults->mFilterSettings, node->mAudioUnit);
        NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance()->setDefaultPluginState(
            defaults, input.mInputID);
    }
    return noErr;
}

// Connects each node's output to the next node's input. For nodes A and B on bus 2 the links are
// converter to A, A to B, and B to mixer input 2; with an empty chain the converter feeds the
// mixer directly. The first link that fails ends the work with its status.
OSStatus NVTSAudioEngineGraph::connectFilterNodesForInput(NVTSAudioEngineGraphInput& input, AUGraph graph,
                                                          AUNode mixerNode, SInt32 bus)
{
    // Remembered in the slot because UpdateFiltersForInputWithID later disconnects and reconnects
    // on this same bus.
    input.mBus = bus;
    AUNode source = input.mConverterNode ? input.mConverterNode->mNode : 0;
    for (const auto& node : input.mFilterNodes) {
        const OSStatus status = AUGraphConnectNodeInput(graph, source, 0, node->mNode, 0);
        if (status != noErr) {
            logEffectsError("AUGraphConnectNodeInput", status);
            return status;
        }
        source = node->mNode;
    }
    const OSStatus status = AUGraphConnectNodeInput(graph, source, 0, mixerNode, static_cast<UInt32>(bus));
    if (status != noErr) logEffectsError("AUGraphConnectNodeInput", status);
    // The chain's effects whose code is not ours render in one host, in this order.
    std::vector<AudioUnit> chain;
    for (const auto& node : input.mFilterNodes)
        if (node) chain.push_back(node->mAudioUnit);
    AudioEffectHosts::groupChain(chain);
    return status;
}

// Links are cut at their receiving end. For A and B on bus 2 that is A's input, B's input and
// mixer input 2, which together cover the converter's and each effect's output. It needs the node
// list that was connected, so it has to run before RemoveFilterGraphNodes clears it.
OSStatus NVTSAudioEngineGraph::disconnectFilterNodesForInput(NVTSAudioEngineGraphInput& input, AUGraph graph,
                                                             AUNode mixerNode, SInt32 bus)
{
    for (const auto& node : input.mFilterNodes) {
        const OSStatus status = AUGraphDisconnectNodeInput(graph, node->mNode, 0);
        if (status != noErr) {
            logEffectsError("AUGraphDisconnectNodeInput", status);
            return status;
        }
    }
    if (bus < 0) return noErr;  // never connected
    const OSStatus status = AUGraphDisconnectNodeInput(graph, mixerNode, static_cast<UInt32>(bus));
    if (status != noErr) logEffectsError("AUGraphDisconnectNodeInput", status);
    return status;
}

// Takes out of the graph the nodes whose id has no configuration in keep. The others stay in the
// graph for reuse, but the slot's list is emptied all the same, so a caller that wants to reuse
// them must copy the list first. The speech node goes too, unless a configuration carries its id,
// and the next build makes a new one.
OSStatus NVTSAudioEngineGraph::RemoveFilterGraphNodes(AUGraph graph, NVTSAudioEngineGraphInput& input, std::string,
                                                      std::vector<std::shared_ptr<NVTSFilterConfiguration>> keep)
{
    OSStatus result = noErr;
    for (const auto& node : input.mFilterNodes) {
        if (GetConfigWithIDFromFilterConfigs(keep, node->mFilterID)) continue;
        result = AUGraphRemoveNode(graph, node->mNode);
        // A failed removal is logged and the remaining nodes are still handled.
        if (result != noErr) logEffectsError("AUGraphRemoveNode", result);
    }
    input.mFilterNodes.clear();
    return result;
}

// Turns a stored state, a serialized property list, back into an object and hands it to the unit
// as its class info. Empty settings or a missing unit leave the unit as it is, and so do bytes
// that do not parse.
void NVTSAudioEngineGraph::ApplyFilterSettingsToAudioUnit(const std::vector<uint8_t>& settings, AudioUnit unit)
{
    if (settings.empty() || !unit) return;
    // The limit is 16 x 1024 x 1024 = 16777216 bytes. A state of exactly that size is still
    // applied; one byte more is ignored with a warning.
    if (settings.size() > kMaxSettingsBytes) {
        NPL_WRN("effect state of %zu bytes ignored", settings.size());
        return;
    }
    std::vector<UInt8> buffer(settings.begin(), settings.end());
    CFReadStreamRef stream =
        CFReadStreamCreateWithBytesNoCopy(nullptr, buffer.data(), static_cast<CFIndex>(buffer.size()), nullptr);
    if (!stream) return;
    CFReadStreamOpen(stream);
    // The length of 0 means reading to the end of the stream.
    CFPropertyListRef state =
        CFPropertyListCreateWithStream(nullptr, stream, 0, kCFPropertyListImmutable, nullptr, nullptr);
    CFReadStreamClose(stream);
    CFRelease(stream);
    if (!state) return;
    // The property's value is the reference itself, hence its address and pointer size. The
    // reference created above is still owned here and released afterwards.
    AudioUnitSetProperty(unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof(state));
    CFRelease(state);
}

// The bypass property is a UInt32, 1 for bypassed and 0 for active. A bypassed effect stays
// connected, so the chain keeps its shape.
OSStatus NVTSAudioEngineGraph::ApplyBypassSettingsToAudioUnit(bool bypass, AudioUnit unit)
{
    const UInt32 value = bypass ? 1 : 0;
    return AudioUnitSetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &value,
                                sizeof(value));
}

// Makes new configuration objects, since the update methods write settings and active mixes into
// the slot's configurations and must not change the caller's through a shared pointer. Null
// entries are dropped.
std::vector<std::shared_ptr<NVTSFilterConfiguration>> NVTSAudioEngineGraph::CopyFilterConfigurations(
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> configurations)
{
    std::vector<std::shared_ptr<NVTSFilterConfiguration>> copies;
    copies.reserve(configurations.size());
    for (const auto& configuration : configurations)
        if (configuration) copies.push_back(std::make_shared<NVTSFilterConfiguration>(*configuration));
    return copies;
}

// ---- operations of a running graph ---------------------------------------------------------

NVTSAudioEngineGraphInput* NVTSAudioEngineGraphEffectChains::slotForInput(const std::string& inputID) const
{
    // The result points into the graph's own slot array: callers change the slot through it and
    // never own it.
    if (!mInputs) return nullptr;
    for (int i = 0; i < kSlotCount; ++i)
        if (mInputs[i].mInputID == inputID) return &mInputs[i];
    return nullptr;
}

// Wraps a chain node's live unit in a new instance object on every call. The unit still belongs to
// the graph, so the instance is of use only while that node stays in it. The settings are the ones
// stored in the configuration, not read back from the unit; they are left unset when no
// configuration has the id.
std::shared_ptr<NVTSAudioPluginInstanceBase> NVTSAudioEngineGraphEffectChains::GetAudioPluginInstance(
    const std::string& inputID, const std::string& filterConfigID) const
{
    NVTSAudioEngineGraphInput* slot = slotForInput(inputID);
    if (!slot) return nullptr;
    const auto node = GetGraphNodeWithIDFromGraphNodes(slot->mFilterNodes, filterConfigID);
    if (!node) return nullptr;
    auto instance = std::make_shared<NVTSAudioPluginInstance>("?");
    instance->mAudioUnit = node->mAudioUnit;
    if (const auto configuration = GetConfigWithIDFromFilterConfigs(slot->mFilterConfigurations, filterConfigID))
        instance->mSettings = configuration->mFilterSettings;
    return instance;
}

void NVTSAudioEngineGraphEffectChains::UpdateFiltersForInputWithID(
    const std::string& inputID, std::vector<std::shared_ptr<NVTSFilterConfiguration>> filters)
{
    NVTSAudioEngineGraphInput* slot = slotForInput(inputID);
    if (!slot) return;
    // Equal configurations end the call here, so a repeated request does not interrupt the chain.
    if (NVTSFilterConfiguration::GetFilterConfigsAreEqual(slot->mFilterConfigurations, filters)) return;
    // Removal empties the slot's list, so this copy is what keeps the surviving nodes reachable
    // for the build below.
    const auto previousNodes = slot->mFilterNodes;
    NVTSAudioEngineGraph::disconnectFilterNodesForInput(*slot, mGraph, mMixerNode, slot->mBus);
    NVTSAudioEngineGraph::RemoveFilterGraphNodes(mGraph, *slot, mGraphName, filters);
    // The build reads the slot's configurations, not the argument, so the new ones must be in
    // place first.
    slot->mFilterConfigurations = NVTSAudioEngineGraph::CopyFilterConfigurations(filters);
    NVTSAudioEngineGraph::BuildFilterGraphNodes(mGraph, *slot, mGraphName, previousNodes);
    NVTSAudioEngineGraph::connectFilterNodesForInput(*slot, mGraph, mMixerNode, slot->mBus);
    if (mParameterCommunication) {
        // The parameter listeners were set up for the old nodes. They are stopped and started
        // again after the new list is complete; the address of the slot's own list is passed, not
        // a copy.
        mParameterCommunication->stopListeningToParametersForFiltersFromInput(inputID, mGraphName);
        mParameterCommunication->startListeningToParametersForFiltersFromInput(inputID, &slot->mFilterNodes,
                                                                               mGraphName);
    }
    Boolean updated = false;
    // Edits to a running graph take effect with this call, so removal, new nodes and new links are
    // submitted together once the chain is whole again.
    AUGraphUpdate(mGraph, &updated);
}

// Changes the live unit and the stored configuration separately. An effect without a node, such as
// one waiting for the plug-in scan, still has its settings stored, and a later build applies them
// to its new unit.
void NVTSAudioEngineGraphEffectChains::UpdateSettingsForInputFilterWithID(const std::string& inputID,
                                                                          const std::string& filterConfigID,
                                                                          const std::vector<uint8_t>& settings)
{
    NVTSAudioEngineGraphInput* slot = slotForInput(inputID);
    if (!slot) return;
    if (const auto node = GetGraphNodeWithIDFromGraphNodes(slot->mFilterNodes, filterConfigID))
        NVTSAudioEngineGraph::ApplyFilterSettingsToAudioUnit(settings, node->mAudioUnit);
    if (const auto configuration = GetConfigWithIDFromFilterConfigs(slot->mFilterConfigurations, filterConfigID))
        configuration->mFilterSettings = settings;
}

// Switches an effect for this mix only, by bypass, without touching the graph's links or the
// configuration's mIsEnabled. Disabling it sets bypass to 1 and erases the graph's name from the
// active mixes. That name is also the mixID passed to the build from here, so a node created later
// reads the same choice.
void NVTSAudioEngineGraphEffectChains::UpdateEnabledForInputFilterWithID(const std::string& inputID,
                                                                         const std::string& filterConfigID,
                                                                         bool enabled)
{
    NVTSAudioEngineGraphInput* slot = slotForInput(inputID);
    if (!slot) return;
    if (const auto node = GetGraphNodeWithIDFromGraphNodes(slot->mFilterNodes, filterConfigID))
        NVTSAudioEngineGraph::ApplyBypassSettingsToAudioUnit(!enabled, node->mAudioUnit);
    if (const auto configuration = GetConfigWithIDFromFilterConfigs(slot->mFilterConfigurations, filterConfigID)) {
        if (enabled)
            configuration->mActiveMixerIDs.insert(mGraphName);
        else
            configuration->mActiveMixerIDs.erase(mGraphName);
    }
}

// Collects ids from the nodes, not the configurations: an effect that got no unit is absent, while
// a bypassed one and the speech node are included. An id that occurs in several slots appears
// once.
std::set<std::string> NVTSAudioEngineGraphEffectChains::GetActiveFilterConfigIDs() const
{
    std::set<std::string> ids;
    if (!mInputs) return ids;
    for (int i = 0; i < kSlotCount; ++i) {
        // An empty input id marks a slot without an input.
        if (mInputs[i].mInputID.empty()) continue;
        for (const auto& node : mInputs[i].mFilterNodes)
            if (node) ids.insert(node->mFilterID);
    }
    return ids;
}

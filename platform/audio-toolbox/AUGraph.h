#pragma once
// Processing graphs of the audio-toolbox stand-in: nodes are units, connections feed a node's
// input element from another node's output element, and rendering pulls from the output node.
//
// Threads: every call is for one non-audio thread at a time (the graph's owner). On an
// initialised graph, connection changes and node removals wait for AUGraphUpdate; the output
// node's render thread applies a pending update between render cycles and never waits for one.

#include "audio-toolbox/AudioUnit.h"

extern "C" {

typedef struct OpaqueAUGraph* AUGraph;
typedef SInt32 AUNode;

struct AUNodeRenderCallback {
    AUNode destNode;
    AudioUnitElement destInputNumber;
    AURenderCallbackStruct cback;
};

OSStatus NewAUGraph(AUGraph* outGraph);
OSStatus DisposeAUGraph(AUGraph inGraph);  // disposes of every node's unit
OSStatus AUGraphOpen(AUGraph inGraph);
OSStatus AUGraphClose(AUGraph inGraph);
OSStatus AUGraphAddNode(AUGraph inGraph, const AudioComponentDescription* inDescription, AUNode* outNode);
OSStatus AUGraphRemoveNode(AUGraph inGraph, AUNode inNode);
OSStatus AUGraphGetNodeCount(AUGraph inGraph, UInt32* outNumberOfNodes);
OSStatus AUGraphNodeInfo(AUGraph inGraph, AUNode inNode, AudioComponentDescription* outDescription,
                         AudioUnit* outAudioUnit);
OSStatus AUGraphConnectNodeInput(AUGraph inGraph, AUNode inSourceNode, UInt32 inSourceOutputNumber, AUNode inDestNode,
                                 UInt32 inDestInputNumber);
OSStatus AUGraphDisconnectNodeInput(AUGraph inGraph, AUNode inDestNode, UInt32 inDestInputNumber);
OSStatus AUGraphSetNodeInputCallback(AUGraph inGraph, AUNode inDestNode, UInt32 inDestInputNumber,
                                     const AURenderCallbackStruct* inInputCallback);
OSStatus AUGraphClearConnections(AUGraph inGraph);
// With outIsUpdated the call returns at once (true when the changes are in effect already);
// without, it returns once no render cycle can still use the old topology.
OSStatus AUGraphUpdate(AUGraph inGraph, Boolean* outIsUpdated);
OSStatus AUGraphInitialize(AUGraph inGraph);
OSStatus AUGraphUninitialize(AUGraph inGraph);
OSStatus AUGraphStart(AUGraph inGraph);
OSStatus AUGraphStop(AUGraph inGraph);
OSStatus AUGraphIsOpen(AUGraph inGraph, Boolean* outIsOpen);
OSStatus AUGraphIsInitialized(AUGraph inGraph, Boolean* outIsInitialized);
OSStatus AUGraphIsRunning(AUGraph inGraph, Boolean* outIsRunning);
// Share of the output device's cycle time the last render took (0 to 1).
OSStatus AUGraphGetCPULoad(AUGraph inGraph, Float32* outAverageCPULoad);
// An effect node whose unit fails to initialise is skipped (its input feeds its consumers) and
// the graph runs on. True when the effect's last initialisation in any graph failed.
Boolean AUGraphEffectIsSkipped(const AudioComponentDescription* inDescription);

}  // extern "C"

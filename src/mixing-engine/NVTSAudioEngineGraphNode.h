// One Audio Unit node of a mix's graph: the output, and in each input slot the rate adapter,
// the converter, the speech-enhancement node and the effect nodes. The graph and the effect
// chain builder fill the fields; the unit belongs to the graph. Also the node's labels in the
// graph's diagram text.
// Threads: the thread that controls the graph.
#pragma once

#include "audio-toolbox/AUGraph.h"

#include <string>

class NVTSAudioEngineGraphNode {
public:
    NVTSAudioEngineGraphNode() = default;
    explicit NVTSAudioEngineGraphNode(std::string name) : mName(std::move(name)) {}

    // Same effect type and node number; unit, filter id and name are not compared.
    bool operator==(const NVTSAudioEngineGraphNode& other) const {
        return mEffectTypeCode == other.mEffectTypeCode && mNode == other.mNode;
    }
    bool operator!=(const NVTSAudioEngineGraphNode& other) const { return !(*this == other); }

    // Name, index, "_", suffix: "Converter3_A".
    std::string GetD2LoggingID(int index, const std::string& suffix) const;
    // "48 kHz @ 2": the rate of element 0 in whole kilohertz (truncated) and its channels.
    std::string GetInputSampleRateString() const;
    std::string GetOutputSampleRateString() const;

    UInt32 mEffectTypeCode = 0;
    AUNode mNode = 0;
    AudioUnit mAudioUnit = nullptr;
    std::string mFilterID;
    std::string mName;
};

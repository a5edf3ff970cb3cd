// The audio graph of one mix. So far: the stream description of the application-audio inputs'
// ring buffers, the input slots' buffer allocation and the restart handler the slots' stream
// listeners take.
#pragma once

#include "audio-toolbox/AUGraph.h"
#include "core-audio/CoreAudioTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CARingBuffer;
class NVTSAudioEngineGraphInput;
class NVTSAudioEngineGraphNode;
class NVTSFilterConfiguration;

class NVTSAudioEngineGraph {
public:
    // Two channels of packed, non-interleaved 32-bit float at the sample rate (flags 41, one
    // frame per packet, 4 bytes per frame). The format id, bytes per packet and the reserved
    // field keep what they held.
    // Threads: any thread (a pure function).
    static void GetStreamDescriptionForAppAudioRingBuffer(AudioStreamBasicDescription& description, Float64 sampleRate);

    // A list of bufferCount one-channel buffers of bytesPerBuffer bytes each, and a ring of as
    // many channels with a capacity of 20 x frames. Main thread; the caller owns both (defined
    // with the input slots).
    static void CreateInputBuffers(AudioBufferList** inputBuffer, CARingBuffer** ringBuffer, UInt32 bufferCount,
                                   UInt32 bytesPerBuffer, UInt32 bytesPerFrame, UInt32 frames);

    // The input's effect chain between its converter and its mixer bus (defined with the effect
    // chains). GUI thread.
    static OSStatus BuildFilterGraphNodes(AUGraph graph, NVTSAudioEngineGraphInput& input, std::string mixID,
                                          std::vector<std::shared_ptr<NVTSAudioEngineGraphNode>> reusableNodes);
    static OSStatus BuildDenoiseGraphNode(NVTSAudioEngineGraphInput& input, AUGraph graph,
                                          std::shared_ptr<NVTSAudioEngineGraphNode> node);
    static OSStatus connectFilterNodesForInput(NVTSAudioEngineGraphInput& input, AUGraph graph, AUNode mixerNode,
                                               SInt32 bus);
    static OSStatus disconnectFilterNodesForInput(NVTSAudioEngineGraphInput& input, AUGraph graph, AUNode mixerNode,
                                                  SInt32 bus);
    static OSStatus RemoveFilterGraphNodes(AUGraph graph, NVTSAudioEngineGraphInput& input, std::string mixID,
                                           std::vector<std::shared_ptr<NVTSFilterConfiguration>> keep);
    static void ApplyFilterSettingsToAudioUnit(const std::vector<uint8_t>& settings, AudioUnit unit);
    static OSStatus ApplyBypassSettingsToAudioUnit(bool bypass, AudioUnit unit);
    static std::vector<std::shared_ptr<NVTSFilterConfiguration>> CopyFilterConfigurations(
        std::vector<std::shared_ptr<NVTSFilterConfiguration>> configurations);

    // Asked once for a rebuild when an input device's format changes; a slot's stream listener
    // (a CoreAudio notification thread) takes it out under the mutex.
    std::function<void(const std::string&)> mStreamChangedBlock;
    std::mutex mStreamChangedMutex;
    std::string mName;
};

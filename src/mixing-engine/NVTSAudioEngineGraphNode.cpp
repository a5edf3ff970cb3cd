/*
 * Builds the labels that identify a node and show its stream formats in the graph's diagram text.
 * Both rate strings go through one helper that asks the Audio Unit at the moment of the call.
 */
#include "mixing-engine/NVTSAudioEngineGraphNode.h"

#include "portable-core/log/DebugPrint.h"

namespace {
NPL_DBG_MODULE("NVTSAudioEngineGraphNode");

std::string rateString(AudioUnit unit, AudioUnitScope scope)
{
    // A failed read leaves the description as it was (zero) and is only logged.
    AudioStreamBasicDescription format{};
    // In and out: the call takes the room available and writes back the bytes it filled.
    UInt32 size = sizeof(format);
    const OSStatus status = AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, &size);
    if (status != noErr) NPL_ERR("reading the stream format failed: %d", static_cast<int>(status));
    // 44100 Hz gives 44.1 and is cut to 44; a failed read shows "0 kHz @ 0".
    return std::to_string(static_cast<int32_t>(format.mSampleRate / 1000.0)) + " kHz @ " +
           std::to_string(format.mChannelsPerFrame);
}
}  // namespace

std::string NVTSAudioEngineGraphNode::GetD2LoggingID(int index, const std::string& suffix) const
{
    return mName + std::to_string(index) + "_" + suffix;
}

std::string NVTSAudioEngineGraphNode::GetInputSampleRateString() const
{
    return rateString(mAudioUnit, kAudioUnitScope_Input);
}

std::string NVTSAudioEngineGraphNode::GetOutputSampleRateString() const
{
    return rateString(mAudioUnit, kAudioUnitScope_Output);
}

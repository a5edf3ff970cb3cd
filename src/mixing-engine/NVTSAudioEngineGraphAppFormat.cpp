// The application-audio ring format, apart from the rest of the graph: the capture layer, which
// the graph builds on, uses it to lay out the blocks it delivers.
#include "mixing-engine/NVTSAudioEngineGraph.h"

void NVTSAudioEngineGraph::GetStreamDescriptionForAppAudioRingBuffer(AudioStreamBasicDescription& description,
                                                                     Float64 sampleRate)
{
    description.mSampleRate = sampleRate;
    description.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    description.mFramesPerPacket = 1;
    description.mBytesPerFrame = 4;
    description.mChannelsPerFrame = 2;
    description.mBitsPerChannel = 32;
}

/*
 * Writes the layout fields into the caller's description in place, leaving the others untouched.
 */
#include "audio-buffers/NVTSAppAudioFormat.h"

void NVTSAppAudioFormat::GetStreamDescriptionForAppAudioRingBuffer(AudioStreamBasicDescription& description,
                                                                   Float64 sampleRate)
{
    description.mSampleRate = sampleRate;
    description.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
    description.mFramesPerPacket = 1;
    // Non-interleaved frames count one channel per buffer: 32 bits are 4 bytes, not 8.
    description.mBytesPerFrame = 4;
    description.mChannelsPerFrame = 2;
    description.mBitsPerChannel = 32;
}

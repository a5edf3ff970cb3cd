/*
 * Allocates sample storage and builds a buffer list that points into it. The constructor fixes the
 * layout, and setFrameLength later changes only the length and byte sizes.
 */
#include "audio-toolbox/AVAudioPCMBuffer.h"

#include <cstring>

std::unique_ptr<AVAudioPCMBuffer> AVAudioPCMBuffer::create(const AVAudioFormat& format,
                                                           AVAudioFrameCount frameCapacity) {
    // Formats without channels are refused as well, since commonFormat() reports them as other.
    if (format.commonFormat() == AVAudioOtherFormat || format.channelCount() > 64) return nullptr;
    return std::unique_ptr<AVAudioPCMBuffer>(new AVAudioPCMBuffer(format, frameCapacity));
}

AVAudioPCMBuffer::AVAudioPCMBuffer(const AVAudioFormat& format, AVAudioFrameCount capacity)
    : mFormat(format), mCapacity(capacity) {
    const AudioStreamBasicDescription& d = *format.streamDescription();
    const UInt32 buffers = format.isInterleaved() ? 1 : d.mChannelsPerFrame;
    // Non-interleaved stereo float with 512 frames needs 4 * 512 = 2048 bytes per buffer and 4096
    // in all. Widening to size_t first avoids a 32-bit product.
    const size_t bytesPerBuffer = size_t(d.mBytesPerFrame) * capacity;
    mStorage.reset(new UInt8[bytesPerBuffer * buffers]());
    // AudioBufferList declares a single buffer, so room for the real number is computed from the
    // offset of mBuffers.
    mListStorage.reset(new UInt8[offsetof(AudioBufferList, mBuffers) + sizeof(AudioBuffer) * buffers]());
    mList = reinterpret_cast<AudioBufferList*>(mListStorage.get());
    mList->mNumberBuffers = buffers;
    const UInt32 channelsPerBuffer = format.isInterleaved() ? d.mChannelsPerFrame : 1;
    for (UInt32 b = 0; b < buffers; ++b)
        mList->mBuffers[b] = {channelsPerBuffer, 0, mStorage.get() + bytesPerBuffer * b};
    if (format.commonFormat() == AVAudioPCMFormatFloat32) {
        mFloatChannels.reset(new float*[d.mChannelsPerFrame]);
        // Interleaved channel c starts at sample c, and callers advance by stride().
        for (UInt32 c = 0; c < d.mChannelsPerFrame; ++c)
            mFloatChannels[c] = format.isInterleaved() ? reinterpret_cast<float*>(mStorage.get()) + c
                                                       : reinterpret_cast<float*>(mList->mBuffers[c].mData);
    }
}

AVAudioPCMBuffer::~AVAudioPCMBuffer() = default;

void AVAudioPCMBuffer::setFrameLength(AVAudioFrameCount frames) {
    // Larger requests are cut to the capacity without an error.
    mLength = frames < mCapacity ? frames : mCapacity;
    for (UInt32 b = 0; b < mList->mNumberBuffers; ++b)
        mList->mBuffers[b].mDataByteSize = mLength * mFormat.streamDescription()->mBytesPerFrame;
}

UInt32 AVAudioPCMBuffer::stride() const { return mFormat.isInterleaved() ? mFormat.channelCount() : 1; }

float* const* AVAudioPCMBuffer::floatChannelData() const { return mFloatChannels.get(); }

#pragma once
// AVFoundation's PCM buffer of the audio-toolbox stand-in: storage for frameCapacity frames in
// a linear-PCM format, with its buffer list. Made and freed on a non-audio thread; its data and
// lists may be used on an audio thread.

#include "audio-toolbox/AVAudioFormat.h"

#include <memory>

class AVAudioPCMBuffer {
public:
    // A buffer with no frames of content; fails (null) for a format it cannot hold.
    static std::unique_ptr<AVAudioPCMBuffer> create(const AVAudioFormat& format, AVAudioFrameCount frameCapacity);
    ~AVAudioPCMBuffer();
    AVAudioPCMBuffer(const AVAudioPCMBuffer&) = delete;
    AVAudioPCMBuffer& operator=(const AVAudioPCMBuffer&) = delete;

    const AVAudioFormat& format() const { return mFormat; }
    AVAudioFrameCount frameCapacity() const { return mCapacity; }
    AVAudioFrameCount frameLength() const { return mLength; }
    // At most the capacity; the buffers' byte sizes follow it.
    void setFrameLength(AVAudioFrameCount frames);
    UInt32 stride() const;  // samples between two frames of one channel

    // One buffer per channel for non-interleaved formats, one for interleaved ones.
    const AudioBufferList* audioBufferList() const { return mList; }
    AudioBufferList* mutableAudioBufferList() { return mList; }
    // Channel pointers of a float32 buffer, else null.
    float* const* floatChannelData() const;

private:
    AVAudioPCMBuffer(const AVAudioFormat& format, AVAudioFrameCount capacity);

    AVAudioFormat mFormat;
    AVAudioFrameCount mCapacity;
    AVAudioFrameCount mLength = 0;
    std::unique_ptr<UInt8[]> mStorage;
    std::unique_ptr<UInt8[]> mListStorage;
    AudioBufferList* mList = nullptr;
    std::unique_ptr<float*[]> mFloatChannels;
};

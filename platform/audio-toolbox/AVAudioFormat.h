#pragma once
// AVFoundation's audio format of the audio-toolbox stand-in (it lives here beside the units that
// need it): a linear-PCM stream description. The standard format is 32-bit float, native endian,
// non-interleaved. A value class; any thread.

#include "core-audio/CoreAudioTypes.h"

typedef UInt32 AVAudioChannelCount;
typedef UInt32 AVAudioFrameCount;

enum AVAudioCommonFormat : UInt32 {
    AVAudioOtherFormat = 0,
    AVAudioPCMFormatFloat32 = 1,
    AVAudioPCMFormatFloat64 = 2,
    AVAudioPCMFormatInt16 = 3,
    AVAudioPCMFormatInt32 = 4,
};

class AVAudioFormat {
public:
    // The standard format (initStandardFormatWithSampleRate:channels:).
    AVAudioFormat(double sampleRate, AVAudioChannelCount channels);
    // Any linear-PCM description (initWithStreamDescription:).
    explicit AVAudioFormat(const AudioStreamBasicDescription& description);

    double sampleRate() const { return mDescription.mSampleRate; }
    AVAudioChannelCount channelCount() const { return mDescription.mChannelsPerFrame; }
    bool isInterleaved() const;
    bool isStandard() const;
    AVAudioCommonFormat commonFormat() const;
    const AudioStreamBasicDescription* streamDescription() const { return &mDescription; }

    bool operator==(const AVAudioFormat& other) const;  // isEqual:

private:
    AudioStreamBasicDescription mDescription{};
};

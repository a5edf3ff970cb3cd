// A PCM audio format: sample rate, channel count, channel mask, sample type and interleaving.
//
// Threads: a value; any thread.
#pragma once

#include "av-engine/NVAVMediaFormat.h"
#include "device-support/NVAVTime.h"

#include <cstdint>

enum NVAVAudioSampleType : int32_t {
    NVAVAudioSampleTypeNone = 0,
    NVAVAudioSampleTypeInt16 = 1,  // 16-bit signed integer ("short")
    NVAVAudioSampleTypeFloat = 2,  // 32-bit float
};

class NVAVAudioFormat : public NVAVMediaFormat {
public:
    NVAVAudioFormat() = default;
    NVAVAudioFormat(uint32_t sampleRate, uint32_t channels, NVAVAudioSampleType sampleType, uint32_t channelMask,
                    bool nonInterleaved = false);

    // True for an audio format of equal sample rate, channel count and sample type.
    bool IsMediaFormat(const std::shared_ptr<NVAVMediaFormat>& other) const override;

    // 16, 32, or 0 for an invalid sample type.
    uint32_t GetBitsPerSample() const;
    uint32_t GetBytesPerFrame() const { return GetBitsPerSample() * channels / 8; }

    // Frames covering the duration, rounded up (1 us at 48 kHz is 1 frame).
    long long GetFramesFromDuration(const NVAVDuration& duration) const;
    // Bytes of whole frames covering the duration.
    long long GetSizeFromDuration(const NVAVDuration& duration) const;
    // The duration of size bytes, truncated to whole microseconds; 0 for a format without frames
    // or rate (a format with an invalid sample type, no channels or no rate has no duration).
    NVAVDuration GetDurationFromSize(long long size) const;

    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t channelMask = 0;
    NVAVAudioSampleType sampleType = NVAVAudioSampleTypeNone;
    bool nonInterleaved = false;
};

#pragma once
// One block of captured sound as the io block receives it: frameCount frames of channelCount
// interleaved 32-bit float channels at sampleRate. Valid only during the io block's call.

#include <cstdint>

class ARKBuffer {
public:
    ARKBuffer(const float* samples, uint32_t frameCount, uint32_t channelCount, double sampleRate)
        : samples_(samples), frameCount_(frameCount), channelCount_(channelCount), sampleRate_(sampleRate) {}
    uint32_t frameCount() const { return frameCount_; }
    uint32_t channelCount() const { return channelCount_; }
    double sampleRate() const { return sampleRate_; }
    const float* samples() const { return samples_; }

private:
    const float* samples_;
    uint32_t frameCount_;
    uint32_t channelCount_;
    double sampleRate_;
};

// Meters the peak level of every channel of interleaved sample buffers (with a decaying hold)
// and applies a linear gain per channel on the way. Valid for 1 to 8 channels; an invalid
// processor answers 0, -144 dB or false and measures nothing. Samples of channels whose gain
// is 1 are left untouched.
//
// Threads: MeasureAudioLevel on the media thread, the rest on any thread; every operation
// takes the processor's recursive lock.
#pragma once

#include "portable-core/objects/CCountedPtr.h"
#include "portable-core/threads/CNplThreadMutex.h"

#include "sample-formats/types/CSampleType.h"

#include <cstdint>
#include <memory>

class CNplAudioFilter_Level;
class CSampleFunnel;

class CNplAudioProcessor {
public:
    CNplAudioProcessor(const CSampleType& sampleType, int channels, int sampleRate);
    virtual ~CNplAudioProcessor();
    CNplAudioProcessor(const CNplAudioProcessor&) = delete;
    CNplAudioProcessor& operator=(const CNplAudioProcessor&) = delete;

    // The last rate SetDecreaseDbPerSecond accepted (10 before any: 0.01 dB per 1 ms step).
    virtual bool GetDecreaseDbPerSecond(double* decibelsPerSecond);
    // False for d <= 0 or an invalid processor.
    virtual bool SetDecreaseDbPerSecond(double decibelsPerSecond);
    // Linear level; channel -1 is the mean of all channels.
    virtual double GetAudioLevel(int channel);
    virtual double GetAudioLevelDecibel(int channel);
    // Runs bytes / sample size samples through the level filters; the channel position
    // carries over between calls.
    virtual void MeasureAudioLevel(void* samples, int byteCount);
    virtual double GetGainNorm(int channel);
    virtual double GetGainDB(int channel);
    // Channel -1: every channel. A gain outside 0..1 is ignored (still true).
    virtual bool SetGainNorm(double gain, int channel);
    virtual bool SetGainDB(double decibels, int channel);
    virtual void Reset();

private:
    int32_t m_sampleType;
    int32_t m_sampleRate = 0;
    int8_t m_channels = 0;
    double m_decreaseDbPerSecond = 10.0;
    bool m_valid = false;
    std::unique_ptr<CSampleFunnel> m_processing;
    std::unique_ptr<CCountedPtr<CNplAudioFilter_Level>[]> m_levels;
    CNplThreadMutex m_lock;
    // The channel of the next sample measured (the interleaved filter's own position).
    int32_t m_channelPosition = 0;
    // Samples are measured here; only those of channels whose gain is not 1 are copied back.
    alignas(16) uint8_t m_scratch[4096];
};

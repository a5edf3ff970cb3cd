// One channel's peak level with a decaying hold, and a linear gain applied on the way.
// The level falls by one decay step every (sample rate / 1000 + 1) samples.
//
// Threads: Apply on the measuring thread; the processor serialises the rest under its lock.
#pragma once

#include "sample-formats/filters/CSampleFunnelFilter.h"

#include <cstdint>

class CNplAudioFilter_Level : public CSampleFunnelFilter {
public:
    explicit CNplAudioFilter_Level(int sampleRate);
    ~CNplAudioFilter_Level() override;

    double Apply(double sample) override;
    virtual void Reset();
    virtual double GetAudioLevel() const { return m_level; }
    // 20 log10 of the level in single precision, never below -144.
    virtual double GetAudioLevelDecibel() const;
    // Decay factor 10^(d / -20) per step, in single precision.
    virtual void SetDecreaseDbMs(double decibelsPerStep);
    virtual double GetGainNorm() const { return m_gain; }
    // Only 0 <= gain <= 1 is taken; anything else is ignored.
    virtual void SetGainNorm(double gain);

private:
    int32_t m_samplesPerStep;
    uint32_t m_counter = 0;
    double m_level = 0.0;
    double m_decay = 0.0;
    double m_gain = 1.0;
};

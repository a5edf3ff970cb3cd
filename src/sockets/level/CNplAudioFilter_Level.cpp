/*
 * Tracks a channel's peak while scaling its samples. Apply measures after the gain, raises the
 * level at once and lets it fall only on a step, when m_counter has run its course.
 */
#include "sockets/level/CNplAudioFilter_Level.h"

#include <algorithm>
#include <cmath>

CNplAudioFilter_Level::CNplAudioFilter_Level(int sampleRate) : m_samplesPerStep(sampleRate / 1000)
{
    // 0.01 dB per step is a factor of about 0.99885.
    SetDecreaseDbMs(0.01);
}

CNplAudioFilter_Level::~CNplAudioFilter_Level() = default;

double CNplAudioFilter_Level::Apply(double sample)
{
    const double y = sample * m_gain;
    const double a = std::fabs(y);
    // At 48000 Hz m_samplesPerStep is 48, so n runs from 0 to 48 and the 49th sample makes the
    // step.
    const uint32_t n = m_counter++;
    if (n >= static_cast<uint32_t>(m_samplesPerStep)) {
        m_counter = 0;
        if (m_level > a)
            m_level *= m_decay;
        else
            m_level = a;
    } else if (a > m_level) {
        m_level = a;
    }
    return y;
}

void CNplAudioFilter_Level::Reset()
{
    m_counter = 0;
    m_level = 0.0;
}

double CNplAudioFilter_Level::GetAudioLevelDecibel() const
{
    if (m_level == 0.0)
        return -144.0;
    return std::max(20.0f * std::log10(static_cast<float>(m_level)), -144.0f);
}

void CNplAudioFilter_Level::SetDecreaseDbMs(double decibelsPerStep)
{
    m_decay = std::pow(10.0f, static_cast<float>(decibelsPerStep) / -20.0f);
}

void CNplAudioFilter_Level::SetGainNorm(double gain)
{
    // NaN fails both comparisons, so it leaves the old gain too.
    if (gain >= 0.0 && gain <= 1.0)
        m_gain = gain;
}

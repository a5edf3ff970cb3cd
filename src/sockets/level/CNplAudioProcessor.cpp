#include "sockets/level/CNplAudioProcessor.h"

#include "sockets/level/CNplAudioFilter_Level.h"

#include "portable-core/threads/CNplThreadMutexLock.h"
#include "sample-formats/filters/CInterleavedFilter.h"
#include "sample-formats/funnels/CSampleFunnel.h"
#include "sample-formats/funnels/SampleTypeConverterFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

double Decibels(double level)
{
    if (level == 0.0)
        return -144.0;
    return std::max(20.0f * std::log10(static_cast<float>(level)), -144.0f);
}

}  // namespace

CNplAudioProcessor::CNplAudioProcessor(const CSampleType& sampleType, int channels, int sampleRate)
    : m_sampleType(sampleType.GetId())
{
    if (channels < 1 || channels > 8)
        return;
    m_valid = true;
    m_channels = static_cast<int8_t>(channels);
    m_sampleRate = sampleRate;
    m_levels.reset(new CCountedPtr<CNplAudioFilter_Level>[channels]);
    CCountedPtr<CSampleFunnelFilter> filters[8];
    for (int c = 0; c < channels; ++c) {
        m_levels[c] = CCountedPtr<CNplAudioFilter_Level>(new CNplAudioFilter_Level(sampleRate));
        filters[c] = CCountedPtr<CSampleFunnelFilter>(m_levels[c].get());
    }
    const CCountedPtr<CSampleFunnelFilter> interleaved(new CInterleavedFilter(channels, filters));
    m_processing.reset(NplAudio_CreateAudioProcessingFilter(sampleType, interleaved));
}

CNplAudioProcessor::~CNplAudioProcessor()
{
    m_valid = false;
    if (m_levels)
        for (int c = m_channels - 1; c >= 0; --c)
            m_levels[c] = nullptr;
    m_levels.reset();
    m_processing.reset();
}

bool CNplAudioProcessor::GetDecreaseDbPerSecond(double* decibelsPerSecond)
{
    CNplThreadMutexLock lock(m_lock);
    if (decibelsPerSecond != nullptr)
        *decibelsPerSecond = m_decreaseDbPerSecond;
    return true;
}

bool CNplAudioProcessor::SetDecreaseDbPerSecond(double decibelsPerSecond)
{
    CNplThreadMutexLock lock(m_lock);
    if (!(decibelsPerSecond > 0.0) || !m_valid || !m_levels)
        return false;
    m_decreaseDbPerSecond = decibelsPerSecond;
    for (int c = 0; c < m_channels; ++c)
        m_levels[c]->SetDecreaseDbMs(decibelsPerSecond / 1000.0);
    return true;
}

double CNplAudioProcessor::GetAudioLevel(int channel)
{
    if (channel > 7 || !m_valid)
        return 0.0;
    CNplThreadMutexLock lock(m_lock);
    if (!m_levels)
        return 0.0;
    if (channel == -1) {
        double sum = 0.0;
        for (int c = 0; c < m_channels; ++c)
            sum += m_levels[c]->GetAudioLevel();
        return sum / m_channels;
    }
    if (channel < 0 || channel >= m_channels)
        return 0.0;
    return m_levels[channel]->GetAudioLevel();
}

double CNplAudioProcessor::GetAudioLevelDecibel(int channel)
{
    return Decibels(GetAudioLevel(channel));
}

bool CNplAudioProcessor::AllGainsUnity() const
{
    for (int c = 0; c < m_channels; ++c)
        if (m_levels[c]->GetGainNorm() != 1.0)
            return false;
    return true;
}

void CNplAudioProcessor::MeasureAudioLevel(void* samples, int byteCount)
{
    if (samples == nullptr || !m_valid || byteCount <= 0)
        return;
    CNplThreadMutexLock lock(m_lock);
    if (!m_processing)
        return;
    const int size = CSampleType(m_sampleType).GetSize();
    if (size <= 0)
        return;
    const int count = byteCount / size;
    if (!AllGainsUnity()) {
        m_processing->FunnelBuffer(samples, nullptr, count);
        return;
    }
    // The same-type mapping is not exact for integers, so measure a copy.
    const int perPass = static_cast<int>(sizeof m_scratch) / size;
    const auto* in = static_cast<const uint8_t*>(samples);
    for (int done = 0; done < count;) {
        const int n = std::min(perPass, count - done);
        std::memcpy(m_scratch, in + static_cast<size_t>(done) * size, static_cast<size_t>(n) * size);
        m_processing->FunnelBuffer(m_scratch, nullptr, n);
        done += n;
    }
}

double CNplAudioProcessor::GetGainNorm(int channel)
{
    if (channel > 7 || !m_valid || channel < 0 || channel >= m_channels)
        return 0.0;
    CNplThreadMutexLock lock(m_lock);
    return m_levels ? m_levels[channel]->GetGainNorm() : 0.0;
}

double CNplAudioProcessor::GetGainDB(int channel)
{
    const double gain = GetGainNorm(channel);
    if (gain == 0.0)
        return -144.0;
    return 20.0f * std::log10(static_cast<float>(gain));
}

bool CNplAudioProcessor::SetGainNorm(double gain, int channel)
{
    if (channel > 7 || !m_valid)
        return false;
    CNplThreadMutexLock lock(m_lock);
    if (!m_levels)
        return false;
    if (channel == -1) {
        for (int c = 0; c < m_channels; ++c)
            m_levels[c]->SetGainNorm(gain);
    } else if (channel >= 0 && channel < m_channels) {
        m_levels[channel]->SetGainNorm(gain);
    }
    return true;
}

bool CNplAudioProcessor::SetGainDB(double decibels, int channel)
{
    return SetGainNorm(std::pow(10.0f, static_cast<float>(decibels) / 20.0f), channel);
}

void CNplAudioProcessor::Reset()
{
    CNplThreadMutexLock lock(m_lock);
    if (m_valid && m_levels)
        for (int c = 0; c < m_channels; ++c)
            m_levels[c]->Reset();
}

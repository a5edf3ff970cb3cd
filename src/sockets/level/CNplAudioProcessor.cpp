/*
 * Builds one level filter per channel, joins them in an interleaved filter and runs sample buffers
 * through that chain. The level filters are held twice, by the chain that feeds them and by
 * m_levels, through which gains, decay and levels are set and read. MeasureAudioLevel holds the
 * lock for a whole buffer, so a gain set meanwhile takes effect with the next one.
 * m_channelPosition must move in step with the interleaved filter, or scaled samples of the wrong
 * channel would be copied back.
 */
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

// A channel count outside 1 to 8 returns early and leaves m_valid false and both pointers null,
// which the other methods test before use.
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
        // Shares the object in m_levels[c] rather than making a second filter, so settings made
        // there act on the samples in the chain.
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
    // Written as a negated comparison so that NaN is refused as well.
    if (!(decibelsPerSecond > 0.0) || !m_valid || !m_levels)
        return false;
    m_decreaseDbPerSecond = decibelsPerSecond;
    // The filters take decibels per step of about 1 ms: 20 dB per second becomes 0.02.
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
    // The mean is taken over linear levels, and GetAudioLevelDecibel converts that mean: levels
    // 1.0 and 0.0 give 0.5, or about -6 dB.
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
    // Bytes of an incomplete last sample are ignored: 7 bytes of 2-byte samples make 3 samples.
    const int count = byteCount / size;
    // The same-type mapping is not exact for integers, so a copy is measured, and only the
    // samples of channels whose gain is not 1 go back into the caller's buffer: channels at
    // unity stay bit-exact.
    bool scaled[8] = {};
    bool anyScaled = false;
    for (int c = 0; c < m_channels; ++c) {
        scaled[c] = m_levels[c]->GetGainNorm() != 1.0;
        anyScaled = anyScaled || scaled[c];
    }
    // A pass may end in the middle of a frame: 3-byte samples fit 1365 times into the scratch
    // buffer, so with two channels the next pass starts on the other channel.
    const int perPass = static_cast<int>(sizeof m_scratch) / size;
    auto* io = static_cast<uint8_t*>(samples);
    for (int done = 0; done < count;) {
        const int n = std::min(perPass, count - done);
        uint8_t* at = io + static_cast<size_t>(done) * size;
        std::memcpy(m_scratch, at, static_cast<size_t>(n) * size);
        // Runs even when all gains are 1, because this call is also what updates the levels.
        m_processing->FunnelBuffer(m_scratch, nullptr, n);
        if (anyScaled) {
            int channel = m_channelPosition;
            for (int i = 0; i < n; ++i) {
                if (scaled[channel])
                    std::memcpy(at + static_cast<size_t>(i) * size, m_scratch + static_cast<size_t>(i) * size,
                                static_cast<size_t>(size));
                if (++channel == m_channels)
                    channel = 0;
            }
        }
        // The interleaved filter's channel position carries over between calls; so does ours.
        m_channelPosition = (m_channelPosition + n) % m_channels;
        done += n;
    }
}

double CNplAudioProcessor::GetGainNorm(int channel)
{
    // Unlike GetAudioLevel, -1 has no meaning here and gives 0, as does any channel out of range.
    if (channel > 7 || !m_valid || channel < 0 || channel >= m_channels)
        return 0.0;
    CNplThreadMutexLock lock(m_lock);
    return m_levels ? m_levels[channel]->GetGainNorm() : 0.0;
}

double CNplAudioProcessor::GetGainDB(int channel)
{
    const double gain = GetGainNorm(channel);
    // The logarithm of 0 is minus infinity, so silence gets a fixed value; other gains are not
    // clamped.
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
    // A channel of 7 or less that the stream does not have changes nothing but still returns true:
    // with two channels, 5 gives true and 8 gives false.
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
    // Positive decibels give a gain above 1, which the level filter ignores: -6 becomes about
    // 0.501 and is taken, +6 becomes about 1.995 and is not.
    return SetGainNorm(std::pow(10.0f, static_cast<float>(decibels) / 20.0f), channel);
}

// Clears levels and step counters only. Gains and decay stay, and so does m_channelPosition, since
// the interleaved filter's position is not reset here either.
void CNplAudioProcessor::Reset()
{
    CNplThreadMutexLock lock(m_lock);
    if (m_valid && m_levels)
        for (int c = 0; c < m_channels; ++c)
            m_levels[c]->Reset();
}

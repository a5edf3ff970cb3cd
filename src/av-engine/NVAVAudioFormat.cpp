/*
 * Converts between durations, frames and bytes for PCM audio and decides whether two formats
 * match. Byte sizes rest on the frame size, which rests on the sample width, so a sample type
 * without a width gives zero bytes for every duration. Time to frames rounds up while bytes to
 * time truncates, so a round trip can change the value: at 48 kHz, 1 us becomes one frame, and
 * that frame reads back as 20 us.
 */
#include "av-engine/NVAVAudioFormat.h"

#include "av-engine/NVAVCommonConstants.h"

#include <cmath>

bool NVAVMediaFormat::IsMediaFormat(const std::shared_ptr<NVAVMediaFormat>&) const
{
    return false;
}

NVAVAudioFormat::NVAVAudioFormat(uint32_t sampleRate_, uint32_t channels_, NVAVAudioSampleType sampleType_,
                                 uint32_t channelMask_, bool nonInterleaved_)
    : sampleRate(sampleRate_), channels(channels_), channelMask(channelMask_), sampleType(sampleType_),
      nonInterleaved(nonInterleaved_)
{
}

bool NVAVAudioFormat::IsMediaFormat(const std::shared_ptr<NVAVMediaFormat>& other) const
{
    // The cast gives null for a null pointer or another kind of format, which then compares as
    // different. Channel mask and interleaving do not take part in the comparison.
    const auto* audio = dynamic_cast<const NVAVAudioFormat*>(other.get());
    return audio != nullptr && audio->sampleRate == sampleRate && audio->channels == channels &&
           audio->sampleType == sampleType;
}

uint32_t NVAVAudioFormat::GetBitsPerSample() const
{
    switch (sampleType) {
    case NVAVAudioSampleTypeInt16: return 16;
    case NVAVAudioSampleTypeFloat: return 32;
    default: return 0;
    }
}

long long NVAVAudioFormat::GetFramesFromDuration(const NVAVDuration& duration) const
{
    return static_cast<long long>(std::ceil(double(duration.Microseconds()) * (double(sampleRate) / 1000000.0)));
}

long long NVAVAudioFormat::GetSizeFromDuration(const NVAVDuration& duration) const
{
    return static_cast<long long>(GetBytesPerFrame()) * GetFramesFromDuration(duration);
}

NVAVDuration NVAVAudioFormat::GetDurationFromSize(long long size) const
{
    const long long bytesPerFrame = GetBytesPerFrame();
    if (bytesPerFrame == 0 || sampleRate == 0)
        return NVAVDuration(0);
    // Multiplying before dividing keeps the fraction: 192 bytes of 16-bit stereo at 48 kHz give
    // 48000000 / 48000 = 1000 us.
    return NVAVDuration((size * 1000000 / bytesPerFrame) / static_cast<long long>(sampleRate));
}

const NVAVAudioFormat& NVAVAudioFormatStereoInt16()
{
    static const NVAVAudioFormat format(48000, 2, NVAVAudioSampleTypeInt16, 0);
    return format;
}

const NVAVAudioFormat& NVAVAudioFormatStereoFloat()
{
    static const NVAVAudioFormat format(48000, 2, NVAVAudioSampleTypeFloat, 0);
    return format;
}

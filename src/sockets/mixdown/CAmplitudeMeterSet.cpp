#include "sockets/mixdown/CAmplitudeMeterSet.h"

#include "sample-loops/USLRecords.h"

#include <algorithm>
#include <cmath>

namespace {

inline int16_t Swapped(int16_t value)
{
    const auto bits = static_cast<uint16_t>(value);
    return static_cast<int16_t>(static_cast<uint16_t>((bits >> 8) | (bits << 8)));
}

}  // namespace

CAmplitudeMeterSet::CAmplitudeMeterSet(const CSoundTraits& traits, int32_t period)
    : CSoundTraits(traits), m_meters(new CAmplitudeMeter[std::max(traits.GetChannels(), 1)]),
      m_period(std::max(period, 1))
{
}

CAmplitudeMeterSet::~CAmplitudeMeterSet() = default;

void CAmplitudeMeterSet::Accumulate(const CFrameConstPointer& frames, Int64 count)
{
    const void* address = frames.GetRawAddress();
    const int channels = GetChannels();
    const int32_t type = GetSampleType().GetId();
    if (address == nullptr || count < 1 || channels < 1 || (type != 2 && type != 6 && type != 14))
        return;
    int32_t burst = 0;
    Int64 inPeriod = 0;
    const auto* shorts = static_cast<const int16_t*>(address);
    const auto* floats = static_cast<const float*>(address);
    for (Int64 f = 0; f < count; ++f) {
        for (int c = 0; c < channels; ++c) {
            const Int64 i = f * channels + c;
            CAmplitudeMeter& meter = m_meters[c];
            float magnitude;
            float square;
            bool clipped;
            if (type == 6) {
                const float x = floats[i];
                magnitude = std::fabs(x);
                square = x * x;
                clipped = magnitude >= 1.0f;
            } else {
                const int16_t s = type == 2 ? shorts[i] : Swapped(shorts[i]);
                magnitude = s >= 0 ? float(s) / 32767.0f : -float(s) / 32768.0f;
                square = float(int32_t(s) * int32_t(s)) * kUSLShortSquareScale;
                clipped = USLIsClippedShort(s);
            }
            meter.peak = std::max(meter.peak, magnitude);
            ++meter.sampleCount;
            meter.sumOfSquares += square;
            if (clipped) {
                ++meter.clipCount;
                ++burst;
            }
            meter.largestClipBurst = std::max(meter.largestClipBurst, burst);
        }
        if (++inPeriod == m_period) {
            inPeriod = 0;
            burst = 0;
        }
    }
}

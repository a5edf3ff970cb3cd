/*
 * Adds interleaved frames to per-channel peak, square sum and clip counts. Accumulate checks the
 * format, lets AccumulatePeriods take as many whole periods as the kernels can handle, and runs
 * the remaining frames through a scalar loop. Both paths add to the same m_meters, so a call may
 * be split between them at any period boundary. A return of 0 from AccumulatePeriods is no error:
 * the loop then does everything.
 */
#include "sockets/mixdown/CAmplitudeMeterSet.h"

#include "sockets/data/ByteSwap.h"

#include "sample-loops/USLRecords.h"
#include "sample-loops/USoundLoops.h"

#include <algorithm>
#include <cmath>

CAmplitudeMeterSet::CAmplitudeMeterSet(const CSoundTraits& traits, int32_t period)
    : CSoundTraits(traits), m_meters(new CAmplitudeMeter[std::max(traits.GetChannels(), 1)]),
      m_period(std::max(period, 1))
{
}

CAmplitudeMeterSet::~CAmplitudeMeterSet() = default;

Int64 CAmplitudeMeterSet::AccumulatePeriods(const void* address, Int64 count)
{
    const int channels = GetChannels();
    const int32_t type = GetSampleType().GetId();
    if (channels > 8)
        return 0;
    // A group is one load of 8 samples (whole frames); a kernel block is one period.
    const int framesPerGroup = channels == 8 ? 1 : 8 / channels;
    // A period must be a whole number of groups. Stereo has 4 frames per group, so a period of 480
    // gives 120 groups, while 441 leaves a remainder and goes to the loop.
    if (m_period % framesPerGroup != 0)
        return 0;
    const int groupsPerPeriod = m_period / framesPerGroup;
    // Each lane counts at most one clip per group in 16 bits, and the channel's lanes (up to 8)
    // are summed in 16 bits too: 8191 groups a call keep both below 65536.
    const Int64 periodsPerCall = 8191 / groupsPerPeriod;
    if (groupsPerPeriod < 1 || periodsPerCall < 1)
        return 0;
    const int32_t sampleBytes = type == 6 ? 4 : 2;
    const int32_t frameBytes = channels * sampleBytes;
    const int32_t groupBytes = framesPerGroup * frameBytes;
    Int64 periods = count / m_period;
    Int64 done = 0;
    const auto* data = static_cast<const uint8_t*>(address);
    while (periods > 0) {
        const Int64 n = std::min(periods, periodsPerCall);
        USLAmpMeterIteration it{};
        it.data = data;
        it.end = nullptr;
        it.channelCount = channels;
        it.blockCount = static_cast<int32_t>(n);
        it.stepsPerBlock = groupsPerPeriod;
        it.stepBytes = groupBytes;
        // The step counts as well as the start: three int16 channels step 2 frames or 12 bytes, so
        // the second group would be misaligned even from an aligned start.
        const bool aligned = reinterpret_cast<uintptr_t>(data) % 16 == 0 && groupBytes % 16 == 0;
        if (type == 6)
            aligned ? USoundLoops::FastAccumulateAlignedFloats(&it) : USoundLoops::FastAccumulateUnalignedFloats(&it);
        else if (type == 2)
            aligned ? USoundLoops::FastAccumulateNativeAlignedShorts(&it)
                    : USoundLoops::FastAccumulateNativeUnalignedShorts(&it);
        else
            aligned ? USoundLoops::FastAccumulateSwappedAlignedShorts(&it)
                    : USoundLoops::FastAccumulateSwappedUnalignedShorts(&it);
        if (it.end == nullptr)
            break;  // no kernel ran: the samples go through the loop
        const Int64 frames = n * m_period;
        for (int c = 0; c < channels; ++c) {
            CAmplitudeMeter& meter = m_meters[c];
            meter.peak = std::max(meter.peak, it.peak[c]);
            meter.sumOfSquares += it.sumOfSquares[c];
            // Read as unsigned 16-bit, so that a count above 32767 does not turn negative.
            meter.clipCount += static_cast<uint16_t>(it.clipCount[c]);
            meter.sampleCount += static_cast<int32_t>(frames);
            meter.largestClipBurst = std::max<int32_t>(meter.largestClipBurst, static_cast<uint16_t>(it.clipPeak[c]));
        }
        data += frames * frameBytes;
        done += frames;
        periods -= n;
    }
    return done;
}

void CAmplitudeMeterSet::Accumulate(const CFrameConstPointer& frames, Int64 count)
{
    const void* address = frames.GetRawAddress();
    const int channels = GetChannels();
    const int32_t type = GetSampleType().GetId();
    if (address == nullptr || count < 1 || channels < 1 || (type != 2 && type != 6 && type != 14))
        return;
    // The loop continues at the first frame the kernels left, which is a period boundary, so
    // inPeriod can start at 0. Periods are counted afresh in each call; a burst is not carried
    // over to the next one.
    const Int64 vectorFrames = AccumulatePeriods(address, count);
    address = static_cast<const uint8_t*>(address) + vectorFrames * channels * (type == 6 ? 4 : 2);
    count -= vectorFrames;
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
                const int16_t s = type == 2 ? shorts[i] : SwappedInt16(shorts[i]);
                // The two divisors make 32767 and -32768 both read exactly 1.0.
                magnitude = s >= 0 ? float(s) / 32767.0f : -float(s) / 32768.0f;
                // The product fits in 32 bits even for -32768, where it is 1073741824.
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
            // The counter runs across channels: if both stereo channels clip in three frames of
            // one period, the left meter ends at 5 and the right at 6.
            meter.largestClipBurst = std::max(meter.largestClipBurst, burst);
        }
        if (++inPeriod == m_period) {
            inPeriod = 0;
            burst = 0;
        }
    }
}

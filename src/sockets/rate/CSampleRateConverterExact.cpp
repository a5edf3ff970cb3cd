/*
 * Computes each output frame from a window of N input frames around its exact input position,
 * reading the input through a cache with N frames of margin at either end. A read is split into
 * blocks small enough for the cache; each block works out its input range, trims itself to what
 * the input can give, then copies or filters. The input offset shifts the mapping between input
 * and output positions in reads, lengths and sideband data alike. Changes build a replacement
 * cache before they touch the current state.
 */
#include "sockets/rate/CSampleRateConverterExact.h"

#include "sockets/buffers/CDataCachingBuffer.h"
#include "sockets/core/SocketResults.h"
#include "sockets/rate/ExactRateMath.h"
#include "sockets/rate/ResampleBlock.h"
#include "sockets/sound/CSoundConverterInputSocket.h"

#include <algorithm>

namespace {

using ExactRateMath::MulDiv;

// value x multiplier / divisor rounded toward minus infinity (divisor > 0): the input frame at
// or before an output's exact input position, also for outputs before position 0.
Int64 FloorMulDiv(Int64 value, Int64 multiplier, Int64 divisor)
{
    const Int64 product = value * multiplier;
    if (divisor == 0)
        return product;
    const Int64 quotient = product / divisor;
    // Output -1 at M / L = 147 / 160 gives -147 / 160 = 0 with a remainder, corrected to input
    // frame -1.
    return (product % divisor != 0 && product < 0) ? quotient - 1 : quotient;
}

}  // namespace

CSampleRateConverterExact::CSampleRateConverterExact(const CCountedPtr<CSoundPullSocket>& source,
                                                     const CResamplingFilterSpec& spec, bool doubleCoefficients,
                                                     Int64 cacheFrames, int maxGranules, Int64 inputOffset)
    : CSampleRateConverterBase(source, spec),
      CSampleRateConverterExactBase(spec, doubleCoefficients),
      m_inputOffset(inputOffset)
{
    // The block bound (cache - N - 15) x L / M must allow at least one output frame.
    if (cacheFrames <= Int64(spec.tapsPerPhase) + 15)
        NPLThrow(kSocketParameterError);
    // The base constructor has already thrown for a null source, so MakeCache can dereference it.
    m_cache = MakeCache(source, cacheFrames, maxGranules, spec.tapsPerPhase);
}

CSampleRateConverterExact::~CSampleRateConverterExact()
{
    m_cache.reset();
}

std::unique_ptr<CDataCachingBuffer> CSampleRateConverterExact::MakeCache(const CCountedPtr<CSoundPullSocket>& source,
                                                                          Int64 frames, int maxGranules,
                                                                          int32_t taps) const
{
    CCountedPtr<CSoundPullSocket> input = source;
    const int32_t type = source->GetSampleType().GetId();
    // DoRead handles 16-bit integers (2) and floats (6) directly; other types go through a float
    // converter. Either way the cache's source is a sound socket, which the cast in DoRead relies
    // on.
    if (type != 2 && type != 6)
        input = CCountedPtr<CSoundPullSocket>(new CSoundConverterInputSocket(source, CSampleType(6), nullptr, 4096));
    return std::make_unique<CDataCachingBuffer>(CCountedPtr<CDataPullSocket>(input.get()), frames, 1, maxGranules,
                                                taps, taps);
}

Int64 CSampleRateConverterExact::DoGetFrameCount() const
{
    const Int64 frames = m_cache->GetFrameCount();
    if (frames <= 0)
        return frames;
    // Output frame q reads input q x M / L + offset, so the input ends at output (F - offset) x L / M.
    const Int64 offset = m_inputOffset == kInt64Unknown ? 0 : m_inputOffset;
    // 44100 input frames at 160 / 147 give 48000 outputs; with an offset of 147 it is 43953 x 160
    // / 147 = 47840.
    const Int64 count = MulDiv(frames - offset, interpolation, decimation);
    return count < 1 ? 0 : count;
}

Int64 CSampleRateConverterExact::DoRead(const CSocketReadRequest& request)
{
    if (request.position == kInt64Unknown) {
        request.SetResult(kSocketParameterError, 0, false);
        request.done = -1;
        return request.Emit();
    }
    const Int64 l = interpolation, m = decimation, taps = tapsPerPhase;
    // For N = 120, half is 60 and before is 59: the window runs from 59 frames before input frame
    // b to 60 after it.
    const Int64 half = taps / 2, before = (taps - 1) / 2;
    const Int64 maxOut = MulDiv(m_cache->GetBufferFrames() - taps - 15, l, m);
    const Int64 total = m_cache->GetFrameCount();
    const bool totalKnown = total != kInt64Unknown;
    const auto& input = static_cast<const CSoundPullSocket&>(*m_cache->GetSource());
    const int32_t inputType = input.GetSampleType().GetId();
    const int32_t channels = GetChannels();
    const Int64 offset = m_inputOffset == kInt64Unknown ? 0 : m_inputOffset;
    const CFloatFilterTable* floatTable = floatCoefficients.get();
    const CDoubleFilterTable* doubleTable = doubleCoefficients.get();

    Int64 pos = request.position;
    const Int64 end = pos + request.requested;
    CFramePointer out = request.buffer;
    bool failed = false;
    while (pos < end && maxOut > 0) {
        Int64 n = std::min(end - pos, maxOut);
        const Int64 w = FloorMulDiv(pos, m, l);
        const Int64 b = w + offset;
        // Far enough before the input's start the window holds no input, so silence is written
        // without asking the cache. With N = 120, 160 / 147 and no offset, output -67 has b = -62,
        // and (1 + 320) / 147 clears 2 frames. A count of 0 falls through to the filter.
        if (b <= -half) {
            const Int64 silent = std::min(m != 0 ? (1 - l * (b + half)) / m : 1 - l * (b + half), n);
            if (silent > 0) {
                out = GetFrameOps()->Clear(out, silent);
                pos += silent;
                continue;
            }
        }
        const Int64 first = b - before;
        if (totalKnown && first >= total)
            break;
        // need is the input this block reads; spare is the part of it that fills the window rather
        // than moving it forward.
        Int64 need = MulDiv(n, m, l) + taps;
        Int64 spare = taps;
        const Int64 start = std::max<Int64>(first, 0);
        // The cache starts at frame 0, so frames before it are not requested. At output 0 with N =
        // 120, first is -59 and both counts drop by 59.
        if (first < 0) {
            need += first;
            spare += first;
        }
        if (totalKnown && need > total - start) {
            // The missing frames come from the margin, so spare drops with need. Otherwise a short
            // result below would yield too few outputs.
            spare -= need - (total - start);
            need = total - start;
            // Only outputs whose first tap lies before the input's end are computed (their
            // later taps read the silent margin); q x M / L + offset - before < total.
            const Int64 limit = l * (total + before - offset);
            // Rounds up. For 44100 input frames, N = 120 and 160 / 147, limit is 7065440 and
            // outputs stop before 48065, later than the 48000 of DoGetFrameCount, because those
            // windows still reach real input.
            const Int64 endOfInput = m != 0 ? (limit + m - 1) / m : limit;
            n = std::min(n, endOfInput - pos);
            if (n < 1)
                break;
        }
        if (m_cache->Seek(start) != start)
            break;
        const Int64 got = m_cache->RequestDataWithTimeout(need, request.deadline, request.controlAgent, true, true);
        if (got < 1)
            break;
        if (got < need) {
            // Only complete windows are converted: 500 frames received with spare at 120 move the
            // window 380 frames, about 413 outputs at 160 / 147.
            n = std::min(n, MulDiv(got - spare, l, m));
            if (n < 1)
                break;
        }
        if (request.sidebandList != nullptr) {
            CSidebandList bands;
            m_cache->ReadSidebandData(bands, need, start);
            if (!bands.IsEmpty()) {
                // Input position p belongs to output (p - offset) x L / M.
                const double ratio = m != 0 ? double(l) / double(m) : double(l);
                bands.TranslatePositions(-double(offset) * ratio, ratio);
                // Neighbouring blocks read overlapping input, so the bands are cut to the outputs
                // written in this pass.
                bands.KeepOnlySegment(pos, pos + n);
                *request.sidebandList << bands;
            }
        }
        // Steps back into the front margin when the window starts before frame 0, so in points at
        // the first tap of output pos.
        const CFramePointer in = m_cache->Deref(0).Advanced(first < 0 ? first : 0);
        auto* destination = static_cast<float*>(out.address);
        if (l == m) {
            // Unfiltered: output q takes input frame q x M / L + offset, as the filter would.
            const CFramePointer from = in.Advanced(before);
            const Int64 samples = n * channels;
            if (inputType == 2) {
                const auto* source = static_cast<const int16_t*>(from.address);
                for (Int64 i = 0; i < samples; ++i)
                    destination[i] = static_cast<float>(double(source[i]) * (1.0 / 32768.0));
            } else {
                const auto* source = static_cast<const float*>(from.address);
                std::copy(source, source + samples, destination);
            }
        } else {
            // The phase argument lies between 0 and L - 1, for negative positions too, because w
            // was rounded down: pos = 3 gives 441 - 320 = 121, and pos = -1 gives -147 + 160 = 13.
            if (!ResampleBlock(destination, in.address, inputType, channels, static_cast<int32_t>(pos * m - w * l),
                               static_cast<int32_t>(n), floatTable, doubleTable)) {
                failed = true;
                break;
            }
        }
        out = out.Advanced(n);
        pos += n;
    }
    const Int64 remaining = end - pos;
    const Int64 done = request.requested - remaining;
    if (failed)
        request.SetResult(kSocketParameterError, done, false);
    else if (remaining > 0 && request.deadline.nanoseconds < LXTimeStamp::Now().nanoseconds)
        request.SetResult(kSocketTimedOut, done, false);
    else
        request.SetResult(0, done, false);
    return request.Emit();
}

bool CSampleRateConverterExact::ChangeFilterSpec(const CResamplingFilterSpec& spec, bool useDouble, Int64 inputOffset)
{
    std::unique_ptr<CDataCachingBuffer> cache;
    if (spec.tapsPerPhase > tapsPerPhase) {
        // The margins were sized for the old filter: a longer one gets a new cache.
        const Int64 frames = std::max(m_cache->GetBufferFrames(), Int64(spec.tapsPerPhase) + 16);
        cache = MakeCache(m_source, frames, m_cache->GetMaxGranules(), spec.tapsPerPhase);
    }
    // Overwrites tapsPerPhase, so the comparison with the old filter has to come first. The new
    // cache is installed afterwards, and if building it throws, the old filter and cache are still
    // in place.
    SetFilter(spec, useDouble);
    if (cache)
        m_cache = std::move(cache);
    const int32_t rate = ConvertedRate(m_source->GetSampleRate(), spec);
    if (rate != GetSampleRate())
        SetSampleRate(rate);
    // An unknown offset means keep the current one; ChangeSoundSource relies on this.
    if (inputOffset != kInt64Unknown)
        m_inputOffset = inputOffset;
    return true;
}

bool CSampleRateConverterExact::ChangeSampleRate(int rate, Int64 inputOffset)
{
    // Filter length and window are kept, so the existing cache and its margins still fit.
    const CResamplingFilterSpec spec =
        CResamplingFilterSpec::FromRates(m_source->GetSampleRate(), rate, tapsPerPhase, windowFunction);
    return ChangeFilterSpec(spec, UsesDoubleCoefficients(), inputOffset);
}

bool CSampleRateConverterExact::ChangeSoundSource(const CCountedPtr<CSoundPullSocket>& source)
{
    if (!source)
        return false;
    if (source == m_source)
        return true;
    const bool rateChanges = source->GetSampleRate() != m_source->GetSampleRate();
    std::unique_ptr<CDataCachingBuffer> cache =
        MakeCache(source, m_cache->GetBufferFrames(), m_cache->GetMaxGranules(), tapsPerPhase);
    const CCountedPtr<CSoundPullSocket> old = m_source;
    // Must be set before ChangeFilterSpec, which derives the output rate from m_source. A refusal
    // puts the old source back.
    m_source = source;
    if (rateChanges) {
        // Aims at the current output rate, so readers keep their rate while the ratio changes. The
        // tap count is unchanged, so ChangeFilterSpec makes no cache of its own, and the one built
        // above is installed last.
        const CResamplingFilterSpec spec =
            CResamplingFilterSpec::FromRates(source->GetSampleRate(), GetSampleRate(), tapsPerPhase, windowFunction);
        if (!ChangeFilterSpec(spec, UsesDoubleCoefficients(), kInt64Unknown)) {
            m_source = old;
            return false;
        }
    }
    m_cache = std::move(cache);
    return true;
}

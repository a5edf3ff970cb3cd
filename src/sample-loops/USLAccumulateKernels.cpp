// Amplitude accumulation: per-lane peak, sum of squares and clip counts over eight lanes,
// folded by channel at the end. A step whose 8-sample load would reach past the last block
// is copied into a local step first (its samples beyond the channels' lanes as zeros, which
// no folded result sees), so no load leaves the caller's frames.
#include "sample-loops/USLKernels.h"
#include "sample-loops/USLSimd.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace {

using usl::SwapBytes16;

// Lanes of a step that belong to a channel: 8 for 1, 2 and 4 channels, 6 for 3, K for 5 to 8.
inline int UsedLanes(int k) { return (k == 3) ? 6 : (k >= 5 ? k : 8); }

// Running figures of the eight lanes.
struct FloatLanes {
    __m128 max0 = _mm_setzero_ps(), max1 = _mm_setzero_ps();
    __m128 sum0 = _mm_setzero_ps(), sum1 = _mm_setzero_ps();
    __m128i clip0 = _mm_setzero_si128(), clip1 = _mm_setzero_si128();

    void Step(__m128 x0, __m128 x1)
    {
        __m128 const absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        __m128 const below1 = _mm_set1_ps(0.99999994f);
        __m128 a0 = _mm_and_ps(x0, absMask), a1 = _mm_and_ps(x1, absMask);
        max0 = _mm_max_ps(max0, a0);
        max1 = _mm_max_ps(max1, a1);
        sum0 = _mm_add_ps(sum0, _mm_mul_ps(a0, a0));
        sum1 = _mm_add_ps(sum1, _mm_mul_ps(a1, a1));
        clip0 = _mm_sub_epi32(clip0, _mm_castps_si128(_mm_cmpgt_ps(a0, below1)));
        clip1 = _mm_sub_epi32(clip1, _mm_castps_si128(_mm_cmpgt_ps(a1, below1)));
    }
    void ClearClips() { clip0 = clip1 = _mm_setzero_si128(); }
    void Clips(int16_t out[8]) const
    {
        int32_t c[8];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c), clip0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(c + 4), clip1);
        for (int i = 0; i < 8; ++i)
            out[i] = int16_t(c[i]);
    }
};

struct ShortLanes {
    __m128i min = _mm_setzero_si128(), max = _mm_setzero_si128();
    __m128 sum0 = _mm_setzero_ps(), sum1 = _mm_setzero_ps();
    __m128i clip = _mm_setzero_si128();

    void Step(__m128i x)
    {
        min = _mm_min_epi16(min, x);
        max = _mm_max_epi16(max, x);
        __m128 y0 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
        __m128 y1 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16));
        sum0 = _mm_add_ps(sum0, _mm_mul_ps(y0, y0));
        sum1 = _mm_add_ps(sum1, _mm_mul_ps(y1, y1));
        __m128i full = _mm_or_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16(32767)),
                                    _mm_cmpeq_epi16(x, _mm_set1_epi16(-32768)));
        clip = _mm_sub_epi16(clip, full);
    }
    void ClearClips() { clip = _mm_setzero_si128(); }
    void Clips(int16_t out[8]) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), clip); }
};

// Lanes of channel j, as a list ended by -1.
struct LaneMap {
    int lanes[8][9];  // up to 8 lanes and the end mark
    explicit LaneMap(int k)
    {
        for (auto& l : lanes)
            std::fill(std::begin(l), std::end(l), -1);
        for (int j = 0; j < k && j < 8; ++j) {
            int n = 0;
            int const stride = (k == 1) ? 1 : (k == 2 ? 2 : (k == 3 ? 3 : (k == 4 ? 4 : 8)));
            for (int lane = j; lane < 8 && (k != 3 || lane < 6); lane += stride)
                lanes[j][n++] = lane;
        }
    }
};

// Sum of channel j in the fold order of the lanes: l_k = s_k + s_(k+4).
inline float FoldSum(float const s[8], int k, int j)
{
    auto l = [&](int i) { return s[i] + s[i + 4]; };
    switch (k) {
    case 1: return (l(0) + l(2)) + (l(1) + l(3));
    case 2: return l(j) + l(j + 2);
    case 3: return s[j + 3] + s[j];
    case 4: return l(j);
    default: return s[j];
    }
}

// k is the clamped channel count (1 to 8): the record's own count may be out of range.
void FoldClips(USLAmpMeterIteration* pars, LaneMap const& map, int k, int16_t const laneClips[8])
{
    for (int j = 0; j < k; ++j) {
        uint16_t folded = 0;
        for (int i = 0; map.lanes[j][i] >= 0; ++i)
            folded = uint16_t(folded + uint16_t(laneClips[map.lanes[j][i]]));
        pars->clipCount[j] = int16_t(uint16_t(pars->clipCount[j]) + folded);
        if (int16_t(folded) > pars->clipPeak[j])
            pars->clipPeak[j] = int16_t(folded);
    }
}

template <bool Float, bool Swapped, bool Aligned>
void Accumulate(USLAmpMeterIteration* pars)
{
    constexpr int S = Float ? 4 : 2;
    int32_t const k = pars->channelCount < 1 ? 1 : (pars->channelCount > 8 ? 8 : pars->channelCount);
    int32_t const blocks = pars->blockCount, steps = pars->stepsPerBlock;
    int64_t const stepBytes = pars->stepBytes;
    auto const* data = static_cast<uint8_t const*>(pars->data);

    for (int j = 0; j < 8; ++j) {
        pars->clipPeak[j] = 0;
        pars->clipCount[j] = 0;
        pars->sumOfSquares[j] = 0.0f;
        if (Float || j < k)
            pars->peak[j] = 0.0f;
    }
    if (blocks <= 0 || steps <= 0) {
        pars->end = data;
        return;
    }

    int64_t const totalBytes = int64_t(blocks) * steps * stepBytes;
    int64_t const lastWholeLoad = totalBytes - 8 * S;  // offsets up to here load inside
    int const usedBytes = UsedLanes(k) * S;
    LaneMap const map(k);
    std::conditional_t<Float, FloatLanes, ShortLanes> lanes;

    auto step = [&](uint8_t const* p) {
        if constexpr (Float) {
            __m128 x0, x1;
            if constexpr (Aligned) {
                x0 = _mm_load_ps(reinterpret_cast<float const*>(p));
                x1 = _mm_load_ps(reinterpret_cast<float const*>(p) + 4);
            } else {
                x0 = _mm_loadu_ps(reinterpret_cast<float const*>(p));
                x1 = _mm_loadu_ps(reinterpret_cast<float const*>(p) + 4);
            }
            lanes.Step(x0, x1);
        } else {
            __m128i x = Aligned ? _mm_load_si128(reinterpret_cast<__m128i const*>(p))
                                : _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
            if constexpr (Swapped)
                x = SwapBytes16(x);
            lanes.Step(x);
        }
    };

    int16_t laneClips[8];
    int64_t offset = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        lanes.ClearClips();
        for (int32_t s = 0; s < steps; ++s, offset += stepBytes) {
            if (offset <= lastWholeLoad && offset >= 0) {
                step(data + offset);
            } else {
                alignas(16) uint8_t local[32] = {};
                int64_t const room = totalBytes - offset;
                int64_t const n = std::max<int64_t>(0, std::min<int64_t>(usedBytes, room));
                std::memcpy(local, data + offset, size_t(n));
                step(local);
            }
        }
        lanes.Clips(laneClips);
        FoldClips(pars, map, k, laneClips);
    }
    pars->end = data + totalBytes;

    float sums[8];
    _mm_storeu_ps(sums, lanes.sum0);
    _mm_storeu_ps(sums + 4, lanes.sum1);
    if constexpr (Float) {
        float maxima[8];
        _mm_storeu_ps(maxima, lanes.max0);
        _mm_storeu_ps(maxima + 4, lanes.max1);
        for (int j = 0; j < k; ++j) {
            float m = 0.0f;
            for (int i = 0; map.lanes[j][i] >= 0; ++i)
                m = std::max(m, maxima[map.lanes[j][i]]);
            pars->peak[j] = m;
            pars->sumOfSquares[j] = FoldSum(sums, k, j);
        }
    } else {
        int16_t minima[8], maxima[8];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(minima), lanes.min);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(maxima), lanes.max);
        for (int j = 0; j < k; ++j) {
            int16_t lo = 0, hi = 0;
            for (int i = 0; map.lanes[j][i] >= 0; ++i) {
                lo = std::min(lo, minima[map.lanes[j][i]]);
                hi = std::max(hi, maxima[map.lanes[j][i]]);
            }
            pars->peak[j] = float(std::max(lo * (-1.0 / 32768.0), hi * (1.0 / 32767.0)));
            pars->sumOfSquares[j] = FoldSum(sums, k, j) * kUSLShortSquareScale;
        }
    }
}

}  // namespace

void USLFastAccumulateAlignedFloats_3(USLAmpMeterIteration* pars) { Accumulate<true, false, true>(pars); }
void USLFastAccumulateUnalignedFloats_3(USLAmpMeterIteration* pars) { Accumulate<true, false, false>(pars); }
void USLFastAccumulateNativeAlignedShorts_3(USLAmpMeterIteration* pars) { Accumulate<false, false, true>(pars); }
void USLFastAccumulateSwappedAlignedShorts_3(USLAmpMeterIteration* pars) { Accumulate<false, true, true>(pars); }
void USLFastAccumulateNativeUnalignedShorts_3(USLAmpMeterIteration* pars) { Accumulate<false, false, false>(pars); }
void USLFastAccumulateSwappedUnalignedShorts_3(USLAmpMeterIteration* pars) { Accumulate<false, true, false>(pars); }

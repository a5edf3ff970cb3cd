// Body of the 128-bit fade kernels (eight-lane and four-lane groups), shared by the SSE2
// translation unit and the one built with SSSE3 for the byte shuffle. Internal linkage on
// purpose: each unit keeps its own copy, compiled for its own instruction set.
#pragma once

#include "sample-loops/USLRecords.h"

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include <cstdint>

namespace {

template <bool Shuffle>
inline __m128i SwapBytes16(__m128i v)
{
#if defined(__SSSE3__)
    if constexpr (Shuffle)
        return _mm_shuffle_epi8(v, _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14));
#endif
    __m128i const mask = _mm_set1_epi16(int16_t(0xFF00));
    return _mm_or_si128(_mm_srli_epi16(_mm_and_si128(v, mask), 8), _mm_and_si128(_mm_slli_epi16(v, 8), mask));
}

struct LimiterLanes {
    __m128 t, k, u;
    __m128 Apply(__m128 y) const
    {
        __m128 const sign = _mm_castsi128_ps(_mm_set1_epi32(int32_t(0x80000000u)));
        __m128 const a = _mm_andnot_ps(sign, y);
        __m128 const above = _mm_cmplt_ps(t, a);
        __m128 const e = _mm_sub_ps(a, t);
        __m128 r = _mm_add_ps(_mm_mul_ps(e, _mm_rcp_ps(_mm_add_ps(_mm_mul_ps(e, k), u))), t);
        r = _mm_or_ps(r, _mm_and_ps(y, sign));
        return _mm_or_ps(_mm_and_ps(above, r), _mm_andnot_ps(above, y));
    }
};

// Lanes of float values in sample units to saturated 16-bit integers, nearest and ties to
// even (the default rounding); NaN gives 0.
inline __m128i ToShorts(__m128 y0, __m128 y1)
{
    __m128 const lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
    y0 = _mm_and_ps(y0, _mm_cmpord_ps(y0, y0));
    y1 = _mm_and_ps(y1, _mm_cmpord_ps(y1, y1));
    y0 = _mm_min_ps(_mm_max_ps(y0, lo), hi);
    y1 = _mm_min_ps(_mm_max_ps(y1, lo), hi);
    return _mm_packs_epi32(_mm_cvtps_epi32(y0), _mm_cvtps_epi32(y1));
}

inline __m128 WidenLo(__m128i v) { return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)); }
inline __m128 WidenHi(__m128i v) { return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)); }

// One lane vector: x * G (+ d), limited for the limiter variants; 16-bit values go through
// the limiter normalised by 2^-15 and come back scaled by 32768.
template <bool Mix, bool Short, bool Limited>
inline __m128 FadeLanes(__m128 x, __m128 d, __m128 g, LimiterLanes const& lim)
{
    __m128 y = _mm_mul_ps(x, g);
    if constexpr (Mix)
        y = _mm_add_ps(y, d);
    if constexpr (Limited) {
        if constexpr (Short)
            y = _mm_mul_ps(lim.Apply(_mm_mul_ps(y, _mm_set1_ps(1.0f / 32768.0f))), _mm_set1_ps(32768.0f));
        else
            y = lim.Apply(y);
    }
    return y;
}

// W lanes per block (8 or 4); Format 1-3; Shuffle: SSSE3 byte exchange for format 3.
template <int W, bool Linear, bool Mix, int Format, bool Limited, bool Shuffle>
void VectorFade(USLFadePars* pars)
{
    pars->processed = 0;
    int32_t const c = pars->channelCount;
    // Only counts that divide the block keep one channel pattern per lane.
    if (c >= W || c < 1 || W % c != 0)
        return;
    LimiterLanes lim{};
    if constexpr (Limited)
        lim = {_mm_set1_ps(float(pars->limitThreshold)), _mm_set1_ps(float(pars->limitKnee)),
               _mm_set1_ps(float(pars->limitUnity))};

    double blockStep[8];
    for (int i = 0; i < c; ++i)
        blockStep[i] = pars->ramp[i];
    for (int s = 0; s < W - c; ++s) {
        int const i = s % c;
        blockStep[i] = Linear ? blockStep[i] + pars->ramp[i] : blockStep[i] * pars->ramp[i];
    }
    alignas(16) float laneStep[8];
    for (int j = 0; j < W; ++j)
        laneStep[j] = float(blockStep[j % c]);
    __m128 const step0 = _mm_load_ps(laneStep), step1 = _mm_load_ps(laneStep + 4);

    int64_t const total = int64_t(pars->frameCount) * c;
    if (!pars->destination || total < W || total > INT32_MAX)
        return;
    auto* dst = static_cast<uint8_t*>(pars->destination);
    auto const* src = pars->source ? static_cast<uint8_t const*>(pars->source) : dst;
    constexpr bool kShort = Format != 1;
    constexpr int kBlockBytes = W * (kShort ? 2 : 4);

    int64_t remaining = total;
    for (;;) {
        int64_t const n = remaining < 32 ? remaining : 32;
        if (n < W)
            break;
        int64_t const blocks = n / W;
        remaining -= blocks * W;

        // Lane j = f * c + i takes gain[i] advanced f times, one step after another.
        alignas(16) float laneGain[8] = {};
        for (int i = 0; i < c; ++i) {
            double v = pars->gain[i];
            double const r = pars->ramp[i];
            for (int j = i; j < W; j += c) {
                laneGain[j] = float(v);
                v = Linear ? v + r : v * r;
            }
        }
        for (int i = 0; i < c; ++i) {
            if constexpr (Linear) {
                pars->gain[i] = blockStep[i] * double(blocks) + pars->gain[i];
            } else {
                double power = 1.0, square = blockStep[i];
                for (int64_t b = blocks; b; b >>= 1) {
                    if (b & 1)
                        power *= square;
                    square *= square;
                }
                pars->gain[i] = power * pars->gain[i];
            }
        }
        __m128 g0 = _mm_load_ps(laneGain), g1 = _mm_load_ps(laneGain + 4);

        for (int64_t b = 0; b < blocks; ++b, src += kBlockBytes, dst += kBlockBytes) {
            __m128 const zero = _mm_setzero_ps();
            if constexpr (!kShort) {
                auto const* s = reinterpret_cast<float const*>(src);
                auto* d = reinterpret_cast<float*>(dst);
                __m128 y0 = FadeLanes<Mix, false, Limited>(_mm_loadu_ps(s), Mix ? _mm_loadu_ps(d) : zero, g0, lim);
                if constexpr (W == 8) {
                    __m128 y1 = FadeLanes<Mix, false, Limited>(_mm_loadu_ps(s + 4), Mix ? _mm_loadu_ps(d + 4) : zero, g1, lim);
                    _mm_storeu_ps(d, y0);
                    _mm_storeu_ps(d + 4, y1);
                } else {
                    _mm_storeu_ps(d, y0);
                }
            } else if constexpr (W == 8) {
                __m128i x = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src));
                __m128i dv = Mix ? _mm_loadu_si128(reinterpret_cast<__m128i const*>(dst)) : _mm_setzero_si128();
                if constexpr (Format == 3) {
                    x = SwapBytes16<Shuffle>(x);
                    if constexpr (Mix)
                        dv = SwapBytes16<Shuffle>(dv);
                }
                __m128 y0 = FadeLanes<Mix, true, Limited>(WidenLo(x), WidenLo(dv), g0, lim);
                __m128 y1 = FadeLanes<Mix, true, Limited>(WidenHi(x), WidenHi(dv), g1, lim);
                __m128i out = ToShorts(y0, y1);
                if constexpr (Format == 3)
                    out = SwapBytes16<Shuffle>(out);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
            } else {
                __m128i x = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(src));
                __m128i dv = Mix ? _mm_loadl_epi64(reinterpret_cast<__m128i const*>(dst)) : _mm_setzero_si128();
                if constexpr (Format == 3) {
                    x = SwapBytes16<false>(x);
                    if constexpr (Mix)
                        dv = SwapBytes16<false>(dv);
                }
                __m128 y0 = FadeLanes<Mix, true, Limited>(WidenLo(x), WidenLo(dv), g0, lim);
                __m128i out = ToShorts(y0, y0);
                if constexpr (Format == 3)
                    out = SwapBytes16<false>(out);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
            }
            if constexpr (Linear) {
                g0 = _mm_add_ps(g0, step0);
                g1 = _mm_add_ps(g1, step1);
            } else {
                g0 = _mm_mul_ps(g0, step0);
                g1 = _mm_mul_ps(g1, step1);
            }
        }
    }
    pars->processed = int32_t(total - remaining);
}

}  // namespace

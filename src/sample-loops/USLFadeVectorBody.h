// Body of the 128-bit fade kernels (eight-lane and four-lane groups), shared by the SSE2
// translation unit and the one built with SSSE3 for the byte shuffle. Internal linkage on
// purpose: each unit keeps its own copy, compiled for its own instruction set.
//
// Float lanes are single precision. 16-bit lanes are 64-bit and follow the scalar kernels
// sample for sample (the same gain sequence, product, limiter and rounding), so a 16-bit
// result never depends on which group faded it, and so never on the buffer's address.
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

// One float lane vector: x * G (+ d), limited for the limiter variants.
template <bool Mix, bool Limited>
inline __m128 FadeLanes(__m128 x, __m128 d, __m128 g, LimiterLanes const& lim)
{
    __m128 y = _mm_mul_ps(x, g);
    if constexpr (Mix)
        y = _mm_add_ps(y, d);
    if constexpr (Limited)
        y = lim.Apply(y);
    return y;
}

// The scalar limiter in pairs of 64-bit lanes: the same division and the constant 1.0.
struct LimiterPairs {
    __m128d t, k;
    __m128d Apply(__m128d y) const
    {
        __m128d const sign = _mm_set1_pd(-0.0), zero = _mm_setzero_pd();
        __m128d const a = _mm_andnot_pd(sign, y);
        __m128d const above = _mm_cmplt_pd(t, a);  // false for NaN: passes unchanged
        __m128d const e = _mm_sub_pd(a, t);
        __m128d r = _mm_add_pd(_mm_div_pd(e, _mm_add_pd(_mm_mul_pd(e, k), _mm_set1_pd(1.0))), t);
        r = _mm_xor_pd(r, _mm_and_pd(_mm_cmplt_pd(y, zero), sign));
        return _mm_or_pd(_mm_and_pd(above, r), _mm_andnot_pd(above, y));
    }
};

// Two 16-bit results from two 64-bit lanes of x * g (+ d): limited through the normalised
// value for the limiter variants, then rounded to nearest (ties to even) and saturated, NaN
// giving 0. The two 32-bit results are in the low half.
template <bool Mix, bool Limited>
inline __m128i FadePair(__m128d x, __m128d d, __m128d g, LimiterPairs const& lim)
{
    __m128d y = _mm_mul_pd(x, g);
    if constexpr (Mix)
        y = _mm_add_pd(y, d);
    if constexpr (Limited)
        y = _mm_mul_pd(lim.Apply(_mm_mul_pd(y, _mm_set1_pd(1.0 / 32768.0))), _mm_set1_pd(32768.0));
    y = _mm_and_pd(y, _mm_cmpord_pd(y, y));
    y = _mm_min_pd(_mm_max_pd(y, _mm_set1_pd(-32768.0)), _mm_set1_pd(32767.0));
    return _mm_cvtpd_epi32(y);
}

// Four 16-bit samples (the low four of v) widened to two pairs of 64-bit lanes.
inline void WidenPairs(__m128i v, __m128d& lo, __m128d& hi)
{
    __m128i const wide = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    lo = _mm_cvtepi32_pd(wide);
    hi = _mm_cvtepi32_pd(_mm_srli_si128(wide, 8));
}

// 16-bit blocks of W samples for C channels (C < W, C divides W). Pair p of a block holds
// lanes 2p and 2p + 1. Each channel's gain advances once per frame exactly as in the
// scalar kernels, a serial chain per channel; the record gets the gains that follow the
// last frame faded.
template <int C, int W, bool Linear, bool Mix, int Format, bool Limited, bool Shuffle>
void ExactShortFade(USLFadePars* pars, int64_t blocks)
{
    constexpr int kPairs = W / 2;
    constexpr int kBlockBytes = W * 2;
    LimiterPairs lim{};
    if constexpr (Limited)
        lim = {_mm_set1_pd(pars->limitThreshold), _mm_set1_pd(pars->limitKnee)};
    auto* dst = static_cast<uint8_t*>(pars->destination);
    auto const* src = pars->source ? static_cast<uint8_t const*>(pars->source) : dst;
    auto advance = [](auto g, auto r) {
        if constexpr (Linear)
            return g + r;
        else
            return g * r;
    };
    auto advancePair = [](__m128d g, __m128d r) { return Linear ? _mm_add_pd(g, r) : _mm_mul_pd(g, r); };

    // C = 1: one scalar chain; C >= 2: C / 2 chains of two channels each.
    double g1 = pars->gain[0];
    double const r1 = pars->ramp[0];
    __m128d gv[C > 1 ? C / 2 : 1], rv[C > 1 ? C / 2 : 1];
    for (int q = 0; q < C / 2; ++q) {
        gv[q] = _mm_loadu_pd(pars->gain + 2 * q);
        rv[q] = _mm_loadu_pd(pars->ramp + 2 * q);
    }

    for (int64_t b = 0; b < blocks; ++b, src += kBlockBytes, dst += kBlockBytes) {
        __m128d g[kPairs];
        if constexpr (C == 1) {
            for (int p = 0; p < kPairs; ++p) {
                double const first = g1;
                g1 = advance(g1, r1);
                g[p] = _mm_setr_pd(first, g1);
                g1 = advance(g1, r1);
            }
        } else {
            for (int f = 0; f < W / C; ++f)
                for (int q = 0; q < C / 2; ++q) {
                    g[f * (C / 2) + q] = gv[q];
                    gv[q] = advancePair(gv[q], rv[q]);
                }
        }

        __m128i x, dv = _mm_setzero_si128();
        if constexpr (W == 8) {
            x = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src));
            if constexpr (Mix)
                dv = _mm_loadu_si128(reinterpret_cast<__m128i const*>(dst));
        } else {
            x = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(src));
            if constexpr (Mix)
                dv = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(dst));
        }
        if constexpr (Format == 3) {
            x = SwapBytes16<Shuffle && W == 8>(x);
            if constexpr (Mix)
                dv = SwapBytes16<Shuffle && W == 8>(dv);
        }
        __m128d xs[kPairs], ds[kPairs] = {};
        WidenPairs(x, xs[0], xs[1]);
        if constexpr (Mix)
            WidenPairs(dv, ds[0], ds[1]);
        if constexpr (W == 8) {
            WidenPairs(_mm_unpackhi_epi64(x, x), xs[2], xs[3]);
            if constexpr (Mix)
                WidenPairs(_mm_unpackhi_epi64(dv, dv), ds[2], ds[3]);
        }
        __m128i ints[kPairs];
        for (int p = 0; p < kPairs; ++p)
            ints[p] = FadePair<Mix, Limited>(xs[p], ds[p], g[p], lim);
        __m128i const lo = _mm_unpacklo_epi64(ints[0], ints[1]);
        if constexpr (W == 8) {
            __m128i out = _mm_packs_epi32(lo, _mm_unpacklo_epi64(ints[2], ints[3]));
            if constexpr (Format == 3)
                out = SwapBytes16<Shuffle>(out);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
        } else {
            __m128i out = _mm_packs_epi32(lo, lo);
            if constexpr (Format == 3)
                out = SwapBytes16<false>(out);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
        }
    }

    if constexpr (C == 1) {
        pars->gain[0] = g1;
    } else {
        for (int q = 0; q < C / 2; ++q)
            _mm_storeu_pd(pars->gain + 2 * q, gv[q]);
    }
}

// Float blocks of W samples in single-precision lanes: lane gains derived afresh from the
// 64-bit record every chunk of 32 samples, the record advanced by whole chunks.
template <int W, bool Linear, bool Mix, bool Limited>
void FloatFade(USLFadePars* pars, int64_t total)
{
    int32_t const c = pars->channelCount;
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

    auto* dst = static_cast<uint8_t*>(pars->destination);
    auto const* src = pars->source ? static_cast<uint8_t const*>(pars->source) : dst;
    constexpr int kBlockBytes = W * 4;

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
            auto const* s = reinterpret_cast<float const*>(src);
            auto* d = reinterpret_cast<float*>(dst);
            __m128 const zero = _mm_setzero_ps();
            __m128 y0 = FadeLanes<Mix, Limited>(_mm_loadu_ps(s), Mix ? _mm_loadu_ps(d) : zero, g0, lim);
            if constexpr (W == 8) {
                __m128 y1 = FadeLanes<Mix, Limited>(_mm_loadu_ps(s + 4), Mix ? _mm_loadu_ps(d + 4) : zero, g1, lim);
                _mm_storeu_ps(d, y0);
                _mm_storeu_ps(d + 4, y1);
            } else {
                _mm_storeu_ps(d, y0);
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

// W lanes per block (8 or 4); Format 1-3; Shuffle: SSSE3 byte exchange for format 3.
template <int W, bool Linear, bool Mix, int Format, bool Limited, bool Shuffle>
void VectorFade(USLFadePars* pars)
{
    pars->processed = 0;
    int32_t const c = pars->channelCount;
    // Only counts that divide the block keep one channel pattern per lane.
    if (c >= W || c < 1 || W % c != 0)
        return;
    int64_t const total = int64_t(pars->frameCount) * c;
    if (!pars->destination || total < W || total > INT32_MAX)
        return;
    if constexpr (Format == 1) {
        FloatFade<W, Linear, Mix, Limited>(pars, total);
    } else {
        int64_t const blocks = total / W;
        if (c == 1)
            ExactShortFade<1, W, Linear, Mix, Format, Limited, Shuffle>(pars, blocks);
        else if (c == 2)
            ExactShortFade<2, W, Linear, Mix, Format, Limited, Shuffle>(pars, blocks);
        else if constexpr (W == 8)
            ExactShortFade<4, W, Linear, Mix, Format, Limited, Shuffle>(pars, blocks);
        pars->processed = int32_t(blocks * W);
    }
}

}  // namespace

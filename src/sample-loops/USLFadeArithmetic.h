// Per-sample fade arithmetic of the scalar kernels, in 64-bit floating point. 16-bit
// results follow the one rule of every fade kernel: round to nearest (ties to even) and
// saturate, so a sample at unity gain stays as it was and a sum never wraps.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace uslfade {

inline double Limit(double y, double t, double k)
{
    double const a = y < 0 ? -y : y;
    if (!(a > t))
        return y;  // at or below the threshold, and NaN
    double const e = a - t;
    double const r = e / (e * k + 1.0) + t;
    return y < 0 ? -r : r;
}

// Nearest 16-bit value, ties to even; NaN gives 0.
inline int16_t RoundSaturate16(double y)
{
    __m128d v = _mm_set_sd(y);
    v = _mm_and_pd(v, _mm_cmpord_sd(v, v));
    v = _mm_min_sd(_mm_max_sd(v, _mm_set_sd(-32768.0)), _mm_set_sd(32767.0));
    return int16_t(_mm_cvtsd_si32(v));
}

template <int Format>
inline double Read(void const* base, int64_t i)
{
    if constexpr (Format == 1) {
        float v;
        std::memcpy(&v, static_cast<uint8_t const*>(base) + 4 * i, 4);
        return v;
    } else {
        uint16_t v;
        std::memcpy(&v, static_cast<uint8_t const*>(base) + 2 * i, 2);
        if constexpr (Format == 3)
            v = uint16_t((v << 8) | (v >> 8));
        return int16_t(v);
    }
}

// Fades one sample: x from the source, d from the destination when mixing.
template <bool Mix, int Format, bool Limited>
inline void FadeSample(void const* src, void* dst, int64_t i, double g, double t, double k)
{
    double const x = Read<Format>(src, i);
    double y = Mix ? x * g + Read<Format>(dst, i) : x * g;
    if constexpr (Format == 1) {
        if constexpr (Limited)
            y = Limit(y, t, k);
        float const out = float(y);
        std::memcpy(static_cast<uint8_t*>(dst) + 4 * i, &out, 4);
    } else {
        if constexpr (Limited)
            y = Limit(y * (1.0 / 32768.0), t, k) * 32768.0;
        uint16_t out = uint16_t(RoundSaturate16(y));
        if constexpr (Format == 3)
            out = uint16_t((out << 8) | (out >> 8));
        std::memcpy(static_cast<uint8_t*>(dst) + 2 * i, &out, 2);
    }
}

}  // namespace uslfade

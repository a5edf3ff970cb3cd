// FIR convolution and polyphase resampling with float coefficients. Two 4-lane accumulators
// per block of taps; a block that would reach past the tap count is finished in scalar code
// with the missing taps taken as zero, so no load leaves the caller's taps or samples.
#include "sample-loops/TResamplingFilterCoefficients.h"
#include "sample-loops/USLKernels.h"

#include <emmintrin.h>

#include <cstdint>

namespace {

template <bool Short>
inline __m128 LoadSamples(void const* base, int32_t index)
{
    if constexpr (Short) {
        __m128i v = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(static_cast<int16_t const*>(base) + index));
        return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
    } else {
        return _mm_loadu_ps(static_cast<float const*>(base) + index);
    }
}

template <bool Short>
inline float SampleAt(void const* base, int32_t index)
{
    if constexpr (Short)
        return float(static_cast<int16_t const*>(base)[index]);
    else
        return static_cast<float const*>(base)[index];
}

// Accumulates taps [0, taps) of h against x into a and b, lane by lane as the vector blocks
// do: mono blocks of 8 taps (taps 0-3 in a, 4-7 in b), stereo blocks of 4 taps (taps 0-1 in
// a, 2-3 in b, each applied to both samples of its frame). scale multiplies every tap first.
template <bool Stereo, bool Short>
inline void Dot(float const* h, void const* x, int32_t taps, float scale, __m128& a, __m128& b)
{
    constexpr int32_t kBlock = Stereo ? 4 : 8;
    __m128 const k = _mm_set1_ps(scale);
    int32_t const whole = taps / kBlock;
    for (int32_t n = 0; n < whole; ++n) {
        __m128 h0 = _mm_loadu_ps(h + kBlock * n);
        if constexpr (Short)
            h0 = _mm_mul_ps(h0, k);
        if constexpr (Stereo) {
            __m128 hl = _mm_unpacklo_ps(h0, h0);  // h0 h0 h1 h1
            __m128 hh = _mm_unpackhi_ps(h0, h0);  // h2 h2 h3 h3
            a = _mm_add_ps(a, _mm_mul_ps(hl, LoadSamples<Short>(x, 8 * n)));
            b = _mm_add_ps(b, _mm_mul_ps(hh, LoadSamples<Short>(x, 8 * n + 4)));
        } else {
            __m128 h1 = _mm_loadu_ps(h + 8 * n + 4);
            if constexpr (Short)
                h1 = _mm_mul_ps(h1, k);
            a = _mm_add_ps(a, _mm_mul_ps(h0, LoadSamples<Short>(x, 8 * n)));
            b = _mm_add_ps(b, _mm_mul_ps(h1, LoadSamples<Short>(x, 8 * n + 4)));
        }
    }
    int32_t const first = whole * kBlock;
    if (first == taps)
        return;
    alignas(16) float la[4], lb[4];
    _mm_store_ps(la, a);
    _mm_store_ps(lb, b);
    for (int32_t t = first; t < taps; ++t) {
        float const c = Short ? h[t] * scale : h[t];
        int32_t const inBlock = t - first;
        if constexpr (Stereo) {
            float* acc = inBlock < 2 ? la : lb;
            int const lane = 2 * (inBlock & 1);
            acc[lane] += c * SampleAt<Short>(x, 2 * t);
            acc[lane + 1] += c * SampleAt<Short>(x, 2 * t + 1);
        } else {
            float* acc = inBlock < 4 ? la : lb;
            acc[inBlock & 3] += c * SampleAt<Short>(x, t);
        }
    }
    a = _mm_load_ps(la);
    b = _mm_load_ps(lb);
}

template <bool Stereo, bool Short>
void Convolve(USLConvolutionPars* pars)
{
    constexpr int32_t kBlock = Stereo ? 4 : 8;
    int32_t const taps = pars->tapCount;
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    if (taps > 0)
        Dot<Stereo, Short>(static_cast<float const*>(pars->coefficients), pars->samples, taps, 1.0f, a, b);
    _mm_store_ps(pars->result, _mm_add_ps(a, b));
    pars->processed = taps > 0 ? kBlock * ((taps + kBlock - 1) / kBlock) : 0;
}

template <bool Stereo, bool Short>
void Resample(USLResamplePars* pars)
{
    int32_t const n = pars->frameCount;
    if (n <= 0) {
        pars->processed = 0;
        return;
    }
    auto const* filter = static_cast<TResamplingFilterCoefficients<float, double> const*>(pars->filter);
    int32_t const phases = filter->interpolation, stepM = filter->decimation, taps = filter->tapsPerPhase;
    constexpr int32_t kChannels = Stereo ? 2 : 1;
    float* out = pars->destination;
    if (taps <= 0 || phases <= 0) {
        for (int32_t i = 0; i < n * kChannels; ++i)
            out[i] = 0.0f;
        pars->processed = n;
        return;
    }
    if (pars->phase < 0 || pars->phase >= phases || stepM < 0) {
        pars->processed = 0;  // outside the table: leave every output to the caller
        return;
    }
    float const scale = Short ? 1.0f / 32768.0f : 1.0f;
    auto const* src = static_cast<uint8_t const*>(pars->source);
    constexpr int32_t kFrameBytes = kChannels * (Short ? 2 : 4);
    int32_t p = pars->phase;
    for (int32_t i = 0; i < n; ++i) {
        __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
        Dot<Stereo, Short>(filter->coefficients + int64_t(p) * taps, src, taps, scale, a, b);
        alignas(16) float s[4];
        _mm_store_ps(s, _mm_add_ps(a, b));
        if constexpr (Stereo) {
            out[2 * i] = s[0] + s[2];
            out[2 * i + 1] = s[1] + s[3];
        } else {
            out[i] = (s[1] + s[3]) + (s[0] + s[2]);
        }
        p += stepM;
        while (p >= phases) {
            p -= phases;
            src += kFrameBytes;
        }
    }
    pars->processed = n;
}

}  // namespace

void USLFastConvolveMonoFloatFloat_3(USLConvolutionPars* pars) { Convolve<false, false>(pars); }
void USLFastConvolveStereoFloatFloat_3(USLConvolutionPars* pars) { Convolve<true, false>(pars); }
void USLFastConvolveMonoShortFloat_3(USLConvolutionPars* pars) { Convolve<false, true>(pars); }
void USLFastConvolveStereoShortFloat_3(USLConvolutionPars* pars) { Convolve<true, true>(pars); }
void USLFastConvolveMonoFloatDouble_3(USLConvolutionPars* pars) { pars->processed = 0; }
void USLFastConvolveStereoFloatDouble_3(USLConvolutionPars* pars) { pars->processed = 0; }
void USLFastConvolveMonoShortDouble_3(USLConvolutionPars* pars) { pars->processed = 0; }
void USLFastConvolveStereoShortDouble_3(USLConvolutionPars* pars) { pars->processed = 0; }

void USLFastResampleMonoFloatFloat_3(USLResamplePars* pars) { Resample<false, false>(pars); }
void USLFastResampleStereoFloatFloat_3(USLResamplePars* pars) { Resample<true, false>(pars); }
void USLFastResampleMonoShortFloat_3(USLResamplePars* pars) { Resample<false, true>(pars); }
void USLFastResampleStereoShortFloat_3(USLResamplePars* pars) { Resample<true, true>(pars); }
void USLFastResampleMonoFloatDouble_3(USLResamplePars* pars) { pars->processed = 0; }
void USLFastResampleStereoFloatDouble_3(USLResamplePars* pars) { pars->processed = 0; }
void USLFastResampleMonoShortDouble_3(USLResamplePars* pars) { pars->processed = 0; }
void USLFastResampleStereoShortDouble_3(USLResamplePars* pars) { pars->processed = 0; }

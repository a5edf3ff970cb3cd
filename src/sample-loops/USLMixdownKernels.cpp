// Stereo-to-mono mixdown and mono-to-stereo replication in groups of 8 frames; the frames
// after the last whole group are the caller's.
#include "sample-loops/USLKernels.h"
#include "sample-loops/USLSimd.h"

#include <emmintrin.h>

#include <cstdint>

namespace {

using usl::IsAligned16;

using usl::SwapBytes16;

// (l + r + 1) >> 1 on signed 16-bit lanes without overflow: the unsigned average of the
// values offset by 32768.
inline __m128i AverageUp(__m128i l, __m128i r)
{
    // SSE2 averages only unsigned lanes. Flipping the top bit maps -32768..32767 onto 0..65535 in
    // the same order, and flipping it again undoes that. For l = -3 and r = 0, the average of
    // 32765 and 32768 rounds up to 32767, which flips back to -1.
    __m128i const bias = _mm_set1_epi16(int16_t(0x8000));
    return _mm_xor_si128(_mm_avg_epu16(_mm_xor_si128(l, bias), _mm_xor_si128(r, bias)), bias);
}

template <bool Swapped>
void MixdownShorts(int16_t* out, uint8_t const* in, int32_t groups)
{
    for (int32_t g = 0; g < groups; ++g, in += 32, out += 8) {
        __m128i v0 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in));
        __m128i v1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + 16));
        // The bytes must be in machine order before the sign extension and the average. The result
        // is stored in machine order for both forms.
        if constexpr (Swapped) {
            v0 = SwapBytes16(v0);
            v1 = SwapBytes16(v1);
        }
        // Left is the low half of each 32-bit frame; shifting it up and arithmetically down
        // sign-extends it. The values already fit 16 bits, so the saturating pack changes none of
        // them.
        __m128i l = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(v0, 16), 16),
                                    _mm_srai_epi32(_mm_slli_epi32(v1, 16), 16));
        __m128i r = _mm_packs_epi32(_mm_srai_epi32(v0, 16), _mm_srai_epi32(v1, 16));
        _mm_store_si128(reinterpret_cast<__m128i*>(out), AverageUp(l, r));
    }
}

void MixdownFloats(float* out, uint8_t const* in, int32_t groups)
{
    __m128 const half = _mm_set1_ps(0.5f);
    for (int32_t g = 0; g < groups; ++g, in += 64, out += 8) {
        auto const* p = reinterpret_cast<float const*>(in);
        __m128 v0 = _mm_loadu_ps(p), v1 = _mm_loadu_ps(p + 4);
        __m128 v2 = _mm_loadu_ps(p + 8), v3 = _mm_loadu_ps(p + 12);
        // Lanes 0 and 2 of the two vectors are the left samples of four frames in order, lanes 1
        // and 3 the right ones.
        __m128 l0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 r0 = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
        __m128 l1 = _mm_shuffle_ps(v2, v3, _MM_SHUFFLE(2, 0, 2, 0));
        __m128 r1 = _mm_shuffle_ps(v2, v3, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_store_ps(out, _mm_mul_ps(_mm_add_ps(l0, r0), half));
        _mm_store_ps(out + 4, _mm_mul_ps(_mm_add_ps(l1, r1), half));
    }
}

// One group of 8 input samples of 2 or 4 bytes into 16 output samples; all input is loaded
// before anything is stored, so a group may overlap its own output.
template <int S>
inline void ReplicateGroup(uint8_t* out, uint8_t const* in)
{
    if constexpr (S == 2) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in));
        _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(v, v));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(v, v));
    } else {
        // When out equals in, the second store lands on the bytes v1 comes from, so v1 must be
        // loaded by then.
        __m128i v0 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in));
        __m128i v1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + 16));
        _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(v0, v0));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi32(v0, v0));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 32), _mm_unpacklo_epi32(v1, v1));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + 48), _mm_unpackhi_epi32(v1, v1));
    }
}

template <int S>
void Replicate(uint8_t* out, uint8_t const* in, int32_t groups, bool backward)
{
    if (backward) {
        // Growing in place needs the last group first. With two groups of 2-byte samples, group 0
        // writes bytes 0 to 31 and would destroy the input of group 1 at bytes 16 to 31. With zero
        // groups g starts at -1 and the loop is skipped.
        for (int32_t g = groups - 1; g >= 0; --g)
            ReplicateGroup<S>(out + size_t(g) * 16 * S, in + size_t(g) * 8 * S);
    } else {
        for (int32_t g = 0; g < groups; ++g)
            ReplicateGroup<S>(out + size_t(g) * 16 * S, in + size_t(g) * 8 * S);
    }
}

}  // namespace

void USLFastMixdownSamples_3(USLMixdownPars* pars)
{
    // The range test relies on the format codes being consecutive, and the default case below
    // relies on this test. Returning here leaves processed at the caller's preset.
    if (pars->channelCount != 2 || !IsAligned16(pars->destination) || pars->mode < kUSLFormatFloat32
        || pars->mode > kUSLFormatInt16Swapped)
        return;
    // Clearing the low three bits turns 21 frames into 16 and 7 into 0; a negative count also
    // gives 0.
    int32_t const frames = pars->frameCount > 0 ? (pars->frameCount & ~7) : 0;
    pars->processed = frames;
    auto const* in = static_cast<uint8_t const*>(pars->source);
    switch (pars->mode) {
    case kUSLFormatFloat32: MixdownFloats(static_cast<float*>(pars->destination), in, frames / 8); break;
    case kUSLFormatInt16: MixdownShorts<false>(static_cast<int16_t*>(pars->destination), in, frames / 8); break;
    default: MixdownShorts<true>(static_cast<int16_t*>(pars->destination), in, frames / 8); break;
    }
}

void USLFastReplicateSamples_3(USLMixdownPars* pars)
{
    // Samples are copied as bits, so their size matters but not their format.
    if (pars->channelCount != 2 || !IsAligned16(pars->destination)
        || (pars->sampleBytes != 2 && pars->sampleBytes != 4))
        return;
    int32_t const frames = pars->frameCount > 0 ? (pars->frameCount & ~7) : 0;
    pars->processed = frames;
    auto* out = static_cast<uint8_t*>(pars->destination);
    auto const* in = static_cast<uint8_t const*>(pars->source);
    bool const backward = pars->mode < 0;
    if (pars->sampleBytes == 2)
        Replicate<2>(out, in, frames / 8, backward);
    else
        Replicate<4>(out, in, frames / 8, backward);
}

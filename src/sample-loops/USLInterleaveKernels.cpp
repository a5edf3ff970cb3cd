// Deinterleave and interleave: 128-bit blocks where the layout allows, plain loops for the
// rest. Both always move the whole block.
#include "sample-loops/USLKernels.h"
#include "sample-loops/USLSimd.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using usl::IsAligned16;

// Unaligned on purpose: the deinterleaver checks the channel pointers but not the interleaved
// input. LoadA and StoreA fault unless the address is a multiple of 16.
inline __m128i Load(uint8_t const* p) { return _mm_loadu_si128(reinterpret_cast<__m128i const*>(p)); }
inline __m128i LoadA(uint8_t const* p) { return _mm_load_si128(reinterpret_cast<__m128i const*>(p)); }
inline void StoreA(uint8_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

// 4x4 transpose of 32-bit lanes.
inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d)
{
    // Pairs the rows first: t0 = a0 b0 a1 b1 and t1 = a2 b2 a3 b3, with t2 and t3 the same for c
    // and d. Joining 64-bit halves then gives a = a0 b0 c0 d0. The temporaries are complete before
    // a to d are overwritten.
    __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpackhi_epi32(a, b);
    __m128i t2 = _mm_unpacklo_epi32(c, d), t3 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(t0, t2);
    b = _mm_unpackhi_epi64(t0, t2);
    c = _mm_unpacklo_epi64(t1, t3);
    d = _mm_unpackhi_epi64(t1, t3);
}

// 8x8 transpose of 16-bit lanes.
inline void Transpose8x16(__m128i v[8])
{
    // Three rounds of unpacking, at 16, 32 and 64 bits, double the run of rows that sit together
    // for one column: 2, 4, then 8.
    __m128i a[8], b[8];
    for (int i = 0; i < 4; ++i) {
        a[2 * i] = _mm_unpacklo_epi16(v[2 * i], v[2 * i + 1]);
        a[2 * i + 1] = _mm_unpackhi_epi16(v[2 * i], v[2 * i + 1]);
    }
    // a[0] = r0c0 r1c0 r0c1 r1c1 r0c2 r1c2 r0c3 r1c3, a[1] = same for c4..c7, ...
    for (int i = 0; i < 2; ++i) {
        b[4 * i + 0] = _mm_unpacklo_epi32(a[4 * i + 0], a[4 * i + 2]);  // r0-3 c0, c1
        b[4 * i + 1] = _mm_unpackhi_epi32(a[4 * i + 0], a[4 * i + 2]);  // r0-3 c2, c3
        b[4 * i + 2] = _mm_unpacklo_epi32(a[4 * i + 1], a[4 * i + 3]);  // r0-3 c4, c5
        b[4 * i + 3] = _mm_unpackhi_epi32(a[4 * i + 1], a[4 * i + 3]);  // r0-3 c6, c7
    }
    // b[i] holds rows 0-3 and b[4 + i] rows 4-7 of the same two columns, so the low halves form
    // column 2i and the high halves column 2i + 1.
    for (int i = 0; i < 4; ++i) {
        v[2 * i] = _mm_unpacklo_epi64(b[i], b[4 + i]);
        v[2 * i + 1] = _mm_unpackhi_epi64(b[i], b[4 + i]);
    }
}

// Plain path: channel by channel over the remaining frames.
void PlainDeinterleave(uint8_t const*& in, uint8_t** ch, int32_t frames, int32_t k, int32_t s)
{
    size_t const frameBytes = size_t(k) * size_t(s);
    for (int32_t j = 0; j < k; ++j) {
        // A null channel is skipped and stays null; its samples are dropped while the other
        // channels keep their places in the frame.
        if (!ch[j])
            continue;
        uint8_t* out = ch[j];
        // Channel j starts j samples into the frame and steps by whole frames: with k = 6 and s =
        // 2, channel 3 reads bytes 6, 18, 30.
        uint8_t const* p = in + size_t(j) * size_t(s);
        // The constant sizes let the compiler turn each memcpy into a plain move, and memcpy puts
        // no alignment demand on either pointer.
        if (s == 2) {
            for (int32_t f = 0; f < frames; ++f, p += frameBytes, out += 2)
                std::memcpy(out, p, 2);
        } else if (s == 4) {
            for (int32_t f = 0; f < frames; ++f, p += frameBytes, out += 4)
                std::memcpy(out, p, 4);
        } else {
            for (int32_t f = 0; f < frames; ++f, p += frameBytes, out += s)
                std::memcpy(out, p, size_t(s));
        }
        ch[j] = out;
    }
    in += size_t(frames) * frameBytes;
}

void PlainInterleave(uint8_t*& out, uint8_t** ch, int32_t frames, int32_t k, int32_t s)
{
    // Mirror of PlainDeinterleave: the stride is now on the output side, and each channel pointer
    // is left just past its last sample read.
    size_t const frameBytes = size_t(k) * size_t(s);
    for (int32_t j = 0; j < k; ++j) {
        uint8_t* in = ch[j];
        uint8_t* p = out + size_t(j) * size_t(s);
        if (s == 2) {
            for (int32_t f = 0; f < frames; ++f, p += frameBytes, in += 2)
                std::memcpy(p, in, 2);
        } else if (s == 4) {
            for (int32_t f = 0; f < frames; ++f, p += frameBytes, in += 4)
                std::memcpy(p, in, 4);
        } else {
            for (int32_t f = 0; f < frames; ++f, p += frameBytes, in += s)
                std::memcpy(p, in, size_t(s));
        }
        ch[j] = in;
    }
    out += size_t(frames) * frameBytes;
}

// One block of the deinterleave vector pass: K x 16 interleaved bytes to 16 bytes per
// non-null channel.
template <int K, int S>
inline void DeinterleaveBlock(uint8_t const* in, uint8_t** ch)
{
    __m128i v[8];
    for (int i = 0; i < K; ++i)
        v[i] = Load(in + 16 * i);
    __m128i o[8];
    if constexpr (S == 4 && K == 2) {
        __m128 a = _mm_castsi128_ps(v[0]), b = _mm_castsi128_ps(v[1]);
        // With a = L0 R0 L1 R1 and b = L2 R2 L3 R3, the first shuffle takes the even lanes, L0 L1
        // L2 L3, and the second the odd ones. The float shuffle moves bits unchanged, whatever the
        // sample type.
        o[0] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        o[1] = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    } else if constexpr (S == 4 && K == 4) {
        o[0] = v[0], o[1] = v[1], o[2] = v[2], o[3] = v[3];
        Transpose4(o[0], o[1], o[2], o[3]);
    } else if constexpr (S == 4 && K == 8) {
        // A frame of eight 4-byte samples fills two vectors, so the even vectors hold channels 0-3
        // of frames 0-3 and the odd ones channels 4-7. Each set is a separate 4x4 transpose.
        o[0] = v[0], o[1] = v[2], o[2] = v[4], o[3] = v[6];
        o[4] = v[1], o[5] = v[3], o[6] = v[5], o[7] = v[7];
        Transpose4(o[0], o[1], o[2], o[3]);
        Transpose4(o[4], o[5], o[6], o[7]);
    } else if constexpr (S == 2 && K == 2) {
        // 0xD8 selects elements 0, 2, 1, 3, that is, it swaps the middle two. The word shuffles
        // turn L0 R0 L1 R1 into L0 L1 R0 R1 in each half, and the 32-bit shuffle then brings all L
        // to the low half and all R to the high half.
        __m128i a = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v[0], 0xD8), 0xD8), 0xD8);
        __m128i b = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v[1], 0xD8), 0xD8), 0xD8);
        o[0] = _mm_unpacklo_epi64(a, b);
        o[1] = _mm_unpackhi_epi64(a, b);
    } else if constexpr (S == 2 && K == 4) {
        // Each vector holds two frames. t0 pairs frames 0 and 2, t1 frames 1 and 3, so u0 comes
        // out in order: channel 0 of frames 0-3, then channel 1 of the same frames. u1 has
        // channels 2 and 3; u2 and u3 cover frames 4-7.
        __m128i t0 = _mm_unpacklo_epi16(v[0], v[1]), t1 = _mm_unpackhi_epi16(v[0], v[1]);
        __m128i t2 = _mm_unpacklo_epi16(v[2], v[3]), t3 = _mm_unpackhi_epi16(v[2], v[3]);
        __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
        __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
        o[0] = _mm_unpacklo_epi64(u0, u2);
        o[1] = _mm_unpackhi_epi64(u0, u2);
        o[2] = _mm_unpacklo_epi64(u1, u3);
        o[3] = _mm_unpackhi_epi64(u1, u3);
    } else if constexpr (S == 2 && K == 8) {
        // Each vector is one whole frame here, so the transpose yields eight consecutive samples
        // per channel.
        for (int i = 0; i < 8; ++i)
            o[i] = v[i];
        Transpose8x16(o);
    } else {
        // Six channels: gather through a small buffer.
        alignas(16) uint8_t tmp[8][16];
        uint8_t const* b = reinterpret_cast<uint8_t const*>(v);
        // Sample j of frame f is number f * K + j of the block: with S = 2, frame 1 of channel 2
        // is sample 8, at byte 16, and goes to byte 2 of tmp[2].
        for (int f = 0; f < 16 / S; ++f)
            for (int j = 0; j < K; ++j)
                std::memcpy(&tmp[j][f * S], b + (f * K + j) * S, S);
        for (int j = 0; j < K; ++j)
            o[j] = LoadA(tmp[j]);
    }
    // The aligned store relies on the caller's ChannelsAligned check; steps of 16 bytes keep it
    // true for later blocks.
    for (int j = 0; j < K; ++j)
        if (ch[j]) {
            StoreA(ch[j], o[j]);
            ch[j] += 16;
        }
}

// Returns the frames left over, fewer than one block, with in and the channel pointers already
// moved past the rest. 21 frames of 4-byte samples make five blocks of 4 and return 1.
template <int K, int S>
int32_t DeinterleavePass(uint8_t const*& in, uint8_t** ch, int32_t frames)
{
    constexpr int32_t kBlock = 16 / S;
    while (frames >= kBlock) {
        DeinterleaveBlock<K, S>(in, ch);
        in += K * 16;
        frames -= kBlock;
    }
    return frames;
}

// Turns the run-time sample size into a template argument. For other sizes nothing moves and the
// full count comes back, which leaves the whole block to the plain loop.
template <int K>
int32_t DeinterleavePassBySize(uint8_t const*& in, uint8_t** ch, int32_t frames, int32_t s)
{
    if (s == 2)
        return DeinterleavePass<K, 2>(in, ch, frames);
    if (s == 4)
        return DeinterleavePass<K, 4>(in, ch, frames);
    return frames;
}

template <int K, int S>
inline void InterleaveBlock(uint8_t* out, uint8_t** ch)
{
    __m128i v[8];
    for (int j = 0; j < K; ++j) {
        v[j] = LoadA(ch[j]);
        ch[j] += 16;
    }
    __m128i o[8];
    if constexpr (K == 2 && S == 4) {
        // Unpacking alternates the two channels: L0 R0 L1 R1 in the first vector, L2 R2 L3 R3 in
        // the second.
        o[0] = _mm_unpacklo_epi32(v[0], v[1]);
        o[1] = _mm_unpackhi_epi32(v[0], v[1]);
    } else if constexpr (K == 2 && S == 2) {
        o[0] = _mm_unpacklo_epi16(v[0], v[1]);
        o[1] = _mm_unpackhi_epi16(v[0], v[1]);
    } else if constexpr (K == 2 && S == 1) {
        o[0] = _mm_unpacklo_epi8(v[0], v[1]);
        o[1] = _mm_unpackhi_epi8(v[0], v[1]);
    } else if constexpr (K == 4) {
        // The branches for four and eight channels do not test S, but they transpose 32-bit lanes
        // and so hold for 4-byte samples, the one size they are instantiated with.
        o[0] = v[0], o[1] = v[1], o[2] = v[2], o[3] = v[3];
        Transpose4(o[0], o[1], o[2], o[3]);
    } else if constexpr (K == 8) {
        __m128i a0 = v[0], a1 = v[1], a2 = v[2], a3 = v[3];
        __m128i b0 = v[4], b1 = v[5], b2 = v[6], b3 = v[7];
        Transpose4(a0, a1, a2, a3);
        Transpose4(b0, b1, b2, b3);
        // After the transposes a0 to a3 hold channels 0-3 of frames 0-3 and b0 to b3 channels 4-7,
        // so each frame is written as its a vector followed by its b vector.
        o[0] = a0, o[1] = b0, o[2] = a1, o[3] = b1, o[4] = a2, o[5] = b2, o[6] = a3, o[7] = b3;
    } else {
        // Six channels of 4-byte samples: scatter through a small buffer.
        alignas(16) uint8_t tmp[K * 16];
        uint8_t const* b = reinterpret_cast<uint8_t const*>(v);
        for (int f = 0; f < 4; ++f)
            for (int j = 0; j < K; ++j)
                std::memcpy(tmp + (f * K + j) * 4, b + j * 16 + f * 4, 4);
        for (int i = 0; i < K; ++i)
            o[i] = LoadA(tmp + 16 * i);
    }
    for (int i = 0; i < K; ++i)
        StoreA(out + 16 * i, o[i]);
}

// Counterpart of DeinterleavePass. A block is 16 / S frames, 16 of them for 1-byte samples, and
// out advances by a multiple of 16, so its alignment lasts for the whole pass.
template <int K, int S>
int32_t InterleavePass(uint8_t*& out, uint8_t** ch, int32_t frames)
{
    constexpr int32_t kBlock = 16 / S;
    while (frames >= kBlock) {
        InterleaveBlock<K, S>(out, ch);
        out += K * 16;
        frames -= kBlock;
    }
    return frames;
}

// Null entries pass, since the deinterleaver stores nothing through them.
bool ChannelsAligned(uint8_t* const* ch, int32_t k)
{
    for (int32_t j = 0; j < k; ++j)
        if (ch[j] && !IsAligned16(ch[j]))
            return false;
    return true;
}

}  // namespace

void USLFastDeinterleaveSamples_3(USLInterleavePars* pars)
{
    // destination is the array of channel pointers and source points to a cell holding the input
    // pointer. Both are updated in place, so on return they stand where the next block would
    // continue.
    auto** ch = static_cast<uint8_t**>(pars->destination);
    auto** cell = static_cast<uint8_t const**>(pars->source);
    int32_t const f = pars->frameCount;
    int32_t const k = pars->channelCount;
    int32_t const s = pars->sampleBytes;
    uint8_t const* in = *cell;

    // With one channel both layouts are the same, so a single copy does. The f > 0 test keeps a
    // negative count from becoming a huge size_t.
    if (k == 1) {
        if (ch[0] && f > 0) {
            size_t const bytes = size_t(f) * size_t(s);
            std::memcpy(ch[0], in, bytes);
            ch[0] += bytes;
            in += bytes;
        }
    } else {
        int32_t rest = f;
        if (ChannelsAligned(ch, k)) {
            switch (k) {
            case 2: rest = DeinterleavePassBySize<2>(in, ch, rest, s); break;
            case 4: rest = DeinterleavePassBySize<4>(in, ch, rest, s); break;
            case 6: rest = DeinterleavePassBySize<6>(in, ch, rest, s); break;
            case 8: rest = DeinterleavePassBySize<8>(in, ch, rest, s); break;
            default: break;
            }
        }
        // The pass has advanced all pointers, so the plain loop picks up at the first frame not
        // yet moved: 21 frames of four 2-byte channels go as 16 by vector and 5 here. Other
        // channel counts, or a misaligned channel, arrive with the full count.
        if (rest > 0)
            PlainDeinterleave(in, ch, rest, k, s);
    }
    *cell = in;
    pars->processed = f;
    pars->frameCount = f;
}

void USLFastInterleaveSamples_3(USLInterleavePars* pars)
{
    // The roles are swapped against the deinterleaver: destination is the cell with the output
    // pointer, source the array of channel pointers.
    auto** cell = static_cast<uint8_t**>(pars->destination);
    auto** ch = static_cast<uint8_t**>(pars->source);
    int32_t const f = pars->frameCount;
    int32_t const k = pars->channelCount;
    int32_t const s = pars->sampleBytes;
    uint8_t* out = *cell;

    if (k == 1) {
        if (f > 0) {
            size_t const bytes = size_t(f) * size_t(s);
            std::memcpy(out, ch[0], bytes);
            ch[0] += bytes;
            out += bytes;
        }
    } else {
        int32_t rest = f;
        // The output is tested as well, because InterleaveBlock uses aligned stores there in
        // addition to aligned loads from the channels.
        if (IsAligned16(out) && ChannelsAligned(ch, k)) {
            if (k == 2) {
                if (s == 4)
                    rest = InterleavePass<2, 4>(out, ch, rest);
                else if (s == 2)
                    rest = InterleavePass<2, 2>(out, ch, rest);
                else if (s == 1)
                    rest = InterleavePass<2, 1>(out, ch, rest);
            } else if (s == 4) {
                // Vector blocks for more than two channels exist for 4-byte samples; 2-byte
                // samples in four or more channels keep rest = f and take the plain loop.
                if (k == 4)
                    rest = InterleavePass<4, 4>(out, ch, rest);
                else if (k == 6)
                    rest = InterleavePass<6, 4>(out, ch, rest);
                else if (k == 8)
                    rest = InterleavePass<8, 4>(out, ch, rest);
            }
        }
        if (rest > 0)
            PlainInterleave(out, ch, rest, k, s);
    }
    *cell = out;
    pars->processed = f;
}

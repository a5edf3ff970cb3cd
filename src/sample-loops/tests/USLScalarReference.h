// Plain scalar versions of the sample loops, written from their definitions: the tests
// compare every kernel with them, and the benchmarks measure the kernels' speed-up over them.
#pragma once

#include "sample-loops/TResamplingFilterCoefficients.h"
#include "sample-loops/USLRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace uslref {

// Interleaved frames to channels (null channel = skipped).
inline void Deinterleave(uint8_t const* in, uint8_t* const* ch, int f, int k, int s)
{
    for (int i = 0; i < f; ++i)
        for (int j = 0; j < k; ++j)
            if (ch[j])
                std::memcpy(ch[j] + size_t(i) * s, in + (size_t(i) * k + j) * s, size_t(s));
}

// Sample j of frame i sits at byte (i * k + j) * s of the interleaved side: with k = 2 and s = 4,
// frame 3 of channel 1 starts at byte 28. Unlike Deinterleave, this has no null test, so each of
// the k channel pointers must be valid.
inline void Interleave(uint8_t* out, uint8_t const* const* ch, int f, int k, int s)
{
    for (int i = 0; i < f; ++i)
        for (int j = 0; j < k; ++j)
            std::memcpy(out + (size_t(i) * k + j) * s, ch[j] + size_t(i) * s, size_t(s));
}

// Copies the two bytes, so p needs no alignment. The swap is done on the unsigned value, before
// the sign is applied: native 0x0080 becomes 0x8000, which is -32768.
inline int16_t LoadShort(void const* p, bool swapped)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    if (swapped)
        v = uint16_t((v << 8) | (v >> 8));
    return int16_t(v);
}

// Stereo to mono, `frames` frames; format 1 float, 2 and 3 16-bit (output native).
inline void Mixdown(void* out, void const* in, int frames, int format)
{
    auto const* b = static_cast<uint8_t const*>(in);
    for (int i = 0; i < frames; ++i) {
        if (format == kUSLFormatFloat32) {
            float l, r;
            std::memcpy(&l, b + 8 * i, 4);
            std::memcpy(&r, b + 8 * i + 4, 4);
            // Add first, then halve: two samples near the float maximum overflow to infinity here,
            // which halving each one first would not reproduce.
            float const sum = l + r;
            float const y = sum * 0.5f;
            std::memcpy(static_cast<uint8_t*>(out) + 4 * i, &y, 4);
        } else {
            int const l = LoadShort(b + 4 * i, format == kUSLFormatInt16Swapped);
            int const r = LoadShort(b + 4 * i + 2, format == kUSLFormatInt16Swapped);
            // Halves round upwards: 1 and 2 give 2, -1 and -2 give -1. The int sum cannot
            // overflow, and two samples of 32767 give 65535 >> 1 = 32767, which still fits.
            int16_t const y = int16_t((l + r + 1) >> 1);
            std::memcpy(static_cast<uint8_t*>(out) + 2 * i, &y, 2);
        }
    }
}

// Input and output must not overlap: frame 0 already writes output slots 0 and 1, so in place it
// would destroy input sample 1 before it is read.
inline void Replicate(void* out, void const* in, int frames, int s)
{
    for (int i = 0; i < frames; ++i) {
        std::memcpy(static_cast<uint8_t*>(out) + size_t(2 * i) * s, static_cast<uint8_t const*>(in) + size_t(i) * s, size_t(s));
        std::memcpy(static_cast<uint8_t*>(out) + size_t(2 * i + 1) * s, static_cast<uint8_t const*>(in) + size_t(i) * s, size_t(s));
    }
}

// Accumulation, lane by lane as defined: fills the result fields of `r` from its inputs.
// `isFloat` and `swapped` choose the format. Lanes beyond a channel's samples are not read.
inline void Accumulate(USLAmpMeterIteration& r, bool isFloat, bool swapped)
{
    int const k = r.channelCount;
    // One step holds whole frames only: 8, 4 or 2 frames for 1, 2 or 4 channels, two frames in 6
    // lanes for 3 channels, and a single frame for 5 or more.
    int const used = k == 3 ? 6 : (k >= 5 ? k : 8);
    auto laneChannel = [&](int lane) -> int {
        if (lane >= used)
            return -1;
        return k >= 5 ? lane : lane % k;
    };
    float fmax[8] = {}, sum[8] = {};
    int lo[8] = {}, hi[8] = {};
    for (int j = 0; j < 8; ++j) {
        r.clipPeak[j] = r.clipCount[j] = 0;
        r.sumOfSquares[j] = 0;
        // For 16-bit input, the peaks beyond the channel count keep their earlier values; the
        // other result arrays are cleared in all 8 entries.
        if (isFloat || j < k)
            r.peak[j] = 0;
    }
    auto const* data = static_cast<uint8_t const*>(r.data);
    if (r.blockCount <= 0 || r.stepsPerBlock <= 0) {
        r.end = data;
        return;
    }
    for (int b = 0; b < r.blockCount; ++b) {
        // Clips are counted afresh for each block, so that clipPeak becomes the highest count of a
        // single block while clipCount runs over all of them.
        int clips[8] = {};
        for (int s = 0; s < r.stepsPerBlock; ++s) {
            uint8_t const* p = data + (int64_t(b) * r.stepsPerBlock + s) * r.stepBytes;
            for (int lane = 0; lane < used; ++lane) {
                if (isFloat) {
                    float x;
                    std::memcpy(&x, p + 4 * lane, 4);
                    float const a = x < 0 ? -x : x;
                    // A NaN sample fails the comparison inside std::max and leaves the peak alone,
                    // but it does carry into the sum of squares.
                    fmax[lane] = std::max(fmax[lane], a);
                    float const sq = a * a;
                    sum[lane] += sq;
                    // The constant is the largest float below 1, so a sample counts as clipped
                    // from exactly 1.0 upwards.
                    clips[lane] += a > 0.99999994f;
                } else {
                    int16_t const x = LoadShort(p + 2 * lane, swapped);
                    // Both extremes start at 0, so lo is never positive and hi never negative,
                    // even when the signal stays on one side of zero.
                    lo[lane] = std::min<int>(lo[lane], x);
                    hi[lane] = std::max<int>(hi[lane], x);
                    float const y = float(x);
                    float const sq = y * y;
                    sum[lane] += sq;
                    clips[lane] += USLIsClippedShort(x);
                }
            }
        }
        for (int j = 0; j < k; ++j) {
            uint16_t folded = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (laneChannel(lane) == j)
                    folded = uint16_t(folded + clips[lane]);
            r.clipCount[j] = int16_t(uint16_t(r.clipCount[j]) + folded);
            r.clipPeak[j] = std::max(r.clipPeak[j], int16_t(folded));
        }
    }
    r.end = data + int64_t(r.blockCount) * r.stepsPerBlock * r.stepBytes;
    // Float addition is not associative, so the order in which lanes are folded is part of the
    // result. For two channels, channel 0 is (sum[0] + sum[4]) + (sum[2] + sum[6]); regrouping can
    // change the last bits.
    auto l = [&](int i) { return sum[i] + sum[i + 4]; };
    for (int j = 0; j < k; ++j) {
        float s;
        switch (k) {
        case 1: s = (l(0) + l(2)) + (l(1) + l(3)); break;
        case 2: s = l(j) + l(j + 2); break;
        case 3: s = sum[j + 3] + sum[j]; break;
        case 4: s = l(j); break;
        default: s = sum[j]; break;
        }
        if (isFloat) {
            float m = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (laneChannel(lane) == j)
                    m = std::max(m, fmax[lane]);
            r.peak[j] = m;
            r.sumOfSquares[j] = s;
        } else {
            int mn = 0, mx = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (laneChannel(lane) == j) {
                    mn = std::min(mn, lo[lane]);
                    mx = std::max(mx, hi[lane]);
                }
            // Each side is divided by its own full scale, so -32768 and 32767 both give a peak of
            // 1.0, and -16384 gives 0.5.
            r.peak[j] = float(std::max(mn * (-1.0 / 32768.0), mx * (1.0 / 32767.0)));
            // The squares were summed in raw sample units; the scale is applied once here, since
            // scaling each square could round differently.
            r.sumOfSquares[j] = s * kUSLShortSquareScale;
        }
    }
}

inline float SampleAt(void const* x, int i, bool isShort)
{
    if (isShort) {
        int16_t v;
        std::memcpy(&v, static_cast<uint8_t const*>(x) + 2 * i, 2);
        return float(v);
    }
    float v;
    std::memcpy(&v, static_cast<uint8_t const*>(x) + 4 * i, 4);
    return v;
}

// Two 4-lane accumulators over `taps` taps (missing taps of the last block count as zero).
inline void Dot(float const* h, void const* x, int taps, bool stereo, bool isShort, float scale, float a[4], float b[4])
{
    for (int t = 0; t < taps; ++t) {
        float c;
        std::memcpy(&c, h + t, 4);
        // The scale goes into the coefficient, not the sample. Convolve passes 1, leaving 16-bit
        // results in sample units; Resample passes 1/32768 to bring them to float range.
        c = isShort ? c * scale : c;
        if (stereo) {
            // Even lanes hold left and odd lanes right. Taps 0 and 1 go to a, 2 and 3 to b: tap 3
            // lands in b[2] and b[3].
            int const in = t % 4;
            float* acc = in < 2 ? a : b;
            acc[2 * (in & 1)] += c * SampleAt(x, 2 * t, isShort);
            acc[2 * (in & 1) + 1] += c * SampleAt(x, 2 * t + 1, isShort);
        } else {
            // Eight taps fill both accumulators once: tap 6 lands in b[2], and tap 8 starts again
            // at a[0].
            int const in = t % 8;
            float* acc = in < 4 ? a : b;
            acc[in & 3] += c * SampleAt(x, t, isShort);
        }
    }
}

inline void Convolve(USLConvolutionPars& p, bool stereo, bool isShort)
{
    float a[4] = {}, b[4] = {};
    if (p.tapCount > 0)
        Dot(static_cast<float const*>(p.coefficients), p.samples, p.tapCount, stereo, isShort, 1.0f, a, b);
    // The four lanes are left unsummed for the caller; with no taps they are all zero.
    for (int i = 0; i < 4; ++i)
        p.result[i] = a[i] + b[i];
    int const block = stereo ? 4 : 8;
    // Counts whole blocks, the last one included when partly filled: 9 taps give 16 in mono and 12
    // in stereo.
    p.processed = p.tapCount > 0 ? block * ((p.tapCount + block - 1) / block) : 0;
}

inline void Resample(USLResamplePars& p, bool stereo, bool isShort)
{
    auto const* f = static_cast<TResamplingFilterCoefficients<float, double> const*>(p.filter);
    int const ch = stereo ? 2 : 1;
    int phase = p.phase;
    int frame = 0;
    for (int i = 0; i < p.frameCount; ++i) {
        float a[4] = {}, b[4] = {};
        if (f->tapsPerPhase > 0) {
            // Each output frame reads tapsPerPhase source frames starting at `frame`, so the
            // source must extend that far past the last position reached.
            void const* x = static_cast<uint8_t const*>(p.source) + size_t(frame) * ch * (isShort ? 2 : 4);
            Dot(f->coefficients + size_t(phase) * f->tapsPerPhase, x, f->tapsPerPhase, stereo, isShort, 1.0f / 32768.0f, a, b);
        }
        float s[4];
        for (int l = 0; l < 4; ++l)
            s[l] = a[l] + b[l];
        if (stereo) {
            p.destination[2 * i] = s[0] + s[2];
            p.destination[2 * i + 1] = s[1] + s[3];
        } else {
            // The odd lanes are added first, then the even ones; as in Accumulate, the grouping
            // affects rounding.
            p.destination[i] = (s[1] + s[3]) + (s[0] + s[2]);
        }
        phase += f->decimation;
        // With interpolation 3 and decimation 5, starting at phase 0, the outputs use phases 0, 2,
        // 1 at source frames 0, 1, 3. Interpolation must be positive for the loop to end. The
        // advanced phase stays local; p.phase is not updated.
        while (phase >= f->interpolation) {
            phase -= f->interpolation;
            ++frame;
        }
    }
    p.processed = p.frameCount > 0 ? p.frameCount : 0;
}


// ---- Fades -----------------------------------------------------------------------------

inline double FadeRead(void const* base, int64_t i, int format)
{
    if (format == kUSLFormatFloat32) {
        float v;
        std::memcpy(&v, static_cast<uint8_t const*>(base) + 4 * i, 4);
        return v;
    }
    // 16-bit samples keep their raw range of -32768 to 32767 here; Fade rescales them only around
    // the limiter.
    return LoadShort(static_cast<uint8_t const*>(base) + 2 * i, format == kUSLFormatInt16Swapped);
}

inline void FadeWrite(void* base, int64_t i, int format, double y)
{
    if (format == kUSLFormatFloat32) {
        float const v = float(y);
        std::memcpy(static_cast<uint8_t*>(base) + 4 * i, &v, 4);
        return;
    }
    // Nearest, ties to even, saturated; NaN gives 0.
    int16_t s = 0;
    if (y == y) {
        // Clamping comes before rounding so that the conversion to int16_t stays in range. Ties
        // then go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
        double const c = std::min(32767.0, std::max(-32768.0, y));
        double const fl = std::floor(c), diff = c - fl;
        double r = diff > 0.5 ? fl + 1 : (diff < 0.5 ? fl : (std::fmod(fl, 2.0) == 0 ? fl : fl + 1));
        s = int16_t(r);
    }
    uint16_t v = uint16_t(s);
    if (format == kUSLFormatInt16Swapped)
        v = uint16_t((v << 8) | (v >> 8));
    std::memcpy(static_cast<uint8_t*>(base) + 2 * i, &v, 2);
}

inline double FadeLimit(double y, double t, double k)
{
    double const a = std::fabs(y);
    if (!(a > t))
        return y;
    double const r = (a - t) / ((a - t) * k + 1.0) + t;
    return y < 0 ? -r : r;
}

// The whole block in 64-bit arithmetic, sample by sample: what every fade computes, and
// exactly what the scalar kernels compute. Fades the destination, advances p.gain, sets
// p.processed to the frames.
inline void Fade(USLFadePars& p)
{
    int const c = p.channelCount, f = p.sampleFormat;
    bool const linear = p.flags & kUSLFadeLinear, limit = p.flags & kUSLFadeLimiter;
    // Without a source the destination is scaled in place; with one, the scaled source is added to
    // what the destination holds.
    void const* src = p.source ? p.source : p.destination;
    int64_t const n = int64_t(p.frameCount) * c;
    for (int64_t i = 0; i < n; ++i) {
        int const k = int(i % c);
        double const g = p.gain[k];
        double const x = FadeRead(src, i, f);
        double y = p.source ? x * g + FadeRead(p.destination, i, f) : x * g;
        if (f == kUSLFormatFloat32) {
            if (limit)
                y = FadeLimit(y, p.limitThreshold, p.limitKnee);
        } else if (limit) {
            // Threshold and knee refer to a full scale of 1, so 16-bit values are brought there
            // and back.
            y = FadeLimit(y * (1.0 / 32768.0), p.limitThreshold, p.limitKnee) * 32768.0;
        }
        FadeWrite(p.destination, i, f, y);
        // The gain moves after use, once per frame for each channel, so the first frame gets the
        // gain passed in and the next block continues from p.gain. From gain 1, a linear ramp of
        // -0.25 gives 1, 0.75, 0.5; a multiplying ramp of 0.5 gives 1, 0.5, 0.25.
        p.gain[k] = linear ? g + p.ramp[k] : g * p.ramp[k];
    }
    p.processed = p.frameCount > 0 ? p.frameCount : 0;
}

}  // namespace uslref

// The sample-loop kernels beside memcpy of the same bytes (a plain read for accumulation)
// and beside the scalar reference, so both the bandwidth and the speed-up show in one run.
// Sizes are one 10 ms chunk at 48 kHz or a few of them.
#include "sample-loops/USoundLoops.h"
#include "sample-loops/tests/USLScalarReference.h"
#include "sample-loops/tests/USLTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Shared by the copy, channel, accumulation and fade benchmarks, so a change here moves buffer
// sizes, the memcpy and plain-read arguments and the byte counts together. A kernel row and its
// scalar row come from one template whose bool is resolved by if constexpr, so both run on
// identical setup and differ only in the call being timed.
constexpr int kFrames = 4096;

// 64-byte aligned scratch memory.
struct Buffer {
    // Allocates at least 176 bytes more than asked: for 32768 bytes, 32895 / 16 * 16 is 32880, and
    // 64 more makes 32944. The alignment in data() uses up at most 63 of them, so at least 113
    // bytes past the end still belong to the buffer.
    explicit Buffer(size_t bytes) : store((bytes + 127) / 16 * 16 + 64, 0) {}
    // Rounds the start of the vector up to a multiple of 64; a store whose address ends in hex 10
    // is used from hex 40 on. The pointer is worked out afresh on each call and holds only while
    // store is neither resized nor destroyed.
    uint8_t* data() { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(store.data()) + 63) & ~uintptr_t(63)); }
    std::vector<uint8_t> store;
};

void Memcpy(benchmark::State& state)
{
    size_t const bytes = size_t(state.range(0));
    Buffer a(bytes), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        // Makes the compiler assume the written bytes are read; without it the copy could be
        // dropped as dead work.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
// Bytes of the kernels below: 4096 stereo floats, 4096 8-channel shorts, 4096 stereo shorts.
BENCHMARK(Memcpy)->Arg(kFrames * 8)->Arg(kFrames * 16)->Arg(kFrames * 4);

void PlainRead(benchmark::State& state)
{
    size_t const bytes = size_t(state.range(0));
    Buffer a(bytes);
    for (auto _ : state) {
        uint64_t sum = 0;
        auto const* p = reinterpret_cast<uint64_t const*>(a.data());
        // Counts whole 8-byte words only. Both registered sizes divide evenly, giving 4096 and
        // 8192 additions per pass.
        for (size_t i = 0; i < bytes / 8; ++i)
            sum += p[i];
        // The sum has to be consumed, or the loop that produces it could be removed.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(PlainRead)->Arg(kFrames * 8)->Arg(kFrames * 16);

// Deinterleave / interleave: range(0) channels, range(1) sample bytes.
template <bool Kernel>
void Deinterleave(benchmark::State& state)
{
    int const k = int(state.range(0)), s = int(state.range(1));
    Buffer in(size_t(kFrames) * k * s);
    std::vector<Buffer> out;
    for (int j = 0; j < k; ++j)
        out.emplace_back(size_t(kFrames) * s);
    for (auto _ : state) {
        // Room for eight plane pointers, so k must not exceed 8.
        uint8_t* ch[8];
        for (int j = 0; j < k; ++j)
            ch[j] = out[size_t(j)].data();
        if constexpr (Kernel) {
            // Both sides of the parameter block are arrays of pointers, destination first. The
            // interleaved side is a single block, so it is passed as the address of one pointer.
            uint8_t const* cell = in.data();
            USLInterleavePars p{ch, &cell, kFrames, k, s, 0};
            USoundLoops::FastDeinterleaveSamples(&p);
        } else {
            uslref::Deinterleave(in.data(), ch, kFrames, k, s);
        }
        benchmark::ClobberMemory();
    }
    // The cast comes first so that the whole product is computed in 64 bits. Each byte counts once
    // although it is both read and written: {2, 4} gives 4096 * 2 * 4 = 32768 per pass, the size
    // of the first memcpy row.
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * k * s);
}
BENCHMARK(Deinterleave<true>)->Name("Deinterleave/kernel")->Args({2, 4})->Args({8, 2})->Args({6, 4});
BENCHMARK(Deinterleave<false>)->Name("Deinterleave/scalar")->Args({2, 4})->Args({8, 2})->Args({6, 4});

template <bool Kernel>
void Interleave(benchmark::State& state)
{
    int const k = int(state.range(0)), s = int(state.range(1));
    Buffer out(size_t(kFrames) * k * s);
    std::vector<Buffer> in;
    for (int j = 0; j < k; ++j)
        in.emplace_back(size_t(kFrames) * s);
    for (auto _ : state) {
        uint8_t* ch[8];
        for (int j = 0; j < k; ++j)
            ch[j] = in[size_t(j)].data();
        if constexpr (Kernel) {
            uint8_t* cell = out.data();
            // Mirrors the call in Deinterleave: the planes are now the source and the lone
            // interleaved pointer the destination, so the first two members swap.
            USLInterleavePars p{&cell, ch, kFrames, k, s, 0};
            USoundLoops::FastInterleaveSamples(&p);
        } else {
            uslref::Interleave(out.data(), ch, kFrames, k, s);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * k * s);
}
BENCHMARK(Interleave<true>)->Name("Interleave/kernel")->Args({2, 4})->Args({8, 4})->Args({2, 2});
BENCHMARK(Interleave<false>)->Name("Interleave/scalar")->Args({2, 4})->Args({8, 4})->Args({2, 2});

// Mixdown: range(0) format. Bytes counted are the stereo input.
template <bool Kernel>
void Mixdown(benchmark::State& state)
{
    int const format = int(state.range(0));
    // Format 1 has 4-byte samples, formats 2 and 3 have 2-byte ones. A pass therefore reads 32768
    // bytes and writes 16384 for format 1, and half of each for the other two.
    int const s = format == 1 ? 4 : 2;
    Buffer in(size_t(kFrames) * 2 * s), out(size_t(kFrames) * s);
    for (auto _ : state) {
        if constexpr (Kernel) {
            USLMixdownPars p{out.data(), in.data(), kFrames, 2, format, s, 0};
            USoundLoops::FastMixdownSamples(&p);
        } else {
            uslref::Mixdown(out.data(), in.data(), kFrames, format);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 2 * s);
}
BENCHMARK(Mixdown<true>)->Name("Mixdown/kernel")->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(Mixdown<false>)->Name("Mixdown/scalar")->Arg(1)->Arg(2)->Arg(3);

// Replicate: range(0) sample bytes. Bytes counted are the stereo output.
template <bool Kernel>
void Replicate(benchmark::State& state)
{
    int const s = int(state.range(0));
    Buffer in(size_t(kFrames) * s), out(size_t(kFrames) * 2 * s);
    for (auto _ : state) {
        if constexpr (Kernel) {
            // Same struct as in Mixdown, with one channel coming in and two going out. The format
            // slot is 0 for both rows, which differ only in the sample width s.
            USLMixdownPars p{out.data(), in.data(), kFrames, 2, 0, s, 0};
            USoundLoops::FastReplicateSamples(&p);
        } else {
            uslref::Replicate(out.data(), in.data(), kFrames, s);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * 2 * s);
}
BENCHMARK(Replicate<true>)->Name("Replicate/kernel")->Arg(2)->Arg(4);
BENCHMARK(Replicate<false>)->Name("Replicate/scalar")->Arg(2)->Arg(4);

// Accumulate: range(0) 1 float (stereo), 2 short (8 channels).
template <bool Kernel>
void Accumulate(benchmark::State& state)
{
    bool const isFloat = state.range(0) == 1;
    int const k = isFloat ? 2 : 8;
    // A frame is 2 * 4 = 8 bytes as float and 8 * 2 = 16 bytes as short, so a pass covers 32768 or
    // 65536 bytes, the same as the two PlainRead rows.
    int const bytes = kFrames * (isFloat ? 8 : 16);
    Buffer in{size_t(bytes)};
    // The fixed seed gives the kernel row and the scalar row the same samples.
    std::mt19937 rng(1);
    if (isFloat)
        usltest::FillFloats(rng, reinterpret_cast<float*>(in.data()), size_t(bytes) / 4);
    else
        usltest::FillShorts(rng, reinterpret_cast<int16_t*>(in.data()), size_t(bytes) / 2);
    alignas(16) USLAmpMeterIteration r{};
    r.data = in.data();
    r.channelCount = k;
    // Steps, blocks and bytes must multiply out to the buffer size. Float: 32-byte steps of four
    // stereo frames, 32768 / 32 / 64 = 16 blocks. Short: 16-byte steps of one 8-channel frame,
    // 65536 / 16 / 64 = 64 blocks.
    r.stepBytes = 16 * (isFloat ? 2 : 1);
    r.stepsPerBlock = 64;
    r.blockCount = bytes / r.stepBytes / 64;
    for (auto _ : state) {
        if constexpr (Kernel) {
            if (isFloat)
                USoundLoops::FastAccumulateAlignedFloats(&r);
            else
                USoundLoops::FastAccumulateNativeAlignedShorts(&r);
        } else {
            uslref::Accumulate(r, isFloat, false);
        }
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}
BENCHMARK(Accumulate<true>)->Name("Accumulate/kernel")->Arg(1)->Arg(2);
BENCHMARK(Accumulate<false>)->Name("Accumulate/scalar")->Arg(1)->Arg(2);

// Resampling 44.1 kHz to 48 kHz (L 160, M 147), 48 taps, 480 stereo float outputs. Bytes
// counted are the output frames.
template <bool Kernel>
void Resample(benchmark::State& state)
{
    bool const isShort = state.range(0) == 2;
    int const taps = 48, outputs = 480;
    std::vector<float> table(size_t(160) * taps, 0.01f);
    TResamplingFilterCoefficients<float, double> filter;
    filter.interpolation = 160;
    filter.decimation = 147;
    filter.tapsPerPhase = taps;
    // The filter gets a bare pointer into table, 160 phases of 48 taps, so table must outlive the
    // loop and keep its size.
    filter.coefficients = table.data();
    // 480 outputs advance the input by 480 * 147 / 160 = 441 frames; with 48 taps that is 489,
    // within the 536 frames allocated. The size is for floats, so the short variant fits as well.
    Buffer in(size_t(outputs + taps + 8) * 2 * 4);
    std::vector<float> out(size_t(outputs) * 2);
    for (auto _ : state) {
        // Rebuilt on each pass so that every one starts from the same input position and state.
        USLResamplePars p{out.data(), in.data(), &filter, outputs, 2, 0, 0};
        if constexpr (Kernel) {
            if (isShort)
                USoundLoops::FastResampleStereoShortFloat(&p);
            else
                USoundLoops::FastResampleStereoFloatFloat(&p);
        } else {
            uslref::Resample(p, true, isShort);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * outputs * 8);
    state.SetItemsProcessed(int64_t(state.iterations()) * outputs);
}
BENCHMARK(Resample<true>)->Name("ResampleStereo/kernel")->Arg(1)->Arg(2);
BENCHMARK(Resample<false>)->Name("ResampleStereo/scalar")->Arg(1)->Arg(2);

template <bool Kernel>
void Convolve(benchmark::State& state)
{
    int const taps = int(state.range(0));
    std::vector<float> h(size_t(taps), 0.5f), x(size_t(taps) * 2, 0.25f);
    alignas(16) float result[4];
    for (auto _ : state) {
        USLConvolutionPars p{result, x.data(), h.data(), taps, 0};
        if constexpr (Kernel)
            USoundLoops::FastConvolveStereoFloatFloat(&p);
        else
            uslref::Convolve(p, true, false);
        benchmark::DoNotOptimize(result);
    }
    // Each tap reads one stereo float frame and one coefficient, 8 + 4 = 12 bytes; 48 taps make
    // 576 bytes per pass.
    state.SetBytesProcessed(int64_t(state.iterations()) * taps * 12);
}
BENCHMARK(Convolve<true>)->Name("ConvolveStereo/kernel")->Arg(48)->Arg(240);
BENCHMARK(Convolve<false>)->Name("ConvolveStereo/scalar")->Arg(48)->Arg(240);

}  // namespace

namespace {

// Fades of 4096 frames in place, exponential law: range(0) channels, range(1) format,
// range(2) limiter, range(3) 0 for a steady gain (factor 1) or 1 for a ramp (factor just
// below 1; used with the 16-bit formats only, whose samples cannot turn denormal as the
// in-place fades repeat). "vector" uses the
// processor's features, "scalar" forces the scalar kernels, "reference" is the plain 64-bit
// loop. Bytes counted are the block's.
enum FadePath { kVectorPath, kScalarPath, kReferencePath };

template <FadePath Path>
void Fade(benchmark::State& state)
{
    int const c = int(state.range(0)), format = int(state.range(1));
    bool const limiter = state.range(2) != 0;
    // Over 4096 frames the ramp takes the gain from 1 to about 0.9999^4096 = 0.66.
    double const factor = state.range(3) != 0 ? 0.9999 : 1.0;
    int const bytes = kFrames * c * (format == 1 ? 4 : 2);
    Buffer buf{size_t(bytes)};
    std::mt19937 rng(2);
    if (format == 1)
        usltest::FillFloats(rng, reinterpret_cast<float*>(buf.data()), size_t(bytes) / 4);
    else
        usltest::FillShorts(rng, reinterpret_cast<int16_t*>(buf.data()), size_t(bytes) / 2);
    // Vector and scalar paths make the same FastFade call and differ only in this feature word.
    // The object needs a name: a temporary would be destroyed before the loop starts.
    usltest::ForcedFeatures forced(Path == kScalarPath ? 0u : __UP_StaticVars.features);
    for (auto _ : state) {
        USLFadePars p{};
        // Fills all eight slots whatever c is, so the same setup serves every channel count
        // registered below.
        for (int i = 0; i < 8; ++i) {
            p.gain[i] = 1.0;
            p.ramp[i] = factor;  // the gain restarts at 1 every iteration
        }
        // The limiter values are set on every row; only the flag below tells whether a row asks
        // for limiting.
        p.limitThreshold = 0.9;
        p.limitKnee = 10.0;
        p.limitUnity = 1.0;
        p.destination = buf.data();
        p.frameCount = kFrames;
        p.channelCount = c;
        p.sampleFormat = format;
        p.flags = limiter ? kUSLFadeLimiter : 0u;
        if constexpr (Path == kReferencePath)
            uslref::Fade(p);
        else
            USoundLoops::FastFade(&p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// Gives the three paths the same 13 rows, so their results can be compared line by line. Rows with
// format 1 must keep the last argument at 0, since repeated float fades with a ramp would drift
// into denormals.
void FadeArgs(benchmark::internal::Benchmark* b)
{
    b->Args({2, 1, 0, 0})->Args({2, 1, 1, 0})->Args({2, 2, 0, 0})->Args({2, 3, 1, 0})->Args({1, 1, 0, 0})->Args({8, 1, 0, 0})
        ->Args({6, 2, 0, 0});
    // 16-bit with a ramp, where every gain follows the per-frame sequence of the scalar kernels.
    b->Args({1, 2, 0, 0})->Args({1, 2, 0, 1})->Args({2, 2, 0, 1})->Args({2, 3, 1, 1})->Args({4, 2, 0, 0})->Args({4, 2, 0, 1});
}
BENCHMARK(Fade<kVectorPath>)->Name("Fade/vector")->Apply(FadeArgs);
BENCHMARK(Fade<kScalarPath>)->Name("Fade/scalar")->Apply(FadeArgs);
BENCHMARK(Fade<kReferencePath>)->Name("Fade/reference")->Apply(FadeArgs);

}  // namespace

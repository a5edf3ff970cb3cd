// Sample-format conversion throughput: int16 <-> float32 and packed int24 <-> float32 through the
// converter factory, against memcpy of the same input bytes and against libsamplerate's
// src_short_to_float_array / src_float_to_short_array. Bytes per second count input bytes.
#include "sample-formats/funnels/SampleTypeConverterFactory.h"

#include <benchmark/benchmark.h>
#include <samplerate.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// These are format ids for CSampleType, not byte widths. Sizes come from GetSize().
constexpr int kInt16 = 2;
constexpr int kInt24 = 3;
constexpr int kFloat = 6;

std::vector<float> Sine(size_t count)
{
    std::vector<float> samples(count);
    // The peak of 0.9 stays inside the range of -1 to 1, so converting to integers does not clip.
    // A step of 0.01 radians makes one cycle about 628 samples long, so 4096 samples span roughly
    // six and a half cycles.
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(0.9 * std::sin(0.01 * static_cast<double>(i)));
    return samples;
}

// Input bytes for `count` samples of format `id`, made from a sine by the converter itself.
std::vector<uint8_t> Input(int id, size_t count)
{
    const std::vector<float> sine = Sine(count);
    std::vector<uint8_t> bytes(count * size_t(CSampleType(id).GetSize()));
    // The sine is already float, so its bytes are copied as they are. This needs the size of
    // format kFloat to equal sizeof(float), or the copy would not match the source length.
    if (id == kFloat) {
        std::memcpy(bytes.data(), sine.data(), bytes.size());
    } else {
        std::unique_ptr<CSampleFunnel> make(NplAudio_CreateSampleTypeConverter(CSampleType(kFloat), CSampleType(id), 1));
        // FunnelBuffer takes the destination first and the source second, and counts in samples,
        // not bytes.
        make->FunnelBuffer(bytes.data(), sine.data(), int(count));
    }
    return bytes;
}

void Convert(benchmark::State& state, int in, int out)
{
    const size_t count = size_t(state.range(0));
    const std::vector<uint8_t> input = Input(in, count);
    std::vector<uint8_t> output(count * size_t(CSampleType(out).GetSize()));
    // The converter is created once before the loop, so the factory's cost is not part of the
    // throughput.
    std::unique_ptr<CSampleFunnel> converter(NplAudio_CreateSampleTypeConverter(CSampleType(in), CSampleType(out), 1));
    for (auto _ : state) {
        converter->FunnelBuffer(output.data(), input.data(), int(count));
        // Exposing the output pointer and then clobbering memory makes the compiler assume the
        // buffer is read, so it cannot drop the writes of a pass.
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // Equal sample counts give different byte counts: 4096 samples are 8192 bytes as 16-bit input
    // but 16,384 as float. Use the items rate to compare conversions whose input formats differ.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

void Memcpy(benchmark::State& state, int in)
{
    const size_t count = size_t(state.range(0));
    const std::vector<uint8_t> input = Input(in, count);
    // Sized like the input, not like a converter's output, so this baseline moves exactly the
    // bytes that the matching conversion reads.
    std::vector<uint8_t> output(input.size());
    for (auto _ : state) {
        std::memcpy(output.data(), input.data(), input.size());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

// The arguments of Convert are the input format, then the output format.
void BM_Int16ToFloat(benchmark::State& state) { Convert(state, kInt16, kFloat); }
void BM_FloatToInt16(benchmark::State& state) { Convert(state, kFloat, kInt16); }
void BM_Int24ToFloat(benchmark::State& state) { Convert(state, kInt24, kFloat); }
void BM_FloatToInt24(benchmark::State& state) { Convert(state, kFloat, kInt24); }
void BM_MemcpyInt16Bytes(benchmark::State& state) { Memcpy(state, kInt16); }
void BM_MemcpyInt24Bytes(benchmark::State& state) { Memcpy(state, kInt24); }
void BM_MemcpyFloatBytes(benchmark::State& state) { Memcpy(state, kFloat); }

void BM_LibsamplerateShortToFloat(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    const std::vector<uint8_t> bytes = Input(kInt16, count);
    // Copied into a vector of short so that libsamplerate gets properly typed and aligned samples.
    // The byte count must equal count * sizeof(short), as the copy uses the size of the source.
    std::vector<short> input(count);
    std::memcpy(input.data(), bytes.data(), bytes.size());
    std::vector<float> output(count);
    for (auto _ : state) {
        src_short_to_float_array(input.data(), output.data(), int(count));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * sizeof(short)));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

void BM_LibsamplerateFloatToShort(benchmark::State& state)
{
    const size_t count = size_t(state.range(0));
    // This is the same sine that Input returns for kFloat, so this benchmark and BM_FloatToInt16
    // convert identical samples.
    const std::vector<float> input = Sine(count);
    std::vector<short> output(count);
    for (auto _ : state) {
        src_float_to_short_array(input.data(), output.data(), int(count));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * sizeof(float)));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

// 4096 samples: one buffer of 2048 stereo frames; 65536: a long run.
#define SAMPLE_BENCH(fn) BENCHMARK(fn)->Arg(4096)->Arg(65536)
// Each 16-bit conversion is registered beside its memcpy and libsamplerate counterparts, so the
// rows to compare appear together. The packed 24-bit ones have only memcpy as a baseline, and
// BM_FloatToInt24 reads the same input as BM_MemcpyFloatBytes.
SAMPLE_BENCH(BM_Int16ToFloat);
SAMPLE_BENCH(BM_MemcpyInt16Bytes);
SAMPLE_BENCH(BM_LibsamplerateShortToFloat);
SAMPLE_BENCH(BM_FloatToInt16);
SAMPLE_BENCH(BM_MemcpyFloatBytes);
SAMPLE_BENCH(BM_LibsamplerateFloatToShort);
SAMPLE_BENCH(BM_Int24ToFloat);
SAMPLE_BENCH(BM_MemcpyInt24Bytes);
SAMPLE_BENCH(BM_FloatToInt24);

}  // namespace

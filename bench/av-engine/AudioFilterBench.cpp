// The audio filters' per-cycle work: a mixer node accumulating eight stereo float sources of
// 10 ms beside a plain loop over the same floats, and the converter's 10 ms block (44.1 kHz mono
// int16 -> 48 kHz stereo float, push and pull) beside libsoxr converting the same block.
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioConverter.h"
#include "av-engine/NVAVAudioMixerNode.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVUnitInputPin.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <cmath>
#include <vector>

namespace {

// 10 ms at 48 kHz. With two channels a block is 960 floats, or 3840 bytes.
constexpr int kFrames = 480;
constexpr int kSources = 8;
constexpr int kSamples = kFrames * 2;

// Makes a 48 kHz stereo block in which every sample has the same value.
std::shared_ptr<NVAVAudioBuffer> Source(float value)
{
    std::vector<float> data(kSamples, value);
    return NVAVAudioBuffer::GetAudioBuffer("bench", kSamples * 4LL,
                                           NVAVAudioFormat(48000, 2, NVAVAudioSampleTypeFloat, 0), data.data(),
                                           kSamples * 4LL);
}

// Counts the bytes read from the sources, not the mix written: 8 * 960 * 4 = 30720 per iteration.
// Both mixer benchmarks use it, so their rates compare.
void MixedBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kSources * kSamples * int64_t(sizeof(float)));
}

void BM_MixerNodeEightSources(benchmark::State& state)
{
    NVAVAudioMixerNode node;
    std::vector<std::shared_ptr<NVAVAudioBuffer>> sources;
    // The sources hold 0.01 to 0.08 and are built outside the timed loop, with the same values and
    // the same 0.5 gain as in the plain loop.
    for (int j = 0; j < kSources; ++j)
        sources.push_back(Source(0.01f * float(j + 1)));
    for (auto _ : state) {
        for (int j = 0; j < kSources; ++j)
            node.ApplyMixAndGain(sources[size_t(j)], unsigned(j), 0.5);
        benchmark::DoNotOptimize(node.GetAudioBuffer().get());
    }
    MixedBytes(state);
}
BENCHMARK(BM_MixerNodeEightSources);

void BM_PlainLoopEightSources(benchmark::State& state)
{
    std::vector<std::vector<float>> sources;
    for (int j = 0; j < kSources; ++j)
        sources.emplace_back(kSamples, 0.01f * float(j + 1));
    std::vector<float> mix(kSamples);
    for (auto _ : state) {
        // The first source is assigned rather than added, which drops the previous iteration's mix
        // without a separate clearing pass. After all eight, each sample is 0.5 * 0.36 = 0.18.
        for (int k = 0; k < kSamples; ++k)
            mix[size_t(k)] = sources[0][size_t(k)] * 0.5f;
        for (int j = 1; j < kSources; ++j)
            for (int k = 0; k < kSamples; ++k)
                mix[size_t(k)] = sources[size_t(j)][size_t(k)] * 0.5f + mix[size_t(k)];
        benchmark::DoNotOptimize(mix.data());
    }
    MixedBytes(state);
}
BENCHMARK(BM_PlainLoopEightSources);

// A 1 kHz tone at 44.1 kHz, with a peak of 12000 that stays well inside int16. The 441 frames used
// below hold exactly ten periods, so sending the same block repeatedly gives a continuous wave.
std::vector<int16_t> Sine(int frames)
{
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0)));
    return samples;
}

void BM_ConverterBlock(benchmark::State& state)
{
    auto converter = std::make_shared<NVAVAudioConverter>(NVAVFilterConfig{NVAVFilterTypeAudioConverter});
    converter->Init();
    converter->StoreUnitState(NVAVUnitStateRunning);
    const NVAVAudioFormat mono16(44100, 1, NVAVAudioSampleTypeInt16, 0);
    const std::vector<int16_t> block = Sine(441);
    auto pin = converter->GetInputPin(0);
    // Timestamps advance by 10000 per 10 ms block, so they count microseconds. After the two
    // blocks sent ahead, the first timed block is stamped 21000.
    int64_t time = 1000;
    // Two blocks ahead, so the rate converter's history never runs dry.
    for (int i = 0; i < 2; ++i, time += 10000) {
        // 441 mono int16 frames take 882 bytes.
        auto in = NVAVAudioBuffer::GetAudioBuffer("bench", 882, mono16, block.data(), 882);
        in->timestamp = NVAVTimestamp(time);
        in->duration = NVAVDuration(10000);
        pin->SendFrame(in);
    }
    // Each iteration sends 10 ms and asks for 10 ms, which keeps the two-block lead from being
    // used up. Creating the input buffer is part of the measured time, whereas the libsoxr loop
    // reads its block directly.
    for (auto _ : state) {
        auto in = NVAVAudioBuffer::GetAudioBuffer("bench", 882, mono16, block.data(), 882);
        in->timestamp = NVAVTimestamp(time);
        in->duration = NVAVDuration(10000);
        time += 10000;
        pin->SendFrame(in);
        NVAVAudioBufferPtr out;
        benchmark::DoNotOptimize(converter->PullAudioFrame(NVAVTimestamp(0), &out, NVAVDuration(10000), 0));
    }
    // Counts the nominal 480 output frames per block, as the libsoxr benchmark does, not the
    // amount returned.
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    converter->Deinit();
}
BENCHMARK(BM_ConverterBlock);

void BM_SoxrBlock(benchmark::State& state)
{
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    soxr_error_t error = nullptr;
    // Converts in mono and duplicates the result afterwards, so the filter runs for one channel
    // only.
    soxr_t soxr = soxr_create(44100, 48000, 1, &error, &io, &quality, nullptr);
    const std::vector<int16_t> block = Sine(441);
    // A block yields 441 * 48000 / 44100 = 480 frames on average; the larger capacity leaves room
    // for calls that return more.
    std::vector<float> mono(1024);
    std::vector<float> stereo(2048);
    for (auto _ : state) {
        size_t used = 0;
        size_t done = 0;
        soxr_process(soxr, block.data(), block.size(), &used, mono.data(), mono.size(), &done);
        // Goes by done because the filter's delay lets a call return fewer than 480 frames, or
        // none at first.
        for (size_t i = 0; i < done; ++i)
            stereo[2 * i] = stereo[2 * i + 1] = mono[i];
        benchmark::DoNotOptimize(stereo.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    soxr_delete(soxr);
}
BENCHMARK(BM_SoxrBlock);

}  // namespace

// Defines main, so a program can contain this line only once.
BENCHMARK_MAIN();

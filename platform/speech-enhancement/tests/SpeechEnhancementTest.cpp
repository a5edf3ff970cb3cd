// The speech-enhancement library over speexdsp: noise in the gaps between tone bursts goes
// down while the bursts stay, strength sets the depth, processing allocates nothing, and the
// models are counted.

#include "speech-enhancement/SpeechEnhancement.h"

#include "portable-core/tests/AllocationCounter.h"
#include "speech-enhancement/Simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;
// Deliberately no multiple of the 480-sample frame, so that frames straddle the blocks.
constexpr uint32_t kBlock = 512;
constexpr uint32_t kFrame = kRate / 100;  // the library's latency

// Bursts of 1 kHz (0.3) for 200 ms every 500 ms, over white noise (about 0.02 RMS).
std::vector<float> burstsInNoise(uint32_t frames, uint32_t seed) {
    std::vector<float> out(frames);
    uint32_t state = seed;
    for (uint32_t i = 0; i < frames; ++i) {
        // Unsigned arithmetic wraps, so a seed yields the same signal on every run. The tests use
        // this to rebuild the input of a channel for comparison.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits, which a float holds exactly, give 0 up to but not including 1;
        // shifted and scaled, the noise lies within plus or minus 0.035.
        const float noise = (float(state >> 8) / float(1u << 24) - 0.5f) * 0.07f;
        // The period is 24000 samples, of which the first 9600 carry the tone.
        const bool burst = (i % (kRate / 2)) < kRate / 5;
        out[i] = noise + (burst ? 0.3f * std::sin(2.0f * float(M_PI) * 1000.0f * float(i) / float(kRate)) : 0.0f);
    }
    return out;
}

struct Levels {
    double gaps = 0;
    double bursts = 0;
};

// RMS over the last two seconds (the suppressor has learnt the noise by then), gaps and bursts
// apart, 20 ms clear of every edge; delay is the signal's lag.
Levels levels(const std::vector<float>& signal, uint32_t delay) {
    double sums[2] = {0, 0};
    size_t counts[2] = {0, 0};
    // The signal must be at least two seconds (96000 samples) long, otherwise the unsigned start
    // index wraps round.
    for (size_t i = signal.size() - 2 * kRate; i < signal.size(); ++i) {
        // Position in the input's period: with a delay of 480, output sample 96480 belongs to
        // input sample 96000, the start of a burst.
        const uint32_t t = uint32_t((i - delay) % (kRate / 2));
        const uint32_t margin = kRate / 50;
        // 960 samples, so bursts are measured from 960 to 8639 and gaps from 10560 to 23039; the
        // rest is skipped.
        const bool burst = t >= margin && t + margin < kRate / 5;
        const bool gap = t >= kRate / 5 + margin && t + margin < kRate / 2;
        if (!burst && !gap) continue;
        // The bool serves as index: 0 collects gaps and 1 bursts, the order in which Levels is
        // filled below.
        sums[burst] += double(signal[i]) * signal[i];
        ++counts[burst];
    }
    return {std::sqrt(sums[0] / counts[0]), std::sqrt(sums[1] / counts[1])};
}

// Sends generated signals through a fresh model block by block and returns them as overwritten in
// place, so they carry the one-frame lag. Channel c uses seed 7 + c, which makes the channels'
// noise differ.
std::vector<std::vector<float>> process(float strength, uint32_t channels, uint32_t frames) {
    std::vector<std::vector<float>> data;
    for (uint32_t c = 0; c < channels; ++c) data.push_back(burstsInNoise(frames, 7 + c));
    SpeechEnhancementModel* model = SpeechEnhancementCreate();
    SpeechEnhancementInitialize(model, channels, kRate, kBlock);
    SpeechEnhancementSetStrength(model, strength);
    std::vector<float*> pointers(channels);
    for (uint32_t at = 0; at < frames; at += kBlock) {
        for (uint32_t c = 0; c < channels; ++c) pointers[c] = data[c].data() + at;
        // The minimum shortens a last partial block; four seconds are exactly 375 full ones.
        SpeechEnhancementProcess(model, pointers.data(), channels, std::min(kBlock, frames - at));
    }
    SpeechEnhancementFree(model);
    return data;
}

TEST(SpeechEnhancement, NoiseBetweenBurstsGoesDownAndTheBurstsStay) {
    const uint32_t frames = 4 * kRate;
    // Measured with no delay, as the input has not been through the library. It stands for both
    // channels, whose signals differ in the noise seed alone.
    const Levels in = levels(burstsInNoise(frames, 7), 0);
    const auto out = process(0.985f, 2, frames);
    for (const auto& channel : out) {
        const Levels enhanced = levels(channel, kFrame);
        // A factor of 0.3 is about 10 dB, well short of the 39 dB that this strength asks for; 0.7
        // allows the tone to lose about 3 dB.
        EXPECT_LT(enhanced.gaps, in.gaps * 0.3) << "noise in the gaps";
        EXPECT_GT(enhanced.bursts, in.bursts * 0.7) << "the tone";
    }
}

TEST(SpeechEnhancement, StrengthSetsTheDepth) {
    const uint32_t frames = 4 * kRate;
    const double light = levels(process(0.1f, 1, frames)[0], kFrame).gaps;
    const double deep = levels(process(1.0f, 1, frames)[0], kFrame).gaps;
    // The two strengths ask for 4 and 40 dB; the test demands a difference of at least 6 dB.
    EXPECT_LT(deep, light * 0.5);
    EXPECT_EQ(SpeechEnhancementSimulation::suppressionForStrength(0.0f), 0);
    EXPECT_EQ(SpeechEnhancementSimulation::suppressionForStrength(NAN), 0);
    EXPECT_EQ(SpeechEnhancementSimulation::suppressionForStrength(2.0f),
              SpeechEnhancementSimulation::suppressionForStrength(1.0f));
}

TEST(SpeechEnhancement, OutputLagsOneFrameAndUninitialisedModelsLeaveSamplesAlone) {
    // 490 samples cross one frame boundary, so the block holds a whole frame of lag and ten
    // samples of enhanced output.
    std::vector<float> samples(kFrame + 10, 0.25f);
    float* pointer = samples.data();
    SpeechEnhancementModel* idle = SpeechEnhancementCreate();
    SpeechEnhancementProcess(idle, &pointer, 1, uint32_t(samples.size()));
    EXPECT_EQ(samples.front(), 0.25f);

    SpeechEnhancementModel* model = SpeechEnhancementCreate();
    SpeechEnhancementInitialize(model, 1, kRate, kBlock);
    SpeechEnhancementProcess(model, &pointer, 1, uint32_t(samples.size()));
    // The idle model left 0.25 in place, so these zeros come from the freshly initialised model's
    // empty first frame.
    for (uint32_t i = 0; i < kFrame; ++i) ASSERT_EQ(samples[i], 0.0f) << i;
    SpeechEnhancementFree(model);
    SpeechEnhancementFree(idle);
}

TEST(SpeechEnhancement, ProcessingAllocatesNothingAndModelsAreCounted) {
    // Compared as a difference, so models alive elsewhere do not matter.
    const int before = SpeechEnhancementSimulation::liveModels();
    SpeechEnhancementModel* model = SpeechEnhancementCreate();
    EXPECT_EQ(SpeechEnhancementSimulation::liveModels(), before + 1);
    SpeechEnhancementInitialize(model, 2, kRate, kBlock);
    std::vector<float> left = burstsInNoise(kRate, 1), right = burstsInNoise(kRate, 2);
    float* pointers[2] = {left.data(), right.data()};
    long allocations = 0;
    {
        // Starts after the model and signals have been allocated, so that their memory is not
        // counted.
        AllocationCounter counter;
        // 93 full blocks; the last 384 samples are not processed.
        for (uint32_t at = 0; at + kBlock <= kRate; at += kBlock) {
            pointers[0] = left.data() + at;
            pointers[1] = right.data() + at;
            SpeechEnhancementSetStrength(model, at % 2 ? 0.5f : 0.9f);
            SpeechEnhancementProcess(model, pointers, 2, kBlock);
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    SpeechEnhancementFree(model);
    EXPECT_EQ(SpeechEnhancementSimulation::liveModels(), before);
}

}  // namespace

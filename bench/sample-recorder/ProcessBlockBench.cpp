// processBlock of the sample recorder at 48 kHz stereo, passing through, recording and playing
// the loop, beside a plain copy of the same block (what recording and playback cost at least).

#include "sample-recorder/Looper.h"
#include "sample-recorder/Norvane_looperAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace
{
// Selects the untimed preparation in processBlock: passThrough needs none, recording switches one
// parameter on, and playing first records a loop.
enum class Mode
{
    passThrough,
    recording,
    playing
};

// The seed is fixed, so equal lengths give equal blocks. Samples lie in [-0.5, 0.5), centred on
// zero.
juce::AudioBuffer<float> noise(int frames)
{
    juce::Random random(1);
    juce::AudioBuffer<float> buffer(2, frames);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(channel, i, random.nextFloat() - 0.5f);
    return buffer;
}

// The value is normalised, so a switch takes 1 for on and 0 for off. The id must name a registered
// parameter, because the lookup result is dereferenced directly.
void setParameter(Norvane_looperAudioProcessor& processor, const juce::String& id, float value)
{
    processor.getAPVTS().getParameter(id)->setValueNotifyingHost(value);
}

void processBlock(benchmark::State& state, Mode mode)
{
    // Declared before the processor so that it is destroyed after it; JUCE has to stay initialised
    // for the processor's whole life.
    const juce::ScopedJuceInitialiser_GUI juce;
    const int frames = (int) state.range(0);
    Norvane_looperAudioProcessor processor;
    processor.prepareToPlay(48000.0, frames);
    processor.waitForFileWork(10000);
    auto& recorder = processor.getRecorderSource();
    if (mode == Mode::playing)
    {
        // A 5-second loop.
        setParameter(processor, Looper::ParametersId::recording, 1.0f);
        // The block is processed while recording is on, then the two switches change with no block
        // in between, so the processor meets both changes in the first timed block.
        auto five = noise(240000);
        juce::MidiBuffer midi;
        processor.processBlock(five, midi);
        setParameter(processor, Looper::ParametersId::recording, 0.0f);
        setParameter(processor, Looper::ParametersId::playing, 1.0f);
    }
    if (mode == Mode::recording)
    {
        setParameter(processor, Looper::ParametersId::recording, 1.0f);
    }

    auto block = noise(frames);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // Works in place: the same buffer goes in each time, carrying whatever the previous pass
        // left in it.
        processor.processBlock(block, midi);
        benchmark::ClobberMemory();
        // Starts the recording over once it is full, so that later iterations still measure
        // storing samples. The test is for equality and so relies on the count stopping exactly at
        // the capacity, also when the block size does not divide it.
        if (mode == Mode::recording && recorder.getRecordedSamples() == recorder.getCapacity())
        {
            state.PauseTiming();
            recorder.reset(false); // applied by the next block
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * frames * 2 * (int64_t) sizeof(float));
}

void plainCopy(benchmark::State& state)
{
    const int frames = (int) state.range(0);
    const auto source = noise(frames);
    juce::AudioBuffer<float> destination(2, frames);
    for (auto _ : state)
    {
        // JUCE keeps each channel in its own array, hence one memcpy per channel. A 64-frame block
        // moves 64 * 2 * 4 = 512 bytes.
        for (int channel = 0; channel < 2; ++channel)
            std::memcpy(destination.getWritePointer(channel), source.getReadPointer(channel), (size_t) frames * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * frames * 2 * (int64_t) sizeof(float));
}

BENCHMARK(plainCopy)->RangeMultiplier(2)->Range(64, 1024);
// The capture binds the mode as an extra argument and adds its label to the name, as in
// processBlock/passThrough/64.
BENCHMARK_CAPTURE(processBlock, passThrough, Mode::passThrough)->RangeMultiplier(2)->Range(64, 1024);
BENCHMARK_CAPTURE(processBlock, recording, Mode::recording)->RangeMultiplier(2)->Range(64, 1024);
BENCHMARK_CAPTURE(processBlock, playing, Mode::playing)->RangeMultiplier(2)->Range(64, 1024);
} // namespace

#pragma once

// A small in-process host for the sample recorder: JUCE's message loop on the test's main
// thread, parameters set the way an audio-unit host sets them, a listener that records what the
// plug-in announces, and helpers that feed blocks through processBlock.

#include "sample-recorder/Looper.h"
#include "sample-recorder/Norvane_looperAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <mutex>
#include <vector>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp); true when a message was handled.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace loopkeep_test
{
inline constexpr int fileWorkTimeoutMs = 10000;

// Handles every message that is already queued; never waits.
inline void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

struct ParameterEvent
{
    juce::String name;
    float value;
};

// What the host sees through its parameter listener. Changes the host makes itself are not
// echoed, as in the audio-unit wrapper.
class HostListener : public juce::AudioProcessorListener
{
public:
    explicit HostListener(juce::AudioProcessor& processorToWatch) : processor(processorToWatch)
    {
        processor.addListener(this);
    }
    ~HostListener() override { processor.removeListener(this); }

    void set(const juce::String& name, float value)
    {
        auto* parameter = find(name);
        ASSERT_NE(parameter, nullptr) << name;
        hostIndex = parameter->getParameterIndex();
        hostValue = value;
        parameter->setValue(value);
        parameter->sendValueChangedMessageToListeners(value);
        hostIndex = -1;
    }

    float get(const juce::String& name)
    {
        auto* parameter = find(name);
        return parameter == nullptr ? -1.0f : parameter->getValue();
    }

    std::vector<float> valuesOf(const juce::String& name)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        std::vector<float> values;
        for (const auto& event : events)
            if (event.name == name)
                values.push_back(event.value);
        return values;
    }

    std::vector<ParameterEvent> all()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return events;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        events.clear();
    }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        if (index == hostIndex && value == hostValue)
            return;
        const std::lock_guard<std::mutex> guard(mutex);
        events.push_back({processor.getParameters()[index]->getName(200), value});
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    juce::AudioProcessorParameter* find(const juce::String& name)
    {
        for (auto* parameter : processor.getParameters())
            if (parameter->getName(200) == name)
                return parameter;
        return nullptr;
    }

    juce::AudioProcessor& processor;
    std::mutex mutex;
    std::vector<ParameterEvent> events;
    std::atomic<int> hostIndex{-1};
    std::atomic<float> hostValue{0.0f};
};

// A different sine on each channel, so that swapped channels show.
inline juce::AudioBuffer<float> sine(int channels, int frames, double sampleRate = 48000.0)
{
    juce::AudioBuffer<float> buffer(channels, frames);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(channel, i,
                             0.5f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * (channel + 1) * i / sampleRate));
    return buffer;
}

// Feeds the input through processBlock in blocks and returns what came out.
inline juce::AudioBuffer<float> feed(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output(input);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin(blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
        processor.processBlock(block, midi);
    }
    return output;
}

// Feeds silence and returns what came out (the loop, while playing).
inline juce::AudioBuffer<float> play(juce::AudioProcessor& processor, int channels, int frames, int blockSize)
{
    juce::AudioBuffer<float> silence(channels, frames);
    silence.clear();
    return feed(processor, silence, blockSize);
}

inline juce::File tempFile()
{
    return juce::File(Looper::Settings::tempFile);
}

// Every test starts without a temp file and with a processor prepared at 48 kHz, 512 frames.
class LoopkeepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        ASSERT_TRUE(dataHome != nullptr && juce::String(Looper::Settings::tempFile).startsWith(dataHome))
            << "run through ctest, which points XDG_DATA_HOME at the build folder";
        tempFile().deleteFile();
        processor = std::make_unique<Norvane_looperAudioProcessor>();
        host = std::make_unique<HostListener>(*processor);
        processor->prepareToPlay(48000.0, 512);
        ASSERT_TRUE(processor->waitForFileWork(fileWorkTimeoutMs));
    }

    void TearDown() override
    {
        host.reset();
        processor.reset();
        tempFile().deleteFile();
    }

    void record(const juce::AudioBuffer<float>& input, int blockSize = 512)
    {
        host->set(Looper::ParametersName::recording, 1.0f);
        feed(*processor, input, blockSize);
        host->set(Looper::ParametersName::recording, 0.0f);
    }

    void save()
    {
        host->set(Looper::ParametersName::saveFile, 1.0f);
        ASSERT_TRUE(processor->waitForFileWork(fileWorkTimeoutMs));
        publish();
    }

    // One tick of the 40 ms timer: what the plug-in changed itself reaches the host.
    void publish() { processor->timerCallback(); }

    // One block through processBlock: the audio thread applies requested resets and rewinds.
    void idleBlock()
    {
        juce::AudioBuffer<float> block(2, 64);
        block.clear();
        juce::MidiBuffer midi;
        processor->processBlock(block, midi);
    }

    std::unique_ptr<Norvane_looperAudioProcessor> processor;
    std::unique_ptr<HostListener> host;
};

inline void expectSameSamples(const juce::AudioBuffer<float>& actual, int actualStart,
                              const juce::AudioBuffer<float>& expected, int expectedStart, int frames)
{
    ASSERT_EQ(actual.getNumChannels(), expected.getNumChannels());
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < frames; ++i)
            if (actual.getSample(channel, actualStart + i) != expected.getSample(channel, expectedStart + i))
            {
                FAIL() << "channel " << channel << " frame " << i << ": " << actual.getSample(channel, actualStart + i)
                       << " != " << expected.getSample(channel, expectedStart + i);
            }
}
// What a shell command (sox, soxi) prints on its standard output.
inline std::string commandOutput(const juce::String& command)
{
    std::string output;
    if (FILE* pipe = popen(command.toRawUTF8(), "r"))
    {
        char chunk[65536];
        size_t got = 0;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            output.append(chunk, got);
        pclose(pipe);
    }
    return output;
}

} // namespace loopkeep_test

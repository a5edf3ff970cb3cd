// The recording across sample-rate changes: it always plays at its own speed and pitch, the limit
// stays 20 seconds at whatever rate the host prepares, and the temp file carries the right rate.

#include "sample-recorder/tests/AllocationCounter.h"
#include "sample-recorder/tests/LoopkeepTestHost.h"

#include <cstdio>

using namespace loopkeep_test;
using Looper::ParametersName::playingRecording;
using Looper::ParametersName::recording;

namespace
{
using SampleRateTest = LoopkeepTest;

// The channels differ in pitch, so swapped or mixed channels show up as errors.
constexpr double leftHz = 1000.0;
constexpr double rightHz = 1500.0;

// Whole cycles in every second on both channels, so a one-second recording is one clean loop.
juce::AudioBuffer<float> rateTestTone(int frames, double rate, int startFrame = 0)
{
    // startFrame shifts the phase, which lets a test build the tone as heard from the middle of a
    // loop.
    juce::AudioBuffer<float> tone(2, frames);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            tone.setSample(channel, i,
                           0.5f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * (channel == 0 ? leftHz : rightHz)
                                                   * (startFrame + i) / rate));
    return tone;
}

float rateTestWorstError(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    // The expected buffer sets the size compared, so the actual one must have at least as many
    // channels and frames.
    float worst = 0.0f;
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            worst = std::max(worst, std::abs(actual.getSample(channel, i) - expected.getSample(channel, i)));
    return worst;
}

// Upward zero crossings of one channel, read as a loop: its frequency in Hz over one second.
int rateTestCycles(const juce::AudioBuffer<float>& buffer, int channel)
{
    const int frames = buffer.getNumSamples();
    int cycles = 0;
    // Frame 0 is compared with the last frame, so a crossing at the seam counts too. Zero belongs
    // to the upper side: -0.1, 0, 0.1 counts once, at the 0.
    for (int i = 0; i < frames; ++i)
        if (buffer.getSample(channel, (i + frames - 1) % frames) < 0.0f && buffer.getSample(channel, i) >= 0.0f)
            ++cycles;
    return cycles;
}

// Trimming drops the newline the tools print, so the result can be compared with a plain number.
juce::String rateTestShell(const juce::String& command) { return juce::String(commandOutput(command)).trim(); }

TEST_F(SampleRateTest, ARecordingIsConvertedToTheRateTheHostPreparesNext)
{
    struct Case
    {
        double from, to;
    };
    for (const auto& c : {Case{44100.0, 48000.0}, Case{48000.0, 44100.0}, Case{48000.0, 96000.0}})
    {
        SCOPED_TRACE(juce::String(c.from) + " -> " + juce::String(c.to));
        const int to = (int) c.to;
        Norvane_looperAudioProcessor fresh;
        HostListener freshHost(fresh);
        fresh.prepareToPlay(c.from, 512);
        freshHost.set(recording, 1.0f);
        feed(fresh, rateTestTone((int) c.from, c.from), 512);
        freshHost.set(recording, 0.0f);
        // A quarter of the loop played: playback goes on from there after the change.
        freshHost.set(playingRecording, 1.0f);
        // A quarter second at the old rate: 11025 frames of 44100, which must become frame 12000
        // after a change to 48000.
        play(fresh, 2, (int) c.from / 4, 441);

        fresh.prepareToPlay(c.to, 512);
        auto& source = fresh.getRecorderSource();
        // The frame count scales with the rate: 44100 * 48000 / 44100 = 48000.
        EXPECT_EQ(source.getRecordedSamples(), to) << "one second at the new rate";
        EXPECT_EQ(source.getCapacity(), 20 * to);
        EXPECT_EQ(source.getSampleRate(), c.to);

        const auto played = play(fresh, 2, 2 * to, 512);
        juce::AudioBuffer<float> expected(2, 2 * to);
        for (int pass = 0; pass < 2; ++pass)
            for (int channel = 0; channel < 2; ++channel)
            {
                // The tone starts a quarter of the way in, where playback stopped. It has whole
                // cycles in each second, so it runs through the loop's seam unbroken and both
                // passes expect the same samples.
                const auto tone = rateTestTone(to, c.to, to / 4);
                expected.copyFrom(channel, pass * to, tone, channel, 0, to);
            }
        // Conversion is not exact to the bit, hence a tolerance, but it is tight: at 48 kHz, being
        // one frame off would give the 1000 Hz channel errors of about 0.065.
        EXPECT_LT(rateTestWorstError(played, expected), 1.0e-3f) << "same pitch and speed, seamless loop";

        // Recording on at the new rate: 20 seconds of it in all.
        freshHost.set(playingRecording, 0.0f);
        freshHost.set(recording, 1.0f);
        // One second is already there, so only 19 of these 20 seconds fit and the count must stop
        // at the capacity.
        feed(fresh, rateTestTone(20 * to, c.to), 4096);
        EXPECT_EQ(source.getRecordedSamples(), 20 * to);
    }
}

TEST_F(SampleRateTest, ConvertingOnPrepareLeavesTheAudioThreadWithoutAllocations)
{
    record(rateTestTone(48000, 48000.0));
    // The conversion happens here, outside the counter, where allocating is allowed.
    processor->prepareToPlay(44100.0, 512);
    host->set(playingRecording, 1.0f);
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    EXPECT_EQ(allocationsWhile([&] {
                  // 100 blocks are 51200 frames, more than the 44100 of the converted loop, so
                  // playback crosses the seam while it is counted.
                  for (int i = 0; i < 100; ++i)
                      processor->processBlock(block, midi);
              }),
              0)
        << "playing the converted loop";
    host->set(playingRecording, 0.0f);
    host->set(recording, 1.0f);
    EXPECT_EQ(allocationsWhile([&] {
                  for (int i = 0; i < 100; ++i)
                      processor->processBlock(block, midi);
              }),
              0)
        << "recording on after the change";
}

TEST_F(SampleRateTest, ASaveAfterARateChangeWritesTheRecordingAtTheNewRate)
{
    record(rateTestTone(48000, 48000.0));
    processor->prepareToPlay(44100.0, 512);
    save();
    const auto file = tempFile().getFullPathName().quoted();
    EXPECT_EQ(rateTestShell("sox --i -r " + file), "44100");
    EXPECT_EQ(rateTestShell("soxi -s " + file), "44100");
    EXPECT_EQ(rateTestShell("soxi -D " + file).getDoubleValue(), 1.0) << "still one second";
    // sox's own estimate of each channel's frequency.
    for (const auto& [channel, hz] : {std::pair{1, leftHz}, std::pair{2, rightHz}})
    {
        // stat prints its report on stderr, so that is redirected to be captured; -n means no
        // audio is written.
        const auto stat = rateTestShell("sox " + file + " -n remix " + juce::String(channel) + " stat 2>&1");
        const auto rough = stat.fromFirstOccurrenceOf("Rough   frequency:", false, false).upToFirstOccurrenceOf("\n", false, false);
        // The estimate is rough, so 1% is allowed: 10 Hz on the left, 15 Hz on the right. A report
        // without the label reads as 0 and fails.
        EXPECT_NEAR(rough.getDoubleValue(), hz, hz * 0.01) << stat;
    }
}

TEST_F(SampleRateTest, ATempFileOfAnotherRateLoadsConvertedToThePreparedRate)
{
    struct Case
    {
        int fileRate;
        double seconds;
        int frames; // at 48 kHz
    };
    // 10.5 seconds at 96 kHz is more frames than 20 seconds at 48 kHz, and still fits.
    for (const auto& c : {Case{44100, 1.0, 48000}, Case{96000, 10.5, 504000}})
    {
        SCOPED_TRACE(c.fileRate);
        // sox does not create missing directories.
        tempFile().getParentDirectory().createDirectory();
        const auto file = tempFile().getFullPathName().quoted();
        // sox writes the file: the same format as a save, from a tool of its own.
        rateTestShell("sox -n -r " + juce::String(c.fileRate) + " -c 2 -b 32 -e floating-point " + file + " synth "
                      + juce::String(c.seconds) + " sine " + juce::String(leftHz) + " sine " + juce::String(rightHz)
                      + " gain -6");
        // Stops here if sox is missing or failed, before an absent file could look like a loading
        // error.
        ASSERT_EQ(rateTestShell("sox --i -r " + file), juce::String(c.fileRate));

        Norvane_looperAudioProcessor fresh;
        HostListener freshHost(fresh);
        // Preparing is what loads the temp file, so the file must exist by now.
        fresh.prepareToPlay(48000.0, 512);
        ASSERT_EQ(fresh.getRecorderSource().getRecordedSamples(), c.frames);
        freshHost.set(playingRecording, 1.0f);
        const auto second = play(fresh, 2, 48000, 512);
        // One second holds whole cycles of both tones, so reading it as a loop gives their
        // frequencies exactly.
        EXPECT_EQ(rateTestCycles(second, 0), 1000);
        EXPECT_EQ(rateTestCycles(second, 1), 1500);
    }
}

TEST_F(SampleRateTest, ATempFileLongerThanTwentySecondsIsNotLoaded)
{
    tempFile().getParentDirectory().createDirectory();
    const auto file = tempFile().getFullPathName().quoted();
    // 20.5 seconds at 8 kHz are only 164000 frames, well under the capacity of 960000. The file is
    // refused for its length in time: converted, it would be 984000 frames.
    rateTestShell("sox -n -r 8000 -c 2 -b 32 -e floating-point " + file + " synth 20.5 sine 300 gain -6");
    Norvane_looperAudioProcessor fresh;
    HostListener freshHost(fresh);
    fresh.prepareToPlay(48000.0, 512);
    EXPECT_EQ(fresh.getRecorderSource().getRecordedSamples(), 0);
}
} // namespace

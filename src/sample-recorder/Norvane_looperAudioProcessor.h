#pragma once

#include "sample-recorder/FileReaderSource.h"
#include "sample-recorder/RecorderAudioSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The sample recorder: records a channel's audio into memory (up to 20 seconds), keeps it in
// the temp WAV file and plays it back in a loop in place of the input. No editor: it is driven
// by eight parameters. Every value it changes itself that a host keeps (a take started, a reset,
// a trigger done) is announced to the host as an edit; "Position" is an output: its value moves
// with playback and hosts read it, but it is never announced, so playing leaves a host's session
// unchanged.
//
// Threads: the host's audio thread calls processBlock; the message thread runs timerCallback
// (every 40 ms), which is also where every announced value reaches the host, between
// prepareToPlay and releaseResources (a host tears its edit controller down only once it
// deactivated the plug-in: no announcement meets that teardown). Under the VST3 wrapper a timer
// thread of its own moves "Position" and tells the wrapper, which sends a change it hears off the
// message thread as an output parameter change with the next block rather than as an edit;
// parameterChanged runs on whichever thread changed the parameter (the audio thread included,
// in hosts that deliver parameter changes with the audio) and only posts work; the host calls
// the rest (prepareToPlay, state, buses) outside processing.
class Norvane_looperAudioProcessor : public juce::AudioProcessor,
                                     public juce::AudioProcessorValueTreeState::Listener,
                                     public juce::Timer
{
public:
    Norvane_looperAudioProcessor();
    ~Norvane_looperAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    // The parameter tree as one-line XML in JUCE's binary wrapping.
    void getStateInformation(juce::MemoryBlock& destData) override;
    // Restores the parameters; a restored state neither starts nor stops recording and fires no
    // trigger. Data that does not decode as this plug-in's parameter tree (another root, an entry
    // without a number) changes nothing.
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    void parameterChanged(const juce::String& parameterID, float newValue) override;
    // Announces to the host, once each, the values the plug-in changed itself: "Has recording" and
    // "Playing", and the triggers once their action is done. Also moves "Position" to the play
    // position without announcing it (outside the VST3 wrapper).
    void timerCallback() override;

    // For an editor or other in-process callers.
    juce::AudioProcessorValueTreeState& getAPVTS() { return apvts; }
    RecorderAudioSource& getRecorderSource() { return *recorderSource; }
    FileReaderSource& getFileReaderSource() { return *fileReaderSource; }
    void resetPlayHeads();
    float getParameterValueWithParameterId(const juce::String& parameterID);
    void setParameterValueWithParameterId(const juce::String& parameterID, float value);
    // Waits until requested saves and file truncations have finished; false after timeoutMs.
    bool waitForFileWork(int timeoutMs);

    static constexpr int maxRecordingSeconds = 20;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    bool isOwnState(const juce::XmlElement& xml) const;
    void setNotifyingHost(const juce::String& parameterID, float value);
    // Sets "Position" to the step the audio thread published, if it moved; asOutput also tells the
    // parameter's listeners (the VST3 wrapper's output path), from a thread other than the message
    // thread.
    void publishPosition(bool asOutput);
    // Queues a value for the host: set on the next tick once the request has had its effect.
    void announce(const juce::String& parameterID, float value, RecorderAudioSource::Request after = {});
    int indexOf(const juce::String& parameterID) const;

    juce::AudioProcessorValueTreeState apvts;
    std::unique_ptr<RecorderAudioSource> recorderSource;
    std::unique_ptr<FileReaderSource> fileReaderSource;
    std::atomic<bool> isPlaying{false};
    std::atomic<bool> isRecording{false};
    std::atomic<bool> positionChanged{false};
    std::atomic<int> playPosition{0};
    int positionSteps = 28;
    juce::AudioProcessorParameter* positionParameter = nullptr;
    juce::AudioParameterBool* bypass = nullptr;
    // One slot per parameter: the value to announce, with the request it waits for; written from
    // any thread, taken by the timer. Each slot is one word so that it changes in one step.
    static constexpr int parameterCount = 8;
    std::atomic<std::uint64_t> announcements[parameterCount]{};
    // Held by each tick of the timer; the host's thread takes it to pause the announcements.
    std::mutex announcingLock;
    bool announcingPaused = true;  // until the first prepareToPlay
    // Under the VST3 wrapper only: the thread that hands "Position" to the host as an output.
    class PositionOutput;
    std::unique_ptr<PositionOutput> positionOutput;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Norvane_looperAudioProcessor)
};

// The factory the plug-in wrappers call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

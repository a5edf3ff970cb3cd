#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Plays an audio file from disk, resampled to the host's rate and looping by default. The
// processor prepares and rewinds it with the recorder; an editor or another in-process caller
// opens files and pulls blocks.
//
// Threads: setFilePath, shouldLoop and prepareToPlay on the caller's (non-audio) thread while it
// is not playing; getNextAudioBlock and resetPlayhead on the thread that plays it.
class FileReaderSource : public juce::AudioSource
{
public:
    explicit FileReaderSource(juce::AudioProcessor& processor);
    ~FileReaderSource() override;

    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override;
    // With an open file of at least one sample, fills the region; else leaves it untouched.
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill) override;

    // Opens the file; a path no registered format reads keeps the current file.
    void setFilePath(const juce::String& path);
    void resetPlayhead();
    // With an open file, sets its looping and remembers it for the next file; else does nothing.
    void shouldLoop(bool loop);

    // For in-process callers and tests.
    bool hasFile() const { return readerSource != nullptr; }
    double getResamplingRatio() const;
    bool isLooping() const { return looping; }

private:
    void prepareResampler();

    juce::AudioProcessor& processor;
    juce::AudioFormatManager formatManager;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    int samplesPerBlock = 0;
    double sampleRate = 0.0;
    bool looping = true;
    double resamplingRatio = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FileReaderSource)
};

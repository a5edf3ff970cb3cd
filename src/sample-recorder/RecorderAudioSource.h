#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The sample recorder's recording: a fixed-size buffer that blocks are appended to, a loop
// player over the recorded part, and the temp WAV file that keeps the recording between loads.
//
// Threads: the audio thread calls addSamples, getNextAudioBlock and getCurrentPostition; they
// only try the lock and give up (block not recorded, silence) while file work holds it, so the
// audio thread never waits on file I/O. dumpToFile, reset, clearTempFile and reloadTempFile run
// on the processor's file worker; resetPlayhead on the thread that changed the parameter;
// prepareToPlay and releaseResources on the host's thread outside processing.
class RecorderAudioSource : public juce::AudioSource
{
public:
    RecorderAudioSource(juce::AudioProcessor& processor, int numChannels, int maxSeconds);
    ~RecorderAudioSource() override;

    // Sizes the buffer on the first call only; later calls keep the capacity and update the
    // block size and rate. Does not touch the file: the processor schedules reloadTempFile.
    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    // Drops the loop player and empties the recording.
    void releaseResources() override;
    // Fills the region with the next part of the loop (silence for an empty recording).
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill) override;

    // Like getNextAudioBlock, but reports false (and leaves the region alone) while the lock is
    // busy.
    bool playNextBlock(const juce::AudioSourceChannelInfo& bufferToFill);
    // Appends the block's first numChannels channels; false when the lock was busy.
    bool addSamples(const juce::AudioBuffer<float>& block);
    // Fraction of the loop already played, 0 to 0.99 in hundredths; -1 while the lock is busy.
    float getCurrentPostition();

    // Writes the recording to the temp file through a sibling file that replaces it only once
    // complete, so a failed save keeps the previous recording. False when nothing was written.
    bool dumpToFile();
    // Empties the recording and, while "Has recording" is 1, the temp file.
    void reset();
    // Truncates the temp file to zero length (creating it when missing).
    void clearTempFile();
    // Rewinds the loop player.
    void resetPlayhead();
    // Loads the temp file when the recording in memory is empty and the file holds audio of the
    // recorder's channel count that fits the buffer; then "Has recording" becomes 1. Never
    // replaces a recording in memory. True when something was loaded.
    bool reloadTempFile();

    // For in-process callers and tests (any thread).
    int getRecordedSamples() const;
    int getCapacity() const;
    int getNumChannels() const { return numChannels; }
    double getSampleRate() const;

private:
    void rebuildPlaySource();
    void setHasRecording(float value);

    juce::AudioProcessor& processor;
    juce::CriticalSection lock;
    juce::AudioBuffer<float> recordingBuffer;
    // The play objects are rebuilt in place on the audio thread; keeping them inside this object
    // instead of on the heap means the rebuild allocates nothing.
    juce::AudioBuffer<float> playBuffer;
    std::optional<juce::MemoryAudioSource> playSource;
    juce::WavAudioFormat wavFormat;
    int recordedSamples = 0;
    int samplesPerBlock = 0;
    double sampleRate = 0.0;
    int maxSeconds;
    int numChannels;
    bool looping = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RecorderAudioSource)
};

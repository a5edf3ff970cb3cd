#pragma once

#include "sample-recorder/RecorderWorker.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// The sample recorder's recording: blocks are appended to memory reserved outside the audio
// thread, a loop player plays the recorded part, and the temp WAV file keeps the recording
// between loads.
//
// The recording is append-only. The audio thread writes behind the published length and then
// publishes the new length, so a save reads the frames published so far while recording goes on.
// A reset is done by the audio thread itself at its next block. There are two takes of the same
// size: a reset while a save still reads the live take moves recording to the other take, and a
// reload fills the other take, which the audio thread then takes over with one atomic exchange.
// No lock is shared with the audio thread, so it never waits and never drops a block.
//
// Threads: the audio thread calls addSamples, getNextAudioBlock, getCurrentPostition and
// serviceRequests. requestSave, reset and resetPlayhead are called from any thread (the audio
// thread included) and only post requests; the file work runs on the recorder's worker.
// prepareToPlay, releaseResources, reloadTempFile, dumpToFile and clearTempFile run on the host's
// or the worker's threads, outside processing for the first three.
class RecorderAudioSource : public juce::AudioSource
{
public:
    // What a request is waiting for; see isFinished.
    struct Request
    {
        enum class Kind
        {
            none,
            save,
            reset,
            rewind
        };
        Kind kind = Kind::none;
        std::uint64_t ticket = 0;
        bool clearsFile = false;
    };

    RecorderAudioSource(juce::AudioProcessor& processor, int numChannels, int maxSeconds);
    ~RecorderAudioSource() override;

    // Reserves maxSeconds at this rate (the memory only grows), converts a recording made at
    // another rate to this one, applies pending resets and rewinds, and when nothing is recorded
    // loads the temp file synchronously (converted to this rate), after the file work requested so
    // far. The recording in memory is therefore always at the rate of the latest prepare.
    void prepareToPlay(int samplesPerBlockExpected, double sampleRate) override;
    // Drops the loop player and empties the recording.
    void releaseResources() override;
    // Fills the region with the next part of the loop (silence for an empty recording).
    void getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill) override;

    // Appends the block's first numChannels channels, as far as the limit allows.
    void addSamples(const juce::AudioBuffer<float>& block);
    // Fraction of the loop already played, 0 to 0.99 in hundredths.
    float getCurrentPostition();
    // Applies the resets and rewinds requested since the last block.
    void serviceRequests();

    // Asks the worker to write the recording to the temp file.
    Request requestSave();
    // Asks the audio thread to empty the recording at its next block and, when clearFile is set,
    // the worker to truncate the temp file.
    Request reset(bool clearFile);
    // Asks the audio thread to rewind the loop player at its next block.
    Request resetPlayhead();
    // True once the request has had its effect.
    bool isFinished(const Request& request) const;
    // True once every requested file job has run, false when timeoutMs passed first.
    bool waitForFileWork(int timeoutMs);

    // Writes the frames published so far to the temp file through a sibling file that replaces it
    // only once complete, so a failed save keeps the previous recording. False when nothing was
    // written.
    bool dumpToFile();
    // Truncates the temp file to zero length (creating it when missing).
    void clearTempFile();
    // Loads the temp file when nothing is recorded and the file holds audio of the recorder's
    // channel count that fits the limit once converted to the prepared rate. Never replaces a
    // recording. True when frames were loaded.
    bool reloadTempFile();
    // Frames the last prepareToPlay loaded from the temp file (0 when it loaded nothing).
    int getReloadedSamples() const { return reloadedSamples; }

    // For in-process callers and tests (any thread).
    int getRecordedSamples() const;
    int getCapacity() const { return limit.load(); }
    int getNumChannels() const { return numChannels; }
    double getSampleRate() const;

private:
    void runFileJob(RecorderWorker::Job job, std::uint64_t ticket);
    bool writeRecording(std::uint64_t saveTicket);
    void applyReset(std::uint64_t ticket);
    // Converts the live take to the new rate into the other take and makes that one live.
    void convertRecording(double newSampleRate, int capacity);
    std::uint64_t nextTicket();

    juce::AudioProcessor& processor;
    // Serialises the file work with sizing and reloading; the audio thread never takes it.
    mutable std::mutex fileMutex;
    juce::AudioBuffer<float> takes[2];
    // The live take, its published length, a save's pin and the last reset applied (see the .cpp).
    std::atomic<std::uint64_t> takeState{0};
    std::atomic<int> limit{0};
    std::atomic<std::uint64_t> tickets{0};
    std::atomic<std::uint64_t> resetRequested{0};
    std::atomic<std::uint64_t> resetApplied{0};
    std::atomic<std::uint64_t> rewindRequested{0};
    std::atomic<std::uint64_t> rewindApplied{0};
    std::atomic<bool> takeReplaced{false};
    juce::WavAudioFormat wavFormat;
    int samplesPerBlock = 0;
    double sampleRate = 0.0; // of the latest prepare, and so of the recording in memory
    int reloadedSamples = 0;
    int maxSeconds;
    int numChannels;
    bool looping = true;
    // The loop player; the audio thread's own.
    int playLength = 0;
    int readPosition = 0;
    bool playerValid = false;
    // Declared last: gone, with its work done, before what that work uses.
    std::unique_ptr<RecorderWorker> worker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RecorderAudioSource)
};

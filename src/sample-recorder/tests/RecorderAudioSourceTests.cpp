/*
 * Drives the recorder source, mostly through the processor's parameters and processBlock, and
 * checks its samples, its temp file and its cost on the audio thread. A test sets parameters as a
 * host would, then runs blocks by hand, because a requested reset or rewind takes effect in a
 * block. File work finishes apart from the blocks, so tests call waitForFileWork before they look
 * at the temp file, and publish before they read back parameters that the plug-in changes itself.
 * One test runs a real audio thread beside the file work.
 */
#include "sample-recorder/tests/AllocationCounter.h"
#include "sample-recorder/tests/LoopkeepTestHost.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <sys/resource.h>

using namespace loopkeep_test;
using Looper::ParametersName::hasRecording;
using Looper::ParametersName::playingRecording;
using Looper::ParametersName::recording;
using Looper::ParametersName::reset;
using Looper::ParametersName::resetPlayHead;

namespace
{
using RecorderAudioSourceTest = LoopkeepTest;

TEST_F(RecorderAudioSourceTest, ProcessBlockAllocatesNothing)
{
    juce::AudioBuffer<float> block = sine(2, 512);
    juce::MidiBuffer midi;
    // Eight blocks of 512 make 4096 frames a run, so each state is measured over its first block,
    // where a change takes effect, and over the steady blocks after it.
    auto run = [&] {
        for (int i = 0; i < 8; ++i)
            processor->processBlock(block, midi);
    };
    // The buffer's memory escapes, so clang cannot drop the unused allocation.
    EXPECT_GT(allocationsWhile([] {
                  juce::AudioBuffer<float> heap(2, 64);
                  asm volatile("" : : "r"(heap.getReadPointer(0)) : "memory");
              }),
              0)
        << "the counter counts";
    EXPECT_EQ(allocationsWhile(run), 0) << "passing through";
    host->set(recording, 1.0f);
    EXPECT_EQ(allocationsWhile(run), 0) << "recording";
    host->set(recording, 0.0f);
    host->set(playingRecording, 1.0f);
    // The first played block rebuilds the loop player over the grown recording.
    EXPECT_EQ(allocationsWhile(run), 0) << "playing";
    host->set(playingRecording, 0.0f);
    host->set(recording, 1.0f);
    // Run outside the counter: it only lengthens the recording by 4096 frames, so that the next
    // playback has to take in a loop longer than the one it played before.
    run();
    host->set(playingRecording, 1.0f);
    EXPECT_EQ(allocationsWhile(run), 0) << "playing after the recording grew";
    host->set(resetPlayHead, 1.0f);
    EXPECT_EQ(allocationsWhile(run), 0) << "rewinding";
    host->set(reset, 1.0f);
    EXPECT_EQ(allocationsWhile(run), 0) << "resetting while playing";
    host->set(playingRecording, 0.0f);
    EXPECT_EQ(allocationsWhile(run), 0) << "recording after a reset";
}

TEST_F(RecorderAudioSourceTest, RecordingWritesIntoMemoryTouchedAtPrepare)
{
    // Untouched reserved memory would cost the audio thread a page fault every 1024 frames of
    // each channel: about 190 in these two seconds.
    juce::AudioBuffer<float> block = sine(2, 512);
    juce::MidiBuffer midi;
    host->set(recording, 1.0f);
    // RUSAGE_THREAD counts the calling thread alone, so page faults of other threads in the
    // process cannot spoil the figure.
    struct rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    // Integer division gives 187 blocks, or 95744 frames. At 1024 floats to a 4096-byte page, that
    // is about 94 pages a channel.
    for (int i = 0; i < 2 * 48000 / 512; ++i)
        processor->processBlock(block, midi);
    getrusage(RUSAGE_THREAD, &after);
    // The bound is not zero, since a few faults can come from code or stack touched for the first
    // time; untouched sample memory would give well over a hundred.
    EXPECT_LT(after.ru_minflt - before.ru_minflt, 10);
}

TEST_F(RecorderAudioSourceTest, ASaveWritesWhatWasRecordedWhenItWasAskedFor)
{
    // No audio thread runs here, so a requested reset stays pending; the save still follows the
    // order in which the host asked.
    struct Case
    {
        const char* what;
        bool resetFirst;
        int savedFrames;
    };
    for (const auto& c : {Case{"save, then reset", false, 2000}, Case{"reset, then save", true, 0}})
    {
        record(sine(2, 2000));
        host->set(hasRecording, 0.0f); // keeps the reset from emptying the file afterwards
        // The array starts as reset, then save; the swap turns it round for the other case.
        juce::String order[] = {reset, Looper::ParametersName::saveFile};
        if (! c.resetFirst)
            std::swap(order[0], order[1]);
        for (const auto& name : order)
            host->set(name, 1.0f);
        ASSERT_TRUE(processor->waitForFileWork(fileWorkTimeoutMs));
        juce::WavAudioFormat wav;
        // The reader owns the stream. A save of zero frames must still have a valid header, or no
        // reader would be created for the second case.
        std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(new juce::FileInputStream(tempFile()), true));
        ASSERT_NE(reader, nullptr) << c.what;
        EXPECT_EQ(reader->lengthInSamples, c.savedFrames) << c.what;
        // This block carries out the pending reset, so both cases end with an empty recorder and
        // the next one starts from nothing.
        idleBlock();
        publish();
        EXPECT_EQ(processor->getRecorderSource().getRecordedSamples(), 0) << c.what;
    }
}

TEST_F(RecorderAudioSourceTest, ResetThenRecordingAtOnceKeepsTheFirstBlock)
{
    record(sine(2, 3000));
    host->set(reset, 1.0f);
    host->set(recording, 1.0f);
    const auto take = sine(2, 700, 44100.0);
    // Two blocks of 350. The first has to carry out the reset and still keep its own frames: 350
    // afterwards would mean a lost block, 3700 a reset that never happened.
    feed(*processor, take, 350);
    EXPECT_EQ(processor->getRecorderSource().getRecordedSamples(), 700);
    ASSERT_TRUE(processor->waitForFileWork(fileWorkTimeoutMs)); // the temp file is emptied
    publish();
    EXPECT_EQ(host->get(hasRecording), 1.0f) << "recording after the reset";
    EXPECT_EQ(host->get(reset), 0.0f);
    host->set(recording, 0.0f);
    host->set(playingRecording, 1.0f);
    // Two passes of the 700-frame loop. 700 is 2 * 256 + 188, so the loop wraps in the middle of a
    // block.
    const auto loop = play(*processor, 2, 1400, 256);
    expectSameSamples(loop, 0, take, 0, 700);
    expectSameSamples(loop, 700, take, 0, 700);
}

TEST_F(RecorderAudioSourceTest, AFailedSaveKeepsThePreviousRecording)
{
    record(sine(2, 4800));
    save();
    juce::MemoryBlock before;
    ASSERT_TRUE(tempFile().loadFileAsData(before));

    record(sine(2, 480000, 44100.0));
    // A file-size limit makes the write fail part-way, as a full disk would.
    struct rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process; once it is ignored, the write past the limit
    // returns an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    // Only the soft limit drops, so it can be raised again afterwards. 480000 stereo frames need
    // far more than 256 KiB.
    limited.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Called directly, so that the write happens under the limit and its result can be checked.
    // The limit holds for the whole process and is lifted before any expectation runs.
    const bool saved = processor->getRecorderSource().dumpToFile();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    juce::MemoryBlock after;
    ASSERT_TRUE(tempFile().loadFileAsData(after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(tempFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1)
        << "the partial file is removed";
}

TEST_F(RecorderAudioSourceTest, SavingAnEmptyRecordingWritesAFileThatLoadsNothing)
{
    save();
    ASSERT_TRUE(tempFile().existsAsFile());
    // The file holds a header and no frames, so it has a size but reloading it reports false.
    EXPECT_GT(tempFile().getSize(), 0);
    EXPECT_FALSE(processor->getRecorderSource().reloadTempFile());
    EXPECT_EQ(processor->getRecorderSource().getRecordedSamples(), 0);
}

TEST_F(RecorderAudioSourceTest, SourcesBeforeTheFirstPrepareIgnoreBlocksAndPlaySilence)
{
    Norvane_looperAudioProcessor unprepared;
    auto& source = unprepared.getRecorderSource();
    source.addSamples(sine(2, 256));
    EXPECT_EQ(source.getRecordedSamples(), 0);
    // The block starts full of sound, so silence has to be written into it; a source that left it
    // alone would fail.
    auto block = sine(2, 256);
    source.getNextAudioBlock(juce::AudioSourceChannelInfo(block));
    EXPECT_EQ(block.getMagnitude(0, 256), 0.0f);
    EXPECT_EQ(source.getCurrentPostition(), 0.0f);
}

TEST_F(RecorderAudioSourceTest, FileWorkRunsBesideTheAudioThread)
{
    record(sine(2, 48000));
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        auto block = sine(2, 256);
        juce::MidiBuffer midi;
        while (! stop)
        {
            processor->processBlock(block, midi);
            ++blocks;
        }
    });
    // Record, save, play, rewind and reset while blocks keep coming.
    for (int round = 0; round < 5; ++round)
    {
        host->set(recording, 1.0f);
        host->set(Looper::ParametersName::saveFile, 1.0f);
        host->set(recording, 0.0f);
        host->set(playingRecording, 1.0f);
        host->set(resetPlayHead, 1.0f);
        host->set(reset, 1.0f);
        ASSERT_TRUE(processor->waitForFileWork(fileWorkTimeoutMs));
        // The triggers fall back once their work is done; the audio thread resets and rewinds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The deadline keeps a trigger that never falls back from hanging the test; the
        // expectations on save and reset at the end then report it.
        while ((host->get(Looper::ParametersName::reset) != 0.0f || host->get(Looper::ParametersName::saveFile) != 0.0f
                || host->get(Looper::ParametersName::resetPlayHead) != 0.0f)
               && std::chrono::steady_clock::now() < deadline)
        {
            publish();
            std::this_thread::yield();
        }
        host->set(playingRecording, 0.0f);
    }
    stop = true;
    // The thread is joined before the idle block, so that blocks come from one thread at a time.
    // That block and the publish settle whatever the last round left pending.
    audio.join();
    idleBlock();
    publish();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(host->get(Looper::ParametersName::saveFile), 0.0f);
    EXPECT_EQ(host->get(Looper::ParametersName::reset), 0.0f);
    EXPECT_EQ(host->get(Looper::ParametersName::hasRecording), 0.0f);
}
} // namespace

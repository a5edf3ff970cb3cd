/*
 * Exercises the file source that belongs to the processor: each test writes a small WAV into a
 * folder of its own, opens it by path, and looks at the resampling ratio, the looping flag or a
 * block the source was asked to fill. The source is called directly, without going through
 * processBlock. Opening a file and preparing may come in either order, and the tests use both.
 */
#include "sample-recorder/tests/LoopkeepTestHost.h"

using namespace loopkeep_test;

namespace
{
class FileReaderSourceTest : public ::testing::Test
{
protected:
    void SetUp() override { folder.getFile().createDirectory(); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::File writeWav(const juce::String& name, double rate, int frames)
    {
        const auto file = folder.getFile().getChildFile(name);
        juce::WavAudioFormat wav;
        // Destroying the writer on return completes the WAV header and closes the stream, so
        // callers can open the path at once. With 0 frames the result is still a readable WAV.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), rate, 2, 32, {}, 0));
        EXPECT_NE(writer, nullptr);
        if (writer != nullptr && frames > 0)
            writer->writeFromAudioSampleBuffer(sine(2, frames, rate), 0, frames);
        return file;
    }

    juce::TemporaryFile folder;
    Norvane_looperAudioProcessor processor;
    FileReaderSource& source = processor.getFileReaderSource();
};

TEST_F(FileReaderSourceTest, ResamplesTheFileToTheHostRate)
{
    // Opened before the first prepare: the resampler waits for the host's rate.
    source.setFilePath(writeWav("44k.wav", 44100.0, 4410).getFullPathName());
    EXPECT_TRUE(source.hasFile());
    EXPECT_EQ(source.getResamplingRatio(), 0.0);
    source.prepareToPlay(512, 48000.0);
    // 44100 / 48000: file frames consumed for one host frame.
    EXPECT_DOUBLE_EQ(source.getResamplingRatio(), 0.91875);

    auto block = sine(2, 512);
    block.clear();
    source.getNextAudioBlock(juce::AudioSourceChannelInfo(block));
    EXPECT_GT(block.getMagnitude(0, 512), 0.1f);
}

TEST_F(FileReaderSourceTest, AnUnreadablePathKeepsTheCurrentFile)
{
    const auto junk = folder.getFile().getChildFile("junk.wav");
    ASSERT_TRUE(junk.replaceWithText("not audio"));
    source.setFilePath(junk.getFullPathName());
    EXPECT_FALSE(source.hasFile());

    source.prepareToPlay(512, 48000.0);
    source.setFilePath(writeWav("48k.wav", 48000.0, 4800).getFullPathName());
    // A failed open after a good one must leave the loaded file in place, its ratio included.
    source.setFilePath(junk.getFullPathName());
    EXPECT_TRUE(source.hasFile());
    EXPECT_DOUBLE_EQ(source.getResamplingRatio(), 1.0);
}

TEST_F(FileReaderSourceTest, WithoutAFileOrWithAnEmptyOneTheRegionIsUntouched)
{
    source.prepareToPlay(256, 48000.0);
    auto block = sine(2, 256);
    const auto original = block;
    source.getNextAudioBlock(juce::AudioSourceChannelInfo(block));
    expectSameSamples(block, 0, original, 0, 256);

    source.setFilePath(writeWav("empty.wav", 48000.0, 0).getFullPathName());
    // A WAV without frames counts as a file, yet the sine must stay: the source neither writes nor
    // clears the block.
    ASSERT_TRUE(source.hasFile());
    source.getNextAudioBlock(juce::AudioSourceChannelInfo(block));
    expectSameSamples(block, 0, original, 0, 256);
}

TEST_F(FileReaderSourceTest, LoopingBeforeAFileChangesNothing)
{
    source.shouldLoop(false);
    EXPECT_TRUE(source.isLooping());
    source.setFilePath(writeWav("a.wav", 48000.0, 100).getFullPathName());
    source.shouldLoop(false);
    EXPECT_FALSE(source.isLooping());
}
} // namespace

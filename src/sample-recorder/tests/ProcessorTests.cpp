/*
 * Drives the whole looper as a host would: parameters go in through the HostListener, audio goes
 * through processBlock, and the results are read from the output, the recorder's frame count, the
 * temp file and the announced changes. A change can need several steps before it shows. Processing
 * a block applies resets and rewinds, waitForFileWork lets saving and loading finish, and a timer
 * tick (publish) tells the host. Tests therefore call these in a fixed order, and some check that
 * nothing is announced before the step that should cause it. Expected samples are compared
 * exactly, apart from the comparison with sox.
 */
#include "sample-recorder/tests/LoopkeepTestHost.h"

#include <chrono>
#include <cstdio>
#include <cstring>

using namespace loopkeep_test;
using Looper::ParametersName::bypass;
using Looper::ParametersName::hasRecording;
using Looper::ParametersName::playingRecording;
using Looper::ParametersName::position;
using Looper::ParametersName::recording;
using Looper::ParametersName::reset;
using Looper::ParametersName::resetPlayHead;
using Looper::ParametersName::saveFile;

namespace
{
using ProcessorTest = LoopkeepTest;

TEST_F(ProcessorTest, DescribesItselfToTheHost)
{
    EXPECT_EQ(processor->getName(), "Loopkeep");
    juce::StringArray names;
    for (auto* parameter : processor->getParameters())
        names.add(parameter->getName(200));
    // The comparison covers the order too, and the checks below rely on it: index 4 is "Position".
    EXPECT_EQ(names, juce::StringArray({"Recording", "Playing", "Has recording", "Reset recording", "Position",
                                        "Save file", "Bypass", "Reset Playhead"}));
    // 29 values make 28 intervals, so one step of the position is 1/28, the unit the position
    // tests below count in.
    EXPECT_EQ(processor->getParameters()[4]->getNumSteps(), 29);
    EXPECT_TRUE(processor->getParameters()[4]->isDiscrete()) << "hosts show 28 steps, not a continuous value";
    EXPECT_EQ(processor->getBypassParameter()->getName(200), "Bypass");

    EXPECT_EQ(processor->getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor->getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor->getTotalNumInputChannels(), 2);
    EXPECT_FALSE(processor->acceptsMidi() || processor->producesMidi() || processor->isMidiEffect());
    EXPECT_FALSE(processor->hasEditor());
    EXPECT_EQ(processor->createEditor(), nullptr);
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getTailLengthSeconds(), 0.0);

    struct Case
    {
        juce::AudioChannelSet in, out;
        bool supported;
    };
    // Equal input and output sets are accepted, with one channel as with six; folding stereo down
    // to mono is refused.
    for (const auto& c : {Case{juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true},
                          Case{juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), true},
                          Case{juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), false}})
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(processor->checkBusesLayoutSupported(layout), c.supported) << c.in.getDescription();
    }
}

TEST_F(ProcessorTest, RecordsOneSecondWhilePassingTheInputThrough)
{
    const auto input = sine(2, 48000);
    host->set(recording, 1.0f);
    EXPECT_TRUE(host->all().empty()) << "announced from the timer, not from the host's call";
    publish();
    // The flag rises as soon as recording is switched on: no block has been processed yet. The
    // host's own change of "Recording" is not in the list because HostListener drops it.
    EXPECT_EQ(host->valuesOf(hasRecording), std::vector<float>{1.0f});
    EXPECT_TRUE(host->valuesOf(playingRecording).empty()) << "it was 0 already";
    publish();
    EXPECT_EQ(host->all().size(), 1u) << "each change is announced once";

    const auto output = feed(*processor, input, 512);
    expectSameSamples(output, 0, input, 0, 48000);
    EXPECT_EQ(processor->getRecorderSource().getRecordedSamples(), 48000);
    EXPECT_EQ(host->get(hasRecording), 1.0f);
    EXPECT_EQ(host->get(playingRecording), 0.0f);

    // Recording again without a reset appends.
    feed(*processor, sine(2, 1000), 512);
    EXPECT_EQ(processor->getRecorderSource().getRecordedSamples(), 49000);
}

TEST_F(ProcessorTest, RecordingWhilePlayingStopsPlaybackAndAppends)
{
    record(sine(2, 1000));
    host->set(playingRecording, 1.0f);
    host->clear();
    host->set(recording, 1.0f);
    publish();
    // The host set playback to 1 itself, so the 0 seen here is the plug-in's own change.
    EXPECT_EQ(host->valuesOf(playingRecording), std::vector<float>{0.0f});
    const auto input = sine(2, 512);
    // Recording wins over playback: the output is the input, not the loop, and the 512 new frames
    // go behind the first 1000.
    expectSameSamples(feed(*processor, input, 512), 0, input, 0, 512);
    EXPECT_EQ(processor->getRecorderSource().getRecordedSamples(), 1512);
}

TEST_F(ProcessorTest, KeepsTheFirstTwentySecondsOfAStereoRecording)
{
    // 20 s * 48000 Hz. The blocks of 1000, 1500 and 960000 frames used below are larger than the
    // 512 frames given to prepareToPlay, so processing must not depend on that size.
    EXPECT_EQ(processor->getRecorderSource().getCapacity(), 960000);
    host->set(recording, 1.0f);
    const auto block = sine(2, 1000);
    for (int i = 0; i < 959; ++i)
        feed(*processor, block, 1000);
    // A block that crosses the end contributes what still fits; later blocks are dropped.
    juce::AudioBuffer<float> crossing(2, 1500);
    crossing.clear();
    // 959 blocks fill 959000 frames, so frame 999 of this block is the last one that fits (959999)
    // and frame 1000 is the first that does not. The 0.75 there must vanish.
    crossing.setSample(0, 999, 0.25f);
    crossing.setSample(0, 1000, 0.75f);
    feed(*processor, crossing, 1500);
    feed(*processor, block, 1000);
    EXPECT_EQ(processor->getRecorderSource().getRecordedSamples(), 960000);
    publish();
    EXPECT_EQ(host->get(hasRecording), 1.0f);

    host->set(recording, 0.0f);
    host->set(playingRecording, 1.0f);
    const auto loop = play(*processor, 2, 960000, 960000);
    EXPECT_EQ(loop.getSample(0, 959999), 0.25f);
    // Frame 0 is checked as well, since a recorder that wrapped around at its end would have
    // overwritten the start.
    EXPECT_EQ(loop.getSample(0, 0), block.getSample(0, 0));
}

TEST_F(ProcessorTest, PrepareKeepsTwentySecondsAtEveryRateAndKeepsTheUnsavedRecording)
{
    // The limit is 20 seconds at the rate of the latest prepare.
    auto fresh = std::make_unique<Norvane_looperAudioProcessor>();
    // Declared after the processor so that it is destroyed first: its destructor removes itself
    // from the processor.
    HostListener freshHost(*fresh);
    // 48000 comes last on purpose: the 100 frames recorded next are then at 48 kHz, and the
    // prepare at 96 kHz turns them into 200.
    for (const auto& [rate, frames] :
         {std::pair{44100.0, 882000}, std::pair{96000.0, 1920000}, std::pair{48000.0, 960000}})
    {
        fresh->prepareToPlay(rate, 256);
        EXPECT_EQ(fresh->getRecorderSource().getCapacity(), frames) << rate;
    }
    freshHost.set(recording, 1.0f);
    feed(*fresh, sine(2, 100), 100);
    fresh->prepareToPlay(96000.0, 1024);
    EXPECT_EQ(fresh->getRecorderSource().getCapacity(), 1920000) << "also with a recording";
    EXPECT_EQ(fresh->getRecorderSource().getRecordedSamples(), 200) << "converted to the new rate";

    // An older temp file does not replace what is in memory.
    record(sine(2, 3000));
    save();
    host->set(recording, 1.0f);
    feed(*processor, sine(2, 500), 500);
    // The file holds 3000 frames and memory 3500. Waiting for the file work afterwards makes sure
    // that a late load, which would bring the count back to 3000, is noticed.
    processor->prepareToPlay(48000.0, 512);
    ASSERT_TRUE(processor->waitForFileWork(fileWorkTimeoutMs));
    EXPECT_EQ(processor->getRecorderSource().getRecordedSamples(), 3500);
}

TEST_F(ProcessorTest, PlaybackReplacesTheInputWithAnExactLoop)
{
    const int length = 1000;
    const auto recorded = sine(2, length);
    record(recorded);
    host->set(playingRecording, 1.0f);

    // The input is generated for another rate than the recording, so its samples differ and input
    // leaking into the output would fail the comparison.
    const auto input = sine(2, 3 * length + 300, 44100.0);
    const auto output = feed(*processor, input, 256);
    for (int pass = 0; pass < 3; ++pass)
        expectSameSamples(output, pass * length, recorded, 0, length);
    expectSameSamples(output, 3 * length, recorded, 0, 300);

    // After many passes the position is still the fraction within the current pass.
    play(*processor, 2, 20 * length + 200, 512);
    // The first feed left the playhead at frame 300 (3300 modulo 1000). With 20200 more frames it
    // reaches 20500, which is frame 500 of 1000.
    EXPECT_FLOAT_EQ(processor->getRecorderSource().getCurrentPostition(), 0.5f);

    // Pausing keeps the place; "Reset Playhead" rewinds and goes back to 0 itself.
    host->set(playingRecording, 0.0f);
    publish();
    host->clear();
    host->set(resetPlayHead, 1.0f);
    publish();
    EXPECT_TRUE(host->valuesOf(resetPlayHead).empty()) << "falls back once the audio thread rewound";
    host->set(playingRecording, 1.0f);
    // The rewind is applied in this very block: it starts at recorded frame 0, not at frame 500
    // where the playhead was paused. Only then can the next tick put the parameter back to 0.
    expectSameSamples(play(*processor, 2, 100, 100), 0, recorded, 0, 100);
    publish();
    EXPECT_EQ(host->valuesOf(resetPlayHead), std::vector<float>{0.0f});
}

TEST_F(ProcessorTest, EmptyRecordingPlaysSilenceAtPositionZero)
{
    host->set(playingRecording, 1.0f);
    const auto output = feed(*processor, sine(2, 2048), 512);
    // With playback on, the input is replaced even when there is nothing to play, so the sine must
    // not come through.
    EXPECT_EQ(output.getMagnitude(0, 2048), 0.0f);
    processor->timerCallback();
    EXPECT_EQ(host->get(position), 0.0f);
    EXPECT_TRUE(host->all().empty());
}

// "Position" is an output: each tick moves its value, which hosts read, and the host is told of
// nothing while the loop only plays.
TEST_F(ProcessorTest, PositionStepsThroughTheLoopOnTheTimerWithoutAnnouncingIt)
{
    record(sine(2, 2800));
    host->set(playingRecording, 1.0f);
    // This tick announces "Has recording", left over from record(). Clearing afterwards leaves a
    // list that must stay empty for the rest of the test.
    processor->timerCallback();
    host->clear();
    std::vector<float> seen; // each value the position moved to
    float last = host->get(position);
    auto tick = [&] {
        processor->timerCallback();
        if (host->get(position) != last)
            seen.push_back(last = host->get(position));
    };
    // One 40 ms tick after each 50-frame block: 56 blocks a pass.
    for (int block = 0; block < 2 * 56; ++block)
    {
        // One step is 2800 / 28 = 100 frames, so a step lasts two blocks and every second tick
        // falls in the middle of one. No step can be missed, and the recorded sequence does not
        // hinge on how a position exactly on a boundary is rounded.
        play(*processor, 2, 50, 50);
        tick();
    }
    std::vector<float> expected;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Step 28 would be the end of the loop, which is already frame 0 of the next pass; a pass
        // therefore shows 1 to 27 and then 0.
        for (int step = 1; step <= 27; ++step)
            expected.push_back((float) step / 28.0f);
        expected.push_back(0.0f);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(host->all().empty()) << host->all().size() << " announcements while only playing";
}

TEST_F(ProcessorTest, AShortLoopSkipsStepsAndAWrapOnANonZeroStepKeepsThePosition)
{
    record(sine(2, 2800));
    host->set(playingRecording, 1.0f);
    host->clear();
    // 300-frame blocks: about 9.3 blocks a pass. The wrap in block 10 lands on step 1, below the
    // published 26, so nothing is published until the next wrap reaches step 0 (block 19).
    std::vector<float> seen; // each value the position moved to
    float last = host->get(position);
    for (int block = 0; block < 20; ++block)
    {
        play(*processor, 2, 300, 300);
        processor->timerCallback();
        if (host->get(position) != last)
            seen.push_back(last = host->get(position));
    }
    std::vector<float> expected;
    // Every block ends exactly on a step boundary, where the value may be the step below: frame
    // 300 gives 2, while frame 2100 gives 21. Block 9 ends at frame 2700 (26), block 10 at 3000 -
    // 2800 = 200, block 19 at 5700 - 5600 = 100, which gives 0, and block 20 at 400, which gives
    // 3.
    for (int step : {2, 5, 8, 11, 14, 17, 21, 23, 26, 0, 3})
        expected.push_back((float) step / 28.0f);
    EXPECT_EQ(seen, expected);
}

TEST_F(ProcessorTest, TheRealTimerPublishesThroughTheMessageLoop)
{
    EXPECT_TRUE(processor->isTimerRunning());
    EXPECT_EQ(processor->getTimerInterval(), 40);
    record(sine(2, 2800));
    host->set(playingRecording, 1.0f);
    play(*processor, 2, 1400, 1400);

    // Here the message loop has to deliver the tick; nothing calls timerCallback directly. The
    // deadline keeps a timer that never fires from hanging the test: the loop ends and the check
    // below it fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host->get(position) == 0.0f && std::chrono::steady_clock::now() < deadline)
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    // 1400 of 2800 frames is half of the loop, step 14.
    EXPECT_EQ(host->get(position), 14.0f / 28.0f);
    EXPECT_TRUE(host->valuesOf(position).empty());
}

TEST_F(ProcessorTest, SavesA32BitFloatWavThatSoxReadsBackExactly)
{
    const auto recorded = sine(2, 48000);
    record(recorded);
    host->clear();
    save();
    // "Save file" is a trigger: the plug-in puts it back to 0 itself, and the tick inside save()
    // tells the host.
    EXPECT_EQ(host->valuesOf(saveFile), std::vector<float>{0.0f});
    ASSERT_TRUE(tempFile().existsAsFile());

    // The data chunk holds the recorded floats bit for bit.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(tempFile().loadFileAsData(bytes));
    const auto* data = static_cast<const char*>(bytes.getData());
    const auto dataChunk = std::string(data, bytes.getSize()).find("data");
    ASSERT_NE(dataChunk, std::string::npos);
    // The chunk's name is followed by a 4-byte little-endian size and then the samples, hence the
    // offsets 4 and 8. The size counts 2 channels * 48000 frames * 4 bytes.
    ASSERT_EQ(juce::ByteOrder::littleEndianInt(data + dataChunk + 4), 2u * 48000u * 4u);
    juce::AudioBuffer<float> stored(2, 48000);
    // Samples are interleaved: channel 1 of frame 1 is sample 3, 12 bytes into the data. They are
    // copied with memcpy because their place in the file need not be aligned for a float.
    for (int i = 0; i < 48000; ++i)
        for (int channel = 0; channel < 2; ++channel)
            std::memcpy(stored.getWritePointer(channel, i), data + dataChunk + 8 + (size_t) (2 * i + channel) * 4, 4);
    expectSameSamples(stored, 0, recorded, 0, 48000);

    // sox, an outside reader, sees the format and the samples (to its 32-bit integer resolution).
    const auto quoted = tempFile().getFullPathName().quoted();
    juce::StringArray format;
    for (const char* flag : {"-r", "-c", "-b", "-e"})
        format.add(juce::String(commandOutput("soxi -V1 " + juce::String(flag) + " " + quoted)).trim());
    // commandOutput returns an empty string when a command prints nothing, so a machine without
    // soxi fails here.
    EXPECT_EQ(format.joinIntoString("|"), "48000|2|32|Floating Point PCM");
    const auto raw = commandOutput("sox -V1 " + quoted + " -t f64 -");
    ASSERT_EQ(raw.size(), 2u * 48000u * sizeof(double));
    double worst = 0.0;
    for (int i = 0; i < 48000; ++i)
        for (int channel = 0; channel < 2; ++channel)
        {
            double value = 0.0;
            std::memcpy(&value, raw.data() + (size_t) (2 * i + channel) * sizeof(double), sizeof value);
            worst = std::max(worst, std::abs(value - (double) recorded.getSample(channel, i)));
        }
    EXPECT_LE(worst, std::ldexp(1.0, -31));
}

TEST_F(ProcessorTest, SaveFileSetToZeroDoesNothing)
{
    record(sine(2, 100));
    host->set(saveFile, 0.0f);
    ASSERT_TRUE(processor->waitForFileWork(fileWorkTimeoutMs));
    EXPECT_FALSE(tempFile().exists());
}

TEST_F(ProcessorTest, ANewInstanceReloadsTheTempFile)
{
    const auto recorded = sine(2, 12345);
    record(recorded);
    save();
    // The listener goes first because its destructor still uses the processor. The second instance
    // then has only the file to get the recording from.
    host.reset();
    processor.reset();

    Norvane_looperAudioProcessor second;
    HostListener secondHost(second);
    second.prepareToPlay(48000.0, 512);
    EXPECT_EQ(second.getRecorderSource().getRecordedSamples(), 12345) << "loaded by the prepare itself";
    second.timerCallback();
    EXPECT_EQ(secondHost.valuesOf(hasRecording), std::vector<float>{1.0f});
    secondHost.set(playingRecording, 1.0f);
    expectSameSamples(play(second, 2, 12345, 512), 0, recorded, 0, 12345);
}

TEST_F(ProcessorTest, TempFilesThatDoNotFitAreNotLoaded)
{
    struct Case
    {
        const char* what;
        int channels;
        int frames;
    };
    for (const auto& c : {Case{"other channel count", 1, 1000}, Case{"no frames", 2, 0}})
    {
        tempFile().deleteFile();
        // A FileOutputStream does not create missing folders, and no save has run in this test
        // that could have made this one.
        tempFile().getParentDirectory().createDirectory();
        {
            // The inner scope ends the writer's life, so the WAV is complete before the new
            // processor is prepared and looks for it.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer(
                wav.createWriterFor(new juce::FileOutputStream(tempFile()), 48000.0, (unsigned) c.channels, 32, {}, 0));
            ASSERT_NE(writer, nullptr);
            if (c.frames > 0)
                writer->writeFromAudioSampleBuffer(sine(c.channels, c.frames), 0, c.frames);
        }
        Norvane_looperAudioProcessor fresh;
        HostListener freshHost(fresh);
        fresh.prepareToPlay(48000.0, 512);
        ASSERT_TRUE(fresh.waitForFileWork(fileWorkTimeoutMs));
        EXPECT_EQ(fresh.getRecorderSource().getRecordedSamples(), 0) << c.what;
        EXPECT_TRUE(freshHost.valuesOf(hasRecording).empty()) << c.what;
    }
}

TEST_F(ProcessorTest, ResetEmptiesTheRecordingAndTheTempFile)
{
    record(sine(2, 5000));
    save();
    host->clear();
    host->set(reset, 1.0f);
    ASSERT_TRUE(processor->waitForFileWork(fileWorkTimeoutMs));
    publish();
    // The file work alone does not finish a reset. The parameter falls back only after a block has
    // been processed and a tick has followed, which is why idleBlock comes before the second
    // publish.
    EXPECT_TRUE(host->valuesOf(reset).empty()) << "the audio thread has not reset yet";
    idleBlock();
    publish();
    EXPECT_EQ(host->valuesOf(reset), std::vector<float>{0.0f});
    EXPECT_EQ(host->valuesOf(hasRecording), std::vector<float>{0.0f});
    EXPECT_EQ(processor->getRecorderSource().getRecordedSamples(), 0);
    // Reset leaves an empty file behind instead of deleting it, so existence alone does not mean
    // there is something to load.
    EXPECT_TRUE(tempFile().existsAsFile());
    EXPECT_EQ(tempFile().getSize(), 0);

    host->set(playingRecording, 1.0f);
    EXPECT_EQ(play(*processor, 2, 1024, 512).getMagnitude(0, 1024), 0.0f);
}

TEST_F(ProcessorTest, ResetWithoutRecordingKeepsTheTempFile)
{
    record(sine(2, 5000));
    save();
    const auto size = tempFile().getSize();
    // save() has published the flag as 1, and the host now lowers it by hand. With the flag at 0,
    // a reset must not touch the file, which the test above shows being emptied when the flag is
    // up.
    host->set(hasRecording, 0.0f);
    host->set(reset, 1.0f);
    ASSERT_TRUE(processor->waitForFileWork(fileWorkTimeoutMs));
    EXPECT_EQ(tempFile().getSize(), size);
}

TEST_F(ProcessorTest, BypassPassesTheInputAndSuspendsRecordingAndPlayback)
{
    record(sine(2, 1000));
    struct Case
    {
        const char* what;
        float recordingValue;
        float playingValue;
    };
    // The playing case has to stay last: the check after the loop needs playback switched on and
    // recording off.
    for (const auto& c : {Case{"recording", 1.0f, 0.0f}, Case{"playing", 0.0f, 1.0f}})
    {
        host->set(recording, c.recordingValue);
        host->set(playingRecording, c.playingValue);
        host->set(bypass, 1.0f);
        host->clear();
        const auto input = sine(2, 2048, 44100.0);
        expectSameSamples(feed(*processor, input, 512), 0, input, 0, 2048);
        const float before = host->get(position);
        processor->timerCallback();
        EXPECT_EQ(host->get(position), before) << c.what;
        // The 2048 bypassed frames must not be appended, even while "Recording" is 1.
        EXPECT_EQ(processor->getRecorderSource().getRecordedSamples(), 1000) << c.what;
        host->set(bypass, 0.0f);
    }
    // Playback resumes where it was: bypassed blocks did not move the loop.
    const auto loop = play(*processor, 2, 100, 100);
    // No block has played before, so the loop starts at frame 0. Had the bypassed blocks moved it,
    // it would start at frame 48 (2048 modulo 1000).
    expectSameSamples(loop, 0, sine(2, 1000), 0, 100);
}

TEST_F(ProcessorTest, StateBlobRoundTripsByteExact)
{
    host->set(playingRecording, 1.0f);
    host->set(bypass, 1.0f);
    juce::MemoryBlock state;
    processor->getStateInformation(state);

    const auto* bytes = static_cast<const uint8_t*>(state.getData());
    ASSERT_GT(state.getSize(), 9u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    // The 9 bytes besides the text are the magic number (4), the length (4) and the terminating
    // zero (1).
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), state.getSize() - 9);
    EXPECT_EQ(bytes[state.getSize() - 1], 0);
    const juce::String xml(juce::CharPointer_UTF8(reinterpret_cast<const char*>(bytes + 8)));
    EXPECT_FALSE(xml.containsChar('\n'));
    EXPECT_TRUE(xml.contains("<looperParams>")) << xml;
    EXPECT_TRUE(xml.contains("<PARAM id=\"Playing\" value=\"1.0\"/>")) << xml;
    // The entries do not follow the parameter order: "Bypass" is seventh in the parameter list but
    // first in the text.
    EXPECT_EQ(xml.indexOf("<PARAM "), xml.indexOf("<PARAM id=\"Bypass\""));

    Norvane_looperAudioProcessor restored;
    HostListener restoredHost(restored);
    // This instance has never been prepared; restoring must work before the first prepareToPlay.
    restored.setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(restoredHost.get(playingRecording), 1.0f);
    EXPECT_EQ(restoredHost.get(bypass), 1.0f);
    juce::MemoryBlock again;
    restored.getStateInformation(again);
    EXPECT_EQ(again, state);

    // Data that does not decode leaves the parameters alone.
    const char junk[] = "not a state at all";
    restored.setStateInformation(junk, (int) sizeof junk);
    // Eight bytes are a valid header with no text behind it.
    restored.setStateInformation(state.getData(), 8);
    EXPECT_EQ(restoredHost.get(playingRecording), 1.0f);
}

TEST_F(ProcessorTest, StateThatDoesNotDecodeChangesNoParameter)
{
    record(sine(2, 1000));
    host->set(playingRecording, 1.0f);
    host->set(bypass, 1.0f);
    // The tick brings "Has recording" to 1 before the reference state is taken; otherwise the
    // first tick in the loop below would change the state by itself.
    publish();
    ASSERT_EQ(host->get(hasRecording), 1.0f);
    juce::MemoryBlock before;
    processor->getStateInformation(before);

    // JUCE's binary wrapping around any text: magic, length, the text and its terminating zero.
    auto wrapped = [](const juce::String& text) {
        juce::MemoryOutputStream out;
        out.writeInt(0x21324356);
        out.writeInt((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte(0);
        return out.getMemoryBlock();
    };
    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
    };
    // The values differ from the current ones, so applying even a part would show. In the entry
    // without a value, the valid "Bypass" 0.0 comes first: a state is taken as a whole or not at
    // all. "off" must be refused instead of being read as 0, which would stop playback.
    const Case cases[] = {
        {"junk", juce::MemoryBlock("not a state at all", 18)},
        {"header only", juce::MemoryBlock(before.getData(), 8)},
        {"cut short", juce::MemoryBlock(before.getData(), before.getSize() / 2)},
        {"not XML", wrapped("looperParams Playing=0")},
        {"another plug-in's tree", wrapped("<otherParams><PARAM id=\"Has recording\" value=\"0.0\"/>"
                                           "<PARAM id=\"Playing\" value=\"0.0\"/></otherParams>")},
        {"an entry without a value", wrapped("<looperParams><PARAM id=\"Bypass\" value=\"0.0\"/>"
                                             "<PARAM id=\"Has recording\"/></looperParams>")},
        {"a value that is no number", wrapped("<looperParams><PARAM id=\"Playing\" value=\"off\"/></looperParams>")},
    };
    host->clear();
    for (const auto& c : cases)
    {
        processor->setStateInformation(c.data.getData(), (int) c.data.getSize());
        // The tick exposes a change that setStateInformation might only have left pending.
        publish();
        juce::MemoryBlock after;
        processor->getStateInformation(after);
        EXPECT_EQ(after, before) << c.what;
        EXPECT_TRUE(host->all().empty()) << c.what;
    }

}

TEST_F(ProcessorTest, RestoringAStateNeitherRecordsNorFiresTriggers)
{
    record(sine(2, 2000));
    // A state captured while recording, with every trigger pending.
    auto tree = processor->getAPVTS().copyState();
    // copyState returns a separate tree, so these edits do not reach the processor. A child is a
    // handle to shared data, so setting a property on the loop's copy does change the tree.
    for (auto child : tree)
        if (juce::StringArray{recording, reset, saveFile, resetPlayHead}.contains(child.getProperty("id").toString()))
            child.setProperty("value", 1.0, nullptr);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*tree.createXml(), state);

    Norvane_looperAudioProcessor restored;
    HostListener restoredHost(restored);
    restored.prepareToPlay(48000.0, 512);
    restored.setStateInformation(state.getData(), (int) state.getSize());
    ASSERT_TRUE(restored.waitForFileWork(fileWorkTimeoutMs));
    // The state asks for 1 in all four, and the new instance must still show 0.
    for (const auto& name : {recording, saveFile, reset, resetPlayHead})
        EXPECT_EQ(restoredHost.get(name), 0.0f) << name;
    EXPECT_FALSE(tempFile().exists());
    // With recording off, this input leaves no frames behind.
    feed(restored, sine(2, 512), 512);
    EXPECT_EQ(restored.getRecorderSource().getRecordedSamples(), 0);

    // Restoring does not stop a recording in progress either.
    host->set(recording, 1.0f);
    // The same state that left "Recording" at 0 in the new instance must leave it at 1 here, where
    // a recording is running.
    processor->setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(host->get(recording), 1.0f);
}

TEST_F(ProcessorTest, BlocksNarrowerThanTheRecorderRecordOnlyTheirChannels)
{
    host->set(recording, 1.0f);
    const auto mono = sine(1, 600);
    expectSameSamples(feed(*processor, mono, 200), 0, mono, 0, 600);
    host->set(recording, 0.0f);
    host->set(playingRecording, 1.0f);
    auto loop = play(*processor, 2, 600, 300);
    juce::AudioBuffer<float> left(loop.getArrayOfWritePointers(), 1, 600);
    expectSameSamples(left, 0, mono, 0, 600);
    // The channel the mono blocks did not supply plays as silence, not as a copy of the first.
    EXPECT_EQ(loop.getMagnitude(1, 0, 600), 0.0f);
    // The stereo pass covered exactly 600 frames, so the loop is back at frame 0 when the mono
    // block starts.
    expectSameSamples(play(*processor, 1, 300, 300), 0, mono, 0, 300);
}
} // namespace

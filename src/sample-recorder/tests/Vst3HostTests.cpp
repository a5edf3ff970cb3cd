// Loads the built Loopkeep.vst3 through JUCE's own VST3 hosting, as a host application does, and
// drives it through its parameters only, block by block, offline and in real time.

#include "portable-core/tests/SourceTree.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp); true when a message was handled.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

juce::File tempFile()
{
    return juce::File(juce::String(std::getenv("XDG_DATA_HOME")) + "/Norvane/Audio Plugins/Sample Recorder/temp.wav");
}

// Every frame of the input stream is different, so a dropped or repeated block shows.
float inputSample(int channel, long frame)
{
    return 0.25f * (float) std::sin(0.001 * (double) frame * (channel + 1)) + 1.0e-7f * (float) (frame % 1000);
}

juce::AudioBuffer<float> inputBlock(long start, int frames)
{
    juce::AudioBuffer<float> block(2, frames);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < frames; ++i)
            block.setSample(channel, i, inputSample(channel, start + i));
    return block;
}

// What the host hears from the plug-in: its parameter listener, called on whichever thread the
// plug-in reports a change from.
class HostListener : public juce::AudioProcessorListener
{
public:
    // The parameters' names, read on the host's thread: the listener itself calls nothing back.
    void watch(juce::AudioProcessor& processor)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        names.clear();
        for (auto* parameter : processor.getParameters())
            names.add(parameter->getName(100));
        events.clear();
        gestures.clear();
        processor.addListener(this);
    }

    // An edit the plug-in announces (performEdit), and the start of one (beginEdit).
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> guard(mutex);
        events[index].push_back(value);
    }
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        const std::lock_guard<std::mutex> guard(mutex);
        ++gestures[index];
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    std::vector<float> valuesOf(const juce::String& name)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        return events[names.indexOf(name)];
    }

    // The names of the parameters the host was told of an edit or a gesture of since clear, sorted.
    std::string told()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        juce::StringArray result;
        for (const auto& [index, values] : events)
            if (! values.empty())
                result.addIfNotAlreadyThere(names[index]);
        for (const auto& [index, count] : gestures)
            if (count > 0)
                result.addIfNotAlreadyThere(names[index]);
        result.sort(false);
        return result.joinIntoString(", ").toStdString();
    }

    void clear()
    {
        const std::lock_guard<std::mutex> guard(mutex);
        events.clear();
        gestures.clear();
    }

private:
    std::mutex mutex;
    juce::StringArray names;
    std::map<int, std::vector<float>> events;
    std::map<int, int> gestures;
};

class Vst3HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("XDG_DATA_HOME"), nullptr) << "run through ctest";
        tempFile().deleteFile();
    }

    void TearDown() override
    {
        unload();
        tempFile().deleteFile();
    }

    // Loads a fresh instance and prepares it as a host does before processing.
    void load(double sampleRate, bool offline)
    {
        unload();
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile(types, juce::String(PathFromProgram(LOOPKEEP_VST3_BUNDLE)));
        ASSERT_EQ(types.size(), 1);
        EXPECT_EQ(types[0]->name, "Norvane Sample Recorder");
        juce::String error;
        plugIn = format.createInstanceFromDescription(*types[0], sampleRate, blockSize, error);
        ASSERT_NE(plugIn, nullptr) << error;
        listener.watch(*plugIn);
        plugIn->setNonRealtime(offline);
        prepare(sampleRate);
    }

    void prepare(double sampleRate)
    {
        plugIn->releaseResources();
        plugIn->setRateAndBufferSizeDetails(sampleRate, blockSize);
        plugIn->prepareToPlay(sampleRate, blockSize);
        inputFrame = 0;
    }

    void unload()
    {
        if (plugIn == nullptr)
            return;
        // The instance goes first: the plug-in's message thread may still be announcing to the
        // listener, which outlives it.
        plugIn->releaseResources();
        plugIn.reset();
    }

    juce::AudioProcessorParameter& parameter(const juce::String& name)
    {
        for (auto* candidate : plugIn->getParameters())
            if (candidate->getName(100) == name)
                return *candidate;
        ADD_FAILURE() << "no parameter " << name;
        return *plugIn->getParameters()[0];
    }

    // A host write, as automation or a host's control writes it.
    void set(const juce::String& name, float value) { parameter(name).setValue(value); }
    float get(const juce::String& name) { return parameter(name).getValue(); }

    // Runs the next frames of the input stream through the plug-in; returns what came out.
    juce::AudioBuffer<float> process(int frames)
    {
        juce::AudioBuffer<float> output(2, frames);
        juce::MidiBuffer midi;
        for (int start = 0; start < frames; start += blockSize)
        {
            const int n = juce::jmin(blockSize, frames - start);
            auto block = inputBlock(inputFrame, n);
            inputFrame += n;
            plugIn->processBlock(block, midi);
            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom(channel, start, block, channel, 0, n);
        }
        return output;
    }

    // Keeps processing, and handling the host's messages, until the condition holds. The
    // plug-in announces its own changes from its message thread every 40 ms.
    bool processUntil(const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (! condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            process(blockSize);
            while (juce::dispatchNextMessageOnSystemQueue(true))
            {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Processes and handles messages for a while, about in real time.
    void pumpFor(std::chrono::milliseconds duration)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        processUntil([&] { return std::chrono::steady_clock::now() >= end; });
    }

    // Sets a trigger and waits until the plug-in has set it back to 0.
    void trigger(const juce::String& name)
    {
        const auto before = listener.valuesOf(name).size();
        set(name, 1.0f);
        ASSERT_TRUE(processUntil([&] { return listener.valuesOf(name).size() > before && get(name) == 0.0f; }))
            << name << " never fell back to 0";
    }

    // Plays the loop and checks that it is exactly the given stretch of the input stream.
    void expectLoopOf(long firstFrame, int length, int passes = 2)
    {
        set("Recording", 0.0f);
        set("Playing", 1.0f);
        const auto played = process(passes * length + blockSize);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < played.getNumSamples(); ++i)
                if (played.getSample(channel, i) != inputSample(channel, firstFrame + i % length))
                {
                    FAIL() << "channel " << channel << " frame " << i << " of the loop differs";
                    return;
                }
    }

    HostListener listener;
    std::unique_ptr<juce::AudioPluginInstance> plugIn;
    long inputFrame = 0;
};

TEST_F(Vst3HostTest, RecordsSavesAndANewInstancePlaysTheSavedLoopOfflineFromTheFirstBlock)
{
    load(rate, true);
    set("Recording", 1.0f);
    process(48000);
    set("Recording", 0.0f);
    trigger("Save file");
    unload();

    load(rate, true);
    set("Playing", 1.0f);
    const auto played = process(2 * 48000);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < played.getNumSamples(); ++i)
            ASSERT_EQ(played.getSample(channel, i), inputSample(channel, i % 48000)) << "frame " << i;
    EXPECT_TRUE(processUntil([&] { return get("Has recording") == 1.0f; }));
    EXPECT_EQ(listener.valuesOf("Has recording"), std::vector<float>{1.0f});
}

TEST_F(Vst3HostTest, ResetThenRecordingAtOnceLosesNothing)
{
    for (const bool offline : {true, false})
    {
        SCOPED_TRACE(offline ? "offline" : "real time");
        load(rate, offline);
        set("Recording", 1.0f);
        process(24000);
        set("Recording", 0.0f);
        trigger("Save file");
        set("Reset recording", 1.0f);
        set("Recording", 1.0f);
        const long first = inputFrame;
        process(9600);
        expectLoopOf(first, 9600);
        EXPECT_TRUE(processUntil([&] { return get("Reset recording") == 0.0f; }));
        EXPECT_EQ(tempFile().getSize(), 0) << "the saved recording was emptied";
    }
}

TEST_F(Vst3HostTest, ASaveDuringARecordingKeepsEveryBlock)
{
    load(rate, false);
    set("Recording", 1.0f);
    const long first = inputFrame;
    for (int save = 0; save < 4; ++save)
    {
        process(4800);
        trigger("Save file"); // blocks keep coming while the plug-in saves
    }
    process(4800);
    const int recorded = (int) (inputFrame - first);
    expectLoopOf(first, recorded, 1);

    // The last save holds the frames recorded up to it, every one of them.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(new juce::FileInputStream(tempFile()), true));
    ASSERT_NE(reader, nullptr);
    const int saved = (int) reader->lengthInSamples;
    EXPECT_GE(saved, 4 * 4800);
    EXPECT_LT(saved, recorded);
    juce::AudioBuffer<float> file(2, saved);
    ASSERT_TRUE(reader->read(&file, 0, saved, 0, true, true));
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < saved; ++i)
            ASSERT_EQ(file.getSample(channel, i), inputSample(channel, first + i)) << "frame " << i;
}

TEST_F(Vst3HostTest, TheHostSeesWhatThePlugInChangesItselfOnceEach)
{
    load(rate, false);
    set("Playing", 1.0f);
    process(blockSize);
    set("Recording", 1.0f);
    ASSERT_TRUE(processUntil([&] { return get("Has recording") == 1.0f && get("Playing") == 0.0f; }));
    EXPECT_EQ(listener.valuesOf("Has recording"), std::vector<float>{1.0f});
    EXPECT_EQ(listener.valuesOf("Playing"), std::vector<float>{0.0f});
    process(9600);
    set("Recording", 0.0f);

    // The host hands its own write to the plug-in twice (to the controller at once, to the
    // processor with the next block); each trigger still acts, and falls back, once.
    const char* triggers[] = {"Save file", "Reset Playhead", "Reset recording"};
    for (const char* name : triggers)
    {
        trigger(name);
        process(20 * blockSize);
        EXPECT_EQ(get(name), 0.0f) << name;
    }
    EXPECT_EQ(get("Has recording"), 0.0f);
    // Recording again is announced a tick later than any late second run of the triggers.
    set("Recording", 1.0f);
    ASSERT_TRUE(processUntil([&] { return get("Has recording") == 1.0f; }));
    for (const char* name : triggers)
        EXPECT_EQ(listener.valuesOf(name), std::vector<float>{0.0f}) << name << " ran once";
    EXPECT_EQ(listener.valuesOf("Has recording"), (std::vector<float>{1.0f, 0.0f, 1.0f}));

    auto& position = parameter("Position");
    EXPECT_TRUE(position.isDiscrete());
    EXPECT_EQ(position.getNumSteps() - 1, 28) << "28 steps between 0 and 28";
    // The position is the plug-in's output: a host neither automates it nor takes it for an edit.
    EXPECT_FALSE(position.isAutomatable());
    EXPECT_TRUE(parameter("Recording").isAutomatable());
}

// A host marks its session changed for every edit the plug-in announces: a loop that only plays
// announces none, while the changes the host keeps still are announced.
TEST_F(Vst3HostTest, PlayingALoopTellsTheHostOfNoEditAndAResetStillIs)
{
    load(rate, false);
    set("Recording", 1.0f);
    process(4800); // a tenth of a second: a pass of the loop is ten blocks
    set("Recording", 0.0f);
    ASSERT_TRUE(processUntil([&] { return get("Has recording") == 1.0f; }));
    set("Playing", 1.0f);
    process(blockSize);
    pumpFor(std::chrono::milliseconds(200));
    listener.clear();

    pumpFor(std::chrono::seconds(1)); // about ten passes and 25 ticks of the plug-in's timers
    EXPECT_EQ(listener.told(), "") << "told while only playing";

    trigger("Reset recording");
    ASSERT_TRUE(processUntil([&] { return get("Has recording") == 0.0f; }));
    EXPECT_EQ(listener.valuesOf("Has recording"), std::vector<float>{0.0f});
    EXPECT_EQ(listener.told(), "Has recording, Reset recording");
}

TEST_F(Vst3HostTest, AFirstPrepareAt44100ThenAt48000StillRecordsTwentySeconds)
{
    load(44100.0, true);
    prepare(48000.0);
    set("Recording", 1.0f);
    process(21 * 48000);
    expectLoopOf(0, 20 * 48000, 1);
}
TEST_F(Vst3HostTest, ARecordingMadeAt44100KeepsItsSpeedAfterAPrepareAt48000AndTheLoopHoldsTwentySeconds)
{
    load(44100.0, true);
    set("Recording", 1.0f);
    process(44100);
    set("Recording", 0.0f);
    prepare(48000.0);
    set("Recording", 1.0f);
    process(20 * 48000); // more than fits
    set("Recording", 0.0f);
    trigger("Save file");

    // soxi judges the file: 20 seconds at 48 kHz.
    const auto file = tempFile().getFullPathName().quoted();
    auto soxi = [&](const char* flag) {
        juce::ChildProcess tool;
        return tool.start(juce::StringArray{"soxi", flag, tempFile().getFullPathName()}, juce::ChildProcess::wantStdOut)
                   ? tool.readAllProcessOutput().trim()
                                                                                       : juce::String();
    };
    EXPECT_EQ(soxi("-r"), "48000") << file;
    EXPECT_EQ(soxi("-s"), "960000");

    // The first second, converted, then 19 seconds recorded at the new rate.
    set("Playing", 1.0f);
    const auto played = process(20 * 48000);
    for (int channel = 0; channel < 2; ++channel)
    {
        float worst = 0.0f;
        for (int i = 200; i < 48000 - 200; ++i) // the ends of the converted second meet the loop's seam
        {
            const double t = (double) i * 44100.0 / 48000.0;
            const double expected = 0.25 * std::sin(0.001 * t * (channel + 1));
            worst = std::max(worst, (float) std::abs(played.getSample(channel, i) - expected));
        }
        EXPECT_LT(worst, 1.0e-3f) << "channel " << channel << " plays at its own speed";
        for (int i = 48000; i < 20 * 48000; ++i)
            ASSERT_EQ(played.getSample(channel, i), inputSample(channel, i - 48000)) << "frame " << i;
    }
}

TEST_F(Vst3HostTest, AComponentStateThatDoesNotDecodeChangesNoParameter)
{
    load(rate, true);
    set("Recording", 1.0f);
    process(4800);
    set("Recording", 0.0f);
    set("Playing", 1.0f);
    ASSERT_TRUE(processUntil([&] { return get("Has recording") == 1.0f; }));
    juce::MemoryBlock before;
    plugIn->getStateInformation(before);
    const auto hostState = juce::AudioProcessor::getXmlFromBinary(before.getData(), (int) before.getSize());
    ASSERT_NE(hostState, nullptr);
    ASSERT_NE(hostState->getChildByName("IComponent"), nullptr);

    juce::MemoryOutputStream foreign;
    const juce::String tree = "<otherParams><PARAM id=\"Has recording\" value=\"0.0\"/></otherParams>";
    foreign.writeInt(0x21324356);
    foreign.writeInt((int) tree.getNumBytesAsUTF8());
    foreign << tree;
    foreign.writeByte(0);
    const juce::MemoryBlock components[] = {juce::MemoryBlock("not a state", 11), foreign.getMemoryBlock()};
    for (const auto& component : components)
    {
        juce::XmlElement changed(*hostState);
        auto* element = changed.getChildByName("IComponent");
        element->deleteAllTextElements();
        element->addTextElement(component.toBase64Encoding());
        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary(changed, state);
        plugIn->setStateInformation(state.getData(), (int) state.getSize());
        process(10 * blockSize);
        EXPECT_EQ(get("Has recording"), 1.0f);
        EXPECT_EQ(get("Playing"), 1.0f);
    }
    // The host re-reads every value after a state load; none of them changed.
    for (const char* name : {"Has recording", "Playing"})
        for (const float value : listener.valuesOf(name))
            EXPECT_EQ(value, 1.0f) << name;
}
} // namespace

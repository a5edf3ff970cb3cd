// The registry's table over a JUCE processor, called from a host's thread: what JUCE's VST3 hosting
// locks the message thread for (parameter texts, state, preparing) runs on the message thread.

#include "sample-recorder/JuceComponentTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
// What ran where: each probe function counts its call and whether it was off the message thread.
struct Seen
{
    // Atomic because the probes may count on one thread while the test reads the totals on
    // another.
    std::atomic<int> calls{0}, offMessageThread{0};
    void note()
    {
        ++calls;
        // Also counts as off the message thread when no message manager exists at all.
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
    }
};
// Global because the table builds the processor itself and the test never gets a pointer to it. It
// also lets the const text functions count.
Seen texts, state, preparing;

// Counts only the two text conversions; reading and setting the value are not probed, as the test
// makes no claim about their thread.
class ProbeParameter final : public juce::AudioProcessorParameter
{
public:
    float getValue() const override { return value; }
    void setValue(float newValue) override { value = newValue; }
    float getDefaultValue() const override { return 0.5f; }
    juce::String getName(int) const override { return "Probe"; }
    juce::String getLabel() const override { return {}; }
    juce::String getText(float v, int) const override
    {
        texts.note();
        // Two decimals, so 0.25 becomes exactly the "0.25" that the test compares with.
        return juce::String(v, 2);
    }
    float getValueForText(const juce::String& text) const override
    {
        texts.note();
        return text.getFloatValue();
    }

private:
    float value = 0.5f;
};

// A stereo processor with one parameter that does no audio work. Preparing, saving state and
// restoring it each leave a count, and the remaining overrides are the least that JUCE's abstract
// class asks for.
class ProbeProcessor final : public juce::AudioProcessor
{
public:
    ProbeProcessor()
        : AudioProcessor(BusesProperties()
                             .withInput("In", juce::AudioChannelSet::stereo())
                             .withOutput("Out", juce::AudioChannelSet::stereo()))
    {
        // The processor takes ownership of the parameter, which gets index 0, the one the test
        // passes to the table.
        addParameter(new ProbeParameter());
    }
    const juce::String getName() const override { return "Probe"; }
    void prepareToPlay(double, int) override { preparing.note(); }
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& data) override
    {
        state.note();
        // Five bytes without a terminating zero, which is the size the test expects back from
        // getState.
        data.append("probe", 5);
    }
    void setStateInformation(const void*, int) override { state.note(); }
};

// Calls the table directly from the test's own thread, as a host would, and checks both the
// results and the thread on which the probes ran.
TEST(ComponentTable, TextsStateAndPreparingRunOnTheMessageThread)
{
    auto* instance = JuceComponentTable::open([] { return std::make_unique<ProbeProcessor>(); });
    ASSERT_NE(instance, nullptr);
    const auto table = JuceComponentTable::interface();

    EXPECT_EQ(table.prepare(instance, 48000.0, 512, 2), 0);
    char text[32] = {};
    EXPECT_GT(table.parameterText(instance, 0, 0.25f, text, sizeof text), 0u);
    // The text follows from the 0.25 passed in, not from the parameter's current value, which is
    // still 0.5.
    EXPECT_EQ(std::string(text), "0.25");
    float value = 0.0f;
    EXPECT_EQ(table.parameterValueForText(instance, 0, "0.75", &value), 0);
    EXPECT_FLOAT_EQ(value, 0.75f);
    char stored[16] = {};
    // The buffer is larger than the state, so the result is the state's size and not the buffer's.
    // The same five bytes then go back through setState.
    EXPECT_EQ(table.getState(instance, stored, sizeof stored), 5u);
    table.setState(instance, stored, 5);
    table.close(instance);

    // Checked after close, so calls made while closing count too. The first expectation keeps the
    // second from passing merely because a probe was never reached.
    for (const auto* seen : {&texts, &state, &preparing})
    {
        EXPECT_GT(seen->calls.load(), 0);
        EXPECT_EQ(seen->offMessageThread.load(), 0) << "called off the message thread";
    }
}
} // namespace

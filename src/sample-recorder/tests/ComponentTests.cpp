// Loads the Loopkeep bundle the way the Audio Component registry does: the Info.plist entry,
// then dlopen and the factory function, then the function table only. No JUCE in this program.

#include "portable-core/tests/SourceTree.h"
#include "sample-recorder/LoopkeepComponent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Event
{
    uint32_t index;
    float value;
    std::thread::id thread;
};

// What the host's parameter listener saw.
struct Listener
{
    // Guards events: the plug-in adds to them from its own thread while the test reads them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> events;

    // Static, so that it fits the table's plain function pointer; the listener itself travels as
    // the context.
    static void callback(void* context, uint32_t index, float value)
    {
        auto* self = static_cast<Listener*>(context);
        {
            const std::lock_guard<std::mutex> guard(self->mutex);
            self->events.push_back({index, value, std::this_thread::get_id()});
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // mutex still held.
        self->changed.notify_all();
    }

    // Returns a copy in order of arrival, so the caller can compare it without holding the lock.
    std::vector<float> valuesOf(uint32_t index)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        std::vector<float> values;
        for (const auto& event : events)
            if (event.index == index)
                values.push_back(event.value);
        return values;
    }

    // Looks through all events so far, so one that arrived before the call counts at once. False
    // means that the limit passed without one for this index.
    bool waitFor(uint32_t index, std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, limit, [&] {
            for (const auto& event : events)
                if (event.index == index)
                    return true;
            return false;
        });
    }
};

// The order is the table's parameter index, which the test below confirms by comparing the names
// at 0 to 7.
enum Parameter : uint32_t
{
    recording,
    playing,
    hasRecording,
    resetRecording,
    position,
    saveFile,
    bypass,
    resetPlayhead
};

// Loads the library afresh for each test and resolves its function table, so every test starts
// from the factory call.
class ComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No recording from an earlier run may be reloaded.
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        // Fatal, since the path below cannot be built from a null pointer.
        ASSERT_NE(dataHome, nullptr) << "run through ctest, which points XDG_DATA_HOME at the build folder";
        std::filesystem::remove(std::filesystem::path(dataHome) / "Norvane/Audio Plugins/Sample Recorder/temp.wav");

        // RTLD_NOW makes a missing symbol fail here rather than at its first call, and RTLD_LOCAL
        // keeps the bundle's symbols from resolving those of other libraries.
        library = dlopen(PathFromProgram(LOOPKEEP_LIBRARY).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        // The declaration serves only for its type inside decltype, so the test program needs no
        // link to the function.
        auto factory = reinterpret_cast<decltype(&JuceAUFactory)>(dlsym(library, "JuceAUFactory"));
        ASSERT_NE(factory, nullptr);
        const LoopkeepComponentDescription description{LOOPKEEP_TYPE, LOOPKEEP_SUBTYPE, LOOPKEEP_MANUFACTURER};
        plugIn = factory(&description);
        ASSERT_NE(plugIn, nullptr);
        // A description that differs only in its subtype must be refused, and so must a null one.
        const LoopkeepComponentDescription other{LOOPKEEP_TYPE, LOOPKEEP_FOUR_CC('D', 'a', 'd', 'a'),
                                                 LOOPKEEP_MANUFACTURER};
        EXPECT_EQ(factory(&other), nullptr);
        EXPECT_EQ(factory(nullptr), nullptr);
        EXPECT_EQ(plugIn->interfaceVersion, LOOPKEEP_INTERFACE_VERSION);
    }

    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at a failed assertion, so the library may not have
        // been loaded.
        if (library != nullptr)
            dlclose(library);
    }

    void* library = nullptr;
    // Points into the loaded library: it is valid only until dlclose, and instances have to be
    // closed before then.
    const LoopkeepPlugInInterface* plugIn = nullptr;
};

// Left and right alternate, and the right channel runs at twice the left's frequency, so swapped
// or merged channels would show in a comparison.
std::vector<float> interleavedSine(int frames)
{
    std::vector<float> samples(2 * (size_t) frames);
    for (int i = 0; i < frames; ++i)
        for (int channel = 0; channel < 2; ++channel)
            samples[(size_t) (2 * i + channel)] = 0.5f * (float) std::sin(0.05 * (channel + 1) * i);
    return samples;
}

// Runs `frames` frames of a stereo signal through the unit in blocks; returns the output.
std::vector<float> render(const LoopkeepPlugInInterface* plugIn, LoopkeepInstance* unit, const std::vector<float>& input, int blockSize)
{
    const int frames = (int) input.size() / 2;
    std::vector<float> output(input.size());
    std::vector<float> left((size_t) blockSize), right((size_t) blockSize);
    for (int start = 0; start < frames; start += blockSize)
    {
        // The last block may be shorter: 2800 frames in blocks of 256 make ten full blocks and one
        // of 240.
        const int n = std::min(blockSize, frames - start);
        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = input[(size_t) (2 * (start + i))];
            right[(size_t) i] = input[(size_t) (2 * (start + i) + 1)];
        }
        // Processing is in place: the same two buffers carry the input in and the output back.
        float* channels[] = {left.data(), right.data()};
        plugIn->process(unit, channels, 2, (uint32_t) n);
        for (int i = 0; i < n; ++i)
        {
            output[(size_t) (2 * (start + i))] = left[(size_t) i];
            output[(size_t) (2 * (start + i) + 1)] = right[(size_t) i];
        }
    }
    return output;
}

TEST(ComponentBundleTest, InfoPlistRegistersTheFactoryUnderTheIdentifier)
{
    std::ifstream file(PathFromProgram(LOOPKEEP_INFO_PLIST));
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    const std::string plist = text.str();
    // The search is textual and includes the line break and the indent of six spaces, so a plist
    // laid out differently fails even with the same values.
    for (const char* expected :
         {"<key>type</key>\n      <string>aufx</string>", "<key>subtype</key>\n      <string>Dado</string>",
          "<key>manufacturer</key>\n      <string>Manu</string>",
          "<key>name</key>\n      <string>Norvane: Norvane Sample Recorder</string>",
          "<key>factoryFunction</key>\n      <string>JuceAUFactory</string>",
          "<string>com.norvane.didodazerazoza</string>"})
        EXPECT_NE(plist.find(expected), std::string::npos) << expected;
}

// One long scenario on a single instance, in which each step builds on the last: the recorded sine
// is what the loop plays, and the playing state is what the second instance restores.
TEST_F(ComponentTest, HostRecordsLoopsAndRestoresThroughTheTable)
{
    LoopkeepInstance* unit = plugIn->open();
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(plugIn->parameterCount(unit), 8u);
    const char* names[] = {"Recording", "Playing", "Has recording", "Reset recording",
                           "Position", "Save file", "Bypass", "Reset Playhead"};
    for (uint32_t i = 0; i < 8; ++i)
    {
        char name[64];
        EXPECT_EQ(plugIn->parameterName(unit, i, name, sizeof name), std::strlen(names[i]));
        EXPECT_STREQ(name, names[i]);
    }
    char shortName[4];
    // The result is the full length, 13, even when the name is cut: four bytes hold "Has" and the
    // terminating zero.
    EXPECT_EQ(plugIn->parameterName(unit, 2, shortName, sizeof shortName), 13u);
    EXPECT_STREQ(shortName, "Has");

    Listener listener;
    plugIn->setParameterListener(unit, &Listener::callback, &listener);
    ASSERT_EQ(plugIn->prepare(unit, 48000.0, 2048, 2), 0);
    // Zero channels must be refused. The valid prepare is then repeated, so that the rest of the
    // test follows a successful one.
    EXPECT_NE(plugIn->prepare(unit, 48000.0, 2048, 0), 0);
    ASSERT_EQ(plugIn->prepare(unit, 48000.0, 2048, 2), 0);

    // Record: the plug-in's message thread announces "Has recording" (the host does not hear its
    // own "Recording", nor "Playing", which was 0 already).
    plugIn->setParameter(unit, recording, 1.0f);
    ASSERT_TRUE(listener.waitFor(hasRecording, std::chrono::seconds(10)));
    EXPECT_EQ(listener.valuesOf(hasRecording), std::vector<float>{1.0f});
    EXPECT_TRUE(listener.valuesOf(playing).empty());
    EXPECT_TRUE(listener.valuesOf(recording).empty());
    const auto input = interleavedSine(2800);
    // Recording must not alter the signal: the output equals the input sample for sample, and the
    // 2800 frames become the loop.
    EXPECT_EQ(render(plugIn, unit, input, 256), input);
    plugIn->setParameter(unit, recording, 0.0f);

    // Play half the loop in one block: the loop replaces the input, and the plug-in's own
    // message thread moves the position within a few 40 ms ticks. The host reads it; playing is
    // no change of the plug-in's to hear of.
    plugIn->setParameter(unit, playing, 1.0f);
    // With silent input, whatever is heard must come from the loop. The 1400 frames also fit in
    // one block, as 2048 were prepared.
    const auto silence = std::vector<float>(2 * 1400, 0.0f);
    const auto played = render(plugIn, unit, silence, 1400);
    // Covers the 2800 interleaved samples played, which are the first 1400 frames of the
    // recording.
    EXPECT_TRUE(std::equal(played.begin(), played.end(), input.begin()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls because the position is updated on another thread. Only one block was played, so the
    // first value other than 0 is already the final one; the deadline keeps a position that never
    // moves from hanging the test.
    while (plugIn->getParameter(unit, position) == 0.0f && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // 1400 of 2800 frames is 0.5, which a float holds exactly, so plain equality is enough.
    EXPECT_EQ(plugIn->getParameter(unit, position), 14.0f / 28.0f);
    EXPECT_TRUE(listener.valuesOf(position).empty());

    // The bypass property is the "Bypass" parameter, and passes the input through.
    plugIn->setBypass(unit, 1);
    EXPECT_EQ(plugIn->getBypass(unit), 1);
    EXPECT_EQ(plugIn->getParameter(unit, bypass), 1.0f);
    // Playing is still on here, so without the bypass the loop would replace this input.
    EXPECT_EQ(render(plugIn, unit, input, 256), input);
    plugIn->setBypass(unit, 0);

    // The state bytes restore into a second instance, which is equal afterwards.
    const size_t size = plugIn->getState(unit, nullptr, 0);
    ASSERT_GT(size, 9u);
    std::vector<uint8_t> state(size);
    EXPECT_EQ(plugIn->getState(unit, state.data(), state.size()), size);
    LoopkeepInstance* second = plugIn->open();
    ASSERT_NE(second, nullptr);
    plugIn->setState(second, state.data(), state.size());
    // Playing was on in the first instance when its state was taken, so 1 here shows that the
    // restore took effect.
    EXPECT_EQ(plugIn->getParameter(second, playing), 1.0f);
    std::vector<uint8_t> again(plugIn->getState(second, nullptr, 0));
    plugIn->getState(second, again.data(), again.size());
    // Comparing the bytes saved again covers everything the state holds, not just the parameter
    // read above.
    EXPECT_EQ(again, state);

    // The listener lives on this function's stack and is called from the plug-in's thread, so it
    // is detached before it goes out of scope.
    plugIn->setParameterListener(unit, nullptr, nullptr);
    plugIn->close(second);
    plugIn->close(unit);

    // The message thread starts again for a later instance.
    LoopkeepInstance* third = plugIn->open();
    ASSERT_NE(third, nullptr);
    plugIn->close(third);
}
} // namespace

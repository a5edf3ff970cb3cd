// Plug-in parameter communication over a test unit and the Loopkeep bundle in two mixes: lookups,
// get and set by name, bypass per mix, state blobs, default states, parameter messages and
// torn-down chains.

#include "mixing-engine/NVTSPluginParameterCommunication.h"

#include "audio-toolbox/AUAudioUnit.h"
#include "audio-toolbox/AUParameterTree.h"
#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/Simulation.h"
#include "core-audio/Simulation.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

// SetUp registers TestUnit under this description and makeNode searches with it again, so the
// type, subtype and manufacturer codes used for both must stay the same.
const AudioComponentDescription kTestDescription{kAudioUnitType_Effect, FourCC("TPpc"), FourCC("Tess"),
                                                 kAudioComponentFlag_SandboxSafe | kAudioComponentFlag_IsV3AudioUnit, 0};
// The same three codes stand in the /audiounit/aufx/Dado/Manu/Loopkeep path that
// StateBlobsAndDefaultStates builds; change them together.
const AudioComponentDescription kLoopkeepDescription{kAudioUnitType_Effect, FourCC("Dado"), FourCC("Manu"), 0, 0};

// "Gain" (0) and "Gain\Left" (1), values kept by the tree.
class TestUnit : public AUAudioUnit {
public:
    // Both parameters begin with "Gain", so a lookup that cut names at the backslash would mix up
    // 0 and 1. All values the tests set lie inside the 0 to 2 range given here.
    TestUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o, OSStatus* error)
        : AUAudioUnit(d, o, error) {
        const auto flags = kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
        std::vector<std::unique_ptr<AUParameter>> params;
        params.push_back(AUParameterTree::createParameter("gain", "Gain", 0, 0.0f, 2.0f,
                                                          kAudioUnitParameterUnit_LinearGain, "", flags));
        params.push_back(AUParameterTree::createParameter("left", "Gain\\Left", 1, 0.0f, 2.0f,
                                                          kAudioUnitParameterUnit_LinearGain, "", flags));
        auto tree = AUParameterTree::createTree(std::move(params));
        // Both callbacks must be installed before the tree is moved into setParameterTree below.
        // They capture this, so they are good only while the unit lives. The mask keeps the index
        // inside the two-element array: address 0 gives slot 0, address 1 gives slot 1.
        tree->implementorValueObserver = [this](AUParameter* p, AUValue v) { mValues[p->address() & 1] = v; };
        tree->implementorValueProvider = [this](AUParameter* p) -> AUValue { return mValues[p->address() & 1]; };
        setParameterTree(std::move(tree));
    }
    // The tests rely on this start value: a unit that no call has reached still reads 1.0.
    float mValues[2] = {1.0f, 1.0f};
};

// Keeps messages in order of arrival, so a test can check both how many came and what each one
// said.
struct MessageRecorder : NVTSPluginParameterCommunicationListener {
    void pluginParameterCommunicationCallback(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

constexpr char kMonitorMix[] = "com.norvane.mix.local";
constexpr char kStreamMix[] = "stream";

// Both mixes use the input "in" and the filter IDs "f" and "lk", but each has its own units. A
// call without a mixer ID therefore has two candidates, and the tests can tell which one it took.
class PluginParameterCommunication : public ::testing::Test {
protected:
    void SetUp() override {
        // Changes that units of an earlier test made themselves (a state load moves their
        // parameters) are handed on by the notice thread, late on a loaded machine; a unit made
        // here may take a gone unit's address, and would get its notice.
        ASSERT_TRUE(AudioToolboxSimulation::waitForParameterNotices());
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        // From here on the clock moves when deliver advances it, so the one-second message window
        // is tested without waiting in real time.
        DispatchSimulation::useDrivenClock();
        // SetUp runs for each test but the class is registered by the first one alone, so later
        // tests depend on the simulation resets leaving the registration in place.
        static std::once_flag once;
        std::call_once(once, [] { AUAudioUnit::registerSubclass<TestUnit>(kTestDescription, "Tessaro: Test Params", 1); });
        comm = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();
        // The order matters twice: it makes the monitor mix the first registered one, and it fixes
        // the indices, mixes[0] for the monitor and mixes[1] for the stream.
        for (const char* mix : {kMonitorMix, kStreamMix}) {
            NVTSPluginParameterCommunication::NodeList nodes;
            nodes.push_back(makeNode(kTestDescription, "Test", "f"));
            nodes.push_back(makeNode(kLoopkeepDescription, "Loopkeep", "lk"));
            comm->stopListeningToParametersForFiltersFromInput("in", mix);
            comm->startListeningToParametersForFiltersFromInput("in", &nodes, mix);
            // The local list ends with this pass of the loop; the copy keeps the nodes alive and
            // lets TearDown find their units.
            mixes.push_back(nodes);
        }
    }
    // The communication instance goes first, while the units it listens to still exist. Work left
    // on the queues is then drained before the real clock comes back.
    void TearDown() override {
        NVTSPluginParameterCommunication::deletePluginParameterCommunicationInstance();
        for (const auto& nodes : mixes)
            for (const auto& node : nodes) AudioComponentInstanceDispose(node->mAudioUnit);
        DispatchSimulation::waitUntilIdle();
        DispatchSimulation::useRealClock();
        AudioToolboxSimulation::reset();
    }
    // The caller owns the unit created here and must dispose of it. TearDown does so for the nodes
    // in mixes; a test that makes further nodes has to do it itself. When the component is not
    // found the node is still returned, after a recorded test failure.
    static std::shared_ptr<NVTSAudioEngineGraphNode> makeNode(const AudioComponentDescription& d, const char* name,
                                                              const char* filterID) {
        auto node = std::make_shared<NVTSAudioEngineGraphNode>(name);
        node->mFilterID = filterID;
        AudioComponent component = AudioComponentFindNext(nullptr, &d);
        EXPECT_NE(component, nullptr) << name << ": the built plug-in folder holds Loopkeep.component";
        if (component) {
            EXPECT_EQ(AudioComponentInstanceNew(component, &node->mAudioUnit), noErr);
        }
        return node;
    }
    // The status of the read is dropped; the start value of -1 lies outside the ranges the tests
    // use, so a failed read shows up in the comparison.
    static float value(AudioUnit unit, AudioUnitParameterID id) {
        float v = -1;
        AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &v);
        return v;
    }
    // What a plug-in's own editor does when the user moves a control.
    static void announce(AudioUnit unit, AudioUnitParameterID id, float v) {
        const AudioUnitParameter p{unit, id, kAudioUnitScope_Global, 0};
        // AUParameterSet also tells the listeners about the change, which AudioUnitSetParameter
        // does not. The two null arguments name no listener to be left out of the notice.
        ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p, v, 0), noErr);
    }
    // The default of 1100 ms, 1,100,000,000 ns, carries the clock past the one-second window. The
    // order is needed: due timers first, then the queued work they start, then what that work left
    // for this thread's run loop. A failed assertion leaves this helper only, not the calling
    // test.
    static void deliver(uint64_t ms = 1100) {
        DispatchSimulation::advanceClock(ms * 1'000'000ull);
        ASSERT_TRUE(DispatchSimulation::waitUntilIdle());
        // A zero timeout handles what is ready and returns at once instead of blocking the test.
        CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    }
    // The first index picks the mix, 0 monitor and 1 stream; the second the node, 0 test unit and
    // 1 Loopkeep.
    AudioUnit unit(size_t mix, size_t node) const { return mixes[mix][node]->mAudioUnit; }

    // Borrowed from the singleton and valid until TearDown deletes it.
    NVTSPluginParameterCommunication* comm = nullptr;
    std::vector<NVTSPluginParameterCommunication::NodeList> mixes;
};

TEST_F(PluginParameterCommunication, GetAndSetByNameInOneAndInAllMixes) {
    EXPECT_EQ(comm->getGraphNodeWithInputID("in", "f"), mixes[0][0]);
    EXPECT_EQ(comm->getGraphNodeWithMixerIDAndInputID(kStreamMix, "in", "lk"), mixes[1][1]);
    // The mixer and filter IDs both exist here; the unknown input alone makes the lookup fail.
    EXPECT_EQ(comm->getGraphNodeWithMixerIDAndInputID(kStreamMix, "other", "lk"), nullptr);

    // One mix only.
    EXPECT_FALSE(comm->setPluginParameterWithNameForMixerID(kStreamMix, "in", "f", "Gain\\Left", 0.3f).empty());
    EXPECT_EQ(value(unit(1, 0), 1), 0.3f);
    EXPECT_EQ(value(unit(0, 0), 1), 1.0f);

    // Every mix; the state returned is the later registration's.
    const auto state = comm->setPluginParameterWithName("in", "f", "Gain", 0.8f);
    EXPECT_EQ(value(unit(0, 0), 0), 0.8f);
    EXPECT_EQ(value(unit(1, 0), 0), 0.8f);
    // Gain is now 0.8 in both mixes, but Left is 0.3 in the stream mix and still 1.0 in the
    // monitor mix. The states therefore differ, and equality shows which unit the returned one
    // came from.
    EXPECT_EQ(state, NVTSPluginParameterCommunication::getNewPluginState(unit(1, 0)));
    EXPECT_NE(state, NVTSPluginParameterCommunication::getNewPluginState(unit(0, 0)));

    // Reads come from the first registered mix; what is not there reads 0.
    comm->setPluginParameterWithNameForMixerID(kMonitorMix, "in", "f", "Gain", 0.25f);
    // The stream mix still holds 0.8, so 0.25 can have come from the monitor mix alone.
    EXPECT_EQ(comm->getPluginParameterValueWithName("in", "f", "Gain"), 0.25f);
    EXPECT_EQ(comm->getPluginParameterValueWithName("in", "nothing", "Gain"), 0.0f);
    EXPECT_EQ(comm->getPluginParameterValueWithName("in", "f", "Volume"), 0.0f);
    EXPECT_TRUE(comm->setPluginParameterWithName("in", "f", "Volume", 1.0f).empty());

    // A name with a backslash is found only whole.
    AudioUnit u = unit(0, 0);
    EXPECT_EQ(NVTSPluginParameterCommunication::getParameterIDFromName(u, "Gain\\Left"), 1u);
    EXPECT_EQ(NVTSPluginParameterCommunication::getParameterIDFromName(u, "Gain"), 0u);
    // "gain" is the identifier given to createParameter, not the display name, so it must not
    // match; all bits set is the answer for not found.
    EXPECT_EQ(NVTSPluginParameterCommunication::getParameterIDFromName(u, "gain"), 0xFFFFFFFFu);

    // Bypass in one mix (Loopkeep's own Bypass parameter follows the property).
    comm->setBypassStateForPluginAndMixerID(kStreamMix, "in", "lk", true);
    EXPECT_EQ(value(unit(1, 1), 6), 1.0f);
    EXPECT_EQ(value(unit(0, 1), 6), 0.0f);
}

TEST_F(PluginParameterCommunication, StateBlobsAndDefaultStates) {
    // Bypass is switched on in the monitor mix alone, which makes its Loopkeep state differ from
    // the stream mix's and leaves a value to look for once the state is loaded elsewhere.
    comm->setBypassStateForPluginAndMixerID(kMonitorMix, "in", "lk", true);
    const auto state = comm->getDefaultPluginState("Loopkeep");
    ASSERT_FALSE(state.empty());
    EXPECT_EQ(state, NVTSPluginParameterCommunication::getNewPluginState(unit(0, 1)));
    // No node carries this name, so there is no unit to take a state from.
    EXPECT_TRUE(comm->getDefaultPluginState("Vocara").empty());

    // A binary property list that plistutil reads.
    const auto folder = std::filesystem::temp_directory_path() / ("ppc-" + std::to_string(::getpid()));
    // The process ID in the folder name keeps test runs going on side by side out of each other's
    // files.
    std::filesystem::create_directories(folder);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before plistutil opens it.
    std::ofstream(folder / "state.plist", std::ios::binary).write(reinterpret_cast<const char*>(state.data()),
                                                                  static_cast<std::streamsize>(state.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.data()), 8), "bplist00");
    const std::string command = "plistutil -i '" + (folder / "state.plist").string() + "' -o '" +
                                (folder / "state.xml").string() + "' -f xml";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::stringstream xml;
    xml << std::ifstream(folder / "state.xml").rdbuf();
    EXPECT_NE(xml.str().find("<dict>"), std::string::npos) << xml.str();
    std::filesystem::remove_all(folder);

    // Defaults reach only nodes of their own kind on the input they are given for.
    auto configuration = std::make_shared<NVTSFilterConfiguration>("lk", "/audiounit/aufx/Dado/Manu/Loopkeep", "Loopkeep",
                                                                   "Loopkeep", "Effect", "Norvane", "");
    // The stored state has Bypass at 1, while the stream mix's Loopkeep is still at 0, so a
    // successful load is visible there.
    configuration->mFilterSettings = state;
    // Same component, filter ID and mix as the stream mix's Loopkeep; the input is the one
    // difference, so it must be what keeps the default away.
    NVTSPluginParameterCommunication::NodeList otherNodes{makeNode(kLoopkeepDescription, "Loopkeep", "lk")};
    comm->startListeningToParametersForFiltersFromInput("other", &otherNodes, kStreamMix);
    comm->setDefaultPluginState(configuration, "in");
    EXPECT_EQ(value(unit(1, 1), 6), 1.0f);
    EXPECT_EQ(value(otherNodes[0]->mAudioUnit, 6), 0.0f);

    // Bytes that are no property list, and bytes past the limit, change nothing.
    AudioUnitParameterValue off = 0;
    // Back to 0, because the good state would set 1: if either bad blob below were applied as that
    // state, the last check would see it.
    AudioUnitSetParameter(unit(1, 1), 6, kAudioUnitScope_Global, 0, off, 0);
    // The header is that of a binary property list, so looking at the first eight bytes is not
    // enough to reject this.
    configuration->mFilterSettings = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xff, 0x00};
    comm->setDefaultPluginState(configuration, "in");
    configuration->mFilterSettings = state;
    // resize keeps the state's bytes in front and pads with zeros up to one byte over the limit.
    configuration->mFilterSettings.resize(NVTSPluginParameterCommunication::kMaxStateBytes + 1);
    comm->setDefaultPluginState(configuration, "in");
    EXPECT_EQ(value(unit(1, 1), 6), 0.0f);
    // Listening stops before the unit is disposed of. Both steps are done here because TearDown
    // knows only the nodes in mixes.
    comm->stopListeningToParametersForFiltersFromInput("other", kStreamMix);
    AudioComponentInstanceDispose(otherNodes[0]->mAudioUnit);
}

TEST_F(PluginParameterCommunication, ParameterMessages) {
    auto recorder = std::make_shared<MessageRecorder>();
    comm->addListener(recorder);
    {
        // This recorder dies at the closing brace while still registered, so later deliveries have
        // to get past an entry whose listener no longer exists.
        auto gone = std::make_shared<MessageRecorder>();
        comm->addListener(gone);
    }
    // Gain already stands at 1.0, so this also shows that a notice brings a message even when the
    // value stays the same.
    announce(unit(0, 0), 0, 1.0f);
    deliver();
    // An assertion rather than an expectation, since the next line indexes the vector.
    ASSERT_EQ(recorder->messages.size(), 1u);
    EXPECT_EQ(recorder->messages[0], R"({"inputID":"in","parameterName":"Gain","parameterValue":1.0,"pluginID":"f"})");

    // The name is cut at a backslash; two changes within a second give one message, the later value.
    announce(unit(1, 0), 1, 0.5f);
    // The first change is at 0 ms and the second at 400 ms. The clock then goes to 1100 ms and
    // 2200 ms, so the window has run out whether it is counted from the first change or the last.
    deliver(400);
    announce(unit(1, 0), 1, 0.1f);
    deliver(700);
    deliver();
    ASSERT_EQ(recorder->messages.size(), 2u);
    // The float 0.1f widened to double is 0.10000000149011612, and the message carries all of its
    // digits.
    EXPECT_EQ(recorder->messages[1],
              R"({"inputID":"in","parameterName":"Gain","parameterValue":0.10000000149011612,"pluginID":"f"})");

    // Removing a listener that is gone removes the gone entries; the live one stays.
    comm->removeListener(std::weak_ptr<MessageRecorder>());
    announce(unit(0, 1), 6, 1.0f);
    deliver();
    ASSERT_EQ(recorder->messages.size(), 3u);
    EXPECT_EQ(recorder->messages[2],
              R"({"inputID":"in","parameterName":"Bypass","parameterValue":1.0,"pluginID":"lk"})");
    comm->removeListener(recorder);
    // Gain really changes here, from 1.0 to 0.5, and a full window passes, so the unchanged count
    // is due to the removal.
    announce(unit(0, 0), 0, 0.5f);
    deliver();
    EXPECT_EQ(recorder->messages.size(), 3u);
}

TEST_F(PluginParameterCommunication, TornDownChainsAreNoLongerReached) {
    auto recorder = std::make_shared<MessageRecorder>();
    comm->addListener(recorder);
    // Only the registration ends. The stream units live on until TearDown, so their values can
    // still be read to show that nothing reaches them.
    comm->stopListeningToParametersForFiltersFromInput("in", kStreamMix);
    EXPECT_EQ(comm->getGraphNodeWithMixerIDAndInputID(kStreamMix, "in", "f"), nullptr);
    EXPECT_TRUE(comm->setPluginParameterWithNameForMixerID(kStreamMix, "in", "f", "Gain", 0.5f).empty());
    comm->setPluginParameterWithName("in", "f", "Gain", 0.6f);
    // The call for all mixes now reaches the monitor mix alone: 0.6 there, while the stream unit
    // keeps its start value.
    EXPECT_EQ(value(unit(1, 0), 0), 1.0f);
    EXPECT_EQ(value(unit(0, 0), 0), 0.6f);
    // No notices from the torn-down chain.
    announce(unit(1, 0), 0, 0.2f);
    deliver();
    EXPECT_TRUE(recorder->messages.empty());
    // An empty chain registers nothing and leaves no way back to the old units.
    NVTSPluginParameterCommunication::NodeList empty;
    comm->startListeningToParametersForFiltersFromInput("in", &empty, kStreamMix);
    EXPECT_EQ(comm->getGraphNodeWithMixerIDAndInputID(kStreamMix, "in", "f"), nullptr);
    // A later start registers the new list again.
    comm->startListeningToParametersForFiltersFromInput("in", &mixes[1], kStreamMix);
    announce(unit(1, 0), 0, 0.3f);
    deliver();
    // Exactly one message shows that the listener outlasted the stop and that the chain is not
    // registered twice.
    EXPECT_EQ(recorder->messages.size(), 1u);
}

}  // namespace

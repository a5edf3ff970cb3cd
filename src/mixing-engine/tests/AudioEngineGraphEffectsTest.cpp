// Effect chains of an input slot in a small graph (source, converter, chain, mixer), observed
// through test effects that mark the signal in order (out = in x 10 + mark): the order with the
// speech node behind the sample recorder, per-mix bypass, updates that keep units, missing
// plug-ins, state blobs, activity per mix, formats the speech unit refuses and its stored state.

#include "mixing-engine/NVTSAudioEngineGraphEffects.h"

#include "audio-toolbox/AUAudioUnit.h"
#include "audio-toolbox/AUParameterTree.h"
#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/Simulation.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixing-engine/NVTSAudioEngineGraph.h"
#include "mixing-engine/NVTSAudioEngineGraphInput.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "mixing-engine/NVTSAudioPluginInstance.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "mixing-engine/NVTSDenoiseAudioUnit.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"
#include "portable-core/tests/TestOutputFolder.h"
#include "speech-enhancement/Simulation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

constexpr Float64 kRate = 48000;
constexpr UInt32 kFrames = 512;
// Chosen so that results read as digits: Mark 1 makes 0.5 x 10 + 1 = 6, and Mark 2 after it 62.
// Swapped, the two would give 7 and then 71, so one sample shows the order of the chain.
constexpr float kSource = 0.5f;
constexpr char kMix[] = "com.norvane.mix.stream";
constexpr char kLoopkeep[] = "/audiounit/aufx/Dado/Manu/Norvane: Norvane Sample Recorder";

// out = in x 10 + mark; the mark is the parameter "Mark" (address 0), at first the last digit of
// the subtype.
class MarkUnit : public AUAudioUnit {
public:
    // The low byte of the subtype is its last character: for Mrk2, '2' - '0' gives mark 2.
    MarkUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions o, OSStatus* error)
        : AUAudioUnit(d, o, error), mMark(float((d.componentSubType & 0xFF) - '0')) {
        const AVAudioFormat format(44100, 2);
        mInput = AUAudioUnitBus::create(format);
        mOutput = AUAudioUnitBus::create(format);
        mInputs = std::make_unique<AUAudioUnitBusArray>(this, AUAudioUnitBusTypeInput,
                                                        std::vector<AUAudioUnitBus*>{mInput.get()});
        mOutputs = std::make_unique<AUAudioUnitBusArray>(this, AUAudioUnitBusTypeOutput,
                                                         std::vector<AUAudioUnitBus*>{mOutput.get()});
        std::vector<std::unique_ptr<AUParameter>> params;
        // The range stops at 9 to keep a mark to one digit, so it cannot spill into the digit of
        // the effect before it.
        params.push_back(AUParameterTree::createParameter(
            "mark", "Mark", 0, 0.0f, 9.0f, kAudioUnitParameterUnit_Generic, "",
            kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable));
        auto tree = AUParameterTree::createTree(std::move(params));
        // Observer and provider both go to mMark, the value the render block reads, so a parameter
        // set by a host call or by a restored state is heard in the next render.
        tree->implementorValueObserver = [this](AUParameter*, AUValue v) { mMark = v; };
        tree->implementorValueProvider = [this](AUParameter*) -> AUValue { return mMark; };
        setParameterTree(std::move(tree));
    }
    AUAudioUnitBusArray* inputBusses() override { return mInputs.get(); }
    AUAudioUnitBusArray* outputBusses() override { return mOutputs.get(); }
    // Pulls the upstream signal straight into the output buffers and marks it in place. A missing
    // input or a failed pull is answered as a status before any mark is applied.
    AUInternalRenderBlock internalRenderBlock() override {
        return [this](AudioUnitRenderActionFlags*, const AudioTimeStamp* time, AUAudioFrameCount frames, long,
                      AudioBufferList* out, const AURenderEvent*, const AURenderPullInputBlock& pull) -> OSStatus {
            if (!pull) return kAudioUnitErr_NoConnection;
            AudioUnitRenderActionFlags flags = 0;
            const OSStatus status = pull(&flags, time, frames, 0, out);  // into the output's buffers
            if (status != noErr) return status;
            // Read once per call, so a change of the parameter from another thread cannot split a
            // buffer between two marks.
            const float mark = mMark.load();
            for (UInt32 c = 0; c < out->mNumberBuffers; ++c)
                for (UInt32 f = 0; f < frames; ++f) {
                    float& v = static_cast<float*>(out->mBuffers[c].mData)[f];
                    v = v * 10.0f + mark;
                }
            return noErr;
        };
    }

private:
    std::atomic<float> mMark;
    // The bus arrays are given plain pointers to these buses; declared first, the buses are
    // destroyed after the arrays.
    std::unique_ptr<AUAudioUnitBus> mInput, mOutput;
    std::unique_ptr<AUAudioUnitBusArray> mInputs, mOutputs;
};

// The digit becomes the fourth character of the subtype, where the MarkUnit constructor looks for
// it.
AudioComponentDescription markDescription(char mark) {
    return {kAudioUnitType_Effect, FourCC({'M', 'r', 'k', mark, 0}), FourCC("Tess"), 0, 0};
}
// Type, subtype, manufacturer and name, as in /audiounit/aufx/Mrk1/Tess/Tessaro: Mark 1. The codes
// must agree with the description registered in SetUp, or the chain finds no plug-in.
std::string markID(char mark) { return std::string("/audiounit/aufx/Mrk") + mark + "/Tess/Tessaro: Mark " + mark; }

// Active in the fixture's mix unless told otherwise; an empty set leaves the effect bypassed at
// build.
std::shared_ptr<NVTSFilterConfiguration> effect(const std::string& id, const std::string& pluginID,
                                                const std::string& name, std::set<std::string> active = {kMix}) {
    auto configuration = std::make_shared<NVTSFilterConfiguration>(id, pluginID, name, name, "", "", "");
    configuration->mActiveMixerIDs = std::move(active);
    return configuration;
}
std::shared_ptr<NVTSFilterConfiguration> mark(char digit, std::set<std::string> active = {kMix}) {
    return effect(std::string("m") + digit, markID(digit), std::string("Mark ") + digit, std::move(active));
}
std::shared_ptr<NVTSFilterConfiguration> recorder(const std::string& id, std::set<std::string> active = {kMix}) {
    return effect(id, kLoopkeep, "Norvane Sample Recorder", std::move(active));
}

// Returns a copy: the format object behind the pointer lives only to the end of this expression.
AudioStreamBasicDescription stereo(Float64 rate) { return *AVAudioFormat(rate, 2).streamDescription(); }

OSStatus source(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames, AudioBufferList* io) {
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b) std::fill_n(static_cast<float*>(io->mBuffers[b].mData), frames, kSource);
    return noErr;
}

bool bypassed(AudioUnit unit) {
    // Starts at neither 0 nor 1, so a value the call left alone does not pass for an effect that
    // runs.
    UInt32 value = 7;
    UInt32 size = sizeof value;
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0, &value, &size), noErr);
    return value != 0;
}

float parameter(AudioUnit unit, AudioUnitParameterID id) {
    // Outside the marks' range, so a failed read cannot equal an expected mark.
    float value = -1;
    AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value);
    return value;
}

class EffectChain : public ::testing::Test {
protected:
    void SetUp() override {
        AudioToolboxSimulation::reset();
        DispatchSimulation::useDrivenClock();
        static std::once_flag once;
        // Registered once for the process, though SetUp runs for every test; the classes have to
        // outlast the simulation's reset.
        std::call_once(once, [] {
            for (char digit : {'1', '2', '3'})
                AUAudioUnit::registerSubclass<MarkUnit>(markDescription(digit), std::string("Tessaro: Mark ") + digit, 1);
        });
        ASSERT_EQ(NewAUGraph(&graph), noErr);
        // Opened before the nodes are added, because AUGraphNodeInfo has a unit to hand out only
        // in an open graph.
        ASSERT_EQ(AUGraphOpen(graph), noErr);
        const AudioComponentDescription mixerDescription{kAudioUnitType_Mixer, kAudioUnitSubType_MultiChannelMixer,
                                                         kAudioUnitManufacturer_Apple, 0, 0};
        ASSERT_EQ(AUGraphAddNode(graph, &mixerDescription, &chains.mMixerNode), noErr);
        ASSERT_EQ(AUGraphNodeInfo(graph, chains.mMixerNode, nullptr, &mixer), noErr);
        const UInt32 buses = 9;
        AudioUnitSetProperty(mixer, kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, &buses, sizeof buses);
        // The chains work on the fixture's own graph and slots, so a test can read the outcome of
        // a chains call directly from slots.
        chains.mGraph = graph;
        chains.mGraphName = kMix;
        chains.mParameterCommunication = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();
        chains.mInputs = slots;
    }
    void TearDown() override {
        // The order matters: node lists are unregistered while their units still exist, then the
        // instance goes, then the graph. Pending dispatch work is waited for under the driven
        // clock before the real one returns.
        for (auto& slot : slots) chains.mParameterCommunication->stopListeningToParametersForFiltersFromInput(slot.mInputID, kMix);
        NVTSPluginParameterCommunication::deletePluginParameterCommunicationInstance();
        DisposeAUGraph(graph);
        DispatchSimulation::waitUntilIdle();
        DispatchSimulation::useRealClock();
        AudioToolboxSimulation::reset();
    }

    // Slot 0 for input "in" with a converter at the rate, fed by the source; the chain built
    // and connected to mixer bus 0; the graph initialised.
    OSStatus build(std::vector<std::shared_ptr<NVTSFilterConfiguration>> filters, Float64 rate = kRate,
                   bool formatKnown = true) {
        NVTSAudioEngineGraphInput& slot = slots[0];
        slot.mInputID = "in";
        slot.mConverterNode = std::make_shared<NVTSAudioEngineGraphNode>("Converter");
        const AudioComponentDescription converter{kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter,
                                                  kAudioUnitManufacturer_Apple, 0, 0};
        EXPECT_EQ(AUGraphAddNode(graph, &converter, &slot.mConverterNode->mNode), noErr);
        EXPECT_EQ(AUGraphNodeInfo(graph, slot.mConverterNode->mNode, nullptr, &slot.mConverterNode->mAudioUnit), noErr);
        const AudioStreamBasicDescription format = stereo(rate);
        // The same format on both sides of the converter and on the mixer: nothing is resampled,
        // and the source's 0.5 reaches the chain unchanged.
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            AudioUnitSetProperty(slot.mConverterNode->mAudioUnit, kAudioUnitProperty_StreamFormat, scope, 0, &format,
                                 sizeof format);
        AudioUnitSetProperty(mixer, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format, sizeof format);
        AudioUnitSetProperty(mixer, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, sizeof format);
        AURenderCallbackStruct callback{&source, nullptr};
        AUGraphSetNodeInputCallback(graph, slot.mConverterNode->mNode, 0, &callback);
        // A zeroed format stands for an unknown one; the builder then has to ask the converter.
        slot.mStreamFormat = formatKnown ? format : AudioStreamBasicDescription{};
        slot.mFilterConfigurations = NVTSAudioEngineGraph::CopyFilterConfigurations(filters);
        // The status is handed back instead of expected here: with a missing plug-in the build
        // fails, yet the nodes made so far are still connected and must play.
        const OSStatus status = NVTSAudioEngineGraph::BuildFilterGraphNodes(graph, slot, kMix, {});
        EXPECT_EQ(NVTSAudioEngineGraph::connectFilterNodesForInput(slot, graph, chains.mMixerNode, 0), noErr);
        chains.mParameterCommunication->startListeningToParametersForFiltersFromInput("in", &slot.mFilterNodes, kMix);
        EXPECT_EQ(AUGraphInitialize(graph), noErr);
        return status;
    }

    // Renders one buffer from the mixer and answers its last frame, after checking that left and
    // right agree there.
    float render() {
        std::vector<float> left(kFrames), right(kFrames);
        alignas(AudioBufferList) unsigned char storage[sizeof(AudioBufferList) + sizeof(AudioBuffer)];
        auto* list = reinterpret_cast<AudioBufferList*>(storage);
        list->mNumberBuffers = 2;
        list->mBuffers[0] = {1, kFrames * 4, left.data()};
        list->mBuffers[1] = {1, kFrames * 4, right.data()};
        AudioTimeStamp time{};
        time.mFlags = kAudioTimeStampSampleTimeValid;
        time.mSampleTime = mSampleTime;
        // Moves on by 512 each time, so successive calls ask for successive stretches of time
        // instead of repeating one.
        mSampleTime += kFrames;
        AudioUnitRenderActionFlags flags = 0;
        EXPECT_EQ(AudioUnitRender(mixer, &flags, &time, 0, kFrames, list), noErr);
        EXPECT_EQ(left[kFrames - 1], right[kFrames - 1]);
        return left[kFrames - 1];
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& node : slots[0].mFilterNodes) result.push_back(node->mName);
        return result;
    }
    std::shared_ptr<NVTSAudioEngineGraphNode> node(const std::string& filterID) const {
        return GetGraphNodeWithIDFromGraphNodes(slots[0].mFilterNodes, filterID);
    }
    // Speech processing changes samples in ways a test cannot write down, so exact values need
    // this first. It uses the unit's own parameter, not the bypass property. A failed ASSERT
    // leaves this helper, not the calling test.
    void bypassSpeechNode() {
        ASSERT_TRUE(node("Vocara"));
        ASSERT_EQ(AudioUnitSetParameter(node("Vocara")->mAudioUnit, NVTSDenoiseAudioUnit::kBypassAddress,
                                        kAudioUnitScope_Global, 0, 1.0f, 0),
                  noErr);
    }

    AUGraph graph = nullptr;
    AudioUnit mixer = nullptr;
    NVTSAudioEngineGraphInput slots[9];
    NVTSAudioEngineGraphEffectChains chains;
    Float64 mSampleTime = 0;
};

TEST_F(EffectChain, WithoutEffectsTheConverterFeedsItsBus) {
    ASSERT_EQ(build({}), noErr);
    EXPECT_TRUE(slots[0].mFilterNodes.empty());
    EXPECT_EQ(slots[0].mBus, 0);
    EXPECT_EQ(render(), kSource);
    EXPECT_TRUE(chains.GetActiveFilterConfigIDs().empty());
}

TEST_F(EffectChain, SpeechNodeFollowsTheFirstSampleRecorderOnly) {
    ASSERT_EQ(build({mark('1'), recorder("lk"), mark('2')}), noErr);
    EXPECT_EQ(names(), (std::vector<std::string>{"Mark 1", "Norvane Sample Recorder", "Vocara", "Mark 2"}));
    // The speech node is listed under its own name as id, although no configuration passed to
    // build() asks for it.
    EXPECT_EQ(chains.GetActiveFilterConfigIDs(), (std::set<std::string>{"m1", "lk", "Vocara", "m2"}));
    // The speech unit is in the signal path: it processes, and passes the signal on when bypassed.
    SpeechEnhancementSimulation::resetCounters();
    // Rendered before the bypass for the call count alone; the value is not checked.
    render();
    EXPECT_GT(SpeechEnhancementSimulation::processCalls(), 0u);
    bypassSpeechNode();
    // The recorder is bypassed too, which leaves the two marks: 0.5 becomes 6, then 62.
    EXPECT_EQ(render(), (kSource * 10 + 1) * 10 + 2);

    // Two recorders but one speech node, behind whichever comes first; the move to the front
    // carries it along.
    chains.UpdateFiltersForInputWithID("in", {recorder("lk"), mark('1'), recorder("lk2")});
    EXPECT_EQ(names(), (std::vector<std::string>{"Norvane Sample Recorder", "Vocara", "Mark 1",
                                                 "Norvane Sample Recorder"}));
    chains.UpdateFiltersForInputWithID("in", {mark('1'), mark('2')});
    EXPECT_EQ(names(), (std::vector<std::string>{"Mark 1", "Mark 2"}));
    EXPECT_EQ(render(), (kSource * 10 + 1) * 10 + 2);
}

TEST_F(EffectChain, BypassPerMixAtBuild) {
    // An effect runs when its active set names the mix being built. The last case shows that the
    // name is compared whole: the mix's id with " Monitor" added is another mix.
    const struct {
        std::string graphName;
        std::set<std::string> active;
        bool recorderEffect;
        bool bypassed;
    } cases[] = {
        {kMix, {kMix}, false, false},
        {kMix, {"com.norvane.mix.local"}, false, true},
        {kMix, {}, false, true},
        {kMix, {kMix}, true, true},  // the sample recorder always starts bypassed
        {std::string(kMix) + " Monitor", {kMix}, false, true},
    };
    for (const auto& c : cases) {
        // A slot outside the fixture, built but not connected, since the bypass property can be
        // read without rendering. Its nodes leave the graph before the next case.
        NVTSAudioEngineGraphInput slot;
        slot.mStreamFormat = stereo(kRate);
        slot.mFilterConfigurations = {c.recorderEffect ? recorder("x", c.active) : mark('1', c.active)};
        ASSERT_EQ(NVTSAudioEngineGraph::BuildFilterGraphNodes(graph, slot, c.graphName, {}), noErr);
        ASSERT_FALSE(slot.mFilterNodes.empty());
        EXPECT_EQ(bypassed(slot.mFilterNodes[0]->mAudioUnit), c.bypassed) << c.graphName << " " << c.recorderEffect;
        NVTSAudioEngineGraph::RemoveFilterGraphNodes(graph, slot, c.graphName, {});
    }
}

TEST_F(EffectChain, UpdatesKeepTheUnitsOfEffectsThatStay) {
    ASSERT_EQ(build({mark('1'), mark('2'), recorder("lk")}), noErr);
    // Handles kept from before the updates: equal handles afterwards mean the unit was kept, not
    // made again.
    const AudioUnit one = node("m1")->mAudioUnit;
    const AudioUnit two = node("m2")->mAudioUnit;
    const AUNode speech = node("Vocara")->mNode;
    // 3 differs from the 1 a fresh unit starts with, so the value tells a kept unit from a new
    // one. The bypass below is likewise set on the unit and not in the configuration.
    ASSERT_EQ(AudioUnitSetParameter(one, 0, kAudioUnitScope_Global, 0, 3.0f, 0), noErr);  // state
    NVTSAudioEngineGraph::ApplyBypassSettingsToAudioUnit(true, two);

    // An equal list changes nothing.
    chains.UpdateFiltersForInputWithID("in", NVTSAudioEngineGraph::CopyFilterConfigurations(slots[0].mFilterConfigurations));
    EXPECT_EQ(node("Vocara")->mNode, speech);

    // Reordered: the same units, state and bypass, in the new order; the speech node anew.
    chains.UpdateFiltersForInputWithID("in", {mark('2'), recorder("lk"), mark('1')});
    EXPECT_EQ(names(), (std::vector<std::string>{"Mark 2", "Norvane Sample Recorder", "Vocara", "Mark 1"}));
    EXPECT_EQ(node("m1")->mAudioUnit, one);
    EXPECT_EQ(node("m2")->mAudioUnit, two);
    EXPECT_EQ(parameter(one, 0), 3.0f);
    EXPECT_TRUE(bypassed(two));
    EXPECT_NE(node("Vocara")->mNode, speech);
    // The speech node is new and starts out processing, so it is bypassed before an exact value is
    // expected.
    bypassSpeechNode();
    // Mark 2 passes 0.5 on; Mark 1, still set to 3, makes 5 + 3 = 8.
    EXPECT_EQ(render(), kSource * 10 + 3);  // mark 2 bypassed, then mark 1 at 3

    // Removing one removes only its node.
    const AUNode twoNode = node("m2")->mNode;
    chains.UpdateFiltersForInputWithID("in", {mark('1')});
    EXPECT_EQ(names(), (std::vector<std::string>{"Mark 1"}));
    EXPECT_EQ(node("m1")->mAudioUnit, one);
    AudioUnit gone = nullptr;
    EXPECT_NE(AUGraphNodeInfo(graph, twoNode, nullptr, &gone), noErr);
    EXPECT_EQ(render(), kSource * 10 + 3);
    // The slot holds copies, never the caller's objects.
    auto outside = mark('2');
    chains.UpdateFiltersForInputWithID("in", {outside});
    EXPECT_NE(slots[0].mFilterConfigurations[0], outside);
}

TEST_F(EffectChain, AMissingPlugInStopsTheChainAtThatEffect) {
    auto missing = effect("gone", "/audiounit/aufx/Gone/Tess/Tessaro: Gone", "Gone");
    // The build reports failure but keeps what came before the gap: Mark 1 stays and is connected,
    // Mark 2 behind the gap is not made.
    EXPECT_NE(build({mark('1'), missing, mark('2')}), noErr);
    EXPECT_EQ(names(), (std::vector<std::string>{"Mark 1"}));
    EXPECT_EQ(render(), kSource * 10 + 1);

    chains.UpdateFiltersForInputWithID("in", {mark('2'), mark('3'), missing, mark('1')});
    EXPECT_EQ(names(), (std::vector<std::string>{"Mark 2", "Mark 3"}));
    // 0.5 becomes 7, then 73; Mark 1 stood behind the missing plug-in and adds nothing, although
    // it was running before the update.
    EXPECT_EQ(render(), (kSource * 10 + 2) * 10 + 3);
}

// An effect whose plug-in crashed the program before (its mark left in the guard's folder) keeps
// its place and settings in the chain but gets no unit; enabled again, it is built as usual.
TEST_F(EffectChain, AnEffectThatCrashedBeforeIsBypassedInItsPlace) {
    const TestOutputFolder folder("effect-chain-guard");
    const AudioComponentDescription crashing{kAudioUnitType_Effect, FourCC("Crsh"), FourCC("Test"), 0, 0};
    AudioToolboxSimulation::registerEffect(crashing, "Test: Crash", {});
    {
        // The inner scope closes the file, so the mark is fully written before the guard is given
        // the folder.
        std::ofstream mark(folder.path() / "crashed-999999999-0");  // as a run that died in its render left it
        mark << "aufx/Crsh/Test\tTest: Crash\n";
    }
    AudioEffectGuard::setFolder(folder.path().string());
    ASSERT_TRUE(NVTSAudioPluginManager::IsPluginBypassed("/audiounit/aufx/Crsh/Test/Test: Crash"));
    EXPECT_FALSE(NVTSAudioPluginManager::IsPluginBypassed(markID('1')));

    auto crash = effect("cr", "/audiounit/aufx/Crsh/Test/Test: Crash", "Crash");
    crash->mFilterSettings = {1, 2, 3};
    // Unlike a missing plug-in, a guarded one is no failure: the build answers noErr and goes on
    // to Mark 2.
    ASSERT_EQ(build({mark('1'), crash, mark('2')}), noErr);
    EXPECT_EQ(names(), (std::vector<std::string>{"Mark 1", "Mark 2"}));
    EXPECT_EQ(render(), (kSource * 10 + 1) * 10 + 2);
    // Three configurations stay beside two nodes, so indices into the two lists do not correspond;
    // look nodes up by id.
    ASSERT_EQ(slots[0].mFilterConfigurations.size(), 3u);
    EXPECT_EQ(slots[0].mFilterConfigurations[1]->mFilterConfigID, "cr");
    EXPECT_EQ(slots[0].mFilterConfigurations[1]->mFilterSettings, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(chains.GetAudioPluginInstance("in", "cr"));

    AudioEffectGuard::enableAgain({"aufx/Crsh/Test"});
    // A list equal to the slot's changes nothing, so the effect is taken out first; putting it
    // back then builds its unit.
    chains.UpdateFiltersForInputWithID("in", {mark('1'), mark('2')});
    chains.UpdateFiltersForInputWithID("in", {mark('1'), crash, mark('2')});
    EXPECT_EQ(names(), (std::vector<std::string>{"Mark 1", "Crash", "Mark 2"}));
    EXPECT_EQ(render(), (kSource * 10 + 1) * 10 + 2);
    AudioEffectGuard::setFolder("");
}

TEST_F(EffectChain, InstancesAndStateBlobs) {
    ASSERT_EQ(build({mark('1'), mark('2')}), noErr);
    EXPECT_FALSE(chains.GetAudioPluginInstance("other", "m1"));
    EXPECT_FALSE(chains.GetAudioPluginInstance("in", "nothing"));
    auto instance = std::dynamic_pointer_cast<NVTSAudioPluginInstance>(chains.GetAudioPluginInstance("in", "m1"));
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->mIdentifier, "?");
    EXPECT_EQ(instance->mAudioUnit, node("m1")->mAudioUnit);
    EXPECT_TRUE(instance->mSettings.empty());

    // A blob from another unit of the same plug-in: a binary property list of its class info.
    AudioUnit donor = nullptr;
    const AudioComponentDescription description = markDescription('1');
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &description), &donor), noErr);
    AudioUnitSetParameter(donor, 0, kAudioUnitScope_Global, 0, 7.0f, 0);
    // The donor stands outside the graph; its blob is taken before it is disposed of, and from
    // then on the bytes stand alone.
    const auto blob = NVTSPluginParameterCommunication::getNewPluginState(donor);
    AudioComponentInstanceDispose(donor);
    ASSERT_GT(blob.size(), 8u);
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 8), "bplist00");
    const auto file = std::filesystem::temp_directory_path() / ("effect-state-" + std::to_string(getpid()));
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
    // A separate program reads the blob, so the check does not lean on the same property-list code
    // that wrote it. An exit status of 0 from pclose means it was accepted.
    const std::string command = "plistutil -i '" + file.string() + "' -f xml";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string xml;
    char chunk[512];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) xml.append(chunk, n);
    EXPECT_EQ(pclose(pipe), 0);
    std::filesystem::remove(file);
    EXPECT_NE(xml.find("<key>subtype</key>"), std::string::npos) << xml;

    // One call changes both the live unit and the stored configuration, and a newly fetched
    // instance shows the stored bytes as its settings.
    chains.UpdateSettingsForInputFilterWithID("in", "m1", blob);
    EXPECT_EQ(parameter(node("m1")->mAudioUnit, 0), 7.0f);
    EXPECT_EQ(slots[0].mFilterConfigurations[0]->mFilterSettings, blob);
    instance = std::dynamic_pointer_cast<NVTSAudioPluginInstance>(chains.GetAudioPluginInstance("in", "m1"));
    EXPECT_EQ(instance->mSettings, blob);
    EXPECT_EQ(render(), (kSource * 10 + 7) * 10 + 2);

    // Bytes that are not a property list, a blob over 16 MiB, empty bytes and another plug-in's
    // state leave the unit as it is.
    for (const std::vector<uint8_t>& bytes :
         {std::vector<uint8_t>{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3}, std::vector<uint8_t>(16u * 1024 * 1024 + 1, 0),
          std::vector<uint8_t>{}}) {
        // The first has a valid signature over a broken body, the second is one byte over
        // kMaxStateBytes, the third is empty; the earlier 7 must survive all three.
        NVTSAudioEngineGraph::ApplyFilterSettingsToAudioUnit(bytes, node("m1")->mAudioUnit);
        EXPECT_EQ(parameter(node("m1")->mAudioUnit, 0), 7.0f);
    }
    // Both units are of one class and share the parameter, but class info names the subtype, Mrk1
    // here, so Mark 2 keeps its 2.
    NVTSAudioEngineGraph::ApplyFilterSettingsToAudioUnit(blob, node("m2")->mAudioUnit);
    EXPECT_EQ(parameter(node("m2")->mAudioUnit, 0), 2.0f);
}

TEST_F(EffectChain, ActivityPerMix) {
    ASSERT_EQ(build({mark('1', {}), mark('2')}), noErr);
    EXPECT_TRUE(bypassed(node("m1")->mAudioUnit));
    chains.UpdateEnabledForInputFilterWithID("in", "m1", true);
    // Enabling twice must leave one entry for the mix and the unit running.
    chains.UpdateEnabledForInputFilterWithID("in", "m1", true);
    EXPECT_FALSE(bypassed(node("m1")->mAudioUnit));
    EXPECT_EQ(slots[0].mFilterConfigurations[0]->mActiveMixerIDs, (std::set<std::string>{kMix}));
    EXPECT_EQ(render(), (kSource * 10 + 1) * 10 + 2);

    chains.UpdateEnabledForInputFilterWithID("in", "m2", false);
    EXPECT_TRUE(bypassed(node("m2")->mAudioUnit));
    EXPECT_TRUE(slots[0].mFilterConfigurations[1]->mActiveMixerIDs.empty());
    chains.UpdateEnabledForInputFilterWithID("in", "m2", false);  // not there: nothing changes
    EXPECT_TRUE(slots[0].mFilterConfigurations[1]->mActiveMixerIDs.empty());
    EXPECT_EQ(render(), kSource * 10 + 1);
    chains.UpdateEnabledForInputFilterWithID("nobody", "m2", true);
    EXPECT_TRUE(bypassed(node("m2")->mAudioUnit));
}

TEST_F(EffectChain, TheSpeechNodeIsLeftOutWhereItsFormatIsRefused) {
    // At 22050 Hz the speech unit is refused, but the build still answers noErr and joins the
    // recorder to Mark 2, which is why no speech bypass is needed before the exact value.
    ASSERT_EQ(build({mark('1'), recorder("lk"), mark('2')}, 22050), noErr);
    EXPECT_EQ(names(), (std::vector<std::string>{"Mark 1", "Norvane Sample Recorder", "Mark 2"}));
    EXPECT_EQ(render(), (kSource * 10 + 1) * 10 + 2);
}

TEST_F(EffectChain, AnUnknownSlotFormatIsTakenFromTheConverter) {
    ASSERT_EQ(build({recorder("lk")}, kRate, false), noErr);
    EXPECT_EQ(slots[0].mStreamFormat.mSampleRate, kRate);
    EXPECT_EQ(names(), (std::vector<std::string>{"Norvane Sample Recorder", "Vocara"}));
}

TEST_F(EffectChain, TheSpeechNodeTakesTheStoredSpeechState) {
    // Needed here because the donor is looked up before any chain of this test is built.
    registerDenoiseAudioUnit();
    AudioUnit donor = nullptr;
    const AudioComponentDescription description = DenoiseAudioUnitComponentDescription();
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &description), &donor), noErr);
    AudioUnitSetParameter(donor, NVTSDenoiseAudioUnit::kStrengthAddress, kAudioUnitScope_Global, 0, 0.25f, 0);
    auto defaults = effect("d", "Vocara", "Vocara");
    defaults->mFilterSettings = NVTSPluginParameterCommunication::getNewPluginState(donor);
    AudioComponentInstanceDispose(donor);
    // The state goes in as a configuration with the speech node's id, and must be in the slot
    // before build() runs.
    slots[0].mDefaultFilterConfigurations = {defaults};

    ASSERT_EQ(build({recorder("lk")}), noErr);
    EXPECT_EQ(parameter(node("Vocara")->mAudioUnit, NVTSDenoiseAudioUnit::kStrengthAddress), 0.25f);
    chains.UpdateFiltersForInputWithID("in", {mark('1'), recorder("lk")});
    // The changed list makes the speech node anew, and the stored state has to reach the new unit
    // as well.
    EXPECT_EQ(parameter(node("Vocara")->mAudioUnit, NVTSDenoiseAudioUnit::kStrengthAddress), 0.25f);
}

// An installed LV2 effect (a packaged amplifier), as the plug-in manager lists it, is heard in the
// chain; a parameter set by name is heard, and the state it leaves makes a new node sound the same.
TEST_F(EffectChain, AnInstalledLv2EffectIsHeardAtItsParameterAndItsStoredState) {
    if (!std::filesystem::exists("/usr/lib/lv2/amp-swh.lv2")) GTEST_SKIP() << "swh-lv2 is not installed";
    // Has to be set before the plug-in list is asked for, as it tells where LV2 bundles are found.
    setenv("LV2_PATH", "/usr/lib/lv2", 1);
    std::string id;
    for (const auto& plugin : NVTSAudioPluginManager::GetAudioUnitEffectPlugins())
        if (plugin->GetName() == "Simple amplifier" && plugin->GetCategory() == "Steve Harris") id = plugin->GetIdentifier();
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(build({effect("amp", id, "Simple amplifier")}), noErr);
    EXPECT_EQ(names(), (std::vector<std::string>{"Simple amplifier"}));
    EXPECT_FLOAT_EQ(render(), kSource);
    // -6.0206 dB is a factor of 10^(-6.0206 / 20) = 0.5, so 0.5 comes out as 0.25. The call
    // answers the unit's new state.
    const auto state = chains.mParameterCommunication->setPluginParameterWithName("in", "amp", "Amps gain (dB)", -6.0206f);
    ASSERT_FALSE(state.empty());
    EXPECT_NEAR(render(), kSource / 2, 1e-4);

    // Another id makes the update build a new unit instead of keeping the old one, so the gain can
    // come only from the stored state.
    auto stored = effect("amp2", id, "Simple amplifier");
    stored->mFilterSettings = state;
    chains.UpdateFiltersForInputWithID("in", {stored});
    ASSERT_TRUE(node("amp2"));
    EXPECT_NEAR(parameter(node("amp2")->mAudioUnit, 0), -6.0206f, 1e-4);
    EXPECT_NEAR(render(), kSource / 2, 1e-4);
    setenv("LV2_PATH", "", 1);
}

}  // namespace

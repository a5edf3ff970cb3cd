// Input slots and device records: device reads, buffer set-up against simulated devices, rate
// changes, the stream listener's one restart, lookups and the slot's diagram text.

#include "mixing-engine/NVTSAudioEngineGraphInput.h"

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/CARingBuffer.h"
#include "audio-toolbox/Simulation.h"
#include "core-audio/Simulation.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixing-engine/NVTSAudioEngineGraph.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "mixing-engine/tests/EngineTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Instantiates the first Apple component that matches the type and subtype. The caller owns the
// instance and has to dispose of it. Creation is checked with EXPECT because ASSERT cannot be used
// in a function that returns a value, so after a failed check the test still runs on with whatever
// unit holds, null if nothing was written.
AudioUnit newUnit(OSType type, OSType subType)
{
    // The two zeros are the component flags and their mask; a zero mask means flags play no part
    // in the match.
    AudioComponentDescription d{type, subType, kAudioUnitManufacturer_Apple, 0, 0};
    AudioUnit unit = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &unit), noErr);
    return unit;
}

// Wraps a new unit in a node. The tests dispose of the unit themselves, either in TearDown or at
// the end of the loop pass that made it.
std::shared_ptr<NVTSAudioEngineGraphNode> newNode(const std::string& name, OSType type, OSType subType)
{
    auto node = std::make_shared<NVTSAudioEngineGraphNode>(name);
    node->mAudioUnit = newUnit(type, subType);
    return node;
}

using enginetest::floatFormat;

// Reads the rate of element 0 in whichever scope is passed, output included. The read status is
// dropped, but the format starts zeroed, so a read that writes nothing shows up as 0 in the
// comparison instead of as a random number.
Float64 inputRate(AudioUnit unit, AudioUnitScope scope)
{
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof(format);
    AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, &size);
    return format.mSampleRate;
}

// A slot with its two permanent nodes and an owning graph, but no input unit, device or buffers;
// tests add those as needed. The graph is declared before the slot, so it is destroyed after it
// and mOwner stays valid for the slot's whole life.
class AudioEngineGraphInputTest : public ::testing::Test {
protected:
    // Both simulations are reset before any unit is made, so devices, injected failures and units
    // of an earlier test cannot reach this one.
    void SetUp() override
    {
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        slot.mVarispeedNode = newNode("Varispeed", kAudioUnitType_FormatConverter, kAudioUnitSubType_Varispeed);
        slot.mConverterNode = newNode("Converter", kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter);
        slot.mOwner = &graph;
    }
    // cleanup runs first, while the units still exist. It leaves the nodes and the input unit in
    // place, which is why their instances are disposed of here.
    void TearDown() override
    {
        slot.cleanup();
        for (const auto& node : {slot.mVarispeedNode, slot.mConverterNode})
            if (node) AudioComponentInstanceDispose(node->mAudioUnit);
        if (slot.mInputUnit) AudioComponentInstanceDispose(slot.mInputUnit);
    }

    NVTSAudioEngineGraph graph{{}, "", "graph", {}, {}};  // no output: built as far as it goes
    NVTSAudioEngineGraphInput slot;
};

TEST(AudioDeviceRecord, InitReadsTheUsedDirection) {
    // This test has no fixture, so it has to clear the simulated devices itself.
    CoreAudioSimulation::reset();
    AudioDevice none;
    EXPECT_EQ(none.init(0, true), kAudioHardwareBadDeviceError);

    AudioDevice app;
    // 7 and 9 are markers: had init read or reset these fields for the application input, the
    // checks below would find other values.
    app.mSafetyOffset = 7;
    app.mBufferSizeFrames = 9;
    EXPECT_EQ(app.init(kAppInputDeviceID, true), noErr);
    EXPECT_EQ(app.mDeviceID, kAppInputDeviceID);
    EXPECT_EQ(app.mSafetyOffset, 7u);  // nothing read
    EXPECT_EQ(app.mBufferSizeFrames, 9u);

    auto spec = CoreAudioSimulation::usbMicrophone();
    spec.bufferFrames = 256;
    spec.safetyOffset = 24;
    const AudioObjectID mic = CoreAudioSimulation::addDevice(spec);
    AudioDevice device;
    EXPECT_EQ(device.init(mic, true), noErr);
    EXPECT_TRUE(device.mIsInput);
    EXPECT_EQ(device.mSafetyOffset, 24u);
    EXPECT_EQ(device.mBufferSizeFrames, 256u);

    // A failed read is logged and leaves the field as it was; init still succeeds.
    CoreAudioSimulation::failProperty(mic, kAudioDevicePropertySafetyOffset, kAudioHardwareUnspecifiedError);
    AudioDevice partial;
    // 3 differs from the device's 24, so finding it afterwards proves the field was not written.
    // The buffer size still arrives as 256, so one failed read does not stop the next.
    partial.mSafetyOffset = 3;
    EXPECT_EQ(partial.init(mic, true), noErr);
    EXPECT_EQ(partial.mSafetyOffset, 3u);
    EXPECT_EQ(partial.mBufferSizeFrames, 256u);
}

TEST(AudioDeviceRecord, CreateInputBuffersSizesListAndRing) {
    AudioBufferList* list = nullptr;
    CARingBuffer* ring = nullptr;
    // Two channels, 512 frames of 4 bytes each: the list gets one mono buffer per channel, and
    // each holds 512 * 4 = 2048 bytes.
    NVTSAudioEngineGraph::CreateInputBuffers(&list, &ring, 2, 512 * 4, 4, 512);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->mNumberBuffers, 2u);
    for (UInt32 i = 0; i < 2; ++i) {
        EXPECT_EQ(list->mBuffers[i].mNumberChannels, 1u);
        EXPECT_EQ(list->mBuffers[i].mDataByteSize, 2048u);
        EXPECT_NE(list->mBuffers[i].mData, nullptr);
    }
    EXPECT_NE(list->mBuffers[0].mData, list->mBuffers[1].mData);
    EXPECT_GE(ring->CapacityFrames(), 4 * NVTSAudioEngineGraph::kMaxDeviceCycleFrames);  // more than 20 x 512
    // The caller owns everything CreateInputBuffers hands out: the ring goes with delete, the
    // sample memory and the list with free. The sample memory has to go before the list, since its
    // pointers are stored there.
    delete ring;
    for (UInt32 i = 0; i < 2; ++i) std::free(list->mBuffers[i].mData);
    std::free(list);
}

// Channels of the working format are the smaller of the input and output device's.
TEST_F(AudioEngineGraphInputTest, SetupBuffersForDeviceInput) {
    struct Case {
        UInt32 inputChannels, outputChannels, expected;
    };
    // Each side is the smaller one once: 1 input against 2 outputs gives 1, 4 inputs against 2
    // outputs gives 2.
    for (const Case c : {Case{1, 2, 1}, Case{4, 2, 2}}) {
        SCOPED_TRACE(c.inputChannels);
        // The first pass's device remains in the simulation during the second, so the UID carries
        // the channel count to stay unique: mic1, then mic4.
        auto spec = CoreAudioSimulation::usbMicrophone("Mic", "mic" + std::to_string(c.inputChannels));
        spec.inputChannels = c.inputChannels;
        // Deliberately unlike the 48000 of the output format below, so the rate checks show that
        // the working rate comes from the input device.
        spec.sampleRate = 44100;
        spec.bufferFrames = 512;
        const AudioObjectID mic = CoreAudioSimulation::addDevice(spec);

        // On the second pass this releases the buffers of the first. cleanup does not dispose of
        // the input unit, so that is done separately before the pointer is overwritten; the last
        // unit is left to TearDown.
        slot.cleanup();
        if (slot.mInputUnit) AudioComponentInstanceDispose(slot.mInputUnit);
        slot.mInputUnit = newUnit(kAudioUnitType_Output, kAudioUnitSubType_HALOutput);
        // A HAL output unit starts with output on and input off. To record, input is enabled on
        // element 1 and output disabled on element 0, and this has to happen before the current
        // device is set.
        UInt32 on = 1, off = 0;
        ASSERT_EQ(AudioUnitSetProperty(slot.mInputUnit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input, 1, &on,
                                       sizeof(on)), noErr);
        ASSERT_EQ(AudioUnitSetProperty(slot.mInputUnit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0,
                                       &off, sizeof(off)), noErr);
        AudioDeviceID id = mic;
        ASSERT_EQ(AudioUnitSetProperty(slot.mInputUnit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global,
                                       0, &id, sizeof(id)), noErr);
        ASSERT_EQ(slot.mInputDevice.init(mic, true), noErr);
        // Set again on each pass, because cleanup empties it.
        slot.mInputID = "mic";

        // The output node's output format stands for the output device's.
        auto output = newNode("Output", kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter);
        const auto outputFormat = floatFormat(48000, c.outputChannels);
        ASSERT_EQ(AudioUnitSetProperty(output->mAudioUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                       &outputFormat, sizeof(outputFormat)), noErr);

        ASSERT_EQ(slot.setupBuffers(output, AudioDevice{}, "out"), noErr);
        EXPECT_EQ(slot.mSampleRate, 44100.0);
        ASSERT_NE(slot.mInputBuffer, nullptr);
        EXPECT_EQ(slot.mInputBuffer->mNumberBuffers, c.expected);
        // Room for a slice of the input unit (1156 frames), the device's cycle being shorter;
        // the ring holds four of the longest cycles.
        EXPECT_EQ(slot.mInputBuffer->mBuffers[0].mDataByteSize, 1156u * 4);
        ASSERT_NE(slot.mRingBuffer, nullptr);
        EXPECT_GE(slot.mRingBuffer->CapacityFrames(), 4 * NVTSAudioEngineGraph::kMaxDeviceCycleFrames);
        AudioStreamBasicDescription varispeedOut{};
        ASSERT_EQ(NVTSAudioEngineGraphInput::GetUnitStreamFormat(slot.mVarispeedNode->mAudioUnit,
                                                                 kAudioUnitScope_Output, 0, varispeedOut, ""), noErr);
        // The varispeed hands on the reduced channel count at the input device's rate; the change
        // to the output's 48000 is not made at this point.
        EXPECT_EQ(varispeedOut.mChannelsPerFrame, c.expected);
        EXPECT_EQ(varispeedOut.mSampleRate, 44100.0);
        // This node is local to the pass and unknown to the slot, so TearDown would not dispose of
        // its unit.
        AudioComponentInstanceDispose(output->mAudioUnit);
    }
}

TEST_F(AudioEngineGraphInputTest, SampleRateAppliedOnceUntilCleanup) {
    ASSERT_EQ(slot.SetSampleRateForAudioUnits(44100), noErr);
    EXPECT_EQ(slot.mSampleRate, 44100.0);
    EXPECT_EQ(inputRate(slot.mVarispeedNode->mAudioUnit, kAudioUnitScope_Input), 44100.0);
    EXPECT_EQ(inputRate(slot.mVarispeedNode->mAudioUnit, kAudioUnitScope_Output), 44100.0);
    EXPECT_EQ(inputRate(slot.mConverterNode->mAudioUnit, kAudioUnitScope_Input), 44100.0);

    // Changed behind the slot's back: the same rate again touches nothing.
    const auto other = floatFormat(32000, 2);
    // 32000 is a marker written directly to the unit, without the slot's mSampleRate noticing.
    ASSERT_EQ(NVTSAudioEngineGraphInput::SetUnitStreamFormat(slot.mConverterNode->mAudioUnit, kAudioUnitScope_Input, 0,
                                                             other), noErr);
    // mSampleRate already holds 44100, so the call returns success without touching the units and
    // the marker survives.
    ASSERT_EQ(slot.SetSampleRateForAudioUnits(44100), noErr);
    EXPECT_EQ(inputRate(slot.mConverterNode->mAudioUnit, kAudioUnitScope_Input), 32000.0);

    // cleanup sets mSampleRate back to 0, so the same 44100 now counts as a change and overwrites
    // the marker.
    slot.cleanup();
    EXPECT_EQ(slot.mSampleRate, 0.0);
    ASSERT_EQ(slot.SetSampleRateForAudioUnits(44100), noErr);
    EXPECT_EQ(inputRate(slot.mConverterNode->mAudioUnit, kAudioUnitScope_Input), 44100.0);

    // A unit that refuses: the rate stays as it was and the status comes back.
    AudioComponentInstanceDispose(slot.mConverterNode->mAudioUnit);
    // The node stays but has no unit, so setting its format fails. Clearing the pointer also keeps
    // TearDown from disposing of the same instance twice.
    slot.mConverterNode->mAudioUnit = nullptr;
    EXPECT_NE(slot.SetSampleRateForAudioUnits(48000), noErr);
    // Keeping the old rate matters: if 48000 were stored despite the failure, the next request for
    // it would be skipped as already applied.
    EXPECT_EQ(slot.mSampleRate, 44100.0);
}

TEST_F(AudioEngineGraphInputTest, CleanupFreesTheSlot) {
    // Every field gets a value other than its empty one, so each check below proves that cleanup
    // wrote it. For the bus and the first input time, empty is -1, not 0.
    slot.mInputID = "x";
    slot.mBus = 3;
    slot.mBufferErrorCount = 5;
    slot.mFirstInputTime = 10;
    slot.mAppReadAligned = true;
    NVTSAudioEngineGraph::CreateInputBuffers(&slot.mInputBuffer, &slot.mRingBuffer, 1, 64, 4, 16);
    slot.cleanup();
    EXPECT_EQ(slot.mBus, -1);
    EXPECT_TRUE(slot.mInputID.empty());
    // The pointers must be nulled as well as freed, because TearDown calls cleanup a second time.
    EXPECT_EQ(slot.mInputBuffer, nullptr);
    EXPECT_EQ(slot.mRingBuffer, nullptr);
    EXPECT_EQ(slot.mBufferErrorCount, 0);
    EXPECT_EQ(slot.mFirstInputTime, -1.0);
    EXPECT_FALSE(slot.mAppReadAligned);
    EXPECT_NE(slot.mConverterNode, nullptr);  // nodes stay for the next filling
}

TEST_F(AudioEngineGraphInputTest, FormatChangeAsksForOneRebuild) {
    const AudioObjectID mic = CoreAudioSimulation::addDevice(CoreAudioSimulation::usbMicrophone());
    ASSERT_EQ(slot.mInputDevice.init(mic, true), noErr);
    slot.mInputID = "mic";
    std::vector<std::string> requests;
    // Stands in for the code that rebuilds the graph, recording the input ID passed with each
    // request.
    graph.mStreamChangedBlock = [&](const std::string& id) { requests.push_back(id); };
    ASSERT_EQ(slot.AddDeviceListener(), noErr);

    AudioObjectPropertyAddress streamsAddress{kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput,
                                              kAudioObjectPropertyElementMain};
    // Formats belong to streams, not to the device, so the microphone's input stream is looked up
    // first; the size leaves room for one ID.
    AudioStreamID stream = 0;
    UInt32 size = sizeof(stream);
    ASSERT_EQ(AudioObjectGetPropertyData(mic, &streamsAddress, 0, nullptr, &size, &stream), noErr);
    ASSERT_TRUE(CoreAudioSimulation::changeStreamFormat(stream, floatFormat(44100, 1)));
    // The second change comes before the main queue is drained, so both are on their way when the
    // first request is handled.
    ASSERT_TRUE(CoreAudioSimulation::changeStreamFormat(stream, floatFormat(48000, 1)));
    // Waiting comes before draining: the listener has to have run and queued its work, or the
    // drain could find an empty main queue.
    ASSERT_TRUE(CoreAudioSimulation::waitForNotifications());
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(requests, std::vector<std::string>{"mic"});
    // The block is emptied once used, which is how two changes lead to a single request.
    EXPECT_FALSE(graph.mStreamChangedBlock);

    // Removed in cleanup: a later change reaches nothing.
    graph.mStreamChangedBlock = [&](const std::string& id) { requests.push_back(id); };
    slot.cleanup();
    ASSERT_TRUE(CoreAudioSimulation::changeStreamFormat(stream, floatFormat(44100, 1)));
    ASSERT_TRUE(CoreAudioSimulation::waitForNotifications());
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(AudioEngineGraphInputTest, ApplicationSlotHasNoDeviceListener) {
    ASSERT_EQ(slot.mInputDevice.init(kAppInputDeviceID, true), noErr);
    // Removal succeeds even though nothing was registered.
    EXPECT_EQ(slot.RemoveDeviceListener(), noErr);
    EXPECT_NE(slot.AddDeviceListener(), noErr);  // the stream-list read fails and is logged
}

TEST_F(AudioEngineGraphInputTest, LookupsTakeTheFirstMatch) {
    auto config = [](std::string id, std::string plugin) {
        return std::make_shared<NVTSFilterConfiguration>(id, plugin, "Name", "Name", "Effect", "Maker", "");
    };
    // p.gain occurs twice, in f1 and f3, so a lookup by plug-in has to settle on f1, the earlier
    // one.
    slot.mFilterConfigurations = {config("f1", "p.gain"), config("f2", "p.eq"), config("f3", "p.gain")};
    slot.mDefaultFilterConfigurations = {config("d1", "p.eq")};
    auto node = [](std::string id) {
        auto n = std::make_shared<NVTSAudioEngineGraphNode>("N");
        n->mFilterID = std::move(id);
        return n;
    };
    // The nodes are in the reverse order of their configurations, so a lookup that reused a
    // configuration's index would return the wrong node.
    slot.mFilterNodes = {node("f2"), node("f1")};

    EXPECT_EQ(slot.GetFilterConfigurationWithID("f2")->mPluginID, "p.eq");
    EXPECT_EQ(slot.GetFilterConfigurationWithPluginID("p.gain")->mFilterConfigID, "f1");
    EXPECT_EQ(slot.GetDefaultFilterConfigurationWithPluginID("p.eq")->mFilterConfigID, "d1");
    // p.gain exists in the slot's own list but not among the defaults; the null shows that the
    // default lookup does not fall back to the other list.
    EXPECT_EQ(slot.GetDefaultFilterConfigurationWithPluginID("p.gain"), nullptr);
    EXPECT_EQ(slot.GetGraphNodeForFilterConfigID("f1"), slot.mFilterNodes[1]);
    // Goes from plug-in to configuration to node: p.gain gives f1, and the node whose mFilterID is
    // f1 is the second.
    EXPECT_EQ(slot.GetGraphNodeForPluginID("p.gain"), slot.mFilterNodes[1]);
    EXPECT_EQ(slot.GetGraphNodeForPluginID("p.none"), nullptr);
    EXPECT_EQ(slot.GetFilterConfigurationWithID(""), nullptr);
}

TEST_F(AudioEngineGraphInputTest, DiagramTextOfAnApplicationInput) {
    slot.mIsAppInput = true;
    slot.mAppSampleRate = 44100;
    slot.mInputID = "com.example.player";
    const auto f = floatFormat(48000, 2);
    // The converter's input and output rates differ, 44.1 against 48 kHz, so the text reveals
    // which side each label was taken from.
    ASSERT_EQ(NVTSAudioEngineGraphInput::SetUnitStreamFormat(slot.mConverterNode->mAudioUnit, kAudioUnitScope_Input, 0,
                                                             floatFormat(44100, 2)), noErr);
    ASSERT_EQ(NVTSAudioEngineGraphInput::SetUnitStreamFormat(slot.mConverterNode->mAudioUnit, kAudioUnitScope_Output, 0,
                                                             f), noErr);
    NVTSAudioEngineGraphNode output("Output");
    output.mAudioUnit = slot.mConverterNode->mAudioUnit;  // any unit with a 44.1 kHz input

    // The 2 and the A form the suffix of the names, and 0.75 becomes 75%. The last link reads 44
    // kHz although the converter puts out 48, because it shows the input rate of the output node.
    // The second argument does not appear; the input is labelled with its ID.
    EXPECT_EQ(slot.GetD2Description("A", "ignored", 2, "Mixer", output, 0.75f),
              "Converter2_A : Converter\n"
              "\n"
              "Input_2_A: com.example.player\n"
              "InputBuffer_2_A: InputBuffer\n"
              "Input_2_A -> InputBuffer_2_A: 44 kHz\n"
              "InputBuffer_2_A -> Converter2_A: 44 kHz @ 2\n"
              "Converter2_A -> Mixer: 75% / 44 kHz @ 2\n"
              "\n");

    // A device input shows the varispeed before the converter.
    slot.mIsAppInput = false;
    // For a device the first link is labelled from mSampleRate, so 48 kHz replaces the 44 kHz of
    // mAppSampleRate.
    slot.mSampleRate = 48000;
    const std::string text = slot.GetD2Description("A", "", 2, "Mixer", output, 1.0f);
    EXPECT_NE(text.find("Varispeed2_A : Varispeed\nConverter2_A : Converter\n"), std::string::npos);
    EXPECT_NE(text.find("Input_2_A -> InputBuffer_2_A: 48 kHz\n"), std::string::npos);
    // This test never sets the varispeed's formats, so the expected rates are asked of the node
    // instead of being written out.
    EXPECT_NE(text.find("InputBuffer_2_A -> Varispeed2_A: " + slot.mVarispeedNode->GetInputSampleRateString() + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("Varispeed2_A -> Converter2_A: " + slot.mVarispeedNode->GetOutputSampleRateString() +
                        "/ 44 kHz @ 2\n"),
              std::string::npos);
    slot.mIsAppInput = true;  // cleanup must not unregister anything it never registered
    slot.mInputID.clear();
}

}  // namespace

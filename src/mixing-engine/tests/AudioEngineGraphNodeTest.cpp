// Graph nodes: what equality compares, diagram ids, and the rate texts of a real unit.

#include "mixing-engine/NVTSAudioEngineGraphNode.h"

#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/Simulation.h"
#include "core-audio/Simulation.h"

#include <gtest/gtest.h>

namespace {

TEST(AudioEngineGraphNode, EqualityComparesEffectTypeAndNodeOnly) {
    NVTSAudioEngineGraphNode a("Gain"), b("Other");
    a.mEffectTypeCode = b.mEffectTypeCode = 0x6761696e;
    a.mNode = b.mNode = 4;
    // The two nodes now differ in filter ID and audio unit, yet must still compare equal. The cast
    // address is just a non-null value unlike the other node's.
    a.mFilterID = "f1";
    b.mAudioUnit = reinterpret_cast<AudioUnit>(&b);
    EXPECT_TRUE(a == b);
    NVTSAudioEngineGraphNode c = a;
    c.mNode = 5;
    EXPECT_TRUE(a != c);
    // Copying again undoes the changed node number, so the next inequality rests on the effect
    // type alone.
    c = a;
    c.mEffectTypeCode = 1;
    EXPECT_TRUE(a != c);
}

TEST(AudioEngineGraphNode, D2LoggingIDs) {
    EXPECT_EQ(NVTSAudioEngineGraphNode("Converter").GetD2LoggingID(3, "A"), "Converter3_A");
    // A negative index is printed with its sign, neither clamped nor dropped.
    EXPECT_EQ(NVTSAudioEngineGraphNode("Converter").GetD2LoggingID(-1, "A"), "Converter-1_A");
    // Without a name, the ID starts directly at the index.
    EXPECT_EQ(NVTSAudioEngineGraphNode().GetD2LoggingID(7, "B"), "7_B");
}

TEST(AudioEngineGraphNode, RateTextsTruncateToWholeKilohertz) {
    CoreAudioSimulation::reset();
    AudioToolboxSimulation::reset();
    AudioComponentDescription d{kAudioUnitType_FormatConverter, kAudioUnitSubType_AUConverter,
                                kAudioUnitManufacturer_Apple, 0, 0};
    NVTSAudioEngineGraphNode node("Converter");
    ASSERT_EQ(AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &d), &node.mAudioUnit), noErr);
    AudioStreamBasicDescription format{44100, kAudioFormatLinearPCM, 41, 4, 1, 4, 1, 32, 0};
    ASSERT_EQ(AudioUnitSetProperty(node.mAudioUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0,
                                   &format, sizeof(format)),
              noErr);
    // Rate and channel count both differ between the scopes, so a text read from the wrong scope
    // would fail below.
    format.mSampleRate = 48000;
    format.mChannelsPerFrame = 2;
    ASSERT_EQ(AudioUnitSetProperty(node.mAudioUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                   &format, sizeof(format)),
              noErr);
    // 44100 / 1000 is 44.1, shown as 44; the number after the @ is the channel count.
    EXPECT_EQ(node.GetInputSampleRateString(), "44 kHz @ 1");
    EXPECT_EQ(node.GetOutputSampleRateString(), "48 kHz @ 2");
    AudioComponentInstanceDispose(node.mAudioUnit);
    // Clearing the pointer keeps the node from using the disposed unit and sets up the failed
    // read, which yields zeros.
    node.mAudioUnit = nullptr;
    EXPECT_EQ(node.GetInputSampleRateString(), "0 kHz @ 0");  // a failed read
}

}  // namespace

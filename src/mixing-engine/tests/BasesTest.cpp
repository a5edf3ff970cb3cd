// The input, mixer-node and output bases: meter values from decibels, defaults, the default
// start, a node built from an input's settings for one mix.

#include "mixer-config/model/NVTSInputConfiguration.h"
#include "mixing-engine/NVTSAudioInputBase.h"
#include "mixing-engine/NVTSAudioMixerNodeBase.h"
#include "mixing-engine/NVTSAudioOutputBase.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks the base classes directly, with no audio unit behind them. Where an abstract output is
// needed, a small subclass supplies a null sink so that it can be constructed. The meter test
// drives a node and an output through the same table, so both must map and clamp decibels alike.
// The other tests build objects and read back their starting values, then change a few and read
// again.
class TestOutput : public NVTSAudioOutputBase {
public:
    using NVTSAudioOutputBase::NVTSAudioOutputBase;
    std::shared_ptr<NVAVSink> GetSink() const override { return nullptr; }
};

TEST(Bases, VULevelFromDecibels) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The expected levels fit (decibels + 50) / 50 held to 0..1: -25 gives 25 / 50 = 0.5, 6 gives
    // 1.0 and -80 gives 0.0. NaN counts as silence.
    struct Case { double decibels; int32_t channel; double channel1; double channel2; };
    const Case cases[] = {
        {-50, 0, 0.0, 0.25}, {0, 0, 1.0, 0.25}, {-25, 1, 0.25, 0.5}, {6, 0, 1.0, 0.25},
        {-80, 1, 0.25, 0.0}, {-10, 2, 0.25, 0.25}, {nan, 0, 0.0, 0.25}, {nan, 1, 0.25, 0.0},
    };
    for (const Case& c : cases) {
        auto input = std::make_shared<NVTSInputConfiguration>("in", "Mic", NVTSEngineItemTypeSystemDevice);
        NVTSAudioMixerNodeBase node(input, nullptr, "m");
        TestOutput output("out", "out", "m");
        // Both channels start at -37.5 dB, which is 12.5 / 50 = 0.25. A channel the case should
        // leave alone must still read 0.25, so a stray write shows even when it writes zero.
        // Channel 2 exists on neither object and changes nothing.
        node.SetVULevel(-37.5, 0);
        node.SetVULevel(-37.5, 1);
        output.SetVULevel(-37.5, 0);
        output.SetVULevel(-37.5, 1);
        node.SetVULevel(c.decibels, c.channel);
        output.SetVULevel(c.decibels, c.channel);
        EXPECT_DOUBLE_EQ(node.GetVULevelChannel1(), c.channel1) << c.decibels << " on " << c.channel;
        EXPECT_DOUBLE_EQ(node.GetVULevelChannel2(), c.channel2) << c.decibels << " on " << c.channel;
        EXPECT_DOUBLE_EQ(output.GetVULevelChannel1(), c.channel1) << c.decibels << " on " << c.channel;
        EXPECT_DOUBLE_EQ(output.GetVULevelChannel2(), c.channel2) << c.decibels << " on " << c.channel;
    }
}

TEST(Bases, NewInputAndOutputDefaults) {
    NVTSAudioInputBase input(NVTSEngineItemTypeApplicationAudio, "App");
    EXPECT_EQ(input.GetIdentifier(), "");
    EXPECT_EQ(input.GetBufferSizeMSec(), 30);
    EXPECT_EQ(input.mMixerNodeSlot, -1);
    EXPECT_EQ(input.GetItemType(), NVTSEngineItemTypeApplicationAudio);
    EXPECT_EQ(input.AudioUnitStart(NVAVTimestamp()).GetCode(), NVAVResult::ErrNotImplemented);
    // The running state is true after the base start even though that call returned
    // ErrNotImplemented; stopping clears it.
    EXPECT_TRUE(input.IsAudioUnitRunning());
    input.AudioUnitStop();
    EXPECT_FALSE(input.IsAudioUnitRunning());

    TestOutput output("dev", "dev", "mix");
    EXPECT_EQ(output.GetOutputLevel(), 1.0);
    EXPECT_FALSE(output.GetOutputMute());
    EXPECT_EQ(output.GetBufferSizeMSec(), 30);
    EXPECT_EQ(output.GetHardwareID(), "");
    EXPECT_EQ(output.GetIdentifier(), "dev");
    EXPECT_EQ(output.GetVULevelChannel1(), 0.0);
    EXPECT_EQ(output.AudioUnitStart(NVAVTimestamp()).GetCode(), NVAVResult::ErrNotImplemented);
    // A level above unity is kept as given, not cut to 1.0.
    output.SetOutputLevel(1.5);
    EXPECT_EQ(output.GetOutputLevel(), 1.5);
}

TEST(Bases, NodeTakesTheInputsSettingsForItsMix) {
    auto input = std::make_shared<NVTSInputConfiguration>("in", "Mic", NVTSEngineItemTypeVirtualDevice);
    input->SetVolumeForMixer(0.7, "stream");
    input->SetMutedForMixer(true, "stream");
    NVTSAudioMixerNodeBase node(input, nullptr, "stream");
    EXPECT_EQ(node.GetGain(), 0.7);
    EXPECT_TRUE(node.GetMute());
    EXPECT_EQ(node.GetSlotIndex(), -1);
    EXPECT_EQ(node.mIdentifier, "in");
    EXPECT_EQ(node.mItemType, NVTSEngineItemTypeVirtualDevice);
    // Settings are looked up by mix identifier, so the volume and mute stored for "stream" don't
    // reach "monitor", which gets unity gain and no mute.
    NVTSAudioMixerNodeBase other(input, nullptr, "monitor");
    EXPECT_EQ(other.GetGain(), 1.0);
    EXPECT_FALSE(other.GetMute());
}

}  // namespace

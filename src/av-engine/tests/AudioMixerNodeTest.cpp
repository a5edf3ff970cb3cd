/*
 * Checks how one mixer node sums buffers from several slots, and how the mixer configuration is
 * written to and read from JSON. The first slot applied to an empty node becomes the base: its
 * samples are copied as float, and buffers of other slots are then added to that copy with their
 * gain. The expected sums therefore depend on the order of the calls, and a Reset is needed before
 * another slot can become the base.
 */
#include "av-engine/NVAVAudioBuffer.h"
#include "av-engine/NVAVAudioMixerConfiguration.h"
#include "av-engine/NVAVAudioMixerNode.h"
#include "av-engine/NVAVMediaBufferLock.h"
#include "device-support/tests/LogCapture.h"
#include "portable-core/tests/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// samples counts the values of all channels together: 960 means 480 stereo frames but 960 mono
// frames, with the same 3840 bytes.
std::shared_ptr<NVAVAudioBuffer> filled(int samples, float value, uint32_t channels = 2)
{
    std::vector<float> data(size_t(samples), value);
    const long long bytes = samples * 4LL;
    return NVAVAudioBuffer::GetAudioBuffer("in", bytes, NVAVAudioFormat(48000, channels, NVAVAudioSampleTypeFloat, 0),
                                           data.data(), bytes);
}

// Copies the samples out while the read lock is in scope, so callers can compare them after it is
// gone. The used size is in bytes, hence the division by 4, and the buffer must hold float.
std::vector<float> samplesOf(const std::shared_ptr<NVAVAudioBuffer>& buffer)
{
    std::shared_ptr<NVAVBufferRAM> memory;
    NVAVMediaBufferReadLock lock(buffer, &memory);
    const float* data = reinterpret_cast<const float*>(memory->GetData());
    return std::vector<float>(data, data + memory->GetUsedSize() / 4);
}

std::shared_ptr<NVAVAudioBuffer> filledInt16(int samples, int16_t value, uint32_t channels = 2)
{
    std::vector<int16_t> data(size_t(samples), value);
    const long long bytes = samples * 2LL;
    return NVAVAudioBuffer::GetAudioBuffer("in16", bytes, NVAVAudioFormat(48000, channels, NVAVAudioSampleTypeInt16, 0),
                                           data.data(), bytes);
}

class AudioMixerNodeTest : public LogCapture {};

}  // namespace

TEST_F(AudioMixerNodeTest, TheBaseSlotTakesACopyAndOthersAreAddedWithGain)
{
    NVAVAudioMixerNode node;
    // Slots run from 0 to 7. Setting slot 9 has no effect, and a buffer for slot 8 is refused.
    node.SetNode(9, true);
    EXPECT_FALSE(node.GetNode(9));
    EXPECT_EQ(node.ApplyMixAndGain(filled(960, 0.8f), 8, 1.0), NVAVResult::ErrInvalidParameter);

    auto base = filled(960, 0.8f);
    ASSERT_EQ(node.ApplyMixAndGain(base, 3, 0.5), NVAVResult::Ok);
    EXPECT_EQ(node.GetBaseSlot(), 3);
    EXPECT_NE(node.GetAudioBuffer(), base) << "the node mixes into its own copy";
    EXPECT_EQ(samplesOf(base), std::vector<float>(960, 0.8f));
    // Slot 5 is not the base slot, so its buffer does not replace the mix and the call reports
    // that nothing changed.
    EXPECT_EQ(node.SetAudioBuffer(filled(960, 0.4f), 5), NVAVResult::OkNoDataChanged);

    auto other = filled(960, 0.4f);
    {
        AllocationCounter counter;
        ASSERT_EQ(node.ApplyMixAndGain(other, 5, 2.0), NVAVResult::Ok);
        EXPECT_EQ(counter.count(), 0);
    }
    // 0.8 * 0.5 + 0.4 * 2.0 is 1.2. The comparison is exact, so the node must do the same float
    // arithmetic as this expression.
    EXPECT_EQ(samplesOf(node.GetAudioBuffer()), std::vector<float>(960, 0.8f * 0.5f + 0.4f * 2.0f));
    EXPECT_GT(samplesOf(node.GetAudioBuffer())[0], 1.0f) << "no clipping";

    // A gain of 1.5 leaves the base copy unscaled.
    ASSERT_EQ(node.ApplyMixAndGain(filled(960, 0.5f), 3, 1.5), NVAVResult::Ok);
    // A further buffer from base slot 3 starts a new mix: the old 1.2 is replaced, not added to.
    // With the gain applied, the result would be 0.75.
    EXPECT_EQ(samplesOf(node.GetAudioBuffer()), std::vector<float>(960, 0.5f));

    // A mono buffer of as many samples into the stereo node is refused, the mix unchanged.
    EXPECT_EQ(node.ApplyMixAndGain(filled(960, 0.25f, 1), 5, 1.0), NVAVResult::ErrInvalidFormat);
    // Both buffers have the same number of bytes, so only the channel count of the format can tell
    // them apart.
    EXPECT_EQ(samplesOf(node.GetAudioBuffer()), std::vector<float>(960, 0.5f));

    // Reset drops both the mix and the base slot, so the next slot applied becomes the base.
    node.Reset();
    EXPECT_EQ(node.GetBaseSlot(), -1);
    EXPECT_EQ(node.GetAudioBuffer(), nullptr);
}

TEST_F(AudioMixerNodeTest, SixteenBitBuffersOfOtherSlotsAreConvertedWhileAdded)
{
    NVAVAudioMixerNode node;
    ASSERT_EQ(node.ApplyMixAndGain(filled(960, 0.5f), 3, 1.0), NVAVResult::Ok);

    // 960 16-bit samples are 1920 bytes: read as float they would be twice that.
    auto other = filledInt16(960, -16384);
    {
        AllocationCounter counter;
        ASSERT_EQ(node.ApplyMixAndGain(other, 5, 0.5), NVAVResult::Ok);
        EXPECT_EQ(counter.count(), 0);
    }
    // -16384 / 32768 is -0.5, and the gain of 0.5 makes it -0.25, which leaves 0.25 in each
    // sample.
    EXPECT_EQ(samplesOf(node.GetAudioBuffer()), std::vector<float>(960, 0.5f - 0.25f));

    // A 16-bit base slot is taken as its float copy, and float from another slot is added to it.
    node.Reset();
    ASSERT_EQ(node.ApplyMixAndGain(filledInt16(960, 8192), 2, 1.0), NVAVResult::Ok);
    ASSERT_EQ(node.ApplyMixAndGain(filled(960, 0.125f), 6, 2.0), NVAVResult::Ok);
    // 8192 / 32768 is 0.25, and 0.125 * 2.0 adds another 0.25. These values are exact in float, so
    // no tolerance is needed.
    EXPECT_EQ(samplesOf(node.GetAudioBuffer()), std::vector<float>(960, 0.25f + 0.25f));
}

TEST(AudioMixerConfiguration, WritesEightEntriesThatReadBackInPlace)
{
    NVAVAudioMixerConfiguration configuration;
    // A configuration with no entry filled in is written as null, which FromJSON refuses further
    // down.
    EXPECT_EQ(configuration.ToJSON(), "null");
    configuration.entries[2].inputSourceID = "source-two";
    configuration.entries[2].inputGain[0] = 0.5;
    configuration.entries[2].outputSinkID[1] = "sink";
    configuration.entries[2].isBaseTrack = true;
    configuration.entries[5].inputSourceID = "source-five";
    configuration.entries[5].vuDecreaseValue = 48.0;
    const std::string text = configuration.ToJSON();
    // Entry 2 sets only its second sink, and an empty sink ID is left out of the text rather than
    // written as an empty string.
    EXPECT_EQ(text.find("outputSinkID0"), std::string::npos);

    NVAVAudioMixerConfiguration read;
    ASSERT_EQ(read.FromJSON(text), NVAVResult::Ok);
    EXPECT_EQ(read.entries[2].inputSourceID, "source-two");
    EXPECT_EQ(read.entries[2].inputGain[0], 0.5);
    EXPECT_EQ(read.entries[2].outputSinkID[1], "sink");
    EXPECT_TRUE(read.entries[2].isBaseTrack);
    EXPECT_EQ(read.entries[5].inputSourceID, "source-five");
    EXPECT_EQ(read.entries[5].vuDecreaseValue, 48.0);
    EXPECT_EQ(read.ToJSON(), text);

    // Shorter arrays read by position; bad text is an error result and changes nothing.
    ASSERT_EQ(read.FromJSON("{\"inputChannels\":[{\"inputSourceID\":\"a\"}]}"), NVAVResult::Ok);
    EXPECT_EQ(read.entries[0].inputSourceID, "a");
    // Reading replaces the whole configuration: entry 2 is empty again although the new text does
    // not mention it.
    EXPECT_EQ(read.entries[2].inputSourceID, "");
    // The cases go from unparsable text to the right shape with one value of the wrong type. The
    // last ones fail deep inside the array, where a reader that stored values as it went would
    // already have changed entry 0.
    for (const char* bad : {"null", "{", "[]", "{\"inputChannels\":3}", "{\"inputChannels\":[1]}",
                            "{\"inputChannels\":[{\"inputGain0\":\"x\"}]}"}) {
        EXPECT_EQ(read.FromJSON(bad), NVAVResult::ErrInvalidParameter) << bad;
        EXPECT_EQ(read.entries[0].inputSourceID, "a") << bad;
    }
}

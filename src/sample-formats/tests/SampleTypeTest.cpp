// Sample type tables and names, the format search, and sound traits with their stream formats.
#include "sample-formats/types/CSampleType.h"
#include "sample-formats/types/CSoundTraits.h"
#include "sample-formats/types/SampleStorageTypes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The two lookups have different borders: names stop at id 24, while sizes run to the end of the
// table, so 25 and 26 have a size but are called "unknown".
TEST(SampleTypeTest, NamesAndSizes)
{
    EXPECT_STREQ(CSampleType(1).GetName(), "8 bit");
    EXPECT_STREQ(CSampleType(12).GetName(), "32 bit unsigned");
    EXPECT_STREQ(CSampleType(13).GetName(), "8 bit swapped");
    EXPECT_STREQ(CSampleType(23).GetName(), "24 bit unsigned (wide) swapped");
    for (int id : {0, 25, 26, 27, -1})
        EXPECT_STREQ(CSampleType(id).GetName(), "unknown") << id;
    EXPECT_EQ(CSampleType(3).GetSize(), 3);
    EXPECT_EQ(CSampleType(19).GetSize(), 8);
    // Id 27 is a table entry holding 0; -5 and 100 lie outside the table and get 0 from the range
    // check.
    EXPECT_EQ(CSampleType(27).GetSize(), 0);
    EXPECT_EQ(CSampleType(-5).GetSize(), 0);
    EXPECT_EQ(CSampleType(100).GetSize(), 0);
}

TEST(SampleTypeTest, TypeInfoAndFormatSearch)
{
    EXPECT_EQ(CSampleType::GetTypeForTypeInfo(typeid(short)).GetId(), 2);
    EXPECT_EQ(CSampleType::GetTypeForTypeInfo(typeid(Swapped16Sample)).GetId(), 14);
    EXPECT_EQ(CSampleType::GetTypeForTypeInfo(typeid(SwappedWide25Sample)).GetId(), 26);
    EXPECT_EQ(CSampleType::GetTypeForTypeInfo(typeid(unsigned int)).GetId(), 12);
    // The lookup compares type identity, not width, so long finds nothing even on a platform where
    // it is as wide as int.
    EXPECT_EQ(CSampleType::GetTypeForTypeInfo(typeid(long)).GetId(), 0);

    using E = CSampleType::Endianity;
    EXPECT_EQ(CSampleType::Parametrized(16, false, E(1), false, -1).GetId(), 2);
    EXPECT_EQ(CSampleType::Parametrized(16, false, E(2), false, -1).GetId(), 14);
    // Order 0 is no wildcard when asked for: the 16-bit entries have order 1 or 2. It is one in
    // the table, so in the next check format 8, with order 0, accepts a big-endian request.
    EXPECT_EQ(CSampleType::Parametrized(16, false, E(0), false, -1).GetId(), 0);
    EXPECT_EQ(CSampleType::Parametrized(8, false, E(2), true, -1).GetId(), 8);
    // A content size of 25 selects id 25 among the signed 32-bit containers; -1 would stand for 32
    // and select id 5.
    EXPECT_EQ(CSampleType::Parametrized(32, false, E(1), false, 25).GetId(), 25);
    EXPECT_EQ(CSampleType::Parametrized(32, true, E(2), false, -1).GetId(), 18);
    EXPECT_EQ(CSampleType::Parametrized(-9, false, E(1), false, -1).GetId(), 0);
}

TEST(SampleTypeTest, TraitsMatchAndMerge)
{
    // Id 0, and channels or rates of zero or less, count as unset, and an unset field on either
    // side matches anything.
    EXPECT_TRUE(CSoundTraits(0, 0, 0).Matches(CSoundTraits(6, 2, 48000)));
    EXPECT_FALSE(CSoundTraits(6, 2, 48000).Matches(CSoundTraits(6, 2, 44100)));
    EXPECT_TRUE(CSoundTraits(6, 2, 48000).Matches(CSoundTraits(6, -1, 0)));
    EXPECT_FALSE(CSoundTraits(6, 2, 48000).Matches(CSoundTraits(2, 2, 48000)));
    EXPECT_FALSE(CSoundTraits(6, 2, 48000).Matches(CSoundTraits(6, 1, 48000)));

    // Underriding fills in just the unset fields: the type and rate come from the argument, while
    // the 2 channels stay.
    CSoundTraits under(0, 2, 0);
    under.UnderrideWith(CSoundTraits(6, 8, 48000));
    EXPECT_EQ(under.GetSampleType().GetId(), 6);
    EXPECT_EQ(under.GetChannels(), 2);
    EXPECT_EQ(under.GetSampleRate(), 48000);

    // Overriding skips the argument's unset fields, here type 0 and rate -5, so the channel count
    // alone changes.
    CSoundTraits over(6, 2, 48000);
    over.OverrideWith(CSoundTraits(0, 1, -5));
    EXPECT_EQ(over.GetSampleType().GetId(), 6);
    EXPECT_EQ(over.GetChannels(), 1);
    EXPECT_EQ(over.GetSampleRate(), 48000);
}

TEST(SampleTypeTest, StreamDescriptionsOfEveryType)
{
    // Bits are 1 float, 2 big-endian, 4 signed and 8 packed. A format narrower than its container
    // drops the packed bit and stores its content size shifted left by 7: id 4 gives 24 << 7 =
    // 0xC00 plus 4, id 26 gives 25 << 7 = 0xC80 plus 6.
    const uint32_t flags[27] = {0xC,   0xC, 0xC, 0xC, 0xC04, 0xC, 0x9,   0x9, 0x8,   0x8,   0x8,   0xC00, 0x8, 0xC,
                                0xE,   0xE, 0xC06, 0xE, 0xB,   0xB, 0x8, 0xA, 0xA, 0xC02, 0xA, 0xC84, 0xC86};
    for (int id = 0; id <= 26; ++id) {
        const AudioStreamBasicDescription desc = CSoundTraits(id, 2, 48000).ToStreamDesc(true);
        EXPECT_EQ(desc.mFormatFlags, flags[id]) << id;
        EXPECT_EQ(desc.mFormatID, kAudioFormatLinearPCM);
        EXPECT_EQ(desc.mBitsPerChannel, 8u * uint32_t(CSampleType::sSizes[id]));
        if (id == 0)
            continue;
        const int back = CSoundTraits::FromStreamDesc(desc).GetSampleType().GetId();
        // One-byte formats have no byte order to record, so 13 and 20 describe the same stream as
        // 1 and 8, and the search returns the lower id.
        EXPECT_EQ(back, id == 13 ? 1 : id == 20 ? 8 : id) << id;
    }
    EXPECT_EQ(CSoundTraits(40, 2, 48000).ToStreamDesc(true).mFormatFlags, 0xCu);

    AudioStreamBasicDescription wide = CSoundTraits(4, 2, 48000).ToStreamDesc(true);
    EXPECT_EQ(wide.mBitsPerChannel, 32u);
    EXPECT_EQ(wide.mBytesPerFrame, 8u);
    EXPECT_EQ(wide.mBytesPerPacket, 8u);
    EXPECT_EQ(wide.mFramesPerPacket, 1u);
    EXPECT_EQ(wide.mChannelsPerFrame, 2u);
    EXPECT_EQ(wide.mSampleRate, 48000.0);
    // Without interleaving, flag 0x20 is added and a frame counts the 4 bytes of one channel
    // instead of 8 for two.
    wide = CSoundTraits(4, 2, 48000).ToStreamDesc(false);
    EXPECT_EQ(wide.mFormatFlags, 0xC24u);
    EXPECT_EQ(wide.mBytesPerFrame, 4u);
}

TEST(SampleTypeTest, TraitsFromStreamDescriptions)
{
    AudioStreamBasicDescription desc{};
    desc.mFormatID = kAudioFormatLinearPCM;
    desc.mFormatFlags = kAudioFormatFlagIsSignedInteger;
    desc.mBitsPerChannel = 24;
    desc.mChannelsPerFrame = 1;
    desc.mBytesPerFrame = 4;
    desc.mSampleRate = 44100.9;
    CSoundTraits traits = CSoundTraits::FromStreamDesc(desc);
    EXPECT_EQ(traits.GetSampleType().GetId(), 3);  // the container size comes from the bit count
    EXPECT_EQ(traits.GetSampleRate(), 44100);
    EXPECT_EQ(traits.GetChannels(), 1);

    // With no bit count the container follows from the frame: 8 bytes / 2 channels = 4 bytes, so
    // 32 bits and id 5.
    desc.mBitsPerChannel = 0;
    desc.mBytesPerFrame = 8;
    desc.mChannelsPerFrame = 2;
    desc.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    EXPECT_EQ(CSoundTraits::FromStreamDesc(desc).GetSampleType().GetId(), 5);

    desc.mChannelsPerFrame = 0;  // no frame size to go by
    EXPECT_EQ(CSoundTraits::FromStreamDesc(desc).GetSampleType().GetId(), 0);

    // Another codec gives no sample type, but channels and rate are still taken over.
    desc.mFormatID = FourCC("aac ");
    desc.mChannelsPerFrame = 2;
    desc.mSampleRate = 48000;
    traits = CSoundTraits::FromStreamDesc(desc);
    EXPECT_EQ(traits.GetSampleType().GetId(), 0);
    EXPECT_EQ(traits.GetChannels(), 2);
    EXPECT_EQ(traits.GetSampleRate(), 48000);
}

}  // namespace

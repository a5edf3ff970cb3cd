// Buffer lists made from the application-audio ring buffer's description, and other shapes.
#include "audio-buffers/NVTSAppAudioFormat.h"
#include "audio-buffers/NVTSSimpleRingBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(AppAudioBufferList, DescriptionKeepsTheFieldsItDoesNotSet)
{
    AudioStreamBasicDescription d;
    std::memset(&d, 0xAB, sizeof d);
    d.mFormatID = kAudioFormatLinearPCM;
    d.mBytesPerPacket = 77;
    d.mReserved = 5;
    NVTSAppAudioFormat::GetStreamDescriptionForAppAudioRingBuffer(d, 44100.0);
    EXPECT_EQ(d.mSampleRate, 44100.0);
    EXPECT_EQ(d.mFormatFlags, 41u);
    EXPECT_EQ(d.mFramesPerPacket, 1u);
    EXPECT_EQ(d.mBytesPerFrame, 4u);
    EXPECT_EQ(d.mChannelsPerFrame, 2u);
    EXPECT_EQ(d.mBitsPerChannel, 32u);
    EXPECT_EQ(d.mFormatID, kAudioFormatLinearPCM);
    EXPECT_EQ(d.mBytesPerPacket, 77u);
    EXPECT_EQ(d.mReserved, 5u);
}

TEST(AppAudioBufferList, ListsFollowTheDescription)
{
    AudioStreamBasicDescription split{};
    NVTSAppAudioFormat::GetStreamDescriptionForAppAudioRingBuffer(split, 48000.0);
    AudioStreamBasicDescription interleaved = split;
    interleaved.mFormatFlags = kAudioFormatFlagsNativeFloatPacked;
    interleaved.mBytesPerFrame = 8;
    const struct {
        const char* what;
        AudioStreamBasicDescription format;
        int frames;
        UInt32 buffers, channels, bytes;
    } cases[] = {
        {"split stereo", split, 512, 2, 1, 2048},
        {"interleaved stereo", interleaved, 100, 1, 2, 800},
        {"no frames", split, 0, 2, 1, 0},
        {"negative frames", split, -3, 2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioBufferList* list = NVTSSimpleRingBuffer::CreateAudioBufferListWithFormat(c.format, c.frames);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->mNumberBuffers, c.buffers);
        for (UInt32 i = 0; i < list->mNumberBuffers; ++i) {
            const AudioBuffer& b = list->mBuffers[i];
            EXPECT_EQ(b.mNumberChannels, c.channels);
            EXPECT_EQ(b.mDataByteSize, c.bytes);
            EXPECT_EQ(b.mData == nullptr, c.bytes == 0);
            for (UInt32 byte = 0; byte < b.mDataByteSize; ++byte)
                ASSERT_EQ(static_cast<const unsigned char*>(b.mData)[byte], 0);
        }
        NVTSSimpleRingBuffer::FreeAudioBufferList(list);
    }
    NVTSSimpleRingBuffer::FreeAudioBufferList(nullptr);
}

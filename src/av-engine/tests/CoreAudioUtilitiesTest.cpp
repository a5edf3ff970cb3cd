/*
 * Pins the arithmetic and the fixed tables of the Core Audio helpers, then what the platform
 * factory hooks create. Formats go through ASBDFromAudioFormat first, and the resulting
 * description drives the sizes of the buffer lists, so an error in the bytes per frame shows up in
 * both tests. Status texts, frame counts and string conversion are checked on their own with
 * literal inputs. The hooks are expected to return null for the kinds tried here, apart from the
 * audio renderer sink.
 */
#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVCoreAudioUtilities.h"
#include "av-engine/NVAVFactory.h"
#include "av-engine/NVAVSink.h"
#include "av-engine/NVAVFilter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CoreAudioUtilities, BufferListsAreSizedFromTheBytesPerFrame)
{
    // Non-interleaved, so the list has one buffer per channel and mBytesPerFrame covers a single
    // channel: 512 frames * 4 bytes = 2048 bytes in each buffer.
    const AudioStreamBasicDescription planar = ASBDFromAudioFormat({48000, 2, NVAVAudioSampleTypeFloat, 0, true});
    // The last argument decides whether sample memory comes with the list: true gives usable mData
    // pointers, false (further down) leaves mData null but still fills in the sizes.
    AudioBufferList* list = AllocateAudioBufferList(planar, 512, true);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->mNumberBuffers, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(list->mBuffers[i].mNumberChannels, 1u);
        EXPECT_EQ(list->mBuffers[i].mDataByteSize, 2048u);
        ASSERT_NE(list->mBuffers[i].mData, nullptr);
        std::memset(list->mBuffers[i].mData, 0x5A, 2048);  // the whole block is writable
    }
    // Takes the address of the pointer so that it can null it, which makes a second call harmless.
    DestroyAudioBufferList(&list);
    EXPECT_EQ(list, nullptr);
    DestroyAudioBufferList(&list);  // a null list is accepted
    DestroyAudioBufferList(nullptr);

    // Interleaved stereo float: mBytesPerFrame 8 already covers both channels.
    const AudioStreamBasicDescription interleaved = ASBDFromAudioFormat(NVAVAudioFormatStereoFloat());
    EXPECT_EQ(interleaved.mBytesPerFrame, 8u);
    list = AllocateAudioBufferList(interleaved, 512, false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->mNumberBuffers, 1u);
    EXPECT_EQ(list->mBuffers[0].mNumberChannels, 2u);
    // 512 frames * 8 bytes, all in the one buffer.
    EXPECT_EQ(list->mBuffers[0].mDataByteSize, 4096u);
    EXPECT_EQ(list->mBuffers[0].mData, nullptr);
    DestroyAudioBufferList(&list);
}

TEST(CoreAudioUtilities, StreamDescriptionsOfEngineFormats)
{
    struct Case {
        NVAVAudioFormat format;
        AudioFormatFlags flags;
        UInt32 bits;
        UInt32 bytesPerFrame;
    };
    // The flags are Core Audio bits: float 1, signed integer 4, packed 8, non-interleaved 32. So 9
    // = 1 + 8, 41 = 9 + 32, 12 = 4 + 8 and 44 = 12 + 32. Six interleaved 16-bit channels give 6 *
    // 2 = 12 bytes per frame, but only 2 when planar. The type None gets the integer flags with
    // zero sizes.
    const Case cases[] = {
        {{48000, 2, NVAVAudioSampleTypeFloat, 0, false}, 9, 32, 8},
        {{48000, 2, NVAVAudioSampleTypeFloat, 0, true}, 41, 32, 4},
        {{44100, 6, NVAVAudioSampleTypeInt16, 0, false}, 12, 16, 12},
        {{44100, 6, NVAVAudioSampleTypeInt16, 0, true}, 44, 16, 2},
        {{44100, 2, NVAVAudioSampleTypeNone, 0, false}, 12, 0, 0},
    };
    for (const Case& c : cases) {
        const AudioStreamBasicDescription asbd = ASBDFromAudioFormat(c.format);
        EXPECT_EQ(asbd.mSampleRate, double(c.format.sampleRate));
        EXPECT_EQ(asbd.mFormatID, kAudioFormatLinearPCM);
        EXPECT_EQ(asbd.mFormatFlags, c.flags);
        EXPECT_EQ(asbd.mBitsPerChannel, c.bits);
        EXPECT_EQ(asbd.mBytesPerFrame, c.bytesPerFrame);
        EXPECT_EQ(asbd.mBytesPerPacket, c.bytesPerFrame);
        EXPECT_EQ(asbd.mFramesPerPacket, 1u);
        EXPECT_EQ(asbd.mChannelsPerFrame, c.format.channels);
    }
    auto shared = std::make_shared<NVAVAudioFormat>(NVAVAudioFormatStereoInt16());
    EXPECT_EQ(ASBDFromAudioFormatPtr(shared).mBytesPerFrame, 4u);
}

TEST(CoreAudioUtilities, StatusTexts)
{
    // Two codes, -50 and -10878, share one text, and 0 has no text of its own: like the unlisted
    // -1 it gives "unknown".
    const std::pair<OSStatus, const char*> table[] = {
        {OSStatus(FourCC("fmt?")), "invalid format"}, {-2005, "bad component"}, {-50, "invalid parameter"},
        {-10878, "invalid parameter"}, {-10879, "invalid property"}, {-10874, "to many frames to process"},
        {-10863, "can not do in current context"}, {-10847, "unauthorized"},
        {-2147450879, "bad component instance"}, {-2147450878, "bad component selector"}, {0, "unknown"},
        {-1, "unknown"},
    };
    for (const auto& [status, text] : table)
        EXPECT_EQ(CoreAudioError(status), text) << status;
}

TEST(CoreAudioUtilities, FramesFromMilliseconds)
{
    EXPECT_EQ(BufferFrameCountFromMSec(20, 48000), 960);
    // 44.1 frames are cut to 44. The 30 ms case is exactly 1323, which dividing the rate by 1000
    // first would miss: 44 * 30 = 1320.
    EXPECT_EQ(BufferFrameCountFromMSec(1, 44100), 44);
    EXPECT_EQ(BufferFrameCountFromMSec(30, 44100), 1323);
    EXPECT_EQ(BufferFrameCountFromMSec(0, 48000), 0);
}

TEST(CoreAudioUtilities, Utf8OfStringsOfThreeByteCharacters)
{
    // Twelve bytes of UTF-8 but only four UTF-16 units, so a result buffer sized from
    // CFStringGetLength alone would be too short.
    const std::string name = "\xE9\x9F\xB3\xE5\xA3\xB0\xE8\xAE\xBE\xE5\xA4\x87";  // four CJK characters
    CFStringRef string = CFStringCreateWithCString(nullptr, name.c_str(), kCFStringEncodingUTF8);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(NVAVUTF8StringFromCFString(string), name);
    // A string from a Create function is owned by the caller and has to be released here.
    CFRelease(string);
    CFStringRef plain = CFStringCreateWithCString(nullptr, "Headphones", kCFStringEncodingUTF8);
    EXPECT_EQ(NVAVUTF8StringFromCFString(plain), "Headphones");
    CFRelease(plain);
}

TEST(PlatformHooks, TheAudioRendererIsThePlatformsOnlyUnit)
{
    EXPECT_EQ(InitManagerPlatformSpecific(), NVAVResult::Ok);
    EXPECT_TRUE(RegisterDeviceObserverSubjectsPlatformSpecific().empty());
    EXPECT_EQ(CreateSourcePlatformSpecific(NVAVSourceConfig{}), nullptr);
    // Null is the answer for a kind this platform does not provide.
    for (NVAVSinkType type : {NVAVSinkTypePreview, NVAVSinkTypeCastlaneNDI})
        EXPECT_EQ(CreateSinkPlatformSpecific(NVAVSinkConfig{type}), nullptr);
    auto renderer = CreateSinkPlatformSpecific(NVAVSinkConfig{NVAVSinkTypeAudioRenderer});
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetFriendlyName(), "NVAVSinkAudioRendererAudioUnit");
    for (NVAVFilterType type : {NVAVFilterTypeProcessor, NVAVFilterTypePlatform, NVAVFilterTypeDelay})
        EXPECT_EQ(CreateFilterPlatformSpecific(NVAVFilterConfig{type}), nullptr);
}

}  // namespace

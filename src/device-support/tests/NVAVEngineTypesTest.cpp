#include "device-support/NVAVDeviceID1.h"
#include "device-support/NVAVEngineTypes.h"
#include "device-support/NVAVSourceDescriptor.h"
#include "device-support/NVTSSharedNames.h"
#include "virtual-audio/NVTSVirtualDeviceNames.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

TEST(NVAVEngineTypes, SourceTypeTextsAndVideo)
{
    const struct {
        int value;
        const char* text;
        bool video;
    } cases[] = {
        {0, "Unknown", false},  {1, "AVTestGenerator", true}, {2, "AudioDevice", false},
        {4, "AudioLoopbackDevice", false}, {5, "(Unknown)", false}, {6, "AudioTestGenerator", false},
        {9, "VideoCaptureDshow", true},  {10, "(Unknown)", true},       {11, "(Unknown)", true},
        {14, "StreamWrap", true},        {15, "(Unknown)", false},      {-1, "(Unknown)", false},
        {3, "AudioDeviceDefault", false}, {7, "VideoTestGenerator", true}, {8, "D3DCapture", true},
        {12, "FilePlayer", true},        {13, "VirtualCapture", true},  {100, "(Unknown)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_STREQ(NVAVSourceTypeToString(NVAVSourceType(c.value)), c.text);
        EXPECT_EQ(NVAVSourceHasVideo(NVAVSourceType(c.value)), c.video);
    }
}

TEST(NVAVEngineTypes, CompressionAndEncoderTexts)
{
    EXPECT_EQ(NVAVVideoCompressionFromString("HEVC"), kNVAVVideoCompressionHEVC);
    EXPECT_EQ(NVAVVideoCompressionFromString("Auto"), kNVAVVideoCompressionAuto);
    EXPECT_EQ(NVAVVideoCompressionFromString("hevc"), kNVAVVideoCompressionNone);
    EXPECT_EQ(NVAVVideoCompressionFromString(""), kNVAVVideoCompressionNone);
    EXPECT_EQ(NVAVVideoCompressionFromString(nullptr), kNVAVVideoCompressionNone);
    EXPECT_STREQ(NVAVVideoCompressionToString(kNVAVVideoCompressionH264), "H264");
    EXPECT_STREQ(NVAVVideoCompressionToString(NVAVVideoCompression(4)), "(Unknown)");
    EXPECT_STREQ(NVAVVideoEncoderTypeToString(kNVAVVideoEncoderTypeUnknown), "<unknown>");
    EXPECT_STREQ(NVAVVideoEncoderTypeToString(kNVAVVideoEncoderTypeVideoToolbox), "VideoToolbox");
    EXPECT_STREQ(NVAVVideoEncoderTypeToString(NVAVVideoEncoderType(7)), "(Unknown)");

    // Every text of both tables, and each compression text back to its value.
    const char* const compressions[] = {"None", "H264", "HEVC", "Auto"};
    for (int v = 0; v < 4; ++v) {
        EXPECT_STREQ(NVAVVideoCompressionToString(NVAVVideoCompression(v)), compressions[v]);
        EXPECT_EQ(NVAVVideoCompressionFromString(compressions[v]), NVAVVideoCompression(v));
    }
    EXPECT_STREQ(NVAVVideoCompressionToString(NVAVVideoCompression(-1)), "(Unknown)");
    const char* const encoders[] = {"<unknown>", "x264", "Intel", "AMD", "NVIDIA"};
    for (int v = 0; v < 5; ++v)
        EXPECT_STREQ(NVAVVideoEncoderTypeToString(NVAVVideoEncoderType(v)), encoders[v]);
    EXPECT_STRNE(NVAVVideoEncoderTypeToString(kNVAVVideoEncoderTypeNorvaneCapture), "(Unknown)");
}

TEST(NVAVDeviceID1, Text)
{
    EXPECT_EQ((NVAVDeviceID1{kNVAVBusKindUSB, 0x1A2B, 0x0003, 0x240}.toString()), "USB VID/PID: 0x1a2b/0x0003 (240)");
    EXPECT_EQ((NVAVDeviceID1{kNVAVBusKindPCI, 0x4E53, 0xABCD, 0}.toString()), "PCI SSID: 0x4e53/0xabcd (0)");
    EXPECT_EQ((NVAVDeviceID1{0, 0x1, 0x1, 0x14100000}.toString()), "0x0001/0x0001 (14100000)");
    EXPECT_EQ((NVAVDeviceID1{7, 0xFFFF, 0x1, 0xFFFFFFFF}.toString()), "0xffff/0x0001 (ffffffff)");
}

TEST(NVAVSourceDescriptor, TextCutAt127)
{
    NVAVSourceDescriptor d;
    d.sourceType = kNVAVSourceTypeAudioDevice;
    d.name = "Mic";
    d.devicePath = "path";
    EXPECT_EQ(d.toString(), "AudioDevice: Mic <path>");
    d.sourceType = NVAVSourceType(10);
    EXPECT_EQ(d.toString(), "(Unknown): Mic <path>");
    d.name = std::string(200, 'n');
    EXPECT_EQ(d.toString(), "(Unknown): " + std::string(116, 'n'));
}

TEST(NVAVSourceDescriptor, ComparableDevicePath)
{
    NVAVSourceDescriptor d;
    const std::string head = "\\\\?\\usb#vid_4e56&pid_0068&mi_00#7&";
    const std::string path = head + std::string(100 - head.size(), 'z');
    d.devicePath = path;
    EXPECT_EQ(d.ComparableDevicePath(), path.substr(0, 76));
    // The id anywhere in the path counts.
    d.devicePath = std::string(60, 'a') + "usb#vid_1164&pid_f5f0" + std::string(19, 'b');
    EXPECT_EQ(d.ComparableDevicePath(), d.devicePath.substr(0, 76));
    d.devicePath = "usb#vid_4e56&pid_0075";
    EXPECT_EQ(d.ComparableDevicePath(), "usb#vid_4e56&pid_0075");
    // Case matters: an upper-case id is not one of them.
    d.devicePath = "\\\\?\\USB#VID_4E56&PID_0068&MI_00#" + std::string(80, 'z');
    EXPECT_EQ(d.ComparableDevicePath(), d.devicePath);
}

// Read during this file's static initialisation: the shared names must be ready before any
// initialiser of any translation unit runs.
const std::string gMicrophoneFXOutputAtLoad = NVTSSharedNames::kMicrophoneFXOutputUID;
const std::string gMicInPrefixAtLoad = NVTSSharedNames::kMicInPrefix;
static_assert(std::string_view(NVTSSharedNames::kMixIDMonitor) == "com.norvane.mix.local");

TEST(NVTSSharedNames, SpelledAsTheDriverPublishesThem)
{
    using std::string;
    namespace V = NVTSVirtualDeviceNames;
    EXPECT_EQ(gMicrophoneFXOutputAtLoad, "NorvaneTessaroMicrophoneFXOut");
    EXPECT_EQ(gMicInPrefixAtLoad, "Tessaro Mic In");
    EXPECT_EQ(string(NVTSSharedNames::kStreamOutputUID), V::kStreamOutputUID);
    EXPECT_EQ(string(NVTSSharedNames::kStreamOutputUID), "NorvaneTessaroStreamOut");
    EXPECT_EQ(string(NVTSSharedNames::kMicrophoneFXOutputUID), V::kUIDBaseByName.at(V::kMicrophoneFXName) + V::kOutSuffix);
    EXPECT_EQ(string(NVTSSharedNames::kAggregateOutputUID), V::kAggregateOutputUID);
    EXPECT_EQ(string(NVTSSharedNames::kAggregateOutputName), V::kAggregateOutputName);
    EXPECT_EQ(string(NVTSSharedNames::kMixIDMonitor), "com.norvane.mix.local");
    EXPECT_EQ(string(NVTSSharedNames::kMixIDStream), "com.norvane.mix.stream");
    EXPECT_EQ(string(NVTSSharedNames::kMixIDMicrophoneFX), "com.norvane.mix.microphoneFX");
    EXPECT_EQ(string(NVTSSharedNames::kMicInPrefix), V::kMicInName);
    EXPECT_EQ(NVTSSharedNames::PredefinedInputGroupIDs(), V::kChannelNames);
}

}  // namespace

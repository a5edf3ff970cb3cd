// Device properties, the stream and its format, and the volume and mute controls.
#include "virtual-audio/tests/DriverFixture.h"

#include "core-foundation/CFBundle.h"
#include "core-foundation/CFURL.h"
#include "core-foundation/Simulation.h"
#include "portable-core/tests/SourceTree.h"

#include <cmath>
#include <cstring>
#include <fstream>

using namespace tvatest;

namespace {
constexpr UInt32 kIn = kAudioObjectPropertyScopeInput, kOut = kAudioObjectPropertyScopeOutput,
                 kGlob = kAudioObjectPropertyScopeGlobal, kThru = kAudioObjectPropertyScopePlayThrough;
}

TEST_F(DriverTest, DevicePropertyTable) {
    struct Row {
        AudioObjectPropertySelector selector;
        UInt32 scope;
        bool has;
        UInt32 size;
    };
    const Row rows[] = {
        {kAudioObjectPropertyBaseClass, kGlob, true, 4},
        {kAudioObjectPropertyName, kGlob, true, 8},
        {kAudioDevicePropertyDeviceUID, kGlob, true, 8},
        {kAudioDevicePropertyRelatedDevices, kGlob, true, 4},
        {kAudioDevicePropertyDeviceCanBeDefaultDevice, kOut, true, 4},
        {kAudioDevicePropertyDeviceCanBeDefaultDevice, kGlob, false, 4},
        {kAudioDevicePropertyDeviceCanBeDefaultSystemDevice, kIn, true, 4},
        {kAudioDevicePropertyLatency, kGlob, false, 4},
        {kAudioDevicePropertySafetyOffset, kOut, true, 4},
        {kAudioDevicePropertyPreferredChannelsForStereo, kIn, true, 8},
        {kAudioDevicePropertyPreferredChannelsForStereo, kGlob, false, 8},
        {kAudioDevicePropertyPreferredChannelLayout, kOut, true, 52},
        {kAudioDevicePropertyNominalSampleRate, kGlob, true, 8},
        {kAudioDevicePropertyAvailableNominalSampleRates, kGlob, true, 16},
        {kAudioDevicePropertyZeroTimeStampPeriod, kGlob, true, 4},
        {kAudioDevicePropertyIcon, kGlob, true, 8},
        // Lists: 4 x the IDs actually returned.
        {kAudioObjectPropertyControlList, kGlob, true, 8},
        {kAudioObjectPropertyOwnedObjects, kGlob, true, 12},
        {kAudioObjectPropertyOwnedObjects, kOut, true, 12},
        {kAudioObjectPropertyOwnedObjects, kIn, true, 0},
        {kAudioObjectPropertyOwnedObjects, kThru, true, 0},
        {kAudioDevicePropertyStreams, kOut, true, 4},
        {kAudioDevicePropertyStreams, kIn, true, 0},
        {kAudioDevicePropertyStreams, kGlob, true, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.selector << " scope " << row.scope);
        const auto addr = address(row.selector, row.scope);
        EXPECT_EQ(bool(d().HasProperty(ref(), 266, getpid(), &addr)), row.has);
        UInt32 size = 0;
        EXPECT_EQ(d().GetPropertyDataSize(ref(), 266, getpid(), &addr, 0, nullptr, &size), kAudioHardwareNoError);
        EXPECT_EQ(size, row.size);
        Boolean settable = 2;
        EXPECT_EQ(d().IsPropertySettable(ref(), 266, getpid(), &addr, &settable), kAudioHardwareNoError);
        EXPECT_EQ(bool(settable), row.selector == kAudioDevicePropertyNominalSampleRate);
    }
    EXPECT_EQ(host->getUInt32(266, getpid(), kAudioObjectPropertyClass), UInt32(kAudioDeviceClassID));
    EXPECT_EQ(host->getUInt32(266, getpid(), kAudioObjectPropertyOwner), 1u);
    EXPECT_EQ(host->getUInt32(266, getpid(), kAudioDevicePropertyTransportType), UInt32(kAudioDeviceTransportTypeVirtual));
    EXPECT_EQ(host->getUInt32(266, getpid(), kAudioDevicePropertyClockDomain), 0u);
    EXPECT_EQ(host->getUInt32(266, getpid(), kAudioDevicePropertyDeviceIsAlive), 1u);
    EXPECT_EQ(host->getUInt32(266, getpid(), kAudioDevicePropertyLatency, kOut), 0u);
    EXPECT_EQ(host->getUInt32(266, getpid(), kAudioDevicePropertyZeroTimeStampPeriod), 16384u);
    EXPECT_EQ(idList(266, kAudioDevicePropertyRelatedDevices, 64), (std::vector<AudioObjectID>{266}));
    EXPECT_TRUE(idList(266, kAudioDevicePropertyRelatedDevices, 3).empty());
    EXPECT_EQ(idList(296, kAudioObjectPropertyControlList, 64, kIn), (std::vector<AudioObjectID>{298, 299}));
    EXPECT_EQ(idList(266, kAudioDevicePropertyStreams, 64, kOut), (std::vector<AudioObjectID>{267}));
    EXPECT_EQ(idList(266, kAudioDevicePropertyStreams, 64, kGlob), (std::vector<AudioObjectID>{267}));
    EXPECT_TRUE(idList(266, kAudioDevicePropertyStreams, 64, kIn).empty());

    Float64 rate = 0;
    EXPECT_EQ(host->getProperty(266, getpid(), address(kAudioDevicePropertyNominalSampleRate), 8, &rate),
              kAudioHardwareNoError);
    EXPECT_EQ(rate, 96000.0);
    AudioValueRange range{};
    UInt32 size = 99;
    EXPECT_EQ(host->getProperty(266, getpid(), address(kAudioDevicePropertyAvailableNominalSampleRates), 8, &range,
                                &size),
              kAudioHardwareNoError);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(host->getProperty(266, getpid(), address(kAudioDevicePropertyAvailableNominalSampleRates), 16, &range,
                                &size),
              kAudioHardwareNoError);
    EXPECT_EQ(range.mMinimum, 96000.0);
    EXPECT_EQ(range.mMaximum, 96000.0);
    UInt32 channels[2] = {};
    EXPECT_EQ(host->getProperty(276, getpid(), address(kAudioDevicePropertyPreferredChannelsForStereo, kIn), 8, channels),
              kAudioHardwareNoError);
    EXPECT_EQ(channels[0], 1u);
    EXPECT_EQ(channels[1], 2u);
    alignas(8) UInt8 layoutBytes[52];
    std::memset(layoutBytes, 0xAB, sizeof layoutBytes);
    EXPECT_EQ(host->getProperty(266, getpid(), address(kAudioDevicePropertyPreferredChannelLayout, kOut), 51, layoutBytes),
              kAudioHardwareBadPropertySizeError);
    EXPECT_EQ(host->getProperty(266, getpid(), address(kAudioDevicePropertyPreferredChannelLayout, kOut), 52,
                                layoutBytes, &size),
              kAudioHardwareNoError);
    const auto* layout = reinterpret_cast<const AudioChannelLayout*>(layoutBytes);
    EXPECT_EQ(size, 52u);
    EXPECT_EQ(layout->mChannelLayoutTag, UInt32(kAudioChannelLayoutTag_UseChannelDescriptions));
    EXPECT_EQ(layout->mNumberChannelDescriptions, 2u);
    EXPECT_EQ(layout->mChannelDescriptions[0].mChannelLabel, UInt32(kAudioChannelLabel_Left));
    EXPECT_EQ((&layout->mChannelDescriptions[0])[1].mChannelLabel, UInt32(kAudioChannelLabel_Right));
    EXPECT_EQ((&layout->mChannelDescriptions[0])[1].mCoordinates[2], 0.0f);
}

TEST_F(DriverTest, SampleRateAcceptsOnly96kHz) {
    Float64 rate = 48000.0;
    EXPECT_EQ(host->setProperty(266, getpid(), address(kAudioDevicePropertyNominalSampleRate), 8, &rate),
              kAudioHardwareIllegalOperationError);
    rate = 96000.0;
    EXPECT_EQ(host->setProperty(266, getpid(), address(kAudioDevicePropertyNominalSampleRate), 8, &rate),
              kAudioHardwareNoError);
    EXPECT_EQ(host->setProperty(266, getpid(), address(kAudioDevicePropertyNominalSampleRate), 4, &rate),
              kAudioHardwareBadPropertySizeError);
    EXPECT_TRUE(host->notices().empty());
}

TEST_F(DriverTest, IconComesFromTheDriverBundle) {
    CFURLRef url = nullptr;
    EXPECT_EQ(host->getProperty(266, getpid(), address(kAudioDevicePropertyIcon), 8, &url),
              kAudioHardwareUnspecifiedError);  // no bundle registered
    EXPECT_EQ(url, nullptr);
    const std::string root = folder + "/TessaroVirtualAudio.driver";
    std::filesystem::create_directories(root + "/Contents/Resources");
    CFSimulation::registerBundle("com.norvane.TessaroVirtualAudio", root);
    EXPECT_EQ(host->getProperty(266, getpid(), address(kAudioDevicePropertyIcon), 8, &url),
              kAudioHardwareUnspecifiedError);  // no icon resource
    std::ofstream(root + "/Contents/Resources/DeviceIcon.icns") << "icns";
    ASSERT_EQ(host->getProperty(266, getpid(), address(kAudioDevicePropertyIcon), 8, &url), kAudioHardwareNoError);
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    char text[512];
    CFStringGetCString(path, text, sizeof text, kCFStringEncodingUTF8);
    EXPECT_EQ(std::string(text), root + "/Contents/Resources/DeviceIcon.icns");
    CFRelease(path);
    CFRelease(url);
    CFSimulation::unregisterBundle("com.norvane.TessaroVirtualAudio");
}

TEST_F(DriverTest, BuiltBundleCarriesTheIcon) {
    CFSimulation::registerBundle("com.norvane.TessaroVirtualAudio", PathFromProgram(TESSARO_VIRTUAL_AUDIO_BUNDLE));
    CFURLRef url = nullptr;
    ASSERT_EQ(host->getProperty(296, getpid(), address(kAudioDevicePropertyIcon), 8, &url), kAudioHardwareNoError);
    UInt8 path[1024];
    ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, path, sizeof path));
    CFRelease(url);
    std::ifstream icon(reinterpret_cast<char*>(path), std::ios::binary);
    char magic[4] = {};
    icon.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "icns");
    EXPECT_TRUE(std::filesystem::exists(PathFromProgram(TESSARO_VIRTUAL_AUDIO_BUNDLE) + "/Contents/MacOS/TessaroVirtualAudio.so"));
    CFSimulation::unregisterBundle("com.norvane.TessaroVirtualAudio");
}

TEST_F(DriverTest, StreamHasTheOneFormatAndItsDirection) {
    EXPECT_EQ(host->getUInt32(277, getpid(), kAudioStreamPropertyDirection), 1u);
    EXPECT_EQ(host->getUInt32(277, getpid(), kAudioStreamPropertyTerminalType), UInt32(kAudioStreamTerminalTypeMicrophone));
    EXPECT_EQ(host->getUInt32(267, getpid(), kAudioStreamPropertyDirection), 0u);
    EXPECT_EQ(host->getUInt32(267, getpid(), kAudioStreamPropertyTerminalType), UInt32(kAudioStreamTerminalTypeSpeaker));
    EXPECT_EQ(host->getUInt32(267, getpid(), kAudioStreamPropertyStartingChannel), 1u);
    EXPECT_EQ(host->getUInt32(267, getpid(), kAudioObjectPropertyOwner), 266u);
    EXPECT_EQ(host->getUInt32(267, getpid(), kAudioStreamPropertyIsActive), 1u);

    AudioStreamBasicDescription format{};
    EXPECT_EQ(host->getProperty(267, getpid(), address(kAudioStreamPropertyPhysicalFormat), 40, &format),
              kAudioHardwareNoError);
    EXPECT_EQ(format.mSampleRate, 96000.0);
    EXPECT_EQ(format.mFormatID, UInt32(kAudioFormatLinearPCM));
    EXPECT_EQ(format.mFormatFlags, 9u);
    EXPECT_EQ(format.mBytesPerFrame, 8u);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    EXPECT_EQ(format.mBitsPerChannel, 32u);
    AudioStreamRangedDescription ranged{};
    UInt32 size = 99;
    EXPECT_EQ(host->getProperty(267, getpid(), address(kAudioStreamPropertyAvailablePhysicalFormats), 55, &ranged, &size),
              kAudioHardwareNoError);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(host->getProperty(267, getpid(), address(kAudioStreamPropertyAvailableVirtualFormats), 56, &ranged, &size),
              kAudioHardwareNoError);
    EXPECT_EQ(size, 56u);
    EXPECT_EQ(ranged.mSampleRateRange.mMaximum, 96000.0);

    struct Case {
        const char* what;
        void (*change)(AudioStreamBasicDescription&);
        UInt32 size;
        OSStatus expected;
    };
    const Case cases[] = {
        {"the format in use", [](AudioStreamBasicDescription&) {}, 40, kAudioHardwareNoError},
        {"44.1 kHz", [](AudioStreamBasicDescription& f) { f.mSampleRate = 44100; }, 40, kAudioHardwareIllegalOperationError},
        {"one channel", [](AudioStreamBasicDescription& f) { f.mChannelsPerFrame = 1; }, 40, kAudioDeviceUnsupportedFormatError},
        {"integer samples", [](AudioStreamBasicDescription& f) { f.mFormatFlags = kAudioFormatFlagIsSignedInteger; }, 40,
         kAudioDeviceUnsupportedFormatError},
        {"39 bytes", [](AudioStreamBasicDescription&) {}, 39, kAudioHardwareBadPropertySizeError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AudioStreamBasicDescription f = format;
        c.change(f);
        for (auto selector : {kAudioStreamPropertyPhysicalFormat, kAudioStreamPropertyVirtualFormat})
            EXPECT_EQ(host->setProperty(267, getpid(), address(selector), c.size, &f), c.expected);
    }
    EXPECT_TRUE(host->notices().empty());

    UInt32 inactive = 0;
    EXPECT_EQ(host->setProperty(277, getpid(), address(kAudioStreamPropertyIsActive), 4, &inactive), kAudioHardwareNoError);
    EXPECT_EQ(host->getUInt32(277, getpid(), kAudioStreamPropertyIsActive), 0u);
    EXPECT_EQ(host->notices().size(), 1u);
    EXPECT_EQ(host->setProperty(277, getpid(), address(kAudioStreamPropertyIsActive), 4, &inactive), kAudioHardwareNoError);
    EXPECT_EQ(host->notices().size(), 1u);
}

TEST_F(DriverTest, VolumeMapsUnityToZeroDecibels) {
    struct Case {
        AudioObjectPropertySelector convert;
        Float32 in;
        Float32 out;
        Float32 bufferAfter;
    };
    const Case cases[] = {
        {kAudioLevelControlPropertyConvertScalarToDecibels, 0.0f, -96.0f, -96.0f},
        {kAudioLevelControlPropertyConvertScalarToDecibels, 1.0f, 0.0f, 0.0f},
        {kAudioLevelControlPropertyConvertScalarToDecibels, 0.5f, -72.0f, -72.0f},
        {kAudioLevelControlPropertyConvertScalarToDecibels, 1.5f, 0.0f, 0.0f},
        {kAudioLevelControlPropertyConvertDecibelsToScalar, -96.0f, 0.0f, 0.0f},
        {kAudioLevelControlPropertyConvertDecibelsToScalar, 0.0f, 1.0f, 1.0f},
        {kAudioLevelControlPropertyConvertDecibelsToScalar, -72.0f, 0.5f, 0.5f},
        {kAudioLevelControlPropertyConvertDecibelsToScalar, 100.0f, 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Float32 value = c.in;
        EXPECT_EQ(host->getProperty(268, getpid(), address(c.convert), 4, &value), kAudioHardwareNoError);
        EXPECT_EQ(value, c.out);
    }
    AudioValueRange range{};
    EXPECT_EQ(host->getProperty(268, getpid(), address(kAudioLevelControlPropertyDecibelRange), 16, &range),
              kAudioHardwareNoError);
    EXPECT_EQ(range.mMinimum, -96.0);
    EXPECT_EQ(range.mMaximum, 0.0);

    auto readFloat = [&](AudioObjectPropertySelector selector) {
        Float32 v = -1;
        host->getProperty(268, getpid(), address(selector), 4, &v);
        return v;
    };
    EXPECT_EQ(readFloat(kAudioLevelControlPropertyScalarValue), 1.0f);
    EXPECT_EQ(readFloat(kAudioLevelControlPropertyDecibelValue), 0.0f);
    Float32 loud = 1.5f;  // clamped: no change from 1.0
    EXPECT_EQ(host->setProperty(268, getpid(), address(kAudioLevelControlPropertyScalarValue), 4, &loud),
              kAudioHardwareNoError);
    EXPECT_TRUE(host->notices().empty());
    Float32 quiet = -120.0f;
    EXPECT_EQ(host->setProperty(268, getpid(), address(kAudioLevelControlPropertyDecibelValue), 4, &quiet),
              kAudioHardwareNoError);
    EXPECT_EQ(readFloat(kAudioLevelControlPropertyScalarValue), 0.0f);
    EXPECT_EQ(readFloat(kAudioLevelControlPropertyDecibelValue), -96.0f);
    const auto notices = host->notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].objectID, 268u);
    ASSERT_EQ(notices[0].addresses.size(), 2u);
    EXPECT_EQ(notices[0].addresses[0].mSelector, UInt32(kAudioLevelControlPropertyScalarValue));
    EXPECT_EQ(notices[0].addresses[1].mSelector, UInt32(kAudioLevelControlPropertyDecibelValue));
    EXPECT_EQ(host->setProperty(268, getpid(), address(kAudioLevelControlPropertyScalarValue), 8, &quiet),
              kAudioHardwareBadPropertySizeError);
    EXPECT_EQ(host->getUInt32(268, getpid(), kAudioObjectPropertyBaseClass), UInt32(kAudioLevelControlClassID));
    EXPECT_EQ(host->getUInt32(269, getpid(), kAudioObjectPropertyBaseClass), UInt32(kAudioBooleanControlClassID));

    UInt32 mute = 1;
    EXPECT_EQ(host->setProperty(269, getpid(), address(kAudioBooleanControlPropertyValue), 4, &mute),
              kAudioHardwareNoError);
    EXPECT_EQ(host->getUInt32(269, getpid(), kAudioBooleanControlPropertyValue), 1u);
    EXPECT_EQ(host->notices().size(), 2u);
    // Selectors of the other control kind are not answered.
    EXPECT_EQ(host->setProperty(269, getpid(), address(kAudioLevelControlPropertyScalarValue), 4, &loud),
              kAudioHardwareUnknownPropertyError);
    const auto scalar = address(kAudioLevelControlPropertyScalarValue);
    EXPECT_FALSE(d().HasProperty(ref(), 269, getpid(), &scalar));
}

TEST_F(DriverTest, StreamAndControlSettableFlags) {
    struct Row {
        AudioObjectID object;
        AudioObjectPropertySelector selector;
        OSStatus status;
        bool settable;
    };
    const Row rows[] = {
        {277, kAudioStreamPropertyIsActive, kAudioHardwareNoError, true},
        {277, kAudioStreamPropertyVirtualFormat, kAudioHardwareNoError, true},
        {277, kAudioStreamPropertyPhysicalFormat, kAudioHardwareNoError, true},
        {277, kAudioStreamPropertyDirection, kAudioHardwareNoError, false},
        {277, kAudioStreamPropertyAvailablePhysicalFormats, kAudioHardwareNoError, false},
        {277, kAudioLevelControlPropertyScalarValue, kAudioHardwareUnknownPropertyError, false},
        {278, kAudioLevelControlPropertyScalarValue, kAudioHardwareNoError, true},
        {278, kAudioLevelControlPropertyDecibelValue, kAudioHardwareNoError, true},
        {278, kAudioLevelControlPropertyDecibelRange, kAudioHardwareNoError, false},
        {278, kAudioLevelControlPropertyConvertScalarToDecibels, kAudioHardwareNoError, false},
        {278, kAudioControlPropertyScope, kAudioHardwareNoError, false},
        {278, kAudioBooleanControlPropertyValue, kAudioHardwareUnknownPropertyError, false},
        {279, kAudioBooleanControlPropertyValue, kAudioHardwareNoError, true},
        {279, kAudioControlPropertyElement, kAudioHardwareNoError, false},
        {279, kAudioLevelControlPropertyDecibelValue, kAudioHardwareUnknownPropertyError, false},
        {279, kAudioStreamPropertyIsActive, kAudioHardwareUnknownPropertyError, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.object << " " << std::hex << row.selector);
        const auto addr = address(row.selector);
        Boolean settable = 2;
        EXPECT_EQ(d().IsPropertySettable(ref(), row.object, getpid(), &addr, &settable), row.status);
        if (row.status == kAudioHardwareNoError) {
            EXPECT_EQ(bool(settable), row.settable);
        }
    }
}

TEST_F(DriverTest, SetWithoutDataIsRefusedAndChangesNothing) {
    struct Row {
        AudioObjectID object;
        AudioObjectPropertySelector selector;
        UInt32 size;
    };
    const Row rows[] = {
        {266, kAudioDevicePropertyNominalSampleRate, 8}, {267, kAudioStreamPropertyIsActive, 4},
        {267, kAudioStreamPropertyPhysicalFormat, 40},   {267, kAudioStreamPropertyVirtualFormat, 40},
        {268, kAudioLevelControlPropertyScalarValue, 4}, {268, kAudioLevelControlPropertyDecibelValue, 4},
        {269, kAudioBooleanControlPropertyValue, 4},     {2, kAudioBoxPropertyAcquired, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.object << " " << std::hex << row.selector);
        EXPECT_EQ(host->setProperty(row.object, getpid(), address(row.selector), row.size, nullptr),
                  kAudioHardwareIllegalOperationError);
        EXPECT_EQ(host->setProperty(row.object, getpid(), address(row.selector), row.size + 1, nullptr),
                  kAudioHardwareBadPropertySizeError);
    }
    EXPECT_TRUE(host->notices().empty());
    EXPECT_EQ(host->getUInt32(267, getpid(), kAudioStreamPropertyIsActive), 1u);
    EXPECT_EQ(host->getUInt32(269, getpid(), kAudioBooleanControlPropertyValue), 0u);
    EXPECT_EQ(host->getUInt32(2, getpid(), kAudioBoxPropertyAcquired), 1u);
    // The box name is the exception: without data it stays, and the change is still reported.
    EXPECT_EQ(host->setProperty(2, getpid(), address(kAudioObjectPropertyName), 8, nullptr), kAudioHardwareNoError);
    EXPECT_EQ(host->getString(2, getpid(), kAudioObjectPropertyName), "Kestrane Audio Box");
    EXPECT_EQ(host->notices().size(), 1u);
}

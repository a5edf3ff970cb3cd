/*
 * Checks the engine's shared constants both as captured during static initialisation and as read
 * inside a running test. gEarlyConstants is filled by a constructor in another source file and
 * gLocalEarlyRead by an initialiser of this one; the first test compares both with literal values
 * once all initialisers have run. A constant that itself needed run-time initialisation could have
 * been copied before it held its value, and would fail there. The remaining tests pin exact texts
 * and the two default audio formats.
 */
#include "av-engine/NVAVAudioFormat.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVEngineSettingsConstants.h"
#include "av-engine/NVAVUnitConstants.h"
#include "av-engine/tests/EarlyConstants.h"

#include <gtest/gtest.h>

#include <string>


namespace {

// Read again by a static initialiser of this file, which may run before or after the other.
const std::string gLocalEarlyRead = std::string(kNVAVPropFriendlyName) + "|" + kNVAVCompanyNameLong;

TEST(EngineConstants, HoldTheirValuesInStaticInitialisersOfOtherFiles)
{
    EXPECT_EQ(gEarlyConstants.commonObserver, "Common Observer");
    EXPECT_EQ(gEarlyConstants.traceLog, "Trace.log");
    EXPECT_EQ(gEarlyConstants.pinOutput2, "Pin Output 2 Connected to");
    EXPECT_EQ(gEarlyConstants.settingsFile, "Settings.json");
    // In microseconds: 60 * 1,000,000, and twice that for the two minutes below.
    EXPECT_EQ(gEarlyConstants.oneMinute, 60000000);
    EXPECT_EQ(gEarlyConstants.twoMinutes, 120000000);
    EXPECT_EQ(gEarlyConstants.floatRate, 48000u);
    EXPECT_EQ(gEarlyConstants.floatType, NVAVAudioSampleTypeFloat);
    EXPECT_EQ(gEarlyConstants.int16Channels, 2u);
    EXPECT_EQ(gLocalEarlyRead, "Friendly Name|Norvane Systems");
}

TEST(EngineConstants, TextsMatchByteForByte)
{
    // Wrapping one side in std::string makes this a comparison of characters; with plain C strings
    // on both sides EXPECT_EQ would compare addresses.
    EXPECT_EQ(std::string(kNVAVTraceLogFileName), std::string(kNVAVTraceLogBaseName) + kNVAVTraceLogSuffix);
    EXPECT_EQ(std::string(kNVAVTraceLogSuffix), kNVAVSuffixLog);
    EXPECT_EQ(std::string(kNVAVPropDeviceName), kNVAVPropDeviceNameOfDevice);
    EXPECT_EQ(std::string(kNVAVPropEmpty), "");
    EXPECT_EQ(std::string(kNVAVPropDeviceAudioFrameOutputSize), "Device Audio Frame OutputSize");
    EXPECT_EQ(std::string(kNVAVPropCastlaneDumpBuffersCMD), "Castlane DumpBuffers CMD");
    // The double space is part of the expected text, as are the uneven capitals in its neighbours;
    // tidying the constant breaks the match.
    EXPECT_EQ(std::string(kNVAVCameraDeviceLEDBrightness), "Norvane Camera Device  LED Brightness");
    EXPECT_EQ(std::string(kNVAVPropSourceExistsAnyHiddenFirmwareUpdate), "Source: Exists any hidden Firmware Update");
    EXPECT_EQ(std::string(kNVAVPropTestSignalVideoType), "Test Signal Video type");
    EXPECT_EQ(std::string(kNVAVPropDeviceAudioVolumeLineIn), "Device Audio Volume Line-In (32 - 176, 128 = 0dB)");
    EXPECT_EQ(std::string(kNVAVPropCmdDumpPinStatistics), "(Cmd) Dump Pin Statistics");
}

TEST(EngineConstants, DefaultFormatsAreStereoAt48kHz)
{
    const NVAVAudioFormat& integer = NVAVAudioFormatStereoInt16();
    EXPECT_EQ(integer.sampleRate, 48000u);
    EXPECT_EQ(integer.channels, 2u);
    EXPECT_EQ(integer.sampleType, NVAVAudioSampleTypeInt16);
    EXPECT_EQ(integer.channelMask, 0u);
    EXPECT_FALSE(integer.nonInterleaved);
    // Two channels of 2-byte samples; the float format on the next line has 2 * 4 = 8.
    EXPECT_EQ(integer.GetBytesPerFrame(), 4u);
    EXPECT_EQ(NVAVAudioFormatStereoFloat().GetBytesPerFrame(), 8u);
    // Compares addresses: both calls must return a reference to the same object.
    EXPECT_EQ(&NVAVAudioFormatStereoFloat(), &NVAVAudioFormatStereoFloat());
}

}  // namespace

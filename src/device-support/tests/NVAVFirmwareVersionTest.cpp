/*
 * Pins down how firmware versions turn into text and comparable numbers, and how firmware
 * descriptions use them. A version is a raw number plus a format that says how to read it, so most
 * tests feed in both and compare the printed result. The digit-string and three-part tests go
 * through the static makers instead. The description tests check the defaults, the generated file
 * names and the line that embeds the version text.
 */
#include "device-support/firmware/NVAVFirmwareVersion.h"

#include <gtest/gtest.h>

namespace {

using Format = NVAVFirmwareVersion::Format;

TEST(NVAVFirmwareVersion, TextOfEveryFormat)
{
    // The same raw number reads differently by format: 0x563412 prints 12.34.56 in format 4,
    // lowest byte first, and 56.34.12 in format 5, highest byte first. Format 6 takes decimal
    // digits in pairs and prints each pair in hexadecimal, so 123456 is split into 12, 34, 56 and
    // gives 0c.22.38; a seventh digit is dropped, and five digits give zeros.
    const struct {
        long long value;
        int format;
        const char* text;
    } cases[] = {
        {1234, 0, "1234"},
        {-5, 0, "-5"},
        {0x030201, 1, "01.02.03"},
        {180432, 2, "18.04.32"},
        {5, 2, "00.00.05"},
        {0x0105, 3, "1.05"},
        {0x0200, 3, "2.00"},
        {0x563412, 4, "12.34.56"},
        {0x563412, 5, "56.34.12"},
        {123456, 6, "0c.22.38"},
        {12345, 6, "00.00.00"},
        {1234567, 6, "0c.22.38"},
        {(1LL << 32) | (2 << 16) | 3, 7, "1.02.0003"},
        {0x01020304, 8, "1.02.03.04"},
        {1, 9, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NVAVFirmwareVersion(c.value, Format(c.format)).toString(false), c.text);
        EXPECT_EQ(NVAVFirmwareVersion(c.value, Format(c.format)).toString(true), c.text);
    }
}

TEST(NVAVFirmwareVersion, UnknownVersion)
{
    const NVAVFirmwareVersion unknown;
    EXPECT_EQ(unknown.toString(false), "(invalid)");
    EXPECT_EQ(unknown.toString(true), "");
    EXPECT_EQ(unknown.toInt64Comparable(), 0);
    // The value -1 is unknown in this format too, not just in a default-made version, whereas -5
    // in format 0 still prints as a number.
    EXPECT_EQ(NVAVFirmwareVersion(-1, NVAVFirmwareVersion::kFormatThreeUshorts).toString(false), "(invalid)");
}

TEST(NVAVFirmwareVersion, ComparableValueOrdersFormatOne)
{
    const NVAVFirmwareVersion older(0x030201, NVAVFirmwareVersion::kFormatBytesLowFirst);  // 01.02.03
    const NVAVFirmwareVersion newer(0x000002, NVAVFirmwareVersion::kFormatBytesLowFirst);  // 02.00.00
    // 01.02.03 becomes 1 * 10000 + 2 * 100 + 3 = 10203, two decimal places per part, so the first
    // part weighs most.
    EXPECT_EQ(older.toInt64Comparable(), 10203);
    EXPECT_EQ(newer.toInt64Comparable(), 20000);
    EXPECT_GT(older.value, newer.value);  // the raw values order them the wrong way round
    EXPECT_EQ(NVAVFirmwareVersion(77, NVAVFirmwareVersion::kFormatNumber).toInt64Comparable(), 77);
}

TEST(NVAVFirmwareVersion, ThreeUshorts)
{
    const NVAVFirmwareVersion v = NVAVFirmwareVersion::MakeFirmwareVersionThreeUshorts(1, 2, 3);
    EXPECT_EQ(v.value, (1LL << 32) | (2LL << 16) | 3);
    EXPECT_EQ(v.format, NVAVFirmwareVersion::kFormatThreeUshorts);
    unsigned short a = 9, b = 9, c = 9;
    ASSERT_TRUE(NVAVFirmwareVersion::GetFirmwareVersionThreeUshorts(v, a, b, c));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    // Refilled with 9 so that a failed read can be seen to leave the output alone.
    a = b = c = 9;
    EXPECT_FALSE(NVAVFirmwareVersion::GetFirmwareVersionThreeUshorts(
        NVAVFirmwareVersion(5, NVAVFirmwareVersion::kFormatDecimalPairs), a, b, c));
    EXPECT_FALSE(NVAVFirmwareVersion::GetFirmwareVersionThreeUshorts(
        NVAVFirmwareVersion(-1, NVAVFirmwareVersion::kFormatThreeUshorts), a, b, c));
    EXPECT_EQ(a, 9);
}

TEST(NVAVFirmwareVersion, DigitStrings)
{
    // Reading ends at the first character after the digits, so V1.23 gives 1. More than six digits
    // lose the leading two: 20241231 becomes 241231 and 1234567 becomes 34567. In v2024123199 the
    // first eight characters hold 2024123, which leaves 24123.
    const struct {
        const char* text;
        long long value;
        const char* printed;
    } cases[] = {
        {"V1.23", 1, "00.00.01"},     {"123456", 123456, "12.34.56"}, {"1234567", 34567, "03.45.67"},
        {"20241231", 241231, "24.12.31"}, {"abc", 0, "00.00.00"},      {"", 0, "00.00.00"},
        {"abcdefgh12345", 0, "00.00.00"},  // digits beyond the eighth character are not read
        {"v2024123199", 24123, "02.41.23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const NVAVFirmwareVersion v = NVAVFirmwareVersion::GetFirmwareVersionFromDigitString(c.text);
        EXPECT_EQ(v.value, c.value);
        EXPECT_EQ(v.format, NVAVFirmwareVersion::kFormatDecimalPairs);
        EXPECT_EQ(v.toString(false), c.printed);
    }
    EXPECT_EQ(NVAVFirmwareVersion::GetFirmwareVersionFromDigitString(nullptr).value, 0);
}

TEST(NVAVFirmwareDesc, TypeTextsAndDefaults)
{
    const char* const texts[] = {"Base", "MCU", "FPGA", "Kernel", "ISP", "IQ"};
    // The count has to fit the six texts; a type added to the enum without a text here would make
    // the loop read past the array.
    for (int t = 0; t < kNVAVFirmwareTypeCount; ++t)
        EXPECT_EQ(NVAVFirmwareTypeToString(NVAVFirmwareType(t)), texts[t]);
    EXPECT_EQ(NVAVFirmwareTypeToString(NVAVFirmwareType(-1)), "(unknown)");
    EXPECT_EQ(NVAVFirmwareTypeToString(NVAVFirmwareType(6)), "(unknown)");

    const NVAVFirmwareDesc d;
    EXPECT_EQ(d.type, kNVAVFirmwareTypeNone);
    EXPECT_EQ(d.fileName, "");
    EXPECT_FALSE(d.version.IsKnown());
    EXPECT_EQ(d.version.format, NVAVFirmwareVersion::kFormatNumber);
    EXPECT_EQ(d.updateDurationSec, 0);
    EXPECT_FALSE(d.hiddenFirmwareUpdate);
    EXPECT_EQ(d.postAction, -1);
    EXPECT_EQ(d.updateOrder, -1);
    EXPECT_FALSE(d.mustDisconnectHDMI);
    EXPECT_FALSE(d.mustStopStreaming);
    EXPECT_FALSE(d.promoteUpdateForVersionsOlderThan.IsKnown());

    NVAVFirmwareDesc mcu;
    mcu.type = kNVAVFirmwareTypeMCU;
    mcu.fileName = "FW_Cam_MCU.bin";
    mcu.version = NVAVFirmwareVersion(180432, NVAVFirmwareVersion::kFormatDecimalPairs);
    mcu.updateDurationSec = 90;
    EXPECT_EQ(mcu.toString(), "Version 18.04.32 (MCU), File name FW_Cam_MCU.bin, Duration 90s");
}

TEST(NVAVFirmwareDesc, NamesAndTexts)
{
    // Blank and colon turn into underscores and the slash into a hyphen, so the product name stays
    // a single path component.
    EXPECT_EQ(NVAVFirmwareDesc::MakeFirmwareName("Capture Card/Pro:X", kNVAVFirmwareTypeFPGA),
              "FW_Capture_Card-Pro_X_FPGA.bin");
    EXPECT_EQ(NVAVFirmwareDesc::MakeFirmwareName("Cam", NVAVFirmwareType(9)), "FW_Cam_(unknown).bin");
    NVAVFirmwareDesc d;
    d.type = NVAVFirmwareType(7);
    d.fileName = "fw.bin";
    d.updateDurationSec = 42;
    EXPECT_EQ(d.toString(), "Version (invalid) ((unknown)), File name fw.bin, Duration 42s");
    EXPECT_EQ(NVAVFirmwareTypeToString(kNVAVFirmwareTypeIQ), "IQ");
    EXPECT_TRUE(NVAVFirmwareDesc::UnitTest());
}

}  // namespace

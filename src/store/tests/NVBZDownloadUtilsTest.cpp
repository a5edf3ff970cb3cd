/*
 * Checks the texts shown for sizes, progress and remaining time, and the names of file types and
 * states. The tables concentrate on the values where a unit or a rounding step changes.
 */
#include "store/NVBZDownloadCommon.h"
#include "store/NVBZDownloadUtils.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(DownloadTexts, BytesWithTheirUnit)
{
    // A unit changes above 1024, not at it. The decimal appears once the remainder reaches a
    // tenth: 1126 / 1024 is 1.0996 and gives "1 kB", 1127 gives "1.1 kB". Past TB no unit is left,
    // so 2^51 ends in a space.
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 Bytes"},          {1, "1 Bytes"},         {1024, "1024 Bytes"},         {1025, "1 kB"},
        {1126, "1 kB"},          {1127, "1.1 kB"},       {1536, "1.5 kB"},             {2047, "2.0 kB"},
        {1048576, "1024 kB"},    {1572864, "1.5 MB"},    {5368709120ULL, "5 GB"},      {uint64_t{1} << 51, "2 "},
        {uint64_t{1} << 50, "1024 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NVBZDownloadUtils::bytesToDisplayText(c.bytes).toStdString(), c.text) << c.bytes;
}

TEST(DownloadTexts, ProgressLine)
{
    EXPECT_EQ(NVBZDownloadUtils::progressText(1536, 1048576, 512).toStdString(), "1.5 kB of 1024 kB (512 Bytes/sec)");
    // A total of 0 drops the amounts but keeps the space before the speed.
    EXPECT_EQ(NVBZDownloadUtils::progressText(1536, 0, 512).toStdString(), " (512 Bytes/sec)");
    EXPECT_EQ(NVBZDownloadUtils::progressText(1536, 2048, 0).toStdString(), "1.5 kB of 2 kB");
    EXPECT_EQ(NVBZDownloadUtils::progressText(1536, 0, 0).toStdString(), "");
}

TEST(DownloadTexts, DurationsInWords)
{
    // Seconds round up, to steps of 5 at first and of 15 from two minutes: 121 leaves 1, which
    // becomes 15. At 25 hours the text is empty.
    const struct {
        uint64_t seconds;
        const char* text;
    } cases[] = {
        {0, ""},
        {7, "7 second(s)"},
        {30, "30 second(s)"},
        {31, "35 second(s)"},
        {55, "55 second(s)"},
        {57, "1 minute(s)"},               // 60 seconds carry into a minute
        {61, "1 minute(s) 5 second(s)"},
        {116, "2 minute(s)"},              // not "1 minute 60 seconds"
        {120, "2 minute(s)"},
        {121, "2 minute(s) 15 second(s)"},
        {166, "3 minute(s)"},              // 2 minutes 60 seconds
        {180, "3 minute(s)"},
        {3599, "59 minute(s)"},
        {3600, "1 hour(s)"},
        {3659, "1 hour(s)"},
        {3660, "1 hour(s) 1 minute(s)"},
        {7200, "2 hour(s)"},
        {24 * 3600 + 3599, "24 hour(s)"},
        {25 * 3600, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NVBZDownloadUtils::timeToDisplayText(c.seconds).toStdString(), c.text) << c.seconds;
}

TEST(DownloadTexts, FileTypeNamesAndIcons)
{
    using namespace NVBZDownloadCommon;
    EXPECT_EQ(fileTypeIconResource(Preset).toStdString(), "preset");
    EXPECT_EQ(fileTypeIconResource(Vst).toStdString(), "vst");
    EXPECT_EQ(fileTypeIconResource(Unknown).toStdString(), "unknown");
    EXPECT_EQ(fileTypeIconResource(static_cast<SupportedFileTypes>(42)).toStdString(), "unknown");
    EXPECT_EQ(fileTypeFromName("soundeffect"), SoundEffect);
    // Names are matched with their case; anything else falls back to Unknown or Init.
    EXPECT_EQ(fileTypeFromName("Preset"), Unknown);
    EXPECT_EQ(statusFromName("COMPLETED"), Init);
    EXPECT_STREQ(statusName(Failed), "failed");
}

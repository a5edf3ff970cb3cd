/*
 * Checks generating, formatting and parsing of UUIDs, between 16 raw bytes and the 36-character
 * dashed text. A known array pins the byte order, parsing a formatted value must give the same
 * bytes back, and malformed text must be refused without touching the output.
 */
#include "portable-core/time/NplUuid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>

namespace {

TEST(NplUuid, GeneratedTextIsUpperCaseInTheDashedForm)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string text = NplUuid_GenerateUUIDString();
        ASSERT_EQ(text.size(), 36u);
        for (size_t p = 0; p < text.size(); ++p) {
            // The digit groups are 8, 4, 4, 4 and 12 long, which puts the dashes at offsets 8, 13,
            // 18 and 23.
            if (p == 8 || p == 13 || p == 18 || p == 23)
                ASSERT_EQ(text[p], '-') << text;
            else
                ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(text[p])) &&
                            !std::islower(static_cast<unsigned char>(text[p])))
                    << text;
        }
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
}

TEST(NplUuid, TextFormRoundTripsInRfc4122ByteOrder)
{
    // Bytes appear in the text in memory order: 12 3e 45 67 becomes "123e4567". Treating the first
    // field as a little-endian integer would give "67453e12".
    const uint8_t known[16] = {0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3,
                               0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};
    EXPECT_EQ(NplUuid_ToString(known), "123e4567-e89b-12d3-a456-426614174000");
    // Room for 36 characters and the terminator. The fill with 'x' would show up in the comparison
    // if the terminator were not written.
    char text[37];
    std::memset(text, 'x', sizeof text);
    NplUuid_ToCString(known, text);
    EXPECT_STREQ(text, "123e4567-e89b-12d3-a456-426614174000");

    uint8_t parsed[16] = {};
    // Formatting writes lower case, but parsing has to take upper case too, which is what the
    // generator produces.
    ASSERT_TRUE(NplUuid_Parse("123E4567-E89B-12D3-A456-426614174000", parsed));
    EXPECT_EQ(std::memcmp(parsed, known, 16), 0);

    uint8_t created[16];
    NplUuid_Create(created);
    ASSERT_TRUE(NplUuid_Parse(NplUuid_ToString(created).c_str(), parsed));
    EXPECT_EQ(std::memcmp(parsed, created, 16), 0);
}

TEST(NplUuid, MalformedTextsAreRefusedAndLeaveTheOutputAlone)
{
    const char* bad[] = {
        "",
        "123e4567-e89b-12d3-a456-42661417400",     // one digit short
        "123e4567-e89b-12d3-a456-4266141740000",   // one digit long
        "123e4567e89b-12d3-a456-4266141740000",    // dash missing
        "123e4567-e89b-12d3-a456_426614174000",    // wrong separator
        "123e4567-e89b-12d3-a456-42661417400g",    // not a digit
        "{23e4567-e89b-12d3-a456-426614174000",
        "123e4567-e89b-12d3-a456-426614174000 ",
    };
    for (const char* text : bad) {
        uint8_t out[16];
        // The row ending in 'g' goes wrong only at its last digit, so this pattern also shows that
        // the fifteen good bytes before it are not written.
        std::memset(out, 0xAB, sizeof out);
        EXPECT_FALSE(NplUuid_Parse(text, out)) << text;
        for (uint8_t b : out)
            ASSERT_EQ(b, 0xAB) << text;
    }
    uint8_t out[16];
    EXPECT_FALSE(NplUuid_Parse(nullptr, out));
}

} // namespace

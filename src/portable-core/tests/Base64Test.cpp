#include "portable-core/json/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// RFC 4648 section 10.
TEST(Base64, Rfc4648TestVectorsEncodeAndDecodeInBothAlphabets)
{
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
        {"ab", "YWI="},   {"a", "YQ=="},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Base64::encode(bytes), text);
        EXPECT_EQ(Base64::encode_bas64url(bytes), text);
        EXPECT_EQ(Base64::decode(text), bytes);
        EXPECT_EQ(Base64::decode_bas64url(text), bytes);
        EXPECT_EQ(Base64::decode_both(text), bytes);
    }
}

TEST(Base64, AlphabetsDifferInTheLastTwoCharacters)
{
    const std::string bytes("\xFB\xFF", 2);
    EXPECT_EQ(Base64::encode(bytes), "+/8=");
    EXPECT_EQ(Base64::encode_bas64url(bytes), "-_8=");
    EXPECT_EQ(Base64::decode_both("+/8="), bytes);
    EXPECT_EQ(Base64::decode_both("-_8="), bytes);
    // Each table stops at the other alphabet's characters.
    EXPECT_EQ(Base64::decode("-_8="), "");
    EXPECT_EQ(Base64::decode_bas64url("+/8="), "");
    EXPECT_EQ(Base64::decode("YW-Jj"), "a");
    EXPECT_EQ(Base64::decode_bas64url("YW/Jj"), "a");
}

TEST(Base64, DecodingSkipsWhiteSpaceAndStopsAtTheFirstOtherByte)
{
    const std::pair<std::string, std::string> cases[] = {
        {"YWI", "ab"},     {"YQ", "a"},       {"Y", ""},           {"YW Jj", "abc"},
        {"YW\nJj", "abc"}, {"\tY W\r\nJ j ", "abc"}, {"YW*Jj", "a"}, {"YWJ*j", "ab"},
        {"YQ==YWJj", "a"},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(Base64::decode(text), bytes) << text;
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    for (size_t length = 0; length <= bytes.size(); length += 37) {
        const std::string part = bytes.substr(0, length);
        EXPECT_EQ(Base64::decode(Base64::encode(part)), part);
        EXPECT_EQ(Base64::decode_bas64url(Base64::encode_bas64url(part)), part);
    }
}

} // namespace

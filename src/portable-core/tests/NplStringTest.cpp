#include "portable-core/text/CFStringGetStdString.h"
#include "portable-core/text/NplSocket.h"
#include "portable-core/text/NplString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Pieces = std::vector<std::string>;

TEST(NplStringUtf8, StrictCheckTable)
{
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // a é € 😀
        {"\xC0\x80", false},                               // overlong NUL
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},                           // overlong three-byte
        {"\xE0\xA0\x80", true},                            // U+0800
        {"\xED\x9F\xBF", true},                            // U+D7FF
        {"\xED\xA0\x80", false},                           // surrogate
        {"\xEF\xBF\xBF", true},
        {"\xF0\x8F\xBF\xBF", false},                       // overlong four-byte
        {"\xF4\x8F\xBF\xBF", true},                        // U+10FFFF
        {"\xF4\x90\x80\x80", false},                       // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},
        {"ab\xE2\x82", false},                             // cut at the end
        {"\xC3\x28", false},                               // bad continuation
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NplString_IsValidUtf8(c.bytes.data(), c.bytes.size()), c.valid)
            << testing::PrintToString(c.bytes);
}

TEST(NplStringConvert, ConvertsBetweenEncodings)
{
    char out[8];
    std::memset(out, 'x', sizeof out);
    EXPECT_TRUE(NplString_ConvertString2("A\0", 2, "UTF-16LE", out, sizeof out, "UTF-8"));
    EXPECT_STREQ(out, "A");
    for (size_t i = 1; i < sizeof out; ++i)
        EXPECT_EQ(out[i], '\0') << "the rest of the destination is zeroed";

    std::string text;
    EXPECT_TRUE(NplString_ConvertString("\xAC\x20", 2, "UTF-16LE", text, "UTF-8"));
    EXPECT_EQ(text, "\xE2\x82\xAC");
    EXPECT_TRUE(NplString_ConvertString("\xE9t\xE9", 3, "ISO-8859-1", text, "UTF-8"));
    EXPECT_EQ(text, "\xC3\xA9t\xC3\xA9");
}

TEST(NplStringConvert, FailuresLeaveAPlainTerminatedCopy)
{
    std::string text = "old";
    EXPECT_FALSE(NplString_ConvertString("abc", 3, "NO-SUCH-CHARSET", text, "UTF-8"));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(NplString_ConvertString("a\xFF", 2, "UTF-8", text, "UTF-16LE"));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(NplString_ConvertString(nullptr, 2, "UTF-8", text, "UTF-8"));

    char out[4];
    EXPECT_FALSE(NplString_ConvertString_Iconv("ab\xFF", 3, "UTF-8", out, sizeof out, "UTF-8"));
    EXPECT_STREQ(out, "ab\xFF");
    // No room for the terminator: refused, with the copy cut to fit.
    EXPECT_FALSE(NplString_ConvertString_Iconv("abcdef", 6, "UTF-8", out, sizeof out, "UTF-8"));
    EXPECT_STREQ(out, "abc");
    EXPECT_FALSE(NplString_ConvertString_Iconv("a\xFF", 2, "NO-SUCH", out, sizeof out, "UTF-8"));
    EXPECT_STREQ(out, "a\xFF");

    std::memset(out, 'q', sizeof out);
    EXPECT_FALSE(NplString_ConvertString_Iconv(nullptr, 1, "UTF-8", out, sizeof out, "UTF-8"));
    EXPECT_FALSE(NplString_ConvertString_Iconv("a", 1, nullptr, out, sizeof out, "UTF-8"));
    EXPECT_FALSE(NplString_ConvertString2("a", 1, "UTF-8", out, sizeof out, nullptr));
    EXPECT_EQ(out[0], 'q') << "null arguments leave the destination untouched";
    EXPECT_FALSE(NplString_ConvertString2("a", 1, "UTF-8", nullptr, 4, "UTF-8"));
}

TEST(NplStringConvert, LongTextsAreNotCappedAtOneBuffer)
{
    std::string utf16;
    std::string utf8;
    for (int i = 0; i < 6000; ++i) {
        utf16 += std::string("\xE9\x00", 2);
        utf8 += "\xC3\xA9";  // é: 12000 bytes of UTF-8 in the end
    }
    std::string converted;
    ASSERT_TRUE(NplString_ConvertString(utf16.data(), static_cast<int>(utf16.size()), "UTF-16LE",
                                        converted, "UTF-8"));
    EXPECT_EQ(converted, utf8);
    ASSERT_TRUE(NplString_ConvertString(utf8.data(), static_cast<int>(utf8.size()), "UTF-8",
                                        converted, "UTF-8"));
    EXPECT_EQ(converted, utf8);
}

TEST(NplStringOps, SplitAndMerge)
{
    struct SplitCase {
        std::string text, delimiter;
        Pieces pieces;
    };
    const SplitCase splits[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {"", ",", {""}},
        {"a::b", "::", {"a", "b"}},
        {"a,", ",", {"a", ""}},
        {"a,b", ",", {"a", "b"}},
        {"ab", ",", {"ab"}},
        {"ab", "", {"ab"}},
    };
    for (const auto& c : splits)
        EXPECT_EQ(NplString_Split(c.text, c.delimiter), c.pieces) << c.text;

    struct MergeCase {
        Pieces pieces;
        std::string merged;
    };
    const MergeCase merges[] = {
        {{}, ""},
        {{"", "a"}, "a"},
        {{"a", "", "b"}, "a,,b"},
        {{"a", "b"}, "a,b"},
        {{"", "", "c", ""}, "c,"},
    };
    for (const auto& c : merges)
        EXPECT_EQ(NplString_Merge(c.pieces, ","), c.merged);
}

TEST(NplStringOps, ReplaceAndTests)
{
    EXPECT_EQ(NplString_ReplaceFirstOccurrence("aXbX", "X", "Y"), "aYbX");
    EXPECT_EQ(NplString_ReplaceAllOccurrences("aXbX", "X", "Y"), "aYbY");
    EXPECT_EQ(NplString_ReplaceAllOccurrences("aba", "a", "aa"), "aabaa");
    EXPECT_EQ(NplString_ReplaceAllOccurrences("aaa", "aa", "a"), "aa");
    EXPECT_EQ(NplString_ReplaceAllOccurrences("abc", "", "x"), "abc");
    EXPECT_EQ(NplString_ReplaceFirstOccurrence("abc", "", "x"), "abc");
    EXPECT_EQ(NplString_ReplaceFirstOccurrence("abc", "z", "x"), "abc");

    EXPECT_TRUE(NplString_HasPrefix("abc", "ab"));
    EXPECT_TRUE(NplString_HasPrefix("abc", ""));
    EXPECT_FALSE(NplString_HasPrefix("a", "ab"));
    EXPECT_TRUE(NplString_HasSuffix("abc", "bc"));
    EXPECT_TRUE(NplString_HasSuffix("abc", ""));
    EXPECT_FALSE(NplString_HasSuffix("a", "ab"));
    EXPECT_TRUE(NplString_Contains("abc", ""));
    EXPECT_TRUE(NplString_Contains("abc", "b"));
    EXPECT_FALSE(NplString_Contains("abc", "abcd"));
    EXPECT_EQ(NplString_ToLower("MiXeD 1\xC3\x89"), "mixed 1\xC3\x89");
}

TEST(NplStringOps, Rfc3986EncodingKeepsOnlyUnreservedBytes)
{
    struct Case {
        std::string text, encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"a b/c", "a%20b%2Fc"},
        {"x-._~", "x-._~"},
        {"AZaz09", "AZaz09"},
        {"\xC3\xA9", "%C3%A9"},  // é: letters outside ASCII are encoded too
        {"?&=+%#", "%3F%26%3D%2B%25%23"},
        {"a\xFF", ""},           // not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(NplString_GetRFC3986URLEncodedString(c.text), c.encoded) << c.text;
}

TEST(NplStringBuffers, SafeStrcatStaysInsideTheBuffer)
{
    char buffer[8] = "abc";
    safe_strcat(buffer, 4, "d");
    EXPECT_STREQ(buffer, "abc");
    safe_strcat(buffer, 6, "defgh");
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(buffer[6], '\0');
    safe_strcat(nullptr, 4, "x");
    safe_strcat(buffer, 8, nullptr);
    EXPECT_STREQ(buffer, "abcde");

    char full[4] = {'w', 'x', 'y', 'z'};  // unterminated: nothing may be written
    safe_strcat(full, 4, "q");
    EXPECT_EQ(std::string(full, 4), "wxyz");

    char* copy = NplString_Duplicate("abcdef", 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "abc");
    std::free(copy);
    copy = NplString_Duplicate("ab", 10);
    EXPECT_STREQ(copy, "ab");
    std::free(copy);
}

TEST(NplSocketHelpers, MakeIPv4AddressAndNonBlocking)
{
    sockaddr_in address;
    std::memset(&address, 0xEE, sizeof address);
    ASSERT_TRUE(NplSocket_MakeIPv4Address("192.168.1.10", 514, &address));
    EXPECT_EQ(address.sin_family, AF_INET);
    const auto* port = reinterpret_cast<const unsigned char*>(&address.sin_port);
    EXPECT_EQ(port[0], 0x02);
    EXPECT_EQ(port[1], 0x02);
    const auto* host = reinterpret_cast<const unsigned char*>(&address.sin_addr);
    EXPECT_EQ(host[0], 192);
    EXPECT_EQ(host[3], 10);
    for (unsigned char b : address.sin_zero)
        EXPECT_EQ(b, 0);

    EXPECT_FALSE(NplSocket_MakeIPv4Address("localhost", 514, &address));
    EXPECT_FALSE(NplSocket_MakeIPv4Address("256.1.1.1", 514, &address));
    EXPECT_FALSE(NplSocket_MakeIPv4Address("1.2.3", 514, &address));
    EXPECT_FALSE(NplSocket_MakeIPv4Address(nullptr, 514, &address));
    EXPECT_FALSE(NplSocket_MakeIPv4Address("1.2.3.4", 514, nullptr));

    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_TRUE(NplSocket_SetNonBlocking(fd));
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    close(fd);
    EXPECT_FALSE(NplSocket_SetNonBlocking(fd));
}

TEST(CFStringGetStdString, ConvertsInPassesAndEmptiesOnUnencodableText)
{
    EXPECT_EQ(CFStringGetStdString(nullptr, kCFStringEncodingUTF8), "");

    std::string long_text;
    for (int i = 0; i < 700; ++i)
        long_text += "a\xC3\xA9\xF0\x9F\x98\x80";  // spans many 512-byte passes
    CFStringRef string = CFStringCreateWithCString(nullptr, long_text.c_str(), kCFStringEncodingUTF8);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(CFStringGetStdString(string, kCFStringEncodingUTF8), long_text);
    EXPECT_EQ(CFStringGetStdString(string, kCFStringEncodingASCII), "");
    CFRelease(string);

    CFStringRef empty = CFStringCreateWithCString(nullptr, "", kCFStringEncodingUTF8);
    EXPECT_EQ(CFStringGetStdString(empty, kCFStringEncodingUTF8), "");
    CFRelease(empty);
}

} // namespace

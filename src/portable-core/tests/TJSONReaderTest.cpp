#include "portable-core/json/CNJSON.h"
#include "portable-core/json/CNJSONParseBuffer.h"
#include "portable-core/json/TJSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(TJSONReader, LenientFormsAreRead)
{
    struct Case {
        const char* text;
        const char* equalTo;  // read with the same reader; checked for kind and values below
    };
    EXPECT_EQ(TJSON("[1, 2, ]").GetCount(), 2);
    EXPECT_TRUE(TJSON("[]").IsArray());
    EXPECT_EQ(TJSON("[]").GetCount(), 0);
    EXPECT_TRUE(TJSON("{}").IsObject());
    EXPECT_TRUE(TJSON(" \n\t[1]").IsArray());
    EXPECT_TRUE(TJSON("[TRUE, FALSE, NULL]") == TJSON("[true,false,null]"));
    EXPECT_EQ(TJSON("[+7]").GetIndObject(0).GetInt(), 7);
    // A trailing comma in an object consumes its brace, so the enclosing container goes on.
    const TJSON trailing("[{\"a\":1,}, 2]");
    EXPECT_EQ(trailing.GetCount(), 2);
    EXPECT_EQ(trailing.GetSubObject("[0].a").GetInt(), 1);
    // An empty key reads back.
    EXPECT_EQ(TJSON("{\"\":5}").GetObject("").GetInt(), 5);
    // A key read twice keeps the last value.
    EXPECT_EQ(TJSON("{\"k\":1,\"k\":2}").GetObject("k").GetInt(), 2);
}

TEST(TJSONReader, BrokenTextKeepsWhatWasReadBeforeIt)
{
    EXPECT_EQ(TJSON("[,1]").GetCount(), 0);
    const TJSON noComma("{\"a\":1 \"b\":2}");
    EXPECT_EQ(noComma.GetKeys(), std::vector<std::string>{"a"});
    EXPECT_EQ(TJSON("{\"a\" 1}").GetCount(), 0);
    EXPECT_EQ(TJSON("[1, True, 3]").GetCount(), 1);
    EXPECT_TRUE(TJSON("42").IsObject());
    EXPECT_EQ(TJSON("42").GetCount(), 0);
    EXPECT_TRUE(TJSON("\"text\"").IsObject());
    EXPECT_TRUE(TJSON(static_cast<const char*>(nullptr)).IsObject());
    EXPECT_EQ(TJSON("[\"unterminated").GetIndObject(0).GetString(), "unterminated");
}

TEST(TJSONReader, Numbers)
{
    struct Case {
        const char* text;
        int type;
        Int64 asInt;
        double asDouble;
    };
    const Int64 largest = std::numeric_limits<Int64>::max();
    const Int64 smallest = std::numeric_limits<Int64>::min();
    const Case cases[] = {
        {"12", eJSONTypeInt, 12, 12.0},
        {"12.0", eJSONTypeDouble, 12, 12.0},
        {"1e3", eJSONTypeInt, 1000, 1000.0},
        {"1.5e3", eJSONTypeDouble, 1500, 1500.0},
        {"1.5E-3", eJSONTypeDouble, 0, 0.0015},
        {"-0", eJSONTypeInt, 0, 0.0},
        {"+7", eJSONTypeInt, 7, 7.0},
        {"9223372036854775807", eJSONTypeInt, largest, 9223372036854775807.0},
        {"9223372036854775808", eJSONTypeDouble, smallest, 9223372036854775808.0},
        {"-9223372036854775808", eJSONTypeInt, smallest, -9223372036854775808.0},
        {"1e300", eJSONTypeDouble, smallest, 1e300},
        {"0.0000000000000000", eJSONTypeDouble, 0, 0.0},
        {"2.2250738585072014e-308", eJSONTypeDouble, 0, 2.2250738585072014e-308},
        {"4.9406564584124654e-324", eJSONTypeDouble, 0, 4.9406564584124654e-324},
        {"1.7976931348623157e+308", eJSONTypeDouble, smallest, 1.7976931348623157e+308},
        // 64 characters and more read like any other number.
        {"1.000000000000000000000000000000000000000000000000000000000000000000001", eJSONTypeDouble, 1, 1.0},
        {"123456789012345678901234567890123456789012345678901234567890123456789", eJSONTypeDouble, smallest,
         1.2345678901234568e68},
    };
    for (const Case& c : cases) {
        const TJSON array(std::string("[") + c.text + "]");
        const TJSON value = array.GetIndObject(0);
        EXPECT_EQ(value.GetType(), c.type) << c.text;
        EXPECT_EQ(value.GetInt(), c.asInt) << c.text;
        EXPECT_EQ(value.GetDouble(), c.asDouble) << c.text;
        TJSON checked;
        EXPECT_TRUE(TJSON::Parse(std::string("[") + c.text + "]", checked)) << c.text;
    }
}

TEST(TJSONReader, StringsAndEscapes)
{
    struct Case {
        const char* text;
        std::string value;
    };
    const Case cases[] = {
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\f\b\n\r\t\"\/\\")", "\f\b\n\r\t\"/\\"},
        {R"("a\u0000b")", std::string("a\0b", 3)},
        {"\"raw\ttab\"", "raw\ttab"},
        {"\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        // An overlong form becomes U+FFFD (one for each maximal ill-formed subpart), the
        // characters around it kept.
        {"\"a\xC3\xA9\xC0\x80z\"", "a\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBDz"},
        // A lone surrogate half cannot be held in UTF-8: U+FFFD.
        {R"("x\ud800y")", "x\xEF\xBF\xBDy"},
        // A malformed \u escape is dropped (its other characters once read as 0: a NUL), and
        // a quotation mark among its four characters still ends the string.
        {R"("a\uZZZZb")", "ab"},
        {R"("a\u12G4b")", "ab"},
        {R"("a\u00")", "a"},
        {R"("a\uZ"])", "a"},
    };
    for (const Case& c : cases) {
        const TJSON array(std::string("[") + c.text + "]");
        EXPECT_EQ(array.GetIndObject(0).GetString(), c.value) << c.text;
    }
}

TEST(TJSONReader, CheckedReadReportsWhereTheTextStopsBeingJson)
{
    struct Case {
        const char* text;
        int64_t position;
    };
    const Case cases[] = {
        {"", 0},
        {"   ", 3},
        {"42", 0},
        {"[1,2", 4},
        {"[,1]", 1},
        {"{\"a\":1 \"b\":2}", 7},
        {"{\"a\" 1}", 5},
        {"{\"a\":}", 5},
        {"{a:1}", 1},
        {"[1] x", 4},
        {"[True]", 1},
        {"[1.2.3]", 4},
        {"[-]", 1},
        {"[1, 1e400]", 4},
        {"[\"bad \\q escape\"]", 6},
        {"[\"\\u12G4\"]", 2},
        {"[\"\\u12", 2},
        {"[\"unterminated]", 15},
        {"{\"a\":[1,{\"b\":2]}", 14},
    };
    for (const Case& c : cases) {
        TJSON document;
        document.AddInt("before", 1);
        TJSONReadError error;
        EXPECT_FALSE(TJSON::Parse(c.text, document, &error)) << c.text;
        EXPECT_EQ(error.position, c.position) << c.text << ": " << error.reason;
        EXPECT_FALSE(error.reason.empty());
        EXPECT_EQ(document.GetObject("before").GetInt(), 1) << "document unchanged for " << c.text;
    }
    // Lenient reading keeps what strtod gives.
    EXPECT_TRUE(std::isinf(TJSON("[1e400]").GetIndObject(0).GetDouble()));
    TJSON document;
    EXPECT_TRUE(TJSON::Parse("[1e-400]", document));
    EXPECT_EQ(document.GetIndObject(0).GetDouble(), 0.0);
    EXPECT_FALSE(TJSON::Parse(std::string("[1]\0", 4), document));
    EXPECT_TRUE(TJSON::Parse(" [1, {\"a\": [true, null]}, \"x\"]\n", document));
    EXPECT_EQ(document.GetSubObject("[1].a[0]").GetBool(), true);
}

TEST(TJSONReader, DeepNestingStopsWithoutExhaustingTheStack)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    TJSON document;
    TJSONReadError error;
    EXPECT_FALSE(TJSON::Parse(deep, document, &error));
    EXPECT_EQ(error.reason, "nesting too deep");
    EXPECT_TRUE(TJSON(deep).IsArray());
    const std::string fine = std::string(200, '[') + std::string(200, ']');
    EXPECT_TRUE(TJSON::Parse(fine, document));
}

TEST(TJSONReader, ArbitraryBytesNeverCrash)
{
    // Every cut of a document that uses each form of the reader.
    const std::string whole =
        "{\"a\": [1, -2.5e3, +7, 9223372036854775808, TRUE, null, \"x\\u00e9\\ud83d\\ude00\\n\xC3\xA9\"],"
        " \"b\": {\"\": [], \"c\": [{}, [1,],]}, \"d\": \"\\uZZZZ\\q\"}";
    for (size_t length = 0; length <= whole.size(); ++length) {
        const std::string text = whole.substr(0, length);
        TJSON lenient(text);
        TJSON checked;
        TJSON::Parse(text, checked);
        EXPECT_EQ(lenient.ToString().find("\\u0000"), std::string::npos) << text;
    }
    // A fixed pseudo-random walk over bytes that matter to the reader.
    const char alphabet[] = "{}[],:\"\\u0123456789eE+-.tfnTFNrl \t\n\xC3\xA9\xF0\x80\xFF";
    uint32_t state = 12345;
    for (int round = 0; round < 3000; ++round) {
        std::string text = round % 2 ? "{" : "[";
        const int length = static_cast<int>(state % 40);
        for (int i = 0; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            text.push_back(alphabet[(state >> 16) % (sizeof alphabet - 1)]);
        }
        TJSON lenient(text);
        // A NUL in a string comes only from a \u0000 in the text, never from a malformed escape.
        if (text.find("\\u0000") == std::string::npos)
            EXPECT_EQ(lenient.ToString().find("\\u0000"), std::string::npos) << text;
        TJSON checked;
        if (TJSON::Parse(text, checked)) {
            // Whatever reads as JSON writes back to text that reads as the same document.
            TJSON again;
            ASSERT_TRUE(TJSON::Parse(checked.ToString(), again)) << text;
            EXPECT_TRUE(again == checked) << text;
        }
    }
}

} // namespace

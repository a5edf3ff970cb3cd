/*
 * Checks the text that TJSON values are written as, compact and formatted, and that it reads back
 * as the same document. Two helpers produce the text for a single value and for a formatted
 * document, and roundTripDocuments() supplies the documents that two tests share: one reads them
 * back with TJSON's own readers, the other passes them through Python's json module as well.
 * Further tests cover member order, ill-formed UTF-8, date strings, output buffers and the printed
 * dump.
 */
#include "portable-core/json/CNJSONParseBuffer.h"
#include "portable-core/json/CNJSONParseBufferDebugOutput.h"
#include "portable-core/json/TJSON.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Writes the value as the only element of an array and cuts off the two brackets, so 2.5 is
// written as [2.5000000000000000] and returned as 2.5000000000000000.
std::string compact(const TJSON& value)
{
    TJSON array = TJSON::TJSONArray();
    array.Add(value);
    const std::string text = array.ToString();
    return text.substr(1, text.size() - 2);
}

std::string formatted(const TJSON& document)
{
    // Passing a level, even 0, is what selects the formatted layout; without the pointer the text
    // is compact.
    int level = 0;
    return document.ToString(&level);
}

TEST(TJSONWriter, ScalarsAndStrings)
{
    struct Case {
        const char* name;
        TJSON value;
        std::string text;
    };
    // Doubles carry 17 significant digits and keep their decimal point, so 2.5 does not turn into
    // another kind when read. NaN and infinity have no JSON form and become null. For ill-formed
    // bytes the number of U+FFFD depends on how far a sequence was valid: F0 9F 98 is a good
    // beginning cut short and gives one, while in C0 80 ED A0 80 no byte starts or continues a
    // valid sequence, which gives five.
    const Case cases[] = {
        {"double 0.0", TJSON::TJSONDouble(0.0), "0.0000000000000000"},
        {"double 0.1", TJSON::TJSONDouble(0.1), "0.10000000000000001"},
        {"double 2.5", TJSON::TJSONDouble(2.5), "2.5000000000000000"},
        {"double 1e300", TJSON::TJSONDouble(1e300), "1.0000000000000001e+300"},
        {"NaN", TJSON::TJSONDouble(std::nan("")), "null"},
        {"infinity", TJSON::TJSONDouble(-HUGE_VAL), "null"},
        {"int", TJSON::TJSONInt(std::numeric_limits<Int64>::min()), "-9223372036854775808"},
        {"bool", TJSON::TJSONBool(false), "false"},
        {"null", TJSON::TJSONNull(), "null"},
        {"form feed", TJSON::TJSONString("\f"), "\"\\u000C\""},
        {"short escapes", TJSON::TJSONString("\b\t\n\r\"/\\"), "\"\\b\\t\\n\\r\\\"\\/\\\\\""},
        {"NUL", TJSON::TJSONString(std::string("a\0b", 3)), "\"a\\u0000b\""},
        {"DEL and é", TJSON::TJSONString("\x7F\xC3\xA9"), "\"\x7F\xC3\xA9\""},
        // Each ill-formed sequence (its maximal subpart) is written as U+FFFD (EF BF BD).
        {"lone lead byte", TJSON::TJSONString("a\xC3"), "\"a\xEF\xBF\xBD\""},
        {"stray continuation", TJSON::TJSONString("a\x80z"), "\"a\xEF\xBF\xBDz\""},
        {"character before a stray byte", TJSON::TJSONString("\xC3\xA9\x80!"), "\"\xC3\xA9\xEF\xBF\xBD!\""},
        {"overlong and surrogate", TJSON::TJSONString("a\xC0\x80\xED\xA0\x80z"),
         "\"a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz\""},
        {"truncated sequence", TJSON::TJSONString("\xE2\x82z\xF0\x9F\x98"), "\"\xEF\xBF\xBDz\xEF\xBF\xBD\""},
        {"above U+10FFFF", TJSON::TJSONString("\xF4\x90\x80\x80"),
         "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"last character", TJSON::TJSONString("\xF4\x8F\xBF\xBF"), "\"\xF4\x8F\xBF\xBF\""},
        {"non-BMP", TJSON::TJSONString("\xF0\x9F\x98\x80"), "\"\xF0\x9F\x98\x80\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compact(c.value), c.text) << c.name;
}

// Keys and values holding bytes that are not well-formed UTF-8: read, written and read again,
// every member survives, and the second text is what the first read gives back unchanged.
TEST(TJSONWriter, IllFormedUtf8SurvivesParseWriteParse)
{
    // Each broken key stands beside the plain key it would become if its bad bytes were dropped.
    // In that case the values 1 and 2 would fall on one key and a member would be lost. A raw
    // stray byte is still in the key after the first read and is replaced on writing; an overlong
    // form or a lone surrogate is already replaced on reading.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> keys;  // after the first read, in key order
    } cases[] = {
        {"stray byte beside a plain key", "{\"a\xff\":1,\"a\":2}", {"a", "a\xff"}},
        {"overlong form beside a plain key", "{\"a\xC0\x80\":1,\"a\":2}", {"a", "a\xEF\xBF\xBD\xEF\xBF\xBD"}},
        {"lone surrogate escape", "{\"x\\ud800\":1,\"x\":2}", {"x", "x\xEF\xBF\xBD"}},
        {"lone lead byte at the end", "{\"k\xC3\":1,\"k\":2,\"v\":\"\xE2\x82\"}", {"k", "k\xC3", "v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TJSON first(c.text);
        EXPECT_EQ(first.GetKeys(), c.keys);
        const std::string written = first.ToString();
        TJSON second;
        ASSERT_TRUE(TJSON::Parse(written, second)) << written;
        EXPECT_EQ(second.GetCount(), first.GetCount());
        // The keys themselves may differ between the two reads, "a\xff" having become "a" and
        // U+FFFD, so the values are matched by position in key order: 2, 1 for the first case.
        std::vector<Int64> firstValues, secondValues;
        for (const std::string& key : first.GetKeys())
            firstValues.push_back(first.GetObject(key).GetInt());
        for (const std::string& key : second.GetKeys())
            secondValues.push_back(second.GetObject(key).GetInt());
        EXPECT_EQ(secondValues, firstValues);
        EXPECT_EQ(second.ToString(), written);  // well-formed now: a fixed point
    }
}

TEST(TJSONWriter, DoublesAreWrittenAsPrintfWritesThemWithSeventeenDigits)
{
    // Some of these sit where %g changes its form: with 17 digits, 1e16 is written out and 1e17
    // takes an exponent, and so does anything below 1e-4.
    std::vector<double> values = {0.0, -0.0, 1.0, 1e16, 1e17, 9.9999999999999998e16, 1e-4, 9.9999999999999991e-5,
                                  123.456, -7.25e-310, DBL_MAX, -DBL_MIN, DBL_TRUE_MIN, 1234567890123456.0};
    // A fixed seed gives the same values on each run. It must not be zero, because the shifts and
    // exclusive-ors below would then yield zero for ever.
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The shift leaves 53 bits, which a double holds exactly, and the exponent added runs from
        // -170 to 49, so both very small and large values occur.
        values.push_back(std::ldexp(static_cast<double>(state >> 11), static_cast<int>(state % 220) - 170));
    }
    for (double value : values) {
        char expected[64];
        // The # flag keeps the point and the trailing zeros: 1.0 is expected as 1.0000000000000000
        // and not as 1.
        std::snprintf(expected, sizeof expected, "%#.17g", value);
        ASSERT_EQ(compact(TJSON::TJSONDouble(value)), expected);
    }
}

TEST(TJSONWriter, MemberOrderAndLeftOutValues)
{
    TJSON object;
    object.AddInt("z", 1);
    object.AddInt("a", 2);
    object.AddInt("m", 3);
    // Priority keys come first, but among themselves in key order: the list z, m gives m, z and
    // then the rest. SetMemberOrder() below follows its list instead. Whichever was called last
    // applies, and Copy() takes it along.
    object.SetPriorityObjects({"z", "m"});
    EXPECT_EQ(object.ToString(), R"({"m":3,"z":1,"a":2})");
    object.SetMemberOrder({"z", "q", "m"});  // listed keys in list order, absent ones skipped
    EXPECT_EQ(object.ToString(), R"({"z":1,"m":3,"a":2})");
    EXPECT_EQ(object.Copy().ToString(), R"({"z":1,"m":3,"a":2})");
    object.SetPriorityObjects({"z", "m"});
    EXPECT_EQ(object.Copy().ToString(), R"({"m":3,"z":1,"a":2})");

    TJSON withNone;
    withNone.AddInt("a", 1);
    withNone.Add("b", TJSON::TJSONNone());
    withNone.AddInt("c", 2);
    EXPECT_EQ(withNone.ToString(), R"({"a":1,"c":2})");

    TJSON array = TJSON::TJSONArray();
    array.AddInt(1);
    // A none member is left out of an object, but a none element is written as null, so that the
    // elements after it keep their index.
    array.Add(TJSON::TJSONNone());
    array.AddInt(2);
    EXPECT_EQ(array.ToString(), "[1,null,2]");
}

TEST(TJSONWriter, FormattedLayout)
{
    TJSON object;
    object.AddInt("a", 1);
    TJSON list = TJSON::TJSONArray();
    list.AddInt(1);
    list.AddInt(2);
    object.Add("b", list);
    object.Add("e", TJSON());
    // A container that is a member's value starts on a line of its own at the key's indent. The
    // closing brace of an empty object stands one tab deeper than its opening brace.
    EXPECT_EQ(formatted(object), "{\n\t\"a\":1,\n\t\"b\":\n\t[\n\t\t1,\n\t\t2\n\t],\n\t\"e\":\n\t{\n\t\t}\n}");
    EXPECT_EQ(object.ToString(), R"({"a":1,"b":[1,2],"e":{}})");
    EXPECT_EQ(formatted(TJSON()), "{\n\t}");
    EXPECT_EQ(TJSON().ToString(), "{}");

    // The level is the starting indent, here two tabs on each line, and has its old value again
    // after the write.
    int level = 2;
    const std::string deeper = TJSON("[1]").ToString(&level);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(deeper, "\t\t[\n\t\t\t1\n\t\t]");
}

TEST(TJSONWriter, ExportAppendsToAGivenBuffer)
{
    auto buffer = std::make_shared<CNJSONParseBuffer>();
    buffer->AddToBuffer("x=");
    TJSON("[1]").Export(buffer);
    EXPECT_STREQ(buffer->GetBuffer(), "x=[1]");
    // A string target is replaced, unlike the buffer above, whose "x=" stays in front.
    std::string text = "old";
    TJSON("[2]").Export(text);
    EXPECT_EQ(text, "[2]");
}

TEST(TJSONWriter, LargeDocumentsGrowTheBuffer)
{
    TJSON array = TJSON::TJSONArray();
    std::string expected = "[";
    // The items come to 53,891 characters with commas and brackets.
    for (int i = 0; i < 5000; ++i) {
        array.AddString("item" + std::to_string(i));
        expected += (i ? ",\"item" : "\"item") + std::to_string(i) + "\"";
    }
    expected += "]";
    EXPECT_EQ(array.ToString(), expected);
}

TEST(TJSONWriter, DebugOutputBufferKeepsOnlyThePendingLine)
{
    CNJSONParseBufferDebugOutput output("name");
    // The buffer belongs to the stack, so the shared pointer that Export needs must not delete it.
    auto shared = std::shared_ptr<CNJSONParseBuffer>(&output, [](CNJSONParseBuffer*) {});
    int level = 0;
    TJSON("{\"a\":[1,2]}").Export(shared, &level);
    // Every line but the last has gone to the log.
    EXPECT_STREQ(output.GetBuffer(), "}");
    // Output() sends off the pending line, after which the buffer is empty.
    output.Output();
    EXPECT_STREQ(output.GetBuffer(), "");
}

TEST(TJSONWriter, DateStrings)
{
    struct Case {
        Int64 milliseconds;
        int zone;
        const char* text;
    };
    // The zone is written with a sign and at least four digits: 100 becomes +0100, -130 becomes
    // -0130, and 12345 is not shortened.
    const Case cases[] = {
        {1700000000000, 100, "/Date(1700000000000+0100)/"},
        {-5000, -130, "/Date(-5000-0130)/"},
        {0, 0, "/Date(0+0000)/"},
        {86400000, 12345, "/Date(86400000+12345)/"},
    };
    for (const Case& c : cases) {
        const TJSON ticks = TJSON::TJSONTicks(c.milliseconds, c.zone);
        EXPECT_EQ(ticks.GetString(), c.text);
        // 999 is the zone of none of the cases, so a call that left the variable alone would be
        // noticed.
        int zone = 999;
        EXPECT_EQ(ticks.GetTicks(&zone), c.milliseconds);
        EXPECT_EQ(zone, c.zone);
    }
    TJSON object;
    object.AddTicks("when", 42, -530);
    // The writer escapes the slashes and the reader undoes it, so the date is still recognised
    // after a trip through text.
    EXPECT_EQ(object.ToString(), R"({"when":"\/Date(42-0530)\/"})");
    EXPECT_EQ(TJSON(object.ToString()).GetObject("when").GetTicks(nullptr), 42);

    // A date without a zone sets the zone to 0; starting from 7 shows that it is really written.
    int zone = 7;
    EXPECT_EQ(TJSON::TJSONString("/Date(123)/").GetTicks(&zone), 123);
    EXPECT_EQ(zone, 0);
    zone = 7;
    // Without a number closed by a parenthesis the result is 0 and the zone is left untouched,
    // which tells these strings from a date at 0.
    for (const char* text : {"", "no parenthesis", "(", "(5", "(12"}) {
        EXPECT_EQ(TJSON::TJSONString(text).GetTicks(&zone), 0) << text;
        EXPECT_EQ(zone, 7) << text;
    }
    EXPECT_EQ(TJSON::TJSONInt(5).GetTicks(&zone), 0);
}

TEST(TJSONWriter, SelfTests)
{
    EXPECT_TRUE(TestJSONBackAndForth());
    // The sample reports on standard output, so its text is captured and searched for the counts
    // and for a reported mismatch.
    testing::internal::CaptureStdout();
    TJSON_SampleCode();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("# of elements in array: 10\n"), std::string::npos);
    EXPECT_NE(printed.find("# of elements in root: 9\n"), std::string::npos);
    EXPECT_EQ(printed.find("MISMATCH"), std::string::npos);
}

TEST(TJSONWriter, DumpPrintsTheTree)
{
    TJSON document("{\"a\":[1,\"x\"],\"b\":null}");
    testing::internal::CaptureStdout();
    document.Dump("root");
    // Each level adds a tab, and array elements are named by "#" and their index. Null shows
    // nothing after the colon, and the blank before each line end belongs to the expected text.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "'root': Object=2 \n\t'a': Array=2 \n\t\t'#0': Int=1 \n\t\t'#1': String='x' \n\t'b': \n");
}

// Documents that must survive writing and reading unchanged, compact and formatted.
std::vector<TJSON> roundTripDocuments()
{
    std::vector<TJSON> documents;

    TJSON scalars;
    scalars.AddInt("int max", std::numeric_limits<Int64>::max());
    scalars.AddInt("int min", std::numeric_limits<Int64>::min());
    scalars.AddInt("zero", 0);
    scalars.AddBool("yes", true);
    scalars.AddBool("no", false);
    scalars.Add("nothing", TJSON::TJSONNull());
    documents.push_back(scalars);

    // Integral doubles from 1e16 up are left out: written in exponent form by other writers
    // they read back as integers.
    TJSON doubles = TJSON::TJSONArray();
    // 1e300 and DBL_MAX can stay in spite of their exponent form: they do not fit an Int64, so
    // they read back as doubles.
    for (double value : {0.0, -0.0, 0.1, 2.5, -1.0 / 3.0, 1e300, -1e-300, DBL_MAX, DBL_MIN, 4.9406564584124654e-324,
                         DBL_EPSILON, 123456.789, -9007199254740993.0})
        doubles.AddDouble(value);
    documents.push_back(doubles);

    TJSON texts = TJSON::TJSONArray();
    // Holds the 32 characters below the space, NUL included, which JSON allows in a string only as
    // escapes.
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls.push_back(static_cast<char>(c));
    for (const std::string& text :
         {std::string(), std::string("\"\\/\b\f\n\r\t"), controls, std::string("\x7F"),
          std::string("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"), std::string("/Date(5+0100)/")})
        texts.AddString(text);
    documents.push_back(texts);

    TJSON keys;
    keys.AddInt("", 1);
    keys.AddInt("with \"quotes\" and \\", 2);
    keys.AddInt("\xF0\x9F\x8E\xB5 notes", 3);
    // The length is given because a plain literal would end at the NUL: "nul", the NUL and "key"
    // make 7.
    keys.AddInt(std::string("nul\0key", 7), 4);
    documents.push_back(keys);

    TJSON nested("{\"a\":[[],{},[[{}]],{\"b\":{\"c\":[1,2.5,\"d\",null,true]}}],\"e\":{}}");
    documents.push_back(nested);

    documents.push_back(TJSON::TJSONArray());
    documents.push_back(TJSON());
    return documents;
}

TEST(TJSONWriter, DocumentsRoundTripThroughText)
{
    for (const TJSON& document : roundTripDocuments()) {
        for (bool format : {false, true}) {
            int level = 0;
            const std::string text = document.ToString(format ? &level : nullptr);
            TJSON read;
            TJSONReadError error;
            ASSERT_TRUE(TJSON::Parse(text, read, &error)) << text << "\nat " << error.position << ": " << error.reason;
            // Both the checked and the lenient reader must give back the document, and writing it
            // once more must give the same text.
            EXPECT_TRUE(read == document) << text;
            EXPECT_TRUE(TJSON(text) == document) << text;
            EXPECT_EQ(read.ToString(format ? &level : nullptr), text);
        }
    }
}

// Another implementation (Python's json module, strict about control characters, constants and
// UTF-8) must read every text the writer produces, and its own text of what it read must read
// back here as the same document.
TEST(TJSONWriter, PythonReadsWhatTheWriterWrites)
{
    // A status other than 0 means that python3 or its json module cannot be run, and the test is
    // skipped instead of failing.
    if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not available";
    char folder[] = "/tmp/tjson-python-XXXXXX";
    // mkdtemp() replaces the X characters in place, so the name has to be a writable array, and it
    // holds the real path only after this call.
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::vector<TJSON> documents = roundTripDocuments();
    std::string arguments;
    for (size_t i = 0; i < documents.size(); ++i) {
        for (bool format : {false, true}) {
            int level = 0;
            const std::string path = std::string(folder) + "/" + std::to_string(i) + (format ? "f" : "c") + ".json";
            // The stream is a temporary, closed at the end of the statement, so the file is
            // complete before Python opens it.
            std::ofstream(path, std::ios::binary) << documents[i].ToString(format ? &level : nullptr);
            arguments += " " + path;
        }
    }
    const std::string script = std::string(folder) + "/check.py";
    std::ofstream(script) << "import json, sys\n"
                             "def refuse(name): raise ValueError(name)\n"
                             "for path in sys.argv[1:]:\n"
                             "    text = open(path, 'rb').read().decode('utf-8', 'strict')\n"
                             "    value = json.loads(text, parse_constant=refuse)\n"
                             "    open(path + '.py', 'w').write(json.dumps(value, ensure_ascii=True))\n";
    // An exception in the script ends Python with a status other than 0, so one refused file fails
    // the test.
    ASSERT_EQ(std::system(("python3 " + script + arguments).c_str()), 0);

    for (size_t i = 0; i < documents.size(); ++i) {
        for (const char* form : {"c", "f"}) {
            // The script appends ".py" to the name it read, so the compact form of the first
            // document comes back as 0c.json.py.
            const std::string path = std::string(folder) + "/" + std::to_string(i) + form + ".json.py";
            std::stringstream text;
            text << std::ifstream(path, std::ios::binary).rdbuf();
            TJSON read;
            ASSERT_TRUE(TJSON::Parse(text.str(), read)) << text.str();
            EXPECT_TRUE(read == documents[i]) << text.str();
        }
    }
    std::system(("rm -rf " + std::string(folder)).c_str());
}

} // namespace

/*
 * Runs the JSON code and checks the lines it leaves in the debug log. A fixture routes log output
 * into a vector for the length of each test; the tests then read, import, export or dump a
 * document and search the vector by text and level. The callback holds a pointer to the fixture,
 * so it has to be disconnected before the fixture goes away.
 */
#include "portable-core/json/CNJSONParseBufferDebugOutput.h"
#include "portable-core/json/CNplJsonFile.h"
#include "portable-core/json/TJSON.h"
#include "portable-core/log/DebugPrint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the log lines written while it lives.
class JsonLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbgsetcallback(
            [](void* context, int level, const char* line, int length) {
                // The length passed in sets the end of the copy, so the stored line needs no
                // terminator and outlives the caller's buffer.
                static_cast<JsonLog*>(context)->lines.emplace_back(level, std::string(line, static_cast<size_t>(length)));
            },
            this);
        dbgcommand("callback");
        // The component's default flags, set here so the test does not depend on start-up order.
        dbgcommand("TJSON ERR:1 WRN:1 INF:1");
    }
    void TearDown() override
    {
        dbgcommand("nocallback");
        dbgsetcallback(nullptr, nullptr);
    }
    // The first line holding the text at the level, or "".
    std::string find(const std::string& text, int level) const
    {
        // An empty result means that nothing matched, which is why the tests compare with "".
        for (const auto& [lineLevel, line] : lines)
            if (lineLevel == level && line.find(text) != std::string::npos)
                return line;
        return {};
    }

    std::vector<std::pair<int, std::string>> lines;
};

TEST_F(JsonLog, ReaderReportsWhatItCouldNotRead)
{
    TJSON("[,1]");
    EXPECT_NE(find("bad token ','", eDbgPrintLevelDebug), "");
    TJSON("{\"a\":1 \"b\":2}");
    EXPECT_NE(find("unexpected char '\"'", eDbgPrintLevelDebug), "");
    TJSON("{\"a\" 1}");
    EXPECT_NE(find("missing ':'", eDbgPrintLevelDebug), "");
    TJSON("[\"raw\ttab\"]");
    // The message quotes the text from the offending tab onwards, closing quotation mark and
    // bracket included.
    EXPECT_NE(find("TJSON_CountUtf8Bytes() FAILED for \ttab\"]", eDbgPrintLevelError), "");
    TJSON(R"(["\ud800"])");
    EXPECT_NE(find("NplString_ConvertString2 (UTF-16LE -> UTF-8) FAILED for \\ud800", eDbgPrintLevelError), "");
}

TEST_F(JsonLog, ImportOfAMissingFileNamesThePathAndErrno)
{
    TJSON document;
    EXPECT_FALSE(CNplJsonFile::ImportFromFile("/nonexistent-folder/settings.json", document));
    EXPECT_NE(find("NplFileIo_Open(/nonexistent-folder/settings.json) FAILED with errno=2", eDbgPrintLevelError), "");
}

TEST_F(JsonLog, DebugOutputBufferLogsTheFormattedTextLineByLine)
{
    {
        CNJSONParseBufferDebugOutput output("settings");
        // Export takes a shared pointer but the buffer lives on the stack, so the deleter does
        // nothing.
        auto shared = std::shared_ptr<CNJSONParseBuffer>(&output, [](CNJSONParseBuffer*) {});
        int level = 0;
        TJSON("{\"a\":[1,2]}").Export(shared, &level);
    }  // the destructor logs the last line
    std::vector<std::string> logged;
    // "settings: " is 10 characters long; the cut also drops whatever the log puts before it.
    for (const auto& [level, line] : lines)
        if (level == eDbgPrintLevelDebug && line.find("settings: ") != std::string::npos)
            logged.push_back(line.substr(line.find("settings: ") + 10));
    const std::vector<std::string> expected = {"{\n", "\t\"a\":\n", "\t[\n", "\t\t1,\n", "\t\t2\n", "\t]\n", "}\n"};
    EXPECT_EQ(logged, expected);
}

TEST_F(JsonLog, NodeCountersAndExportDump)
{
    TJSON::Debug();
    EXPECT_NE(find("Allocated: ", eDbgPrintLevelDebug), "");
    EXPECT_NE(find("Freed: ", eDbgPrintLevelDebug), "");
    EXPECT_NE(find("Left: ", eDbgPrintLevelDebug), "");
    // The dump is logged as information, while the counters above are debugging lines.
    TJSON("{\"dumped\":true}").ExportDump(false, true);
    EXPECT_NE(find("\"dumped\":true", eDbgPrintLevelInfo), "");
}

} // namespace

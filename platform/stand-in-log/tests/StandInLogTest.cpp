// The stand-ins' log hook: declared modules, the gate before formatting and the connected sink.
#include "stand-in-log/StandInLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

STANDIN_LOG_MODULE("HookTest");
// Another file's declaration of the same name: the name is listed once.
static const StandInLog::ModuleDeclaration sSameNameAgain{"HookTest"};

namespace {

// Holds copies, because the text passed to a sink lies in a buffer on Write's stack and is gone
// after the call.
struct Line {
    int level;
    std::string module;
    std::string function;
    std::string text;
};

std::vector<Line> gLines;
int gMinimumOff = StandInLog::kDebug;  // levels at or above it are off

StandInLog::Sink RecordingSink()
{
    // Lambdas without captures convert to the plain function pointers of Sink; that is why the
    // lines and the limit are globals.
    return {[](const char*, int level) { return level < gMinimumOff; },
            [](int level, const char* module, const char* function, const char* text) {
                gLines.push_back({level, module, function, text});
            }};
}

// Leaves a trace when evaluated, which shows whether a macro evaluated its arguments.
int Counted(int& calls)
{
    ++calls;
    return calls;
}

TEST(StandInLog, WithoutASinkErrorsWarningsAndInformationAreOn)
{
    // The sink is shared by the whole program, so the test sets the state it needs.
    StandInLog::Connect(nullptr);
    EXPECT_TRUE(StandInLog::Enabled("HookTest", StandInLog::kError));
    EXPECT_TRUE(StandInLog::Enabled("HookTest", StandInLog::kWarning));
    EXPECT_TRUE(StandInLog::Enabled("HookTest", StandInLog::kInfo));
    EXPECT_FALSE(StandInLog::Enabled("HookTest", StandInLog::kDebug));
}

TEST(StandInLog, TheSinkGetsEachLineAndItsGateKeepsOffLinesUnformatted)
{
    // Connect stores the address of this local, so it must be disconnected before the test
    // returns.
    const StandInLog::Sink sink = RecordingSink();
    StandInLog::Connect(&sink);
    gLines.clear();
    // Errors (0) and warnings (1) pass, information (2) does not.
    gMinimumOff = StandInLog::kInfo;

    int calls = 0;
    STANDIN_WRN("dropped %d of %s", 3, "notices");
    STANDIN_INF("never formatted %d", Counted(calls));
    STANDIN_ERR("%s", std::string(2000, 'x').c_str());
    StandInLog::Connect(nullptr);

    EXPECT_EQ(calls, 0);
    ASSERT_EQ(gLines.size(), 2u);
    EXPECT_EQ(gLines[0].level, StandInLog::kWarning);
    EXPECT_EQ(gLines[0].module, "HookTest");
    EXPECT_EQ(gLines[0].text, "dropped 3 of notices");
    // Searched rather than compared, as the full signature text depends on the compiler.
    EXPECT_NE(gLines[0].function.find("TheSinkGetsEachLine"), std::string::npos) << gLines[0].function;
    EXPECT_EQ(gLines[1].level, StandInLog::kError);
    EXPECT_EQ(gLines[1].text, std::string(1023, 'x'));  // cut to the fixed buffer
}

TEST(StandInLog, DeclaredModulesAreListedOnce)
{
    int count = 0;
    const char* const* modules = StandInLog::Modules(count);
    int found = 0;
    for (int i = 0; i < count; ++i)
        found += std::string(modules[i]) == "HookTest";
    // Both declarations at the top ran before the tests, yet they share one entry.
    EXPECT_EQ(found, 1);
}

}  // namespace

/*
 * Checks the lines a CDbgPrintFunction scope writes when it opens and closes: indentation,
 * shortened name, elapsed time and level. The fixture replaces the real clock with one the tests
 * move by hand and states the module's level flags, so the text is the same on each run. Foo's two
 * methods open one scope inside the other and move that clock, and the captured lines are then
 * searched for the expected pieces. The clock pointer is static, so TearDown has to restore it for
 * later tests.
 */
#include "portable-core/log/TraceScope.h"

#include "LoggerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

NPL_DBG_MODULE("TraceScopeTest");

// Atomic because scopes on two threads read it through DrivenNow in the thread test.
std::atomic<int64_t> sDrivenNow{0};
int64_t DrivenNow() { return sDrivenNow.load(); }

class TraceScopeTest : public LoggerTest {
protected:
    void SetUp() override
    {
        LoggerTest::SetUp();
        // The test states the module's flags itself: error, warning and information on.
        for (int level = eDbgPrintLevelError; level <= eDbgPrintLevelDebug; ++level)
            dbgsetflagvalue(s_dbgModule.handle().moduleIndex, level, level <= eDbgPrintLevelInfo);
        m_savedClock = CDbgPrintFunction::sNowNanoseconds;
        CDbgPrintFunction::sNowNanoseconds = &DrivenNow;
        // Set anew for each test, since Foo's methods move it forward.
        sDrivenNow = 1'000'000'000'000;
    }
    void TearDown() override
    {
        CDbgPrintFunction::sNowNanoseconds = m_savedClock;
        // Debug is the one level that a test here turns on itself.
        dbgsetflagvalue(s_dbgModule.handle().moduleIndex, eDbgPrintLevelDebug, 0);
        LoggerTest::TearDown();
    }

private:
    int64_t (*m_savedClock)() = nullptr;
};

}  // namespace

// Outside the anonymous namespace, so the traced names read Foo::Bar and Foo::Baz.
struct Foo {
    static void Baz(int64_t advance)
    {
        NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
        sDrivenNow += advance;
    }
    static void Bar()
    {
        NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
        // These 2 s count for Bar too, whose scope is still open: 2000 msec and the 500 msec below
        // make its 2500.
        Baz(2'000'000'000);
        sDrivenNow += 500'000'000;
    }
};

namespace {

TEST_F(TraceScopeTest, NestedScopesIndentAndReportElapsedTime)
{
    Foo::Bar();
    ASSERT_EQ(lines.size(), 4u);
    // After the level column "inf ": the indentation, the mark, the qualified name.
    EXPECT_NE(lines[0].find("inf \\ Foo::Bar(): "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("inf  \\ Foo::Baz(): "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("inf  / Foo::Baz(): "), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("(2000 msec)"), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("inf / Foo::Bar(): "), std::string::npos) << lines[3];
    EXPECT_NE(lines[3].find("(2500 msec)"), std::string::npos) << lines[3];
    for (int level : levels)
        EXPECT_EQ(level, eDbgPrintLevelInfo);
}

TEST_F(TraceScopeTest, InactiveScopeStaysInactive)
{
    {
        // Whether a scope writes is settled when it opens. Turning its level on while it lives
        // must not bring a closing line that has no opening one.
        CDbgPrintFunction scope(__PRETTY_FUNCTION__, &s_dbgModule.handle(), eDbgPrintLevelDebug);
        EXPECT_FALSE(scope.IsActive());
        dbgsetflagvalue(s_dbgModule.handle().moduleIndex, eDbgPrintLevelDebug, 1);
    }
    EXPECT_TRUE(lines.empty());

    DbgModuleHandle full{};
    full.moduleIndex = -1;  // module table was full
    // The error level is on, so only the index of -1 can keep this scope inactive.
    CDbgPrintFunction none(__PRETTY_FUNCTION__, &full, eDbgPrintLevelError);
    EXPECT_FALSE(none.IsActive());
}

TEST_F(TraceScopeTest, LongSignatureIsCut)
{
    // More than 300 characters: the end with "tail" must be lost, while the class name in front
    // stays and the return type goes.
    const std::string signature = "void Long::" + std::string(300, 'n') + "tail(int)";
    {
        CDbgPrintFunction scope(signature.c_str(), &s_dbgModule.handle(), eDbgPrintLevelInfo);
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("tail"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\\ Long::nnnn"), std::string::npos) << lines[0];
}

void TracedOnThread(std::atomic<int>& phase, int mine)
{
    NPL_TRACE_SCOPE(eDbgPrintLevelInfo);
    // Both threads are inside their outer scope before either opens the inner one.
    ++phase;
    // Without this wait one thread could finish before the other starts, and a depth shared by
    // both would go unnoticed.
    while (phase.load() < 2) {
    }
    {
        CDbgPrintFunction inner(mine == 0 ? "void ThreadA::Inner()" : "void ThreadB::Inner()", &s_dbgModule.handle(),
                                eDbgPrintLevelInfo);
    }
}

TEST_F(TraceScopeTest, EachThreadHasItsOwnIndentation)
{
    std::atomic<int> phase{0};
    // The fixture's capture is not thread-safe; this one is.
    dbgsetcallback(
        [](void* context, int, const char* line, int length) {
            static std::mutex m;
            std::lock_guard<std::mutex> lock(m);
            static_cast<std::vector<std::string>*>(context)->emplace_back(line, static_cast<size_t>(length));
        },
        &lines);
    std::thread a(TracedOnThread, std::ref(phase), 0), b(TracedOnThread, std::ref(phase), 1);
    a.join();
    b.join();
    // Two threads, two scopes on each, two lines per scope.
    ASSERT_EQ(lines.size(), 8u);
    for (const char* name : {"ThreadA::Inner", "ThreadB::Inner"}) {
        int found = 0;
        for (const auto& line : lines) {
            if (line.find(name) == std::string::npos)
                continue;
            ++found;
            // One level deep on its own thread, never two.
            EXPECT_TRUE(line.find(std::string("inf  \\ ") + name) != std::string::npos ||
                        line.find(std::string("inf  / ") + name) != std::string::npos)
                << line;
        }
        EXPECT_EQ(found, 2) << name;
    }
}

// The child's exit code tells which check failed: 2 for an active scope, 1 for a captured line, 0
// for neither. std::_Exit runs no destructors or exit handlers, so nothing after the check can
// change the answer.
TEST_F(TraceScopeTest, NothingIsWrittenAfterRelease)
{
    // The release cannot be undone in this process: check it in a child.
    EXPECT_EXIT(
        {
            CDbgPrintFunction::NplRelease();
            {
                CDbgPrintFunction scope(__PRETTY_FUNCTION__, &s_dbgModule.handle(), eDbgPrintLevelInfo);
                if (scope.IsActive())
                    std::_Exit(2);
            }
            std::_Exit(lines.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

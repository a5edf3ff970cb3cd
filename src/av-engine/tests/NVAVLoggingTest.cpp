/*
 * Tests the engine's logging, from the log files on disk to the lines left by audio threads. Tests
 * on LogFolder work in a temporary folder and check which files are deleted, renumbered or
 * written; those on LogCapture search the captured program log. Interval-based and deferred
 * logging depend on time, so their tests put a driven clock or sleep in place of the real one.
 * Audio-thread lines take two steps: the marked thread leaves them in a limited number of slots,
 * and a later Flush writes them. The clock and sleep hooks are shared by the process, so a test
 * that replaces one must restore it.
 */
#include "av-engine/NVAVDeferredLog.h"
#include "av-engine/NVAVFileLogger.h"
#include "av-engine/NVAVLogging.h"
#include "av-engine/NVAVSlowLog.h"
#include "device-support/tests/LogCapture.h"
#include "dispatch/Simulation.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/tests/AllocationCounter.h"
#include "portable-core/tests/LockCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <sys/time.h>
#include <thread>
#include <vector>

namespace {

class LogFolder : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        // mkdtemp writes the chosen name into this array, so it has to be a writable copy and not
        // a pointer to the literal.
        char pattern[] = "/tmp/av-engine-logs-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        NplFile_DeleteFolder(folder);
        LogCapture::TearDown();
    }
    // A file whose modification time is age seconds in the past (larger is older).
    void make(const std::string& name, int age, const std::string& content = "")
    {
        // Without given content a file holds its own original name, which lets a test recognise it
        // after a rename. An empty file therefore cannot be made this way.
        const std::string path = folder + "/" + name;
        ASSERT_TRUE(NplFile_WriteTextToFile(path.c_str(), content.empty() ? name.c_str() : content.c_str()));
        // Access and modification time, in that order, counted back from a fixed second. The ages
        // are exact and do not depend on how fast the files are written.
        const timeval times[2] = {{1700000000 - age, 0}, {1700000000 - age, 0}};
        ASSERT_EQ(::utimes(path.c_str(), times), 0);
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        NplFile_EnumFilesInFolder(folder, list, false);
        // Folder enumeration promises no order, but the comparisons with expected lists need one.
        std::sort(list.begin(), list.end());
        return list;
    }
    std::string content(const std::string& name) const
    {
        std::string text;
        NplFile_ReadUTF8StringFromFile(folder + "/" + name, text);
        return text;
    }
    std::string folder;
};

TEST_F(LogFolder, DeletingKeepsTheNewestLogFilesAndNothingElse)
{
    // With a limit of at least one, the smaller of files and maxFiles - 1 stays, which leaves room
    // for one new file within the limit: 7 files with limit 5 leave 4, and 3 files with limit 1
    // leave none. A limit of 0 deletes nothing.
    struct Case {
        int files;
        int64_t maxFiles;
        size_t logFilesLeft;
    };
    for (const Case c : {Case{7, 5, 4}, Case{4, 5, 4}, Case{5, 5, 4}, Case{3, 0, 3}, Case{3, 1, 0}}) {
        NplFile_DeleteFolder(folder);
        NplFile_CreateFolder(folder, true);
        make("Trace.log", 0);
        // The fixed 0 in the name gives two digits only up to 9; the largest case here reaches 6.
        for (int i = 1; i < c.files; ++i)
            make("Trace0" + std::to_string(i) + ".log", i);
        // Both foreign files are older than the logs, so a deletion going by age alone would take
        // them first. They are the + 2 in the expected count.
        make(".hidden", 100);
        make("notes.txt", 200);
        NVAVLog_DeleteOldLogFiles(folder, c.maxFiles);
        std::vector<std::string> left = names();
        EXPECT_EQ(left.size(), c.logFilesLeft + 2) << c.files << " files, max " << c.maxFiles;
        EXPECT_TRUE(NplFile_FileExists(folder + "/.hidden"));
        EXPECT_TRUE(NplFile_FileExists(folder + "/notes.txt"));
        if (c.logFilesLeft > 0) {
            EXPECT_TRUE(NplFile_FileExists(folder + "/Trace.log"));  // the newest stays
        }
    }
}

TEST_F(LogFolder, RenumberingNamesTheNewestOne)
{
    // Twelve logs occupy Trace.log and Trace01 to Trace11, so all new names but Trace12 are still
    // held by a file when the renaming starts. Renaming in the wrong order would overwrite a log,
    // which the contents checked below would reveal.
    make("Trace.log", 0);
    for (int i = 1; i <= 11; ++i)
        make((i <= 9 ? "Trace0" : "Trace") + std::to_string(i) + ".log", i);
    make(".Trace.log", 50, "hidden");
    make("Trace.log.txt", 60, "foreign");
    NVAVLog_RenameOldLogFiles(folder);
    // A leading dot or a further extension keeps a file out of the renumbering.
    std::vector<std::string> expected = {".Trace.log", "Trace.log.txt"};
    for (int n = 1; n <= 12; ++n)
        expected.push_back((n <= 9 ? "Trace0" : "Trace") + std::to_string(n) + ".log");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    // Each log moves up by one: the newest, Trace.log, becomes 01, and the oldest, 11, becomes 12.
    EXPECT_EQ(content("Trace01.log"), "Trace.log");
    EXPECT_EQ(content("Trace02.log"), "Trace01.log");
    EXPECT_EQ(content("Trace12.log"), "Trace11.log");
    EXPECT_EQ(content(".Trace.log"), "hidden");
}

TEST_F(LogFolder, FilesOfOneSecondAreAllKept)
{
    // Equal times give no order, so the old names decide: Trace.log comes before Trace01.log, as
    // '.' sorts before '0'. Code keyed on the time alone would keep one file of the three.
    make("Trace.log", 0);
    make("Trace01.log", 0);
    make("Trace02.log", 0);
    NVAVLog_RenameOldLogFiles(folder);
    EXPECT_EQ(names(), (std::vector<std::string>{"Trace01.log", "Trace02.log", "Trace03.log"}));
    EXPECT_EQ(content("Trace01.log"), "Trace.log");
    EXPECT_EQ(content("Trace03.log"), "Trace02.log");
}

TEST_F(LogFolder, InitLogFileCreatesAMissingFolderAndWritesTraceLog)
{
    // Neither Logs nor Engine exists yet, so both levels have to be created.
    const std::string logs = folder + "/Logs/Engine";
    NVAVLog::NVAVInitLogFile(logs, 5);
    EXPECT_TRUE(NplFile_FolderExists(logs));
    NVAVLog_SectionMarker("Start");
    // These three calls stand ahead of the ASSERT, which on failure would leave the test and skip
    // them.
    dbgForgetLogFilePath();
    dbgcommand("addtag");
    dbgcommand("nothreadid");
    std::string text;
    ASSERT_TRUE(NplFile_ReadUTF8StringFromFile(logs + "/Trace.log", text));
    EXPECT_NE(text.find("#### SECTION: Start\n" + std::string(68, '=')), std::string::npos);
}

TEST_F(LogFolder, ALongFolderPathIsNotCut)
{
    // The path has 26 + 1 + 120 + 1 + 120 = 268 characters, more than a 256-byte buffer holds,
    // while each single name stays below the 255 that common file systems allow.
    const std::string logs = folder + "/" + std::string(120, 'a') + "/" + std::string(120, 'b');
    NVAVLog::NVAVInitLogFile(logs, 5);
    NVAVLog_SectionMarker("Long");
    dbgForgetLogFilePath();
    dbgcommand("addtag");
    dbgcommand("nothreadid");
    EXPECT_TRUE(NplFile_FileExists(logs + "/Trace.log"));
}

TEST_F(LogCapture, SectionMarkerFollowsTheModuleSwitch)
{
    dbgcommand("NVAVLogging INF:0");
    NVAVLog_SectionMarker("Hidden");
    EXPECT_FALSE(has("Hidden", eDbgPrintLevelInfo));
    dbgcommand("NVAVLogging INF:1");
    NVAVLog_SectionMarker("Shown");
    EXPECT_TRUE(has("\n\n\n" + std::string(68, '=') + "\n#### SECTION: Shown\n", eDbgPrintLevelInfo));
}

TEST_F(LogCapture, SlowLogByCountLogsEveryHundredthCall)
{
    NVAVSlowLog slow(100, eDbgPrintLevelWarning);
    std::vector<int> due;
    // Log returns true for a call it writes. With a count of 100 these are calls 1, 101 and 201,
    // and the later two each report the 99 calls skipped between. Calls 202 to 250 are skipped
    // without a report so far.
    for (int call = 1; call <= 250; ++call)
        if (slow.Log("Producer", "buffer %d dropped", call))
            due.push_back(call);
    EXPECT_EQ(due, (std::vector<int>{1, 101, 201}));
    ASSERT_EQ(count("(SLOW:", eDbgPrintLevelWarning), 3);
    EXPECT_TRUE(has("buffer 1 dropped (SLOW: first call)", eDbgPrintLevelWarning));
    EXPECT_TRUE(has("buffer 101 dropped (SLOW: 99 logs skipped)", eDbgPrintLevelWarning));
    EXPECT_TRUE(has("buffer 201 dropped (SLOW: 99 logs skipped)", eDbgPrintLevelWarning));
    EXPECT_TRUE(has("Producer", eDbgPrintLevelWarning));
    EXPECT_TRUE(has("NVAVLogging", eDbgPrintLevelWarning));
}

TEST(SlowLogOnAudioThreads, AnUndueCallAllocatesNothing)
{
    NVAVSlowLog byCount(1000, eDbgPrintLevelDebug);
    NVAVSlowLog byInterval(NVAVDuration::OneHour(), eDbgPrintLevelDebug, false);
    // The first call of each is due and may allocate, so both are made before the counter starts.
    // The 500 calls that follow stay below the count of 1000 and, in a normal run, far inside the
    // hour.
    byCount.Log("render", "first");
    byInterval.Log("render", "first");
    AllocationCounter counter;
    for (int i = 0; i < 500; ++i) {
        EXPECT_FALSE(byCount.Log("render", "late by %d frames", i));
        EXPECT_FALSE(byInterval.Log("render", "late by %d frames", i));
    }
    EXPECT_EQ(counter.count(), 0);
}

// The position of the first captured line holding the text; -1 when none does.
long FirstLineWith(const std::vector<std::pair<int, std::string>>& lines, const std::string& text)
{
    // The level is not looked at. A caller that passes the captured lines must hold linesMutex
    // meanwhile.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].second.find(text) != std::string::npos)
            return long(i);
    return -1;
}

// The audio-thread queue keeps kLinesPerSecond lines a second of host time: a driven clock keeps
// a test's burst within one second and moves it on when the test asks.
class DrivenLogSecond {
public:
    DrivenLogSecond()
    {
        // The clock is switched before the budget is reset, so that the new budget is counted in
        // driven time.
        DispatchSimulation::useDrivenClock();
        NVAVDeferredLog::Flush();  // what earlier tests may have left
        NVAVDeferredLog::ResetBudget();
    }
    // Runs on an early return too, so a failed ASSERT does not leave later tests on the driven
    // clock.
    ~DrivenLogSecond() { DispatchSimulation::useRealClock(); }
    DrivenLogSecond(const DrivenLogSecond&) = delete;
    DrivenLogSecond& operator=(const DrivenLogSecond&) = delete;
};

TEST_F(LogCapture, OnAMarkedThreadLinesWaitForTheFlushWithoutAllocationOrLock)
{
    const DrivenLogSecond second;
    NVAVSlowLog everySecond(2, eDbgPrintLevelWarning);
    // Starting at -1 makes the checks for 0 fail if the thread never stored a result.
    long allocations = -1;
    long locks = -1;
    std::thread audio([&] {
        // The mark is set before the counters start, so its own set-up is not charged to the log
        // calls. The counts are stored on this thread and read only after the join.
        const NVAVDeferredLog::ThreadScope marked;
        AllocationCounter allocationCounter;
        LockCounter lockCounter;
        for (int i = 0; i < 5; ++i)
            everySecond.Log("render", "late by %d frames", i);
        NVAVDeferredLog::Print(eDbgPrintLevelError, NPL_DBG_PRODUCT, "NVAVLogging", "render", "plain %d", 7);
        allocations = allocationCounter.count();
        locks = lockCounter.count();
    });
    audio.join();
    EXPECT_EQ(allocations, 0);
    // Where locks cannot be counted, the claim about them goes unchecked.
    if (LockCounting::available()) {
        EXPECT_EQ(locks, 0);
    }
    EXPECT_FALSE(has("late by", eDbgPrintLevelWarning)) << "nothing written before the flush";
    EXPECT_FALSE(has("plain 7", eDbgPrintLevelError));

    // With a count of 2, calls i = 0, 2 and 4 are due; these three lines and the plain one make
    // four.
    EXPECT_EQ(NVAVDeferredLog::Flush(), 4);
    const std::string texts[] = {"late by 0 frames (SLOW: first call)", "late by 2 frames (SLOW: 1 logs skipped)",
                                 "late by 4 frames (SLOW: 1 logs skipped)"};
    long previous = -1;
    for (const std::string& text : texts) {
        EXPECT_EQ(count(text, eDbgPrintLevelWarning), 1) << text;
        std::lock_guard<std::mutex> guard(linesMutex);
        const long at = FirstLineWith(lines, text);
        // A missing text gives -1, which cannot exceed previous, so absence fails here just as a
        // wrong order does.
        EXPECT_GT(at, previous) << text << ": in the order they were left";
        previous = at;
    }
    EXPECT_TRUE(has("NVAVLogging", eDbgPrintLevelWarning));
    EXPECT_TRUE(has("render", eDbgPrintLevelWarning));
    EXPECT_EQ(count("plain 7", eDbgPrintLevelError), 1);
    EXPECT_EQ(NVAVDeferredLog::Flush(), 0);

    // Unmarked threads write at once; a post waits for the flush on any thread.
    NVAVDeferredLog::Print(eDbgPrintLevelError, NPL_DBG_PRODUCT, "NVAVLogging", "control", "plain %d", 8);
    EXPECT_EQ(count("plain 8", eDbgPrintLevelError), 1);
    NVAVDeferredLog::Post(eDbgPrintLevelError, NPL_DBG_PRODUCT, "NVAVLogging", "control", "posted %d", 9);
    EXPECT_FALSE(has("posted 9", eDbgPrintLevelError));
    EXPECT_EQ(NVAVDeferredLog::Flush(), 1);
    EXPECT_EQ(count("posted 9", eDbgPrintLevelError), 1);
}

// Lines over a second's budget, and lines finding every slot taken (the budgets of several
// seconds before a flush), are counted as left out.
TEST_F(LogCapture, AMarkedThreadsLinesBeyondTheBudgetOrTheSlotsAreLeftOut)
{
    // The first case goes 3 lines over the budget of one second. The second stays within the
    // budget in each of four seconds, so only the slots can run out. It needs kRecords to be
    // smaller than four budgets, and the first needs it to be at least one budget; keep this in
    // mind when changing either constant.
    struct Case {
        int seconds;
        int linesPerSecond;
        int kept;
    };
    const Case cases[] = {
        {1, NVAVDeferredLog::kLinesPerSecond + 3, NVAVDeferredLog::kLinesPerSecond},
        {4, NVAVDeferredLog::kLinesPerSecond, NVAVDeferredLog::kRecords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const DrivenLogSecond second;
        {
            // The searches below go over all captured lines, so those of the previous case have to
            // go first.
            std::lock_guard<std::mutex> guard(linesMutex);
            lines.clear();
        }
        // The counter runs on across cases and tests, so only its growth is compared.
        const uint64_t droppedBefore = NVAVDeferredLog::DroppedLines();
        std::thread audio([&] {
            const NVAVDeferredLog::ThreadScope marked;
            for (int s = 0, i = 0; s < c.seconds; ++s) {
                if (s > 0)
                    DispatchSimulation::advanceClock(1'000'000'000ull);
                for (int n = 0; n < c.linesPerSecond; ++n, ++i)
                    NVAVDeferredLog::Print(eDbgPrintLevelWarning, NPL_DBG_PRODUCT, "NVAVLogging", "render", "line %d.",
                                           i);
            }
        });
        audio.join();
        const int leftOut = c.seconds * c.linesPerSecond - c.kept;
        EXPECT_EQ(NVAVDeferredLog::DroppedLines() - droppedBefore, uint64_t(leftOut));
        EXPECT_EQ(NVAVDeferredLog::Flush(), c.kept);
        EXPECT_TRUE(has("line 0.", eDbgPrintLevelWarning));
        // The earliest lines are kept and later ones refused, so the kept numbers run from 0 to
        // kept - 1 without a gap.
        EXPECT_TRUE(has("line " + std::to_string(c.kept - 1) + ".", eDbgPrintLevelWarning));
        EXPECT_FALSE(has("line " + std::to_string(c.kept) + ".", eDbgPrintLevelWarning));
        EXPECT_EQ(count(std::to_string(leftOut) + " audio-thread log lines left out", eDbgPrintLevelWarning), 1);
    }
}

// The clock and sleep lambdas below capture nothing, so they share their values with the tests
// through these variables.
int64_t gNow = 0;
std::vector<int64_t> gSleeps;

TEST_F(LogCapture, SlowLogByIntervalUsesTheHostClock)
{
    NVAVSlowLog::sHostTimeMicroseconds = [] { return gNow; };
    gNow = 5'000'000;
    {
        NVAVSlowLog slow(NVAVDuration::OneSecond(), eDbgPrintLevelInfo, false);
        EXPECT_TRUE(slow.Log("f", "first"));
        // One microsecond short of the interval is too early, and exactly one second is due: the
        // limit itself counts. The early call is the one reported as skipped.
        gNow += 999'999;
        EXPECT_FALSE(slow.Log("f", "early"));
        gNow += 1;
        EXPECT_TRUE(slow.Log("f", "late"));
        EXPECT_TRUE(has("late (SLOW: 1 logs skipped, interval 1.00s)", eDbgPrintLevelInfo));

        // Below 101 ms only the first call is due.
        NVAVSlowLog fast(NVAVDuration(100'000), eDbgPrintLevelInfo, false);
        EXPECT_TRUE(fast.Log("f", "x"));
        gNow += 10'000'000;
        EXPECT_FALSE(fast.Log("f", "x"));
    }
    // Restored after the block, when both log objects are gone, so neither sees driven and real
    // time mixed.
    NVAVSlowLog::sHostTimeMicroseconds = [] { return NVAVGetHostTime().Microseconds(); };
}

TEST_F(LogCapture, DelayedSlowLogReportsTheBurstAfterOneInterval)
{
    // The worker waits on a gate in place of sleeping; the test opens it once the worker is there.
    static std::mutex gate;
    static std::mutex stateMutex;
    static std::condition_variable entered;
    static bool sleeping;
    sleeping = false;  // each run of the test starts afresh (--gtest_repeat)
    gSleeps.clear();
    // Held until the burst is over. The worker cannot get past its sleep before that, so no
    // emission can fall between the five calls and split the count.
    gate.lock();
    NVAVSlowLog::sSleepMicroseconds = [](int64_t us) {
        {
            // This lock is released before the worker blocks on the gate; otherwise the test could
            // not read sleeping, and both would wait for each other.
            std::lock_guard<std::mutex> lock(stateMutex);
            gSleeps.push_back(us);
            sleeping = true;
        }
        entered.notify_all();
        std::lock_guard<std::mutex> wait(gate);
    };
    {
        NVAVSlowLog slow(NVAVDuration::TenSeconds(), eDbgPrintLevelInfo, true);
        for (int i = 1; i <= 5; ++i)
            slow.Log("Observer", "device %d", i);
        {
            std::unique_lock<std::mutex> lock(stateMutex);
            // The predicate covers a worker that arrived and notified before the test began to
            // wait.
            ASSERT_TRUE(entered.wait_for(lock, std::chrono::seconds(10), [] { return sleeping; }));
        }
        gate.unlock();
    }  // the destructor waits for the emission in progress
    // Five calls cause one sleep of the full interval, so a burst shares one emission. That
    // emission carries the text of the last call, "device 5", and counts all five as skipped.
    ASSERT_EQ(gSleeps, (std::vector<int64_t>{10'000'000}));
    EXPECT_EQ(count("(SLOW:", eDbgPrintLevelInfo), 1);
    EXPECT_TRUE(has("device 5 (SLOW: 5 logs skipped within the last 10.00s)", eDbgPrintLevelInfo));
    NVAVSlowLog::sSleepMicroseconds = [](int64_t us) { ::usleep(useconds_t(uint32_t(us))); };
}

TEST_F(LogFolder, FileLoggerKeepsNineOlderFilesOfItsOwnForm)
{
    // All twelve files get the same modification time, so their age can be told only by the date
    // in the name.
    for (int i = 0; i < 12; ++i)
        make("2020-01-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + " 10-00-00.log", 0);
    make("notes.log", 0);
    NVAVFileLogger logger;
    logger.Trace(eDbgPrintLevelWarning, "before %d", 1);  // no file yet: only the program log
    EXPECT_TRUE(has("before 1", eDbgPrintLevelWarning));
    ASSERT_TRUE(logger.Open(folder, "ignored"));
    logger.Trace(eDbgPrintLevelWarning, "written %s", "here");
    EXPECT_TRUE(logger.Close());
    std::vector<std::string> left = names();
    // Nine older files and the new one make ten. Of the twelve dated files the three oldest go, so
    // 01-03 is gone and 01-04 is the oldest left. notes.log lacks the dated form and is neither
    // counted nor deleted.
    EXPECT_EQ(std::count_if(left.begin(), left.end(), NVAVFileLogger::IsLogFileName), 10);
    EXPECT_FALSE(NplFile_FileExists(folder + "/2020-01-03 10-00-00.log"));
    EXPECT_TRUE(NplFile_FileExists(folder + "/2020-01-04 10-00-00.log"));
    EXPECT_TRUE(NplFile_FileExists(folder + "/notes.log"));
    // notes.log would sort after the names that begin with a digit and so be taken for the newest
    // file.
    std::erase_if(left, [](const std::string& name) { return !NVAVFileLogger::IsLogFileName(name); });
    const std::string newest = left.back();  // this run's file: the latest date
    EXPECT_NE(content(newest).find(" wrn written here\n"), std::string::npos) << newest;
}

TEST(SafeFormattingTest, CutsAtTheBufferSize)
{
    char buffer[8];
    // The variadic lambda supplies the va_list that SafeFormatting takes.
    auto format = [&](const char* f, ...) {
        va_list args;
        va_start(args, f);
        const bool ok = SafeFormatting(buffer, sizeof buffer, f, args);
        va_end(args);
        return ok;
    };
    // The full text "abcdef-42" has 9 characters; 8 bytes hold 7 of them and the terminating zero.
    // Cutting still counts as success.
    EXPECT_TRUE(format("%s-%d", "abcdef", 42));
    EXPECT_STREQ(buffer, "abcdef-");
}

}  // namespace

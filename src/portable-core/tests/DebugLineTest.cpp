/*
 * Checks the text a log call produces, column by column, and then the places it can go: a
 * callback, a file, standard output and a UDP syslog socket. Most tests change switches in the
 * process-wide sDbgSettings, send a line through the fixture's log() and compare the result with
 * what the callback left in lines and levels. Switches must be set before the call whose line they
 * shape. The sink tests read back the file, the captured output or the datagram, often taking the
 * callback's copy of the line as the reference.
 */
#include "AllocationCounter.h"
#include "LoggerFixture.h"

#include "portable-core/log/DebugSinks.h"
#include "portable-core/threads/ThreadIds.h"
#include "portable-core/time/NplTime.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Fills up with spaces on the right but never shortens: pad("Mod", 30) appends 27 spaces, while
// text of 30 or more characters comes back unchanged.
std::string pad(std::string text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// The offset is a sign and four digits without a colon, such as +0200, and the space that
// separates the stamp from the next column belongs to the pattern.
const char kTimeStamp[] = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d{4} )";

TEST_F(LoggerTest, FullLineLayout)
{
    // The function is given as a full signature; the return type and the parameter list must be
    // gone from the printed column.
    log(2, "NVTSApplicationController",
        "void NVTSApplicationController::Init(bool, bool, const QString &)", "started %d", 7);
    ASSERT_EQ(lines.size(), 1u);
    // The module name has 25 characters and gets 5 spaces; "NVTSApplicationController::Init(): "
    // has 35 and gets 13.
    const std::string expectedTail = pad("NVTSApplicationController", 30) + " inf " +
                                     pad("NVTSApplicationController::Init(): ", 48) + "started 7\n";
    // The dot does not match a line feed, so this also proves that the only line feed is the one
    // at the end. The columns are compared as plain text below, which spares escaping their
    // parentheses.
    EXPECT_TRUE(std::regex_match(lastLine(), std::regex(std::string(kTimeStamp) + ".*\n")))
        << lastLine();
    // Must stop the test here if the line is too short: the unsigned subtraction below would wrap
    // and substr() would throw.
    ASSERT_GE(lastLine().size(), expectedTail.size());
    EXPECT_EQ(lastLine().substr(lastLine().size() - expectedTail.size()), expectedTail);
    EXPECT_EQ(levels.back(), 2);
}

TEST_F(LoggerTest, ColumnTable)
{
    // Without the time stamp nothing in the line varies from run to run, so whole lines can be
    // compared.
    sDbgSettings.timeStamp = false;
    // An absent module still takes its 30 columns plus the separating space.
    const std::string spaces31(31, ' ');
    // Longer than the module column can grow: 63 of the 70 characters are expected, followed
    // directly by the level without a space.
    const std::string long70(70, 'M');
    struct Case {
        int level;
        const char* module;
        const char* function;
        const char* message;
        std::string expected;
    };
    // Levels 0 to 3 print a three-letter name; 7 and -1 leave those three places blank, which
    // gives five spaces in a row. A null function drops its column altogether. A leading "/" or
    // "\" mark survives the removal of the return type, and a bracketed selector is kept whole. A
    // message that already ends in a line feed or carriage return gets no further line feed. The
    // last function text is 61 characters long, so it overruns its 48 columns uncut.
    const Case cases[] = {
        {0, "Mod", "int dbgcommand(const char *)", "x",
         pad("Mod", 30) + " ERR " + pad("dbgcommand(): ", 48) + "x\n"},
        {1, "Mod", "const char *Foo::Name() const", "x",
         pad("Mod", 30) + " wrn " + pad("Foo::Name(): ", 48) + "x\n"},
        {3, "Mod", "-[Class selector:with:]", "x",
         pad("Mod", 30) + " dbg " + pad("-[Class selector:with:]: ", 48) + "x\n"},
        {2, "Mod", "  / void Foo::Bar(int)", "x",
         pad("Mod", 30) + " inf " + pad("  / Foo::Bar(): ", 48) + "x\n"},
        {2, "Mod", " \\ static Foo &Foo::instance()", "x",
         pad("Mod", 30) + " inf " + pad(" \\ Foo::instance(): ", 48) + "x\n"},
        {2, "Mod", "char **Foo::argv()", "x",
         pad("Mod", 30) + " inf " + pad("Foo::argv(): ", 48) + "x\n"},
        {2, "Mod", "Foo::Foo()", "x", pad("Mod", 30) + " inf " + pad("Foo::Foo(): ", 48) + "x\n"},
        {2, "Mod", "plain", "x", pad("Mod", 30) + " inf " + pad("plain(): ", 48) + "x\n"},
        {7, "Mod", "", "x", pad("Mod", 30) + "     x\n"},
        {-1, "Mod", nullptr, "x", pad("Mod", 30) + "     x\n"},
        {0, nullptr, nullptr, "x", spaces31 + "ERR x\n"},
        {0, "", nullptr, "x", spaces31 + "ERR x\n"},
        {0, long70.c_str(), nullptr, "x", std::string(63, 'M') + "ERR x\n"},
        {0, "Mod", nullptr, "ends\n", pad("Mod", 30) + " ERR ends\n"},
        {0, "Mod", nullptr, "ends\r", pad("Mod", 30) + " ERR ends\r"},
        {0, "Mod",
         "void AVeryLongClassNameForTheColumn::AndAnEvenLongerMethodName(int)", "x",
         pad("Mod", 30) + " ERR AVeryLongClassNameForTheColumn::AndAnEvenLongerMethodName(): x\n"},
    };
    for (const auto& c : cases) {
        // Emptied for each case so that the size check proves one call gives exactly one line.
        lines.clear();
        log(c.level, c.module, c.function, "%s", c.message);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lastLine(), c.expected) << "function " << (c.function ? c.function : "(null)");
    }
}

TEST_F(LoggerTest, SwitchedColumns)
{
    sDbgSettings.timeStamp = false;
    struct Case {
        // A plain function pointer is enough, since the lambdas capture nothing and change only
        // global settings.
        void (*set)();
        std::string expected;
    };
    // Switching off the module column also removes its separating space, while switching off the
    // level leaves one space between module and function. Without pureFunctionName the return type
    // stays, but the parameters are still cut to "()".
    const Case cases[] = {
        {[] { sDbgSettings.moduleColumn = false; }, "inf " + pad("Foo::Bar(): ", 48) + "m\n"},
        {[] { sDbgSettings.levelColumn = false; }, pad("M", 30) + " " + pad("Foo::Bar(): ", 48) + "m\n"},
        {[] { sDbgSettings.functionName = false; }, pad("M", 30) + " inf m\n"},
        {[] { sDbgSettings.pureFunctionName = false; },
         pad("M", 30) + " inf " + pad("void Foo::Bar(): ", 48) + "m\n"},
        {[] { sDbgSettings.functionMinLength = false; }, pad("M", 30) + " inf Foo::Bar(): m\n"},
        {[] {
             sDbgSettings.moduleColumn = false;
             sDbgSettings.levelColumn = false;
             sDbgSettings.functionName = false;
         },
         "m\n"},
    };
    for (const auto& c : cases) {
        // Runs the fixture's set-up again so that the switch turned off by one case is back on for
        // the next; the expected texts rely on only one change at a time, apart from the last
        // case.
        SetUp();
        sDbgSettings.timeStamp = false;
        c.set();
        lines.clear();
        log(2, "M", "void Foo::Bar(int)", "m");
        EXPECT_EQ(lastLine(), c.expected);
    }

    SetUp();
    sDbgSettings.timeStamp = false;
    sDbgSettings.threadId = true;
    log(2, "M", nullptr, "m");
    char id[16];
    // The thread id is right-aligned in six places and comes before the module column. Even the
    // longest int takes 11 characters, so with the space and the terminator 13 of the 16 bytes are
    // used.
    std::snprintf(id, sizeof id, "%6d ", NplThreading_GetThreadId());
    EXPECT_EQ(lastLine(), id + pad("M", 30) + " inf m\n");

    // An empty line gets no line feed.
    sDbgSettings.threadId = false;
    // With these columns off and a null function, nothing but the message can contribute to the
    // line.
    sDbgSettings.moduleColumn = false;
    sDbgSettings.levelColumn = false;
    log(2, "M", nullptr, "%s", "");
    EXPECT_EQ(lastLine(), "");
}

TEST_F(LoggerTest, OverlongMessagesStillEndWithALineFeed)
{
    // Larger than the longest line the logger emits, so the message has to be cut.
    const std::string big(5000, 'x');
    log(0, "Mod", "void f()", "%s", big.c_str());
    // The limit of 4095 covers the columns, the message and the line feed together. The message
    // gives way, not the line feed; otherwise the next line would be glued to this one.
    EXPECT_EQ(lastLine().size(), 4095u);
    EXPECT_EQ(lastLine().back(), '\n');

    // With colours on, the cut must also leave room for the reset sequence, or a terminal would
    // stay coloured after the line.
    sDbgSettings.levelColours = true;
    log(0, "Mod", "void f()", "%s", big.c_str());
    EXPECT_LE(lastLine().size(), 4095u);
    // The reset is four characters, ESC, "[", "0" and "m"; with the line feed that makes the five
    // compared here.
    EXPECT_EQ(lastLine().substr(lastLine().size() - 5), "\x1b[0m\n");
}

TEST_F(LoggerTest, LevelColoursWrapTheMessageAndReset)
{
    sDbgSettings.timeStamp = false;
    sDbgSettings.levelColours = true;
    struct Case {
        int level;
        const char* message;
        std::string expected;
    };
    // The colour starts after the columns, so only the message is tinted. Trailing spaces,
    // carriage returns and line feeds are removed before the reset and one line feed is put after
    // it: "boom  \n" becomes "boom", reset, line feed. Level 3 and the unknown level 7 get no
    // colour codes at all.
    const Case cases[] = {
        {0, "boom  \n", pad("M", 30) + " ERR \x1b[1;31mboom\x1b[0m\n"},
        {1, "careful", pad("M", 30) + " wrn \x1b[1;33mcareful\x1b[0m\n"},
        {2, "note\r\n", pad("M", 30) + " inf \x1b[1;34mnote\x1b[0m\n"},
        {3, "plain\n", pad("M", 30) + " dbg plain\n"},
        {7, "plain", pad("M", 30) + "     plain\n"},
    };
    for (const auto& c : cases) {
        log(c.level, "M", nullptr, "%s", c.message);
        EXPECT_EQ(lastLine(), c.expected) << c.level;
    }
}

TEST_F(LoggerTest, ReferenceAndDeltaTimes)
{
    sDbgSettings.timeStamp = false;
    sDbgSettings.moduleColumn = false;
    sDbgSettings.levelColumn = false;
    // The reference time is kept in microseconds, hence the division of the nanosecond clock by
    // 1000.
    const int64_t now = NplGetTimeOfDayNanoseconds() / 1000;
    // 61000005 microseconds split into 61 s, 0 ms and 5 us. Milliseconds and microseconds are
    // padded with spaces to three places, so the column starts out as "61.  0.  5".
    sDbgSettings.referenceTime = now - 61000005;
    log(2, "M", nullptr, "m");
    // 61 s and 0 ms have passed, plus however long the call itself took.
    EXPECT_TRUE(std::regex_match(lastLine(), std::regex(R"(61\.[ \d]{2}\d\.[ \d]{2}\d m\n)")))
        << lastLine();
    // Taken afresh: the first line and its check take a while in an instrumented build.
    sDbgSettings.referenceTime = NplGetTimeOfDayNanoseconds() / 1000 - 1234000;
    log(2, "M", nullptr, "m");
    // 1234000 microseconds are 1 s and 234 ms, with the seconds padded to two places. The pattern
    // accepts up to 1.299, which leaves about 65 ms for the call itself.
    EXPECT_TRUE(std::regex_match(lastLine(), std::regex(R"( 1\.2[3-9]\d\.[ \d]{2}\d m\n)")))
        << lastLine();

    // Zero switches the elapsed-time column off, so only the delta can show up in the following
    // lines.
    sDbgSettings.referenceTime = 0;
    sDbgSettings.deltaTime = true;
    // Zero stands for "no line yet": the first line prints no delta and becomes the starting point
    // for the second.
    sDbgSettings.previousLineTime = 0;
    log(2, "M", nullptr, "first");
    EXPECT_EQ(lastLine(), "first\n");
    log(2, "M", nullptr, "second");
    // The two calls follow each other directly, so the delta must stay below one second.
    EXPECT_TRUE(std::regex_match(lastLine(), std::regex(R"( 0\.[ \d]{2}\d\.[ \d]{2}\d second\n)")))
        << lastLine();
}

TEST_F(LoggerTest, LevelFiltersKeepOnlyMatchingLines)
{
    sDbgSettings.timeStamp = false;
    // The word is searched without regard to case, in the message as well as in the function name,
    // and only for the given level.
    dbgsetfilter("mixer", 3);
    log(3, "M", "void Foo::Bar()", "the Mixer started");
    log(3, "M", "void Foo::Bar()", "something else");
    log(3, "M", "void MIXER::Run()", "from the function name");
    log(2, "M", "void Foo::Bar()", "info is not filtered");
    // Of the four lines only "something else" is dropped; the level 2 line passes although the
    // word is absent.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("the Mixer started"), std::string::npos);
    EXPECT_NE(lines[1].find("from the function name"), std::string::npos);
    EXPECT_NE(lines[2].find("info is not filtered"), std::string::npos);

    dbgsetfilter("", 3);
    log(3, "M", nullptr, "unfiltered again");
    // The three earlier lines are still stored, so the new one makes four.
    EXPECT_EQ(lines.size(), 4u);

    // A dropped line does not count as the previous line of the delta time.
    sDbgSettings.deltaTime = true;
    sDbgSettings.previousLineTime = 0;
    dbgsetfilter("never", 1);
    log(1, "M", nullptr, "dropped");
    // If a dropped line moved this time, the next visible line would show a delta measured from a
    // line nobody saw.
    EXPECT_EQ(sDbgSettings.previousLineTime.load(), 0);
}

TEST_F(LoggerTest, FunctionNameFilterDropsTheColumnOnly)
{
    sDbgSettings.timeStamp = false;
    // Messages that match this text lose their function column, padding included, but are still
    // written. Unlike with dbgsetfilter(), case counts: "tick 1" matches and "Tick 2" does not.
    std::snprintf(sDbgSettings.functionNameFilter, sizeof sDbgSettings.functionNameFilter, "tick");
    log(2, "M", "void Clock::run()", "tick 1");
    EXPECT_EQ(lastLine(), pad("M", 30) + " inf tick 1\n");
    log(2, "M", "void Clock::run()", "Tick 2");
    EXPECT_EQ(lastLine(), pad("M", 30) + " inf " + pad("Clock::run(): ", 48) + "Tick 2\n");
}

// Receives lines without allocating, so that only the line path itself is counted.
void countLine(void* context, int, const char*, int length)
{
    *static_cast<int*>(context) += length > 0;
}

TEST_F(LoggerTest, TheLinePathDoesNotAllocate)
{
    // Counts delivered lines; an int is all the callback needs to update.
    int received = 0;
    dbgsetcallback(&countLine, &received);
    // Turns on the optional parts as well, so that their formatting falls inside the counted
    // stretch.
    sDbgSettings.levelColours = true;
    sDbgSettings.threadId = true;
    sDbgSettings.deltaTime = true;
    sDbgSettings.referenceTime = 1;
    dbgsetfilter("Mixer", 3);

    char path[] = "/tmp/tessaro-logline-XXXXXX";
    // mkstemp() fills in the X characters and creates the file. Its descriptor is closed at once
    // because the sink opens the path by itself.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // A heap copy, since the setting would otherwise point into this function's stack after the
    // test returns.
    sDbgSettings.logFilePath = strdup(path);
    sDbgSettings.sinks = kDbgSinkCallback | kDbgSinkLogFile;
    log(2, "Warm", "void Foo::Bar(int)", "warm-up %d", 1);  // zone rules and the file open once

    // Declared outside the block so that the result is checked after the counter has gone, away
    // from gtest's own work.
    long allocations;
    {
        AllocationCounter counter;
        log(0, "Module", "void NVTSApplicationController::Init(bool, bool, const QString &)",
            "value %d of %s at %.3f", 42, "text", 1.5);
        log(3, "Module", "  / void Foo::Bar(int)", "the Mixer ran");
        log(3, "Module", "void Foo::Bar(int)", "filtered out");
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
    // The warm-up line and the first two counted ones arrive; the third lacks "Mixer" and is
    // dropped, so the filter's rejecting path is measured too.
    EXPECT_EQ(received, 3);
    {
        AllocationCounter counter;  // the counter itself sees allocations
        // The volatile pointer keeps the compiler from removing the malloc and free pair, which
        // would leave nothing to count.
        void* volatile block = std::malloc(64);
        std::free(block);
        EXPECT_EQ(counter.count(), 1);
    }
    unlink(path);
}

// --- Sinks ------------------------------------------------------------------------------

TEST_F(LoggerTest, FileSinkAppendsOwnerOnlyAndRefusesSymlinks)
{
    char folder[] = "/tmp/tessaro-logfile-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The space in the name checks that the path is used literally.
    const std::string path = std::string(folder) + "/a b.log";
    sDbgSettings.logFilePath = strdup(path.c_str());
    // The callback runs beside the file so that lines holds the exact text expected in the file.
    sDbgSettings.sinks = kDbgSinkCallback | kDbgSinkLogFile;
    sDbgSettings.timeStamp = false;
    log(2, "M", nullptr, "one");
    log(1, "M", nullptr, "two\n");

    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    // The second line must follow the first. The message that brings its own line feed must not
    // produce a blank line.
    EXPECT_EQ(content.str(), lines[0] + lines[1]);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the owner may read or write the log.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const int fd = sDbgSettings.logFileDescriptor.load();
    ASSERT_GE(fd, 0);
    // Close-on-exec keeps the log descriptor from being inherited by programs the process starts.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

    // A planted link is not followed: nothing reaches its target.
    const std::string target = std::string(folder) + "/target";
    const std::string link = std::string(folder) + "/link.log";
    { std::ofstream(target) << ""; }
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The old path has to be forgotten before a new one is set, so that the next line opens afresh
    // instead of writing through the descriptor already held.
    dbgForgetLogFilePath();
    sDbgSettings.logFilePath = strdup(link.c_str());
    log(2, "M", nullptr, "not through the link");
    EXPECT_EQ(sDbgSettings.logFileDescriptor.load(), kDbgClosed);
    struct stat targetInfo;
    ASSERT_EQ(stat(target.c_str(), &targetInfo), 0);
    EXPECT_EQ(targetInfo.st_size, 0);

    // rmdir() succeeds only on an empty folder, so the link, its target and the log are removed
    // first.
    dbgForgetLogFilePath();
    unlink(link.c_str());
    unlink(target.c_str());
    unlink(path.c_str());
    rmdir(folder);
}

TEST_F(LoggerTest, ThreadsRacingForTheFirstLineOpenTheFileOnce)
{
    char folder[] = "/tmp/tessaro-lograce-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/race.log";
    sDbgSettings.logFilePath = strdup(path.c_str());
    // Leaves the callback out, so the threads do not all append to the fixture's vector.
    sDbgSettings.sinks = kDbgSinkLogFile;
    sDbgSettings.timeStamp = false;
    constexpr int kThreads = 8;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    // No line is written beforehand, so the first lines of all threads compete to open the file.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                dbgprintf_(2, "npl", "Race", "void race()", "thread %d line %d", t, i);
        });
    for (auto& thread : threads)
        thread.join();

    std::ifstream in(path);
    std::string line;
    int count = 0;
    const std::string prefix = pad("Race", 30) + " inf " + pad("race(): ", 48);
    // A single digit is enough for the thread number, which runs from 0 to 7.
    const std::regex message(R"(thread \d line \d+)");
    while (std::getline(in, line)) {
        ++count;
        // Every line must start with the full columns and hold exactly one message; two writes
        // mixed together would break one of these checks.
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        EXPECT_TRUE(std::regex_match(line.substr(prefix.size()), message)) << line;
    }
    // 8 threads times 50 lines give 400: none lost, none split.
    EXPECT_EQ(count, kThreads * kLines);
    // This stream has the same file open and would be counted as a second descriptor below.
    in.close();
    int descriptors = 0;  // a second opening would leave a second descriptor behind
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // Adds one for each descriptor that points at the log. The overload with an error code is
        // used because an entry can vanish between listing and reading; it then yields an empty
        // path instead of throwing.
        descriptors += std::filesystem::read_symlink(entry.path(), error) == path;
    }
    EXPECT_EQ(descriptors, 1);
    dbgForgetLogFilePath();
    unlink(path.c_str());
    rmdir(folder);
}

TEST_F(LoggerTest, TimeDumpsCountNowFromTheCurrentEpoch)
{
    sDbgSettings.timeStamp = false;
    for (const int32_t epoch : {NPLTIME_EPOCH_2001, NPLTIME_EPOCH_1970, NPLTIME_EPOCH_1904}) {
        NplTime_SetEpoch(epoch);
        // A moment 100 seconds ago, shifted by the distance between the current epoch and 1970, so
        // that the printed difference should not depend on the epoch chosen.
        const uint64_t then = static_cast<uint64_t>(
            NplTime_GetSeconds() - 100 + NplTime_GetDistanceToEpoch(NPLTIME_EPOCH_1970));
        NplTime_DumpTime(then, "start");
        std::smatch m;
        // The match results hold iterators into this string, so it has to outlive them; a
        // temporary would not.
        const std::string line = lastLine();
        ASSERT_TRUE(std::regex_search(
            line, m,
            std::regex(R"(dbg NplTime_DumpTime\(\): +start: UTC_time: (.*) \(UTC\) .* \(Local\) ; )"
                       R"(now: .* ; diff: (\d+) secs\n$)")))
            << line;
        // The clock is read again inside the dump. If a second ticks over in between, the
        // difference is 101 instead of 100.
        EXPECT_GE(std::stoi(m[2].str()), 100);
        EXPECT_LE(std::stoi(m[2].str()), 101);
        EXPECT_EQ(levels.back(), eDbgPrintLevelDebug);
    }
    // The loop ended with the 1904 epoch, so time 0 prints as the first second of 1904. A null
    // label is accepted and leaves nothing before the colon.
    NplTime_DumpTime(0, nullptr);
    EXPECT_NE(lastLine().find("NplTime_DumpTime(): "), std::string::npos);
    EXPECT_NE(lastLine().find(": UTC_time: 1904-01-01 00:00:00 (UTC)"), std::string::npos)
        << lastLine();
    // The epoch is shared by the whole process, so later tests need the default back.
    NplTime_SetEpoch(NPLTIME_DEFAULT_EPOCH);
}

// The home folder is passed in as an argument, so these cases do not depend on the environment and
// need no fixture.
TEST(LogFilePath, RelativePathsResolveUnderTheLogsFolder)
{
    struct Case {
        const char* path;
        const char* home;
        bool ok;
        const char* resolved;
    };
    // Relative paths need a home folder, and a slash at its end is not doubled. An absolute path
    // is taken as it is, even with a null home.
    const Case cases[] = {
        {"x.log", "/Users/u", true, "/Users/u/.local/state/Tessaro/logs/x.log"},
        {"x.log", "/home/u/", true, "/home/u/.local/state/Tessaro/logs/x.log"},
        {"sub/x.log", "/root", true, "/root/.local/state/Tessaro/logs/sub/x.log"},
        {"/tmp/a b.log", nullptr, true, "/tmp/a b.log"},
        {"x.log", nullptr, false, ""},
        {"x.log", "", false, ""},
        {"", "/home/u", false, ""},
    };
    for (const auto& c : cases) {
        char resolved[4096] = "";
        EXPECT_EQ(dbgResolveLogFilePath(c.path, c.home, resolved, sizeof resolved), c.ok) << c.path;
        if (c.ok) {
            EXPECT_STREQ(resolved, c.resolved);
        }
    }
    // The path needs 14 bytes with its terminator and only 8 are there: it is refused rather than
    // shortened, since a shortened path would name another file.
    char tiny[8];
    EXPECT_FALSE(dbgResolveLogFilePath("/tmp/long.log", nullptr, tiny, sizeof tiny));
}

TEST_F(LoggerTest, StandardOutputSink)
{
    sDbgSettings.sinks = kDbgSinkStandardOutput;
    sDbgSettings.timeStamp = false;
    // The capture has to start before the line is written and ends with the read below, so only
    // this line can be in it.
    testing::internal::CaptureStdout();
    log(2, "M", nullptr, "to stdout");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, pad("M", 30) + " inf to stdout\n");
}

// A UDP listener on 127.0.0.1 with a free port, standing in for a syslog server.
class SyslogListener {
public:
    SyslogListener()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is still 0, which lets the system choose one; getsockname() then
        // tells which, in network byte order.
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SyslogListener() { close(m_fd); }
    int port() const { return m_port; }
    // The next datagram, or "" after five seconds.
    std::string receive()
    {
        // Waiting with a limit makes a datagram that never arrives fail the comparison instead of
        // hanging the test.
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1)
            return "";
        // Larger than the 4095 bytes a sender emits here, so a cut seen by a test was made by the
        // sender and not by recv().
        char buffer[8192];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }

private:
    int m_fd;
    int m_port = 0;
};

// Gives each test its own listener and aims the system log sink at it, with the callback running
// alongside to supply the expected body.
class SyslogUdpTest : public LoggerTest {
protected:
    // The header forms used here are 0 for none, 1 for the priority alone, 2 for RFC 3164 and 3
    // for RFC 5424.
    void target(const char* host, int form)
    {
        std::snprintf(sSyslogUDP.host, sizeof sSyslogUDP.host, "%s", host);
        sSyslogUDP.port = listener.port();
        sSyslogUDP.headerForm = form;
        sDbgSettings.sinks = kDbgSinkCallback | kDbgSinkSystemLog;
        // Comes last because host and port must be in place when the socket is opened.
        dbgOpenSyslogUDP();
    }
    // The line as the callback saw it, without its final line feed.
    std::string body() const { return lastLine().substr(0, lastLine().size() - 1); }

    SyslogListener listener;
};

TEST_F(SyslogUdpTest, PriorityOnlyAndNoHeader)
{
    target("127.0.0.1", 1);
    // The priority is facility times 8 plus severity. With the user facility, 1, a warning gives 8
    // + 4 = 12, an error 8 + 3 = 11, and the out-of-range level 9 is sent as debug, 8 + 7 = 15.
    log(1, "M", "void Foo::Bar()", "warned");
    EXPECT_EQ(listener.receive(), "<12> " + body());
    log(0, "M", nullptr, "failed\n");
    EXPECT_EQ(listener.receive(), "<11> " + body());
    log(9, "M", nullptr, "odd level");
    EXPECT_EQ(listener.receive(), "<15> " + body());

    target("127.0.0.1", 0);
    log(2, "M", nullptr, "bare");
    EXPECT_EQ(listener.receive(), body());
}

TEST_F(SyslogUdpTest, Rfc3164Header)
{
    target("127.0.0.1", 2);
    log(2, "M", nullptr, "hello");
    const std::string datagram = listener.receive();
    // PRI, TIMESTAMP "Mmm dd hh:mm:ss" (day padded with a space), HOSTNAME, then the
    // message: TAG (none set) with the process id in brackets, a colon and the content.
    std::smatch m;
    // The last group uses [\s\S] so that it takes the rest of the datagram whatever it contains,
    // line feeds included; the comparison with body() then shows that none was sent.
    ASSERT_TRUE(std::regex_match(
        datagram, m,
        std::regex(R"(<14>(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([ 1-3]\d) )"
                   R"((\d\d):(\d\d):(\d\d) (\S+) \[(\d+)\]: ([\s\S]*))")))
        << datagram;
    EXPECT_NE(m[2].str()[0], '0');
    // The HOSTNAME field carries the configured destination.
    EXPECT_EQ(m[6].str(), "127.0.0.1");
    EXPECT_EQ(std::stoi(m[7].str()), getpid());
    EXPECT_EQ(m[8].str(), body());
}

TEST_F(SyslogUdpTest, Rfc5424Header)
{
    target("127.0.0.1", 3);
    log(1, "M", nullptr, "hello 5424");
    const std::string datagram = listener.receive();
    // HEADER = PRI VERSION SP TIMESTAMP SP HOSTNAME SP APP-NAME SP PROCID SP MSGID,
    // then SP STRUCTURED-DATA SP MSG; every field is present, "-" where it has no value.
    std::smatch m;
    // The class [!-~] is printable ASCII without the space, so a blank inside a field would shift
    // the groups and fail the match.
    ASSERT_TRUE(std::regex_match(
        datagram, m,
        std::regex(R"(<(\d{1,3})>(\d) (\S+) ([!-~]{1,255}) ([!-~]{1,48}) ([!-~]{1,128}) )"
                   R"(([!-~]{1,32}) (-|\[[^\]]*\]) ([\s\S]*))")))
        << datagram;
    EXPECT_EQ(m[1].str(), "12");
    EXPECT_EQ(m[2].str(), "1");
    // No time is sent in this form; the receiver has to supply its own.
    EXPECT_EQ(m[3].str(), "-");
    EXPECT_EQ(m[4].str(), "127.0.0.1");
    EXPECT_EQ(m[5].str(), "-");
    EXPECT_EQ(std::stoi(m[6].str()), getpid());
    EXPECT_EQ(m[7].str(), "Tessaro");
    EXPECT_EQ(m[8].str(), "-");
    EXPECT_EQ(m[9].str(), body());
}

TEST_F(SyslogUdpTest, LongLinesAreCutAtTheDatagramLimit)
{
    target("127.0.0.1", 3);
    const std::string big(5000, 'y');
    log(2, "M", nullptr, "%s", big.c_str());
    const std::string datagram = listener.receive();
    // The header counts towards the limit. The line alone can already reach 4095 characters, so
    // with the header in front its end is cut off.
    EXPECT_EQ(datagram.size(), 4095u);
    EXPECT_EQ(datagram.back(), 'y');
}

TEST_F(SyslogUdpTest, HostNamesAreRefusedAndRetried)
{
    target("localhost", 1);
    // A name is not looked up, not even localhost; only a dotted address opens the socket.
    EXPECT_EQ(sSyslogUDP.socket.load(), kDbgClosed);
    log(2, "M", nullptr, "goes nowhere");
    EXPECT_EQ(sSyslogUDP.socket.load(), kDbgClosed) << "the next line tries again and fails again";
    // The failure leaves the target in use, so later lines keep trying.
    EXPECT_EQ(sSyslogUDP.inUse.load(), 1);
    EXPECT_EQ(lines.size(), 1u) << "other sinks still get the line";

    // Once the host is a dotted address, the next line opens the socket itself.
    std::snprintf(sSyslogUDP.host, sizeof sSyslogUDP.host, "127.0.0.1");
    log(2, "M", nullptr, "arrives");
    EXPECT_EQ(listener.receive(), "<14> " + body());
}

} // namespace

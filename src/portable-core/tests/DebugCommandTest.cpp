#include "LoggerFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Commands with a module name register modules; they are removed again afterwards.
class CommandTest : public LoggerTest {
protected:
    void TearDown() override
    {
        for (const char* name : {"Foo", "Bar", "Full", "Spaced"})
            dbgunregister(name);
        for (auto& info : sDbgInfos)
            if (!info.name)
                info.flags.store(0);
        LoggerTest::TearDown();
    }
};

TEST_F(CommandTest, SwitchesAndTheirQueries)
{
    struct Case {
        const char* command;
        const char* query;
        int32_t answer;
    };
    const Case cases[] = {
        {nullptr, "functionminlength", 48},
        {nullptr, "time", 1},
        {nullptr, "threadid", 0},
        {nullptr, "oslog", 0},
        {"notime", "time", 0},
        {"time", "time", 1},
        {"nofunctionname", "functionname", 0},
        {"functionname", "functionname", 1},
        {"threadid", "threadid", 1},
        {"nothreadid", "threadid", 0},
        {"noaddtag", "addtag", 0},
        {"addtag", "addtag", 1},
        {"noaddlevel", "addlevel", 0},
        {"addlevel", "addlevel", 1},
        {"nofunctionpurename", "functionpurename", 0},
        {"functionpurename", "functionpurename", 1},
        {"nofunctionminlength", "functionminlength", 0},
        {"functionminlength", "functionminlength", 48},
        {"colorizeloglevel", "colorizeloglevel", 1},
        {"reftime", "reftime", 1},
        {"noreftime", "reftime", 0},
        {"deltatime", "deltatime", 1},
        {"nodeltatime", "deltatime", 0},
        {"android_logcat", "android_logcat", 0},
        {"oslog", "syslog", 1},
        {"  \tnotime  ", "time", 0},
        {nullptr, "nothreadid", -1},
        {nullptr, "nocallback", -1},
        {nullptr, "filter_debug", -1},
        {nullptr, "", -1},
    };
    for (const auto& c : cases) {
        if (c.command) {
            EXPECT_EQ(dbgcommand(c.command), 0) << c.command;
        }
        EXPECT_EQ(dbgquery(c.query), c.answer) << (c.command ? c.command : "") << " / " << c.query;
    }
    EXPECT_EQ(_dbgGetModuleIndex("nothreadid"), -1) << "a query never registers";
}

TEST_F(CommandTest, SinkCommandsWriteTheirLinesOnTheRightSide)
{
    sDbgSettings.timeStamp = false;
    EXPECT_EQ(dbgquery("callback"), 1);

    testing::internal::CaptureStdout();
    dbgcommand("printf");
    dbgcommand("noprintf");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(endsWith(out, "using printf\n")) << out;
    EXPECT_EQ(out.find("removing printf"), std::string::npos);
    EXPECT_EQ(dbgquery("printf"), 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(endsWith(lines[1], "removing printf\n"));
    EXPECT_EQ(levels[1], eDbgPrintLevelDebug);
    EXPECT_NE(lines[1].find("dbgcommand(): "), std::string::npos);

    dbgcommand("nocallback");
    EXPECT_TRUE(endsWith(lastLine(), "removing callback\n"));
    EXPECT_EQ(dbgquery("callback"), 0);
    dbgcommand("callback");
    EXPECT_EQ(lines.size(), 3u) << "\"using callback\" is written before the sink is on";

    dbgcommand("null");
    EXPECT_TRUE(endsWith(lastLine(), "using /dev/null\n")) << "written before the sinks go off";
    EXPECT_EQ(dbgquery("null"), 1);
    EXPECT_EQ(dbgquery("syslog"), 0);
    dbgcommand("callback");
    EXPECT_EQ(dbgquery("null"), 0);
    dbgsetcallback(nullptr, nullptr);
    EXPECT_EQ(dbgquery("callback"), 0) << "on, but no callback installed";
}

TEST_F(CommandTest, FiltersFromCommands)
{
    EXPECT_EQ(dbgcommand("filter_debug \"audio unit\""), 0);
    EXPECT_STREQ(sDbgSettings.levelFilters[3].load(), "audio unit");
    dbgcommand("filter_info 'two words' ignored");
    EXPECT_STREQ(sDbgSettings.levelFilters[2].load(), "two words");
    dbgcommand("filter_warning plain words");
    EXPECT_STREQ(sDbgSettings.levelFilters[1].load(), "plain");
    dbgcommand("filter_debug \"unterminated");
    EXPECT_STREQ(sDbgSettings.levelFilters[3].load(), "unterminated");
    dbgcommand("filter_debug");
    EXPECT_EQ(sDbgSettings.levelFilters[3].load(), nullptr);
    dbgcommand("filter_info \"\"");
    EXPECT_EQ(sDbgSettings.levelFilters[2].load(), nullptr);

    dbgcommand("functionnamefilter abcdefghijklmnopqrst");
    EXPECT_STREQ(sDbgSettings.functionNameFilter, "abcdefghijklmno");
    dbgcommand("functionnamefilter");
    EXPECT_STREQ(sDbgSettings.functionNameFilter, "");
}

// A line on another thread may have loaded a filter just before a command replaced it: the old
// text must stay readable for a while instead of being freed at once.
TEST_F(CommandTest, AReplacedFilterStaysReadableForALineStillUsingIt)
{
    const struct {
        const char* command;
        int level;
    } cases[] = {{"filter_debug", 3}, {"filter_info", 2}, {"filter_warning", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        dbgcommand((std::string(c.command) + " \"audio unit\"").c_str());
        const char* held = sDbgSettings.levelFilters[c.level].load();
        ASSERT_NE(held, nullptr);
        dbgcommand((std::string(c.command) + " other").c_str());
        dbgcommand(c.command);
        dbgsetfilter("third", c.level);
        EXPECT_STREQ(held, "audio unit");
        EXPECT_STREQ(sDbgSettings.levelFilters[c.level].load(), "third");
        dbgsetfilter(nullptr, c.level);
    }
}

TEST_F(CommandTest, ModuleCommandsSetFlags)
{
    const int32_t foo = dbgcommand("Foo DBG:1");
    ASSERT_GE(foo, 0);
    EXPECT_EQ(_dbgGetModuleIndex("Foo"), foo);
    EXPECT_EQ(dbgquery("Foo DBG"), 1);

    struct Case {
        const char* command;
        const char* query;
        int32_t answer;
    };
    const Case cases[] = {
        {"Foo DBG:0", "Foo DBG", 0},
        {"Foo DBG", "Foo DBG", 0},
        {"Foo DBG:y", "Foo DBG", 1},
        {"Foo DBG", "Foo DBG", 1},
        {"Foo\tINF:0\nWRN:x", "Foo INF", 0},
        {"Foo INF:0 WRN:x", "Foo WRN", 1},
        {"Foo Packets", "Foo Packets", 0},
        {"Foo Packets:1", "Foo Packets", 1},
        {"Foo X:", "Foo X:", 0},  // too short to carry a value: a flag of that name
        {"Foo", "Foo DBG", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dbgcommand(c.command), foo) << c.command;
        EXPECT_EQ(dbgquery(c.query), c.answer) << c.command;
    }
    EXPECT_EQ(dbgquery("Foo Missing"), -1);
    EXPECT_EQ(dbgquery("Foo"), -1);
    EXPECT_EQ(dbgquery("Bar DBG"), -1);
    EXPECT_EQ(_dbgGetModuleIndex("Bar"), -1);
    EXPECT_TRUE(dbgIsOn(foo, eDbgPrintLevelDebug));
}

TEST_F(CommandTest, AFlagThatDoesNotFitChangesNothing)
{
    const int32_t full = dbgcommand("Full ERR:0");
    ASSERT_GE(full, 0);
    for (int i = 1; i < kDbgFlagCount; ++i)
        ASSERT_EQ(dbgcommand(("Full F" + std::to_string(i)).c_str()), full);
    const uint64_t before = sDbgInfos[full].flags.load();

    EXPECT_EQ(dbgcommand("Full F33:1"), -1);
    EXPECT_EQ(dbgquery("Full ERR"), 0) << "flag 0 must not be switched";
    EXPECT_EQ(dbgquery("Full F33"), -1);
    // Partly fitting commands change nothing either.
    EXPECT_EQ(dbgcommand("Full F1:1 F34:1"), -1);
    EXPECT_EQ(sDbgInfos[full].flags.load(), before);
    // Flags already there still switch.
    EXPECT_EQ(dbgcommand("Full F5:1 ERR:1"), full);
    EXPECT_EQ(dbgquery("Full F5"), 1);

    // A new module with more than 32 flags is not registered at all.
    std::string many = "Spaced";
    for (int i = 0; i < 33; ++i)
        many += " G" + std::to_string(i) + ":1";
    EXPECT_EQ(dbgcommand(many.c_str()), -1);
    EXPECT_EQ(_dbgGetModuleIndex("Spaced"), -1);
}

TEST_F(CommandTest, FullModuleTableRefusesNewModules)
{
    std::vector<std::string> fillers;
    for (int i = 0; i < kDbgModuleCount; ++i)
        if (!sDbgInfos[i].name)
            fillers.push_back("Filler" + std::to_string(i));
    for (const auto& name : fillers)
        ASSERT_GE(dbgregister(name.c_str()), 0);
    EXPECT_EQ(dbgcommand("Bar DBG:1"), -1);
    EXPECT_EQ(_dbgGetModuleIndex("Bar"), -1);
    for (const auto& name : fillers)
        dbgunregister(name.c_str());
}

TEST_F(CommandTest, MalformedTextsChangeNothing)
{
    const char* bad[] = {"notime\xFF", "\xC0\x80", "Foo DBG:1 \xED\xA0\x80"};
    for (const char* text : bad) {
        EXPECT_EQ(dbgcommand(text), -1);
        EXPECT_EQ(dbgquery(text), -1);
    }
    EXPECT_EQ(dbgquery("time"), 1);
    EXPECT_EQ(_dbgGetModuleIndex("Foo"), -1);
    EXPECT_EQ(dbgcommand(""), 0);
    EXPECT_EQ(dbgcommand(" \t\n"), 0);
    EXPECT_EQ(dbgcommand(nullptr), -1);
    EXPECT_EQ(dbgquery(nullptr), -1);
    // A byte above 127 ends the keyword.
    EXPECT_EQ(dbgcommand("notime\xC3\xA9"), 0);
    EXPECT_EQ(dbgquery("time"), 0);
    EXPECT_TRUE(lines.empty());
}

// Log files go to a temporary folder; relative paths resolve under a temporary home.
class LogFileCommandTest : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        ASSERT_NE(mkdtemp(folder), nullptr);
        sHome = folder;
        dbgHomeFolderFunction = [](char* home, size_t size) {
            std::snprintf(home, size, "%s", sHome.c_str());
            return true;
        };
    }
    void TearDown() override
    {
        CommandTest::TearDown();
        dbgHomeFolderFunction = savedHome;
        std::filesystem::remove_all(folder);
    }
    std::string path(const char* name) const { return std::string(folder) + "/" + name; }

    char folder[64] = "/tmp/tessaro-logcmd-XXXXXX";
    DbgHomeFolderFunction savedHome = dbgHomeFolderFunction;
    static inline std::string sHome;
    static inline std::string sNewFile;
};

TEST_F(LogFileCommandTest, PathsWithSpacesAndSwitchingFiles)
{
    sDbgSettings.timeStamp = false;
    const std::string first = path("a b.log");
    EXPECT_EQ(dbgcommand(("logfile " + first).c_str()), 0);
    EXPECT_STREQ(sDbgSettings.logFilePath.load(), first.c_str());
    EXPECT_EQ(dbgquery("logfile"), 1);
    dbgprintf_(2, "npl", "M", "void f()", "to the first file");

    const std::string second = path("second.log");
    dbgcommand(("logfile " + second).c_str());
    dbgprintf_(2, "npl", "M", "void f()", "to the second file");

    const std::string one = readFile(first);
    const std::string two = readFile(second);
    EXPECT_NE(one.find("using log file '" + first + "'\n"), std::string::npos);
    EXPECT_NE(one.find("to the first file"), std::string::npos);
    EXPECT_EQ(one.find("second"), std::string::npos);
    EXPECT_TRUE(endsWith(two.substr(0, two.find('\n') + 1), "using log file '" + second + "'\n"))
        << "the second file starts with the line naming it";
    EXPECT_NE(two.find("to the second file"), std::string::npos);
}

TEST_F(LogFileCommandTest, DefaultAndRelativeNamesGoToTheLogsFolder)
{
    EXPECT_EQ(dbgcommand("logfile"), 0);
    EXPECT_STREQ(sDbgSettings.logFilePath.load(), "norvane.log");
    const std::string expected = path(".local/state/Tessaro/logs/norvane.log");
    EXPECT_STREQ(sDbgSettings.resolvedLogFilePath, expected.c_str());
    EXPECT_NE(readFile(expected).find("using log file 'norvane.log'"), std::string::npos);

    dbgcommand("logfile ~/other.log");
    EXPECT_STREQ(sDbgSettings.logFilePath.load(), "other.log");
    EXPECT_NE(readFile(path(".local/state/Tessaro/logs/other.log")).find("other.log"),
              std::string::npos);
}

// A new file named while a line is still opening the old one wins. The test names it
// from inside the opening (through the home-folder hook the old, relative path needs),
// as another thread's "logfile" command would: every later line goes to the new file.
TEST_F(LogFileCommandTest, AFileNamedWhileTheOldOneOpensWins)
{
    sDbgSettings.timeStamp = false;
    sNewFile = path("new.log");
    dbgHomeFolderFunction = [](char* home, size_t size) {
        if (!sNewFile.empty()) {
            const std::string command = "logfile " + sNewFile;
            sNewFile.clear();  // named once
            dbgcommand(command.c_str());
        }
        std::snprintf(home, size, "%s", sHome.c_str());
        return true;
    };
    const std::string newFile = sNewFile;
    dbgcommand("logfile old.log");
    ASSERT_TRUE(sNewFile.empty());
    dbgprintf_(2, "npl", "M", "void f()", "a later line");

    const std::string newer = readFile(newFile);
    const std::string older = readFile(path(".local/state/Tessaro/logs/old.log"));
    EXPECT_NE(newer.find("using log file '" + newFile + "'"), std::string::npos) << newer;
    EXPECT_NE(newer.find("a later line"), std::string::npos) << newer;
    EXPECT_EQ(older.find("a later line"), std::string::npos) << older;
    const int fd = sDbgSettings.logFileDescriptor.load();
    ASSERT_GE(fd, 0);
    struct stat held, named;
    ASSERT_EQ(fstat(fd, &held), 0);
    ASSERT_EQ(stat(newFile.c_str(), &named), 0);
    EXPECT_EQ(held.st_ino, named.st_ino) << "the file sink holds the new file";
}

// A line that took the old descriptor just before a new file was named may still write
// through it: the number must not name another file meanwhile, and descriptors of old
// files do not pile up.
TEST_F(LogFileCommandTest, OldDescriptorsLeadNowhereAndDoNotPileUp)
{
    sDbgSettings.timeStamp = false;
    const std::string first = path("first.log");
    dbgcommand(("logfile " + first).c_str());
    const int old = sDbgSettings.logFileDescriptor.load();
    ASSERT_GE(old, 0);
    dbgcommand(("logfile " + path("second.log")).c_str());
    ASSERT_NE(sDbgSettings.logFileDescriptor.load(), old);

    // Nothing can be opened under the old number while it is retired.
    const int other = ::open(path("unrelated").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    EXPECT_NE(other, old);
    EXPECT_EQ(::write(old, "stale\n", 6), 6) << "a late write goes nowhere and fails nothing";
    ::close(other);
    EXPECT_EQ(readFile(first).find("stale"), std::string::npos);
    EXPECT_EQ(readFile(path("unrelated")), "");

    const auto openDescriptors = [] {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++count;
        return count;
    };
    const size_t before = openDescriptors();
    for (int i = 0; i < 40; ++i)
        dbgcommand(("logfile " + path(("r" + std::to_string(i) + ".log").c_str())).c_str());
    EXPECT_LE(openDescriptors(), before + 10);
}

// A syslog server on 127.0.0.1 with a free port.
class SyslogCommandTest : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        sSyslogUDP.port = ntohs(address.sin_port);
        sDbgSettings.sinks = 0;
    }
    void TearDown() override
    {
        close(m_fd);
        CommandTest::TearDown();
    }
    std::string receive()
    {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1)
            return "";
        char buffer[8192];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }
    int m_fd = -1;
};

TEST_F(SyslogCommandTest, HostAndHeaderForms)
{
    struct Case {
        const char* command;
        int32_t form;
        const char* datagramStart;
    };
    const Case cases[] = {
        {"syslog 127.0.0.1 rfc5424", 3, "<15>1 - 127.0.0.1 - "},
        {"syslog 127.0.0.1 RFC3164", 2, "<15>"},
        {"syslog 127.0.0.1 none", 0, ""},
        {"syslog 127.0.0.1 LevelOnly", 1, "<15> "},
        {"syslog 127.0.0.1 PRI", 1, "<15> "},
        {"syslog 127.0.0.1 foo", 1, "<15> "},
        {"syslog 127.0.0.1", 1, "<15> "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dbgcommand(c.command), 0);
        EXPECT_EQ(sSyslogUDP.headerForm, c.form) << c.command;
        EXPECT_STREQ(sSyslogUDP.host, "127.0.0.1");
        EXPECT_EQ(dbgquery("syslog"), 1);
        const std::string datagram = receive();
        EXPECT_EQ(datagram.rfind(c.datagramStart, 0), 0u) << datagram;
        char expected[128];
        std::snprintf(expected, sizeof expected, "using syslog via UDP to 127.0.0.1:%d (header type = %d)",
                      sSyslogUDP.port, c.form);
        EXPECT_TRUE(endsWith(datagram, expected)) << datagram;
    }

    // Back to the local system log: the host is emptied and the socket closed.
    EXPECT_EQ(dbgcommand("syslog"), 0);
    EXPECT_STREQ(sSyslogUDP.host, "");
    EXPECT_EQ(sSyslogUDP.socket.load(), kDbgClosed);
    EXPECT_EQ(dbgquery("syslog"), 1);
}

TEST_F(SyslogCommandTest, NamedHostsSendNothing)
{
    EXPECT_EQ(dbgcommand("syslog localhost RFC5424"), 0);
    EXPECT_EQ(dbgquery("syslog"), 1);
    EXPECT_EQ(sSyslogUDP.headerForm, 3);
    EXPECT_EQ(sSyslogUDP.socket.load(), kDbgClosed);
    // "oslog" keeps the target as it stands.
    dbgcommand("oslog");
    EXPECT_STREQ(sSyslogUDP.host, "localhost");
}

} // namespace

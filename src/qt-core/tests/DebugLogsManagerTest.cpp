/*
 * Exercises log rotation, stand-alone log files and link addresses on real files and settings. The
 * log tests share a fixture that empties the logs folder, writes numbered files whose text tells
 * their original number, and then reads back which text ended up under which number. The logger
 * and the open log files are process-wide, so the fixture releases them after each test. The link
 * test stands apart with its own application object and catches opened addresses in a small
 * receiver.
 */
#include "TestSupport.h"

#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTDebugLogsManager.h"
#include "qt-core/Components/NVQTLinkRedirector.h"
#include "qt-core/Components/NVQTPreferenceBase.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using Logs = NVQTDebugLogsManager;

namespace {

class DebugLogs : public ::testing::Test {
protected:
    // The whole logs folder is deleted, not just the files of one name, since a test below counts
    // everything in it.
    void SetUp() override {
        folder = NVQTApplicationInformation::GetLogsFolder();
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // Open files and the logger's path outlast a test. Without this the next test would find
    // "Plugin" already open, or the logger still bound to a file that SetUp has removed.
    void TearDown() override {
        Logs::CloseAllLogFiles();
        dbgForgetLogFilePath();
        dbgcommand("nothreadid");
    }
    std::string file(const std::string& name, int n) const { return folder + "/" + name + std::to_string(n) + ".log"; }
    // The text keeps the number the file was created with, so a rename can be followed: "file 3"
    // read from number 4 has moved up by one.
    void write(const std::string& name, int n) const { std::ofstream(file(name, n)) << "file " << n << "\n"; }
    // A file that doesn't exist reads as an empty string, so a missing file fails a comparison
    // with expected text.
    std::string read(const std::string& name, int n) const {
        std::ifstream in(file(name, n));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string folder;
};

}  // namespace

TEST_F(DebugLogs, TenFilesRotateAndTheLoggerAppendsToANewFileZero) {
    for (int n = 0; n <= 9; ++n) write("Tessaro", n);
    Logs::StartLoggingToRotatedLogs("Tessaro");
    // rfind with position 0 tests just the start of the text, and 0 would mean that it begins with
    // "file ".
    EXPECT_NE(read("Tessaro", 0).rfind("file ", 0), 0u);  // a new file: only the logger's own lines
    // Each file moves up by one, 0 to 1 and so on to 8 to 9. The former number 9 has no place left
    // and its text is gone.
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(read("Tessaro", n), "file " + std::to_string(n - 1) + "\n") << n;

    dbgprintf_(eDbgPrintLevelError, "test", "Test", "TestBody", "first line in the new file");
    EXPECT_NE(read("Tessaro", 0).find("first line in the new file"), std::string::npos);
}

TEST_F(DebugLogs, OnlyFileZeroBecomesFileOne) {
    write("Tessaro", 0);
    Logs::RotateLogs("Tessaro");
    EXPECT_FALSE(fs::exists(file("Tessaro", 0)));
    EXPECT_EQ(read("Tessaro", 1), "file 0\n");
    // Counts the folder's entries: one file in total means that rotation created no others along
    // the way.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(DebugLogs, ASecondRunningInstanceRenamesNothing) {
    write("Tessaro", 0);
    write("Tessaro", 1);
    {
        // The other process has to be running when logging starts, and the block limits it to that
        // call. The files then keep their numbers and the logger adds to the existing number 0.
        QtCoreTest::SecondInstance second;
        ASSERT_GT(second.pid(), 0);
        Logs::StartLoggingToRotatedLogs("Tessaro");
    }
    EXPECT_EQ(read("Tessaro", 1), "file 1\n");
    EXPECT_FALSE(fs::exists(file("Tessaro", 2)));
    dbgprintf_(eDbgPrintLevelError, "test", "Test", "TestBody", "appended by the second instance");
    const std::string text = read("Tessaro", 0);
    EXPECT_EQ(text.rfind("file 0\n", 0), 0u);
    EXPECT_NE(text.find("appended by the second instance"), std::string::npos);
}

TEST_F(DebugLogs, ValidAndInvalidNames) {
    // Dots and dashes are allowed inside a name, but two dots in a row, slashes, spaces, letters
    // outside ASCII and the empty name are not.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {{"a..b", false}, {"../x", false},         {"x/y", false}, {"x y", false}, {"", false},
                 {"Tessaro", true}, {"my-app.beta", true}, {"A.B", true},  {"..", false}, {"Ünï", false}};
    for (const auto& c : cases) EXPECT_EQ(Logs::IsValidLogName(c.name), c.valid) << c.name;
    EXPECT_EQ(Logs::OpenLogFile("../x"), nullptr);
    write("x", 0);
    // An invalid name makes RotateLogs do nothing; x0.log must not move through the path "x/..".
    Logs::RotateLogs("x/..");
    EXPECT_TRUE(fs::exists(file("x", 0)));
}

TEST_F(DebugLogs, StandAloneLogFiles) {
    write("Plugin", 0);
    Logs::LogMessage("Plugin", "");  // writes nothing and opens nothing
    EXPECT_EQ(read("Plugin", 0), "file 0\n");

    FILE* first = Logs::OpenLogFile("Plugin");  // rotates once
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(read("Plugin", 1), "file 0\n");
    // While the file is open a second call returns the same handle and doesn't rotate, so number 2
    // never appears.
    EXPECT_EQ(Logs::OpenLogFile("Plugin"), first);
    EXPECT_FALSE(fs::exists(file("Plugin", 2)));

    Logs::LogMessage("Plugin", "Loaded 3 presets");
    // regex_match has to cover the whole content, so the file holds exactly one line such as
    // "12:34:56.789 Loaded 3 presets".
    EXPECT_TRUE(std::regex_match(read("Plugin", 0), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d Loaded 3 presets\n)")))
        << read("Plugin", 0);
    EXPECT_TRUE(Logs::CloseLogFile("Plugin"));
    EXPECT_TRUE(Logs::CloseLogFile("Plugin"));  // no entry
    EXPECT_TRUE(Logs::RemoveLastLog("Plugin"));
}

namespace {
// QDesktopServices calls the receiver's slot by its name, so the class needs Q_OBJECT and a slot
// taking a QUrl. Being declared in a .cpp file, it also needs the .moc include at the end.
class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};
}  // namespace

TEST(LinkRedirector, AddressesThroughTheLinkService) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    EXPECT_EQ(NVQTLinkRedirector::URLStringForRedirectorLink(""), "");
    EXPECT_EQ(NVQTLinkRedirector::URLStringForRedirectorLink("support"), "https://links.norvane.com/l/support?language=en");
    // These characters have a meaning of their own in an address. They must all arrive in the
    // path, with nothing spilling over into query or fragment, and Python's parser judges that
    // independently of Qt.
    const QString odd = "a b&c/d?x#y=z";
    const std::string address = NVQTLinkRedirector::URLStringForRedirectorLink(odd).toStdString();
    EXPECT_EQ(QtCoreTest::RunPython("from urllib.parse import urlsplit, unquote, parse_qs\n"
                                    "u = urlsplit('" + address + "')\n"
                                    "assert u.scheme == 'https' and u.hostname == 'links.norvane.com', u\n"
                                    "assert unquote(u.path) == '/l/a b&c/d?x#y=z', u.path\n"
                                    "assert u.fragment == '', u\n"
                                    "assert parse_qs(u.query) == {'language': ['en']}, u.query\n"),
              0)
        << address;

    {
        // The redirector isn't handed this object; it picks the host up from it while it exists.
        // The key is removed at the end because settings are kept in storage beyond the object's
        // life.
        NVQTPreferenceBase prefs(QSettings::UserScope, "Norvane Test", "Links");
        prefs.SetString("link_service_host", "links.example.test");
        EXPECT_EQ(NVQTLinkRedirector::URLStringForRedirectorLink("support"),
                  "https://links.example.test/l/support?language=en");
        prefs.Remove("link_service_host");
    }

    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    // An empty link name opens nothing at all, not even the service's start address.
    NVQTLinkRedirector::OpenRedirectorLink("");
    EXPECT_TRUE(catcher.opened.isEmpty());
    NVQTLinkRedirector::OpenRedirectorLink("pl_check_for_updates");
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].path(), "/l/pl_check_for_updates");
    QDesktopServices::unsetUrlHandler("https");
}

#include "DebugLogsManagerTest.moc"

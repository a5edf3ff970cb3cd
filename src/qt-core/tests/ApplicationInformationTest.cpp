/*
 * Checks what the program reports about itself (version, identifier, folders, language) and about
 * running processes, with bundles, kernel text, applications and windows supplied by simulations.
 * The simulations hold state for the whole process, so a test that changes the main bundle or the
 * kernel text puts it back at its end, and the tests after it rely on that. Work that a simulated
 * launch or exit leaves on the main dispatch queue is drained before a query is made. Folder and
 * permission tests work on real files below the test root.
 */
#include "TestSupport.h"

#include "appkit/Simulation.h"
#include "core-foundation/Simulation.h"
#include "dispatch/Simulation.h"
#include "portable-core/system/PlatformInfoSimulation.h"
#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTApplicationInformationLinux.h"
#include "qt-core/Components/NVQTFakeActionsMac.h"
#include "qt-core/Components/NVQTProcessInformation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTranslator>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using Info = NVQTApplicationInformation;

TEST(ApplicationInformation, DisplayVersion) {
    // A version with exactly four parts between dots shows the last one in parentheses; three or
    // five parts come back unchanged. The parts are not checked for digits, so "a.b.c.d" gives
    // "a.b.c (d)", and a trailing dot counts as an empty fourth part: "1.2.3." gives "1.2.3 ()".
    const struct {
        const char* version;
        const char* display;
    } cases[] = {{"2.0.9.3864", "2.0.9 (3864)"}, {"1.2.3", "1.2.3"},     {"1.2.3.4.5", "1.2.3.4.5"},
                 {"", ""},                       {"1.2.3.", "1.2.3 ()"}, {"a.b.c.d", "a.b.c (d)"}};
    for (const auto& c : cases) EXPECT_EQ(Info::GetDisplayApplicationVersionString(c.version), c.display) << c.version;
}

TEST(ApplicationInformation, VersionAndIdentifierFromTheMainBundleOrTheirFallbacks) {
    // The raw form joins the bundle's short version and its build number, 3.1.4 and 77, with a
    // dot; the display form then puts the fourth part in parentheses.
    EXPECT_EQ(Info::GetApplicationVersionString(true), "3.1.4.77");
    EXPECT_EQ(Info::GetApplicationVersionString(false), "3.1.4 (77)");
    EXPECT_EQ(Info::GetApplicationIdentifier(), QtCoreTest::kBundleIdentifier);

    const std::string other = QtCoreTest::Root() + "/other.app";
    // This bundle has neither an identifier nor a short version, so both readers must use their
    // built-in fallbacks. Its build number 5 must not appear in the result: the version falls back
    // as a whole, not part by part.
    CFSimulation::registerBundle("", other, {{"CFBundleVersion", "5"}, {"CFBundleShortVersionString", ""}});
    CFSimulation::setMainBundle("");
    EXPECT_EQ(NVQTApplicationInformationLinux::ReadRawVersion(), "2.0.9.3864");
    EXPECT_EQ(NVQTApplicationInformationLinux::ReadBundleIdentifier(), "com.norvane.Generic");
    // With an identifier but no short version key, the two fallbacks prove independent: the
    // identifier is the bundle's own while the version is still the built-in one.
    CFSimulation::registerBundle("com.norvane.Other", other, {{"CFBundleVersion", "5"}});
    CFSimulation::setMainBundle("com.norvane.Other");
    EXPECT_EQ(NVQTApplicationInformationLinux::ReadRawVersion(), "2.0.9.3864");
    EXPECT_EQ(NVQTApplicationInformationLinux::ReadBundleIdentifier(), "com.norvane.Other");
    // The values read first stay for the whole process.
    EXPECT_EQ(Info::GetApplicationIdentifier(), QtCoreTest::kBundleIdentifier);
    // The main bundle is shared by the tests that follow, which expect the test's own bundle.
    CFSimulation::setMainBundle(QtCoreTest::kBundleIdentifier);
}

TEST(ApplicationInformation, FoldersUnderTheUsersXdgRoot) {
    const std::string& root = QtCoreTest::Root();
    EXPECT_EQ(Info::GetApplicationExecutablePath(), QtCoreTest::BundleFolder());
    const std::string data = root + "/XDG_DATA_HOME/" + QtCoreTest::kBundleIdentifier;
    // Removing the folder first makes the later check prove that asking for the path created it,
    // and not a previous run.
    fs::remove_all(data);
    EXPECT_EQ(Info::GetApplicationDataPath(), data);
    EXPECT_TRUE(fs::is_directory(data));
    // The flag decides whether the subfolder is created. The same path is returned in both cases,
    // so the call without creation has to come first for the check on the missing folder to mean
    // anything.
    EXPECT_EQ(Info::GetApplicationDataSubpath("Presets", false), data + "/Presets");
    EXPECT_FALSE(fs::exists(data + "/Presets"));
    EXPECT_EQ(Info::GetApplicationDataSubpath("Presets", true), data + "/Presets");
    EXPECT_TRUE(fs::is_directory(data + "/Presets"));
    // Only the path is worked out here; the database file does not come into being by asking for
    // it.
    EXPECT_EQ(Info::GetUsageStatisticsDatabasePath(), data + "/Cache.db");
    EXPECT_FALSE(fs::exists(data + "/Cache.db"));

    // "My App.app" gives the log folder "MyApp".
    EXPECT_EQ(Info::GetLogsFolder(), root + "/XDG_STATE_HOME/MyApp/logs");
    EXPECT_TRUE(fs::is_directory(root + "/XDG_STATE_HOME/MyApp/logs"));
    EXPECT_EQ(NVQTApplicationInformationLinux::LogFolderName("/Applications/Tessaro.app"), "Tessaro");
    // Installed or in a build tree the bundle is the program's folder ("bin", "app"): the folder
    // is named after the bundle's name, and after the folder only where the bundle has none.
    for (const auto& [bundleName, folder] : {std::pair{"Tessaro", "Tessaro"}, {"My Mixer", "MyMixer"}, {"", "bin"},
                                             {"../x", "bin"}}) {
        // Each pass registers the same identifier again with another name. Spaces are dropped, so
        // "My Mixer" gives "MyMixer". An empty name gives way to the folder name "bin", and so
        // does "../x", which as a path would lead out of the state folder.
        CFSimulation::registerBundle("com.norvane.Installed", root + "/usr/bin", {{"CFBundleName", bundleName}});
        CFSimulation::setMainBundle("com.norvane.Installed");
        EXPECT_EQ(Info::GetLogsFolder(), root + "/XDG_STATE_HOME/" + folder + "/logs") << bundleName;
    }
    CFSimulation::setMainBundle(QtCoreTest::kBundleIdentifier);
    EXPECT_EQ(Info::GetTranslationsFolderPath(), QtCoreTest::BundleFolder() + "/Contents/Resources/Translations");
    EXPECT_EQ(Info::GetPlatformName(), "mac");
}

TEST(ApplicationInformation, OperatingSystemVersionFromTheKernelRelease) {
    const struct {
        std::optional<std::string> release;
        const char* version;
    } cases[] = {{"6.1.0-18-amd64", "6.1.0"}, {"5.10", "5.10.0"}, {"6.7.12+rt", "6.7.12"}, {std::nullopt, "0.0.0"}};
    // The leading numbers of the release are kept and the rest is cut: "6.1.0-18-amd64" gives
    // "6.1.0". A missing third number becomes 0, so "5.10" gives "5.10.0", and a release that
    // cannot be read gives "0.0.0".
    for (const auto& c : cases) {
        NplPlatformInfoSimulation::SetText("kern.osrelease", c.release);
        EXPECT_EQ(Info::GetOperatingSystemVersionString(), c.version);
    }
    // The replaced kernel text would otherwise stay in force for the tests after this one.
    NplPlatformInfoSimulation::Reset();
}

namespace {
// Stands in for a loaded translation file and answers a single key in a single context. For other
// texts it returns a null string, which tells Qt to go on to the next translator and finally to
// the source text.
class LanguageTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        return QByteArray(context) == "NVQTApplicationInformation" && QByteArray(source) == "LOCALIZED_LANGUAGE_CODE"
                   ? QStringLiteral("de")
                   : QString();
    }
    // No file is loaded, so the base class would report an empty translator, and installTranslator
    // would then return false and send no language change event.
    bool isEmpty() const override { return false; }
};
}  // namespace

TEST(ApplicationInformation, LanguageIsTheInstalledTranslationsOrEnglish) {
    // QApplication keeps a reference to argc and uses argv for its whole life, so these are
    // declared before it and destroyed after it.
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // With no translator installed the key has no translation, and the language must come out as
    // "en" and not as the raw key.
    EXPECT_EQ(Info::GetApplicationLanguage(), "en");
    LanguageTranslator translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(Info::GetApplicationLanguage(), "de");
    QCoreApplication::removeTranslator(&translator);

    QMainWindow window;
    NVQTFakeActionsMac::CreateGlobalFakeActions(&window);
    const auto menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    ASSERT_EQ(menus[0]->menu()->actions().size(), 1);
    EXPECT_EQ(menus[0]->menu()->actions()[0]->text(), "Quit");
    EXPECT_TRUE(menus[0]->menu()->actions()[0]->isEnabled());
    EXPECT_EQ(menus[1]->text(), "Edit");
    QStringList edit;
    // The Edit actions are disabled placeholders, unlike Quit, which is enabled. Their parent is
    // the window and not the menu, so they live as long as the window does.
    for (QAction* action : menus[1]->menu()->actions()) {
        edit << action->text();
        EXPECT_FALSE(action->isEnabled());
        EXPECT_EQ(action->parent(), &window);
    }
    EXPECT_EQ(edit, QStringList({"Cut", "Copy", "Paste", "Select All"}));
}

TEST(ProcessInformation, OwnIdentifierFindsASecondInstanceOfThisProgram) {
    // The test process carries this identifier itself, so a false result shows that the caller
    // does not count as a running instance. Null outputs are accepted.
    EXPECT_FALSE(NVQTProcessInformation::IsProcessRunning(QtCoreTest::kBundleIdentifier, nullptr, nullptr));
    std::string path = "unchanged", version = "unchanged";
    {
        // The second process runs only inside this block. The last check of the test relies on its
        // being gone again once the block ends.
        QtCoreTest::SecondInstance second;
        ASSERT_GT(second.pid(), 0);
        EXPECT_TRUE(NVQTProcessInformation::IsProcessRunning(QtCoreTest::kBundleIdentifier, &path, &version));
    }
    EXPECT_EQ(path, QtCoreTest::BundleFolder());
    // The reported version is the build number, 77, not the short version 3.1.4.
    EXPECT_EQ(version, "77");
    EXPECT_FALSE(NVQTProcessInformation::IsProcessRunning(QtCoreTest::kBundleIdentifier, nullptr, nullptr));
}

TEST(ProcessInformation, OtherIdentifiersAskTheWorkspace) {
    AppKitSimulation::reset();
    AppKitSimulation::Application app("com.example.Tool", "Tool");
    app.version = "512";
    AppKitSimulation::launchApplication(app);
    // The launch leaves work on the main queue, and the query sees the application once that work
    // has run. The same holds for the termination further down.
    DispatchSimulation::drainMainQueue();
    std::string path, version;
    EXPECT_TRUE(NVQTProcessInformation::IsProcessRunning("com.example.Tool", &path, &version));
    EXPECT_EQ(path, "/Applications/Tool.app");
    EXPECT_EQ(version, "512");
    // Each output may be null on its own; here the path is asked for without the version.
    EXPECT_FALSE(NVQTProcessInformation::IsProcessRunning("com.example.Missing", &path, nullptr));
    AppKitSimulation::terminateApplications("com.example.Tool");
    DispatchSimulation::drainMainQueue();
    EXPECT_FALSE(NVQTProcessInformation::IsProcessRunning("com.example.Tool", nullptr, nullptr));
    AppKitSimulation::reset();
    // The reset clears the simulated state, so the test bundle's path, identifier and versions are
    // set again for later tests.
    AppKitSimulation::setMainBundle(QtCoreTest::BundleFolder(), QtCoreTest::kBundleIdentifier, "3.1.4", "77");
}

TEST(ProcessInformation, FullScreenFrontApplication) {
    AppKitSimulation::reset();
    const pid_t player = AppKitSimulation::launchApplication({"com.example.Player", "Player"});
    const pid_t finder = AppKitSimulation::launchApplication({"com.apple.finder", "Finder"});
    DispatchSimulation::drainMainQueue();
    AppKitSimulation::setMainScreenSize(1920, 1080);
    auto window = [](pid_t pid, double w, double h) { return CGWindowInfo{NSMakeRect(0, 0, w, h), pid, "", true, false}; };

    AppKitSimulation::activateApplication(player);
    // The width is half a point short of the 1920 of the screen and still counts, while the 20
    // points missing in the next case do not.
    AppKitSimulation::setWindows(std::vector<CGWindowInfo>{window(player, 1919.5, 1080)});
    EXPECT_TRUE(NVQTProcessInformation::IsFrontMostApplicationRunningInFullscreen());  // rounded up
    AppKitSimulation::setWindows(std::vector<CGWindowInfo>{window(player, 1900, 1080)});
    EXPECT_FALSE(NVQTProcessInformation::IsFrontMostApplicationRunningInFullscreen());
    AppKitSimulation::activateApplication(finder);
    // Both windows cover the screen, yet the answer is false: only windows of the front
    // application count, and Finder is an exception even when it is in front.
    AppKitSimulation::setWindows(std::vector<CGWindowInfo>{window(player, 1920, 1080), window(finder, 1920, 1080)});
    EXPECT_FALSE(NVQTProcessInformation::IsFrontMostApplicationRunningInFullscreen());  // Player inactive, Finder
    // No window list at all is a different case from a list without a match, and it must also give
    // false.
    AppKitSimulation::setWindows(std::nullopt);
    EXPECT_FALSE(NVQTProcessInformation::IsFrontMostApplicationRunningInFullscreen());
    AppKitSimulation::reset();  // no windows on this platform
    EXPECT_FALSE(NVQTProcessInformation::IsFrontMostApplicationRunningInFullscreen());
    AppKitSimulation::setMainBundle(QtCoreTest::BundleFolder(), QtCoreTest::kBundleIdentifier, "3.1.4", "77");
}

TEST(ProcessInformation, ExecutablesAndPermissions) {
    // The decision rests on the path's text: it must end in ".app" in exactly this case. None of
    // these paths is created by the test.
    const struct {
        const char* path;
        bool executable;
    } cases[] = {{"/Applications/Tool.app", true}, {"/x/Tool.app.zip", false}, {"/x/Tool.App", false},
                 {"/x/Tool", false},               {"", false}};
    for (const auto& c : cases) EXPECT_EQ(NVQTProcessInformation::IsExecutable(c.path), c.executable) << c.path;

    const std::string folder = QtCoreTest::Root() + "/permissions";
    fs::create_directories(folder + "/sub");
    std::ofstream(folder + "/plain") << "x";
    std::ofstream(folder + "/tool") << "x";
    // The starting modes are set explicitly so that the umask of the test run has no influence.
    // They give rights to the owner alone, which makes the rights added for group and others
    // visible.
    chmod((folder + "/plain").c_str(), 0600);
    chmod((folder + "/tool").c_str(), 0700);
    chmod((folder + "/sub").c_str(), 0700);
    const struct {
        const char* name;
        mode_t mode;
    } items[] = {{"plain", 0644}, {"tool", 0755}, {"sub", 0755}};
    for (const auto& item : items) {
        const std::string path = folder + "/" + item.name;
        EXPECT_TRUE(NVQTProcessInformation::SetAllAccessPermissionsForItem(path));
        struct stat st;
        stat(path.c_str(), &st);
        // The mask removes the file type bits from st_mode and keeps the permission bits together
        // with the set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, item.mode) << item.name;
    }
    EXPECT_FALSE(NVQTProcessInformation::SetAllAccessPermissionsForItem(folder + "/missing"));
    EXPECT_FALSE(NVQTProcessInformation::SetAllAccessPermissionsForItem(""));
    EXPECT_FALSE(NVQTProcessInformation::IsRunningAsAdmin());
    EXPECT_EQ(NVQTProcessInformation::GetOBSProcessIdentifier(), "com.obsproject.obs-studio");
    EXPECT_EQ(NVQTProcessInformation::GetStreamlabsOBSProcessIdentifier(), "");
}

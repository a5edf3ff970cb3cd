// The helpers of the program's entry: the login item (checked byte for byte, by
// desktop-file-validate and by GIO's launcher), the dock icon, the microphone permission with its
// alert, the quit items of a menu bar, the screen-unlock notice, and the launch options and items
// of the arguments.
#include "app/NVTSPreInitHandler.h"
#include "app/tests/EntryTestSupport.h"
#include "device-support/tests/LogLines.h"
#include "app/controller/AppDelegate.h"
#include "app/controller/NVTSLaunchAgentManager.h"

#include "appkit/NSBundle.h"
#include "appkit/Simulation.h"
#include "core-foundation/Simulation.h"
#include "dispatch/Simulation.h"
#include "notification-center/NVTSNotificationCenter.h"
#include "portable-core/log/DebugPrint.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// FixQuitMenu connects to quitApplication() by name at run time, so its name and empty parameter
// list must stay. Since Q_OBJECT is used in a .cpp file, the last line of the file includes the
// generated .moc.
class QuitWindow : public QMainWindow {
    Q_OBJECT
signals:
    void quitApplication();
};

namespace {

using entrytest::EnsureApplication;

std::string ReadFile(const std::string& path)
{
    // A missing file gives an empty string, not an error, and the wait loop below relies on it;
    // binary mode keeps the bytes exact.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The main bundle as the program publishes it: the executable's folder.
void SetMainBundle(const std::string& folder)
{
    // The program's path is the folder plus the executable's name, so "/opt/tessaro/bin" gives
    // "/opt/tessaro/bin/Tessaro". Calling this again with another folder has the effect of moving
    // the program.
    CFSimulation::registerBundle("com.norvane.Tessaro", folder,
                                 {{"CFBundleName", "Tessaro"}, {"CFBundleExecutable", "Tessaro"}});
    CFSimulation::setMainBundle("com.norvane.Tessaro");
}

// Works on the real autostart folder of the configuration location, so the environment of the test
// run decides which folder is written to; the entry is removed before each test.
class LaunchAgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        AppKitSimulation::reset();
        SetMainBundle("/opt/tessaro/bin");
        folder = NVTSLaunchAgentManager::launchAgentsFolderForBundle(false);
        path = folder + "/com.norvane.Tessaro.desktop";
        fs::remove_all(path);
    }

    std::string folder;
    std::string path;
};

TEST_F(LaunchAgentTest, TheLoginItemIsAnAutostartEntryThatRunsTheProgram)
{
    EXPECT_EQ(folder, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
                          "/autostart");
    EXPECT_FALSE(NVTSLaunchAgentManager::isLaunchAgentInstalled());
    EXPECT_FALSE(NVTSLaunchAgentManager::launchAgentInstallationValid());
    LogLines log;
    NVTSLaunchAgentManager::installLaunchAgent();
    EXPECT_EQ(log.Count("Will install launch agent at path " + path), 1);
    // Compared as a whole, so key order and the final newline count too. TryExec takes the bare
    // path, while Exec is a command line, with the path in quotes and the argument after it.
    EXPECT_EQ(ReadFile(path), "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Version=1.4\n"
                              "Name=Tessaro\n"
                              "Comment=Opens Tessaro at login without its window\n"
                              "Icon=com.norvane.Tessaro\n"
                              "TryExec=/opt/tessaro/bin/Tessaro\n"
                              "Exec=\"/opt/tessaro/bin/Tessaro\" --run-in-background\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(QProcess::execute("desktop-file-validate", {QString::fromStdString(path)}), 0);
    EXPECT_TRUE(NVTSLaunchAgentManager::isLaunchAgentInstalled());
    EXPECT_TRUE(NVTSLaunchAgentManager::launchAgentInstallationValid());

    // Installed again: nothing written.
    NVTSLaunchAgentManager::installLaunchAgent();
    EXPECT_EQ(log.Count("Will install launch agent"), 1);

    // Field codes are not expanded in the program's path.
    SetMainBundle("/opt/100%/bin");
    // In an Exec line % starts a field code such as %f, so a literal one is doubled: the folder
    // 100% becomes 100%%. The old entry no longer matches, and installing writes it anew.
    NVTSLaunchAgentManager::installLaunchAgent();
    EXPECT_NE(ReadFile(path).find("Exec=\"/opt/100%%/bin/Tessaro\" --run-in-background\n"), std::string::npos);

    // The program moved to a folder with the characters an Exec line quotes: the entry is outdated,
    // then rewritten, and the desktop's launcher (GIO) starts the program from it.
    char scratch[] = "/tmp/tessaro-autostart-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string program = std::string(scratch) + "/a b$c`d\"e\\f";
    fs::create_directories(program);
    const std::string started = std::string(scratch) + "/started";
    // The program here is a small shell script that writes its arguments to the file "started",
    // which shows both that it ran and with what.
    std::ofstream(program + "/Tessaro") << "#!/bin/sh\necho \"$*\" > '" << started << "'\n";
    fs::permissions(program + "/Tessaro", fs::perms::owner_all);
    SetMainBundle(program);
    // Installed means only that something exists at the path; valid also compares it with the
    // entry the present bundle would give.
    EXPECT_TRUE(NVTSLaunchAgentManager::isLaunchAgentInstalled());
    EXPECT_FALSE(NVTSLaunchAgentManager::launchAgentInstallationValid());
    NVTSLaunchAgentManager::validateInstalled(true);
    EXPECT_EQ(log.Count("Will install launch agent"), 3);
    EXPECT_EQ(QProcess::execute("desktop-file-validate", {QString::fromStdString(path)}), 0);
    QProcess launcher;
    launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    launcher.start("gio", {"launch", QString::fromStdString(path)});
    EXPECT_TRUE(launcher.waitForFinished(30000));
    EXPECT_EQ(launcher.exitCode(), 0);
    // gio returns without waiting for the program, so the result is polled for, at most 300 times
    // 10 ms, or about three seconds.
    for (int i = 0; i < 300 && ReadFile(started).empty(); ++i)
        QThread::msleep(10);
    EXPECT_EQ(ReadFile(started), "--run-in-background\n");
    // TryExec names the program, its backslash escaped as in any string value.
    EXPECT_NE(ReadFile(path).find("TryExec=" + std::string(scratch) + "/a b$c`d\"e\\\\f/Tessaro\n"), std::string::npos);

    // The program removed (the package uninstalled): the desktop no longer starts the entry.
    fs::remove(started);
    // The marker was deleted first, so its absence later proves that nothing ran. With the program
    // gone, TryExec names no executable and gio refuses the entry.
    fs::remove(program + "/Tessaro");
    launcher.start("gio", {"launch", QString::fromStdString(path)});
    EXPECT_TRUE(launcher.waitForFinished(30000));
    EXPECT_NE(launcher.exitCode(), 0);
    EXPECT_FALSE(fs::exists(started));
    fs::remove_all(scratch);

    NVTSLaunchAgentManager::validateInstalled(false);
    EXPECT_EQ(log.Count("Will remove launch agent at path " + path), 1);
    EXPECT_FALSE(fs::exists(path));
    const size_t before = log.Size();
    NVTSLaunchAgentManager::uninstallLaunchAgent();  // nothing there: nothing done, nothing logged
    EXPECT_EQ(log.Size(), before);
}

// The entry is written whole (a new file renamed over the old) with mode 0644 whatever the
// umask; folders made on the way are this user's alone. Its icon is the installed entry's.
TEST_F(LaunchAgentTest, TheEntryIsWrittenWholeWithItsOwnModeAndTheInstalledIcon)
{
    // The umask can only be read by setting it, so the initialiser sets 022 and keeps the previous
    // value; the destructor restores it even when an ASSERT leaves the test early.
    struct KeptUmask {
        const mode_t saved = ::umask(022);
        ~KeptUmask() { ::umask(saved); }
    } keptUmask;
    // The extremes matter: with mask 0 a folder made with the usual 0777 would stay open to all,
    // and with 077 a file asked for as 0644 would end up 0600.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        fs::remove_all(folder);
        ::umask(mask);
        NVTSLaunchAgentManager::installLaunchAgent();
        struct stat entry {};
        struct stat made {};
        ASSERT_EQ(::stat(path.c_str(), &entry), 0) << "umask " << std::oct << mask;
        ASSERT_EQ(::stat(folder.c_str(), &made), 0);
        EXPECT_EQ(entry.st_mode & 07777, 0644u) << "umask " << std::oct << mask;
        EXPECT_EQ(made.st_mode & 07777, 0700u) << "umask " << std::oct << mask;
        // An outdated entry (here one that the group and others may write) is replaced.
        ::chmod(path.c_str(), 0666);
        // The added line makes the content differ; an unchanged entry would not be written again,
        // and its 0666 would stay.
        std::ofstream(path, std::ios::app) << "X-Old=1\n";
        NVTSLaunchAgentManager::installLaunchAgent();
        ASSERT_EQ(::stat(path.c_str(), &entry), 0);
        EXPECT_EQ(entry.st_mode & 07777, 0644u);
        EXPECT_TRUE(NVTSLaunchAgentManager::launchAgentInstallationValid());
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << "nothing left beside the entry";
    }
    EXPECT_EQ(QProcess::execute("desktop-file-validate", {QString::fromStdString(path)}), 0);

    const char* tests = std::getenv("TESSARO_ENTRY_TEST_DIR");
    ASSERT_NE(tests, nullptr);
    const std::string installed = ReadFile(std::string(tests) + "/../main/desktop/com.norvane.Tessaro.desktop.in");
    const size_t icon = installed.find("\nIcon=");
    ASSERT_NE(icon, std::string::npos);
    // icon is the newline before the line, so the text starts at icon + 1 and its length, next
    // newline minus icon, takes in the closing newline: with newlines at 10 and 40, the 30
    // characters from 11 to 40. With that newline the search matches to the end of the line.
    const std::string iconLine = installed.substr(icon + 1, installed.find('\n', icon + 1) - icon);
    EXPECT_NE(ReadFile(path).find(iconLine), std::string::npos) << iconLine;
}

TEST_F(LaunchAgentTest, AFolderAtThePathCountsAsMissingContentAndFailsTheWrite)
{
    fs::create_directories(path);
    LogLines log;
    // The existence check does not ask what kind of thing is at the path, but reading the content
    // does: a folder is logged and gives no content.
    EXPECT_TRUE(NVTSLaunchAgentManager::isLaunchAgentInstalled());
    EXPECT_FALSE(NVTSLaunchAgentManager::existingLaunchAgentFileContentForBundle(NSBundle::mainBundle()));
    EXPECT_EQ(log.Count("Directory exists at path " + path), 1);
    // A new file cannot be renamed over a folder, so the write fails and is logged, and the folder
    // stays.
    NVTSLaunchAgentManager::installLaunchAgent();
    EXPECT_EQ(log.Count("Could not write launchagent to file " + path), 1);
    EXPECT_FALSE(NVTSLaunchAgentManager::launchAgentInstallationValid());
    NVTSLaunchAgentManager::uninstallLaunchAgent();  // removes whatever is there
    EXPECT_FALSE(fs::exists(path));

    // A file where the folder should be.
    fs::remove_all(folder);
    fs::create_directories(fs::path(folder).parent_path());
    std::ofstream(folder) << "x";
    EXPECT_EQ(NVTSLaunchAgentManager::launchAgentsFolderForBundle(true), folder);
    EXPECT_EQ(log.Count("File exists at path " + folder), 1);
    NVTSLaunchAgentManager::installLaunchAgent();
    EXPECT_EQ(log.Count("Could not write launchagent to file"), 2);
    fs::remove(folder);
}

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        AppKitSimulation::reset();
    }
};

TEST_F(AppDelegateTest, TheDockIconPolicyIsTouchedOnlyOnAChange)
{
    // The reset state already shows the dock icon, so asking for it changes nothing; the second of
    // the two false calls is likewise not counted.
    AppDelegate::SetShowDockIcon(true);
    EXPECT_EQ(AppKitSimulation::activationPolicyChanges(), 0);
    AppDelegate::SetShowDockIcon(false);
    AppDelegate::SetShowDockIcon(false);
    EXPECT_EQ(AppKitSimulation::activationPolicyChanges(), 1);
    AppDelegate::SetShowDockIcon(true);
    EXPECT_EQ(AppKitSimulation::activationPolicyChanges(), 2);
}

TEST_F(AppDelegateTest, MicrophoneAccessAsksWhenUndecidedOrRefusedAndShowsTheAlertWhenRefused)
{
    struct Case {
        const char* name;
        AVAuthorizationStatus status;
        bool answer;
        bool granted;
        int prompts;
    };
    // Where no prompt is expected, the user's answer is set against the expected result, so using
    // it by mistake would fail the row: authorised has the answer false yet is granted. Only the
    // undecided status prompts, and a value outside the enumeration, 7, is treated as a refusal.
    const Case cases[] = {
        {"authorised", AVAuthorizationStatusAuthorized, false, true, 0},
        {"undecided, granted", AVAuthorizationStatusNotDetermined, true, true, 1},
        {"undecided, refused", AVAuthorizationStatusNotDetermined, false, false, 1},
        {"denied earlier", AVAuthorizationStatusDenied, true, false, 0},
        {"restricted", AVAuthorizationStatusRestricted, true, false, 0},
        {"unknown status", AVAuthorizationStatus(7), true, false, 0},
    };
    for (const auto& c : cases) {
        AppKitSimulation::reset();
        AppKitSimulation::setAuthorizationStatus(AVMediaTypeAudio, c.status);
        AppKitSimulation::setUserAnswer(AVMediaTypeAudio, c.answer);
        QStringList alert;
        // RequestMicAccess blocks while the alert is open, so a timer, which still fires in the
        // alert's event loop, reads the box and clicks its button; without it the refused cases
        // would hang. Declared inside the loop, the timer ends with its case.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                alert << box->text() << box->informativeText() << box->buttons().value(0)->text()
                      << QString::number(box->buttons().size()) << QString::number(int(box->icon()));
                box->buttons().value(0)->click();
            }
        });
        closer.start(10);
        const bool granted = AppDelegate::RequestMicAccess("Title", "Message", "Quit");
        EXPECT_EQ(granted, c.granted) << c.name;
        EXPECT_EQ(AppKitSimulation::authorizationPrompts(AVMediaTypeAudio), c.prompts) << c.name;
        // The recorded strings are text, informative text, button label, number of buttons and
        // icon, in that order; "1" means that Quit is the sole choice.
        if (c.granted)
            EXPECT_TRUE(alert.isEmpty()) << c.name;
        else
            EXPECT_EQ(alert, (QStringList{"Title", "Message", "Quit", "1", QString::number(int(QMessageBox::Critical))}))
                << c.name;
    }
}

TEST_F(AppDelegateTest, QuitItemsAreFoundInSubmenusAndTriggerTheWindowsQuit)
{
    const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q);
    QuitWindow window;
    QMenu* file = window.menuBar()->addMenu("File");
    file->addAction("Open")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    // An action without a shortcut has an empty key sequence, the same value the second search
    // below asks for, and must still not be found there.
    file->addAction("No shortcut");
    file->addSeparator();
    QAction* quit = file->addAction("Quit");
    quit->setShortcut(ctrlQ);
    QMenu* more = file->addMenu("More");
    more->menuAction()->setShortcut(ctrlQ);  // a submenu entry is never taken itself
    QAction* nested = more->addAction("Quit too");
    nested->setShortcut(ctrlQ);
    more->addAction("Other")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));

    QList<QAction*> found;
    AppDelegate::MenuActionsForKeySequence(window.menuBar()->actions(), ctrlQ, found);
    EXPECT_EQ(found, (QList<QAction*>{quit, nested}));
    QList<QAction*> none;
    AppDelegate::MenuActionsForKeySequence(window.menuBar()->actions(), QKeySequence(), none);
    EXPECT_TRUE(none.isEmpty());

    QSignalSpy quits(&window, &QuitWindow::quitApplication);
    AppDelegate::FixQuitMenu(&window);
    EXPECT_EQ(quit->menuRole(), QAction::QuitRole);
    // Each action is triggered once and the count is 2: both are connected, and neither twice.
    nested->trigger();
    quit->trigger();
    EXPECT_EQ(quits.count(), 2);

    // A window without the signal: logged, nothing connected.
    LogLines log;
    // QMainWindow has no quitApplication(), and as the connection is made by name, this shows only
    // at run time, once for the one Quit item.
    QMainWindow plain;
    plain.menuBar()->addAction("Quit")->setShortcut(ctrlQ);
    AppDelegate::FixQuitMenu(&plain);
    EXPECT_EQ(log.Count("SafeConnection failed"), 1);
}

TEST_F(AppDelegateTest, TheScreenUnlockPostsRestartAudioEngine)
{
    int restarts = 0;
    auto center = NVTSNotificationCenter::defaultNotificationCenter();
    auto observer = center->addObserver("restartAudioEngine", [&](const NVTSNotificationUserInfo& info) {
        EXPECT_TRUE(info.empty());
        ++restarts;
    });
    AppDelegate::RegisterNotificiations();
    AppKitSimulation::postScreenUnlocked();
    // Draining runs what the unlock queued on the main queue before the count is read; the second
    // unlock shows that the registration lasts beyond one notification.
    DispatchSimulation::drainMainQueue();
    AppKitSimulation::postScreenUnlocked();
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(restarts, 2);
    // The observer refers to the local counter and so has to go before the test returns.
    center->removeObserver("restartAudioEngine", observer);
}

TEST(LaunchOptionsTest, WholeCaseSensitiveArgumentsAnywhere)
{
    // The feed option asks only that the path exists, so the temporary folder serves as one.
    const std::string existing = QDir::tempPath().toStdString();
    struct Case {
        std::vector<std::string> arguments;
        bool hidden, staging, restarting;
        std::string feed;
    };
    // A near miss counts as no option: an attached value, other case or a single dash all leave
    // hidden false.
    const Case cases[] = {
        {{"/opt/Tessaro"}, false, false, false, ""},
        {{"/opt/Tessaro", "--run-in-background"}, true, false, false, ""},
        {{"--run-in-background", "/opt/Tessaro"}, true, false, false, ""},  // anywhere, even first
        {{"/opt/Tessaro", "--run-in-background=1", "--RUN-IN-BACKGROUND", "-run-in-background"}, false, false, false, ""},
        {{"/opt/Tessaro", "-use_staging_server_for_update", "-is_restarting"}, false, true, true, ""},
        {{"/opt/Tessaro", "-localUpdateFeed", existing}, false, false, false, existing},
        {{"/opt/Tessaro", "-localUpdateFeed", existing + "/no-such-feed.xml"}, false, false, false, ""},
        {{"/opt/Tessaro", "-localUpdateFeed"}, false, false, false, ""},
    };
    for (const auto& c : cases) {
        bool hidden = false, staging = false, restarting = false;
        // Starts with text, so that the rows without a usable feed show that the function empties
        // it.
        std::string feed = "left over";
        NVTSLaunchAgentManager::readLaunchOptions(c.arguments, hidden, staging, restarting, feed);
        const std::string name = c.arguments.back();
        EXPECT_EQ(hidden, c.hidden) << name;
        EXPECT_EQ(staging, c.staging) << name;
        EXPECT_EQ(restarting, c.restarting) << name;
        EXPECT_EQ(feed, c.feed) << name;
    }
}

TEST(LaunchOptionsTest, LinksAndExistingFilesAreTheItemsToOpen)
{
    const QString folder = QDir::tempPath() + "/app-entry-items";
    QDir().mkpath(folder);
    QFile(folder + "/Chain.tessaro").open(QIODevice::WriteOnly);
    // Of these eleven arguments four become items. The tessaro links count whatever the case of
    // their scheme, and the file URL and the plain path both give the same file, kept twice. Left
    // out are the program itself, the options, the missing file, the value after -localUpdateFeed
    // though it exists, the web link and the folder.
    std::vector<std::string> arguments = {"/opt/Tessaro",
                                          "--run-in-background",
                                          "tessaro://store/item?id=1",
                                          "TESSARO:open",
                                          "file://" + folder.toStdString() + "/Chain.tessaro",
                                          folder.toStdString() + "/Chain.tessaro",
                                          folder.toStdString() + "/missing.tessaro",
                                          "-localUpdateFeed",
                                          folder.toStdString() + "/Chain.tessaro",
                                          "https://example.org/x",
                                          folder.toStdString()};
    // The pointers lead into the strings of arguments, so that vector must not change until the
    // call is done.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    const QString chain = folder + "/Chain.tessaro";
    EXPECT_EQ(NVTSPreInitHandler::openItemsFromArguments(int(argv.size()), argv.data()),
              (QStringList{"tessaro://store/item?id=1", "TESSARO:open", chain, chain}));
}

}  // namespace

#include "ProgramEntryTest.moc"

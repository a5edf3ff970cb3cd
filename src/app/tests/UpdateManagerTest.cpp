// The application's update manager: feed addresses, when an update is offered, what each status
// shows, the automatic checks, and a signed package fetched from a local https server, verified
// and handed to the (intercepted) opener.
#include "app/controller/NVTSPreferences.h"
#include "app/controller/NVTSUpdateManager.h"
#include "app/tests/PreferencesTestSupport.h"
#include "app/views/NVTSUpdateDialog.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "appkit/Simulation.h"
#include "qt-core/tests/UpdateTestSupport.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslKey>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace QtCoreUpdateTest;

namespace {

// QDesktopServices calls its handler by slot name through the meta-object system. That is why this
// needs Q_OBJECT, a slot named "open" and the moc file included at the end.
class OpenHandler : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

// The fields are in the order of runMessageBox's parameters, since the boxes are built by
// aggregate initialisation.
struct Box {
    QString headline, description, accept, reject;
};

// Records its boxes and links instead of showing them.
class TestUpdateManager : public NVTSUpdateManager {
public:
    using NVTSUpdateManager::NVTSUpdateManager;
    // The value each box returns as the user's choice. In the failure boxes 1 leads to the website
    // link and 0 does not.
    int answer = 0;
    std::vector<Box> boxes;
    QStringList links;

protected:
    // Returns at once, so a status can be passed in and its box checked without an event loop.
    int runMessageBox(const QString& headline, const QString& description, const QString& accept,
                      const QString& reject) override {
        boxes.push_back({headline, description, accept, reject});
        return answer;
    }
    void openRedirectorLink(const QString& key) override { links << key; }
};

// One store for the whole test program, as in the program.
using windowstest::Preferences;

// Both sections carry the same version and address, so the result does not depend on the kind of
// check. The two-argument arg() replaces both markers in one pass, so percent signs inside the
// version or address are not taken for further markers.
QByteArray FeedFor(const QString& version, const QString& downloadURL) {
    return QString(R"({"Manual": {"Version": "%1", "downloadURL": "%2"},
                      "Automatic": {"Version": "%1", "downloadURL": "%2"}})")
        .arg(version, downloadURL)
        .toUtf8();
}

using Check = NVQTSWUpdateManager::CheckType;
using State = NVQTSWUpdateManager::UpdateState;

class UpdateManagerTest : public ::testing::Test {
protected:
    // The application object comes first, and test mode is set before the manager is built,
    // because the constructor decides whether the automatic timers start. The preferences outlive
    // each test, so the skipped version and the background switch are put back here.
    void SetUp() override {
        AppWidgetsTest::start();
        Preferences().setIsInTestMode(true);
        Preferences().SetSkipVersion("");
        Preferences().SetBackgroundCheckForUpdatesDisabled(false);
        AppKitSimulation::setOperatingSystemVersion(NSOperatingSystemVersion{15, 0, 0});
        NVTSUpdateManager::SetFullScreenQuery([this] { return fullScreen; });
        manager = std::make_unique<TestUpdateManager>(nullptr);
    }
    // The query captures the fixture, so it is removed before the fixture is destroyed.
    void TearDown() override { NVTSUpdateManager::SetFullScreenQuery({}); }

    bool fullScreen = false;
    std::unique_ptr<TestUpdateManager> manager;  // made once the application object exists
};

TEST_F(UpdateManagerTest, FeedAddresses) {
    const QUrl production = manager->downloadUpdateURL();
    EXPECT_EQ(production.scheme(), "https");
    EXPECT_EQ(production.host(), NVTSUpdateManager::kUpdateHost);
    EXPECT_EQ(production.path(), "/linux/ts-update/migration_to_TS3/app-version-check.json.php");
    // The setting names another platform's feed; a value that is not one path segment is not used.
    for (const auto& [setting, segment] : {std::pair{"mac", "mac"}, {"", "linux"}, {"../x", "linux"}, {"a/b", "linux"},
                                           {"..", "linux"}, {"x?y", "linux"}}) {
        // Written to the store without rebuilding the manager: the address is worked out anew on
        // each call.
        Preferences().SetString("update_feed_platform", setting);
        EXPECT_EQ(manager->downloadUpdateURL().path(),
                  QString("/%1/ts-update/migration_to_TS3/app-version-check.json.php").arg(segment))
            << setting;
    }
    // SetUp does not reset this key, so the test puts it back for those that follow.
    Preferences().SetString("update_feed_platform", "linux");

    manager->mUseStagingServer = true;
    EXPECT_EQ(manager->downloadUpdateURL().host(), NVTSUpdateManager::kUpdateStagingHost);
    const auto info = manager->parseUpdateFile(FeedFor(
        "3.1.0", QString("https://%1/pkg/Tessaro.pkg?from=%1").arg(NVTSUpdateManager::kUpdateHost)));
    // The production host is replaced in both places where it occurs, as the address's host and
    // inside its query.
    EXPECT_EQ(info.downloadURL, QString("https://%1/pkg/Tessaro.pkg?from=%1").arg(NVTSUpdateManager::kUpdateStagingHost));

    // A local feed wins over the staging flag.
    manager->mLocalFeedPath = "/some/folder/feed.json";
    EXPECT_EQ(manager->downloadUpdateURL(), QUrl::fromLocalFile("/some/folder/feed.json"));

    // The installer goes into the manager's private folder.
    const QFileInfo installer(manager->localDownloadPath("3.1.0"));
    EXPECT_EQ(installer.fileName(), "Tessaro_3.1.0.pkg");
    struct stat folder {};
    // lstat does not follow links, so a symbolic link to a folder would fail the S_ISDIR check
    // below.
    ASSERT_EQ(lstat(QFile::encodeName(installer.absolutePath()).constData(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    // The mask drops the file type bits. What remains must be 0700: full access for the owner and
    // none for group or others.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, getuid());
}

TEST_F(UpdateManagerTest, WhenAnUpdateIsOffered) {
    // One row of the decision table: the system's major version, the version in the feed, the kind
    // of check, and whether that version is skipped or a full-screen program is running.
    struct Case {
        long macOS;
        const char* version;
        Check check;
        bool skipped, fullScreen, offered;
    };
    // The rows change little from one to the next. For example, "3.0.1" is refused on 14 and
    // offered on 15, while "2.9" is offered on 14 as well, so the major number of the feed's
    // version sets the system requirement.
    const Case cases[] = {
        {14, "3.0.1", Check::Manual, false, false, false},  // needs macOS 15, even when asked
        {14, "3.0.1", Check::Background, false, false, false},
        {14, "2.9", Check::Manual, false, false, true},
        {14, "2.9", Check::Startup, false, false, true},
        {15, "3.0.1", Check::Background, false, false, true},
        {15, "x.1", Check::Manual, false, false, true},  // unreadable major counts as 0
        {15, "2.9", Check::Background, true, false, false},
        {15, "2.9", Check::Startup, false, true, false},
        {15, "2.9", Check::Manual, true, true, true},  // skips and full screen hold for automatic checks only
    };
    for (const Case& c : cases) {
        AppKitSimulation::setOperatingSystemVersion(NSOperatingSystemVersion{c.macOS, 0, 0});
        // Each round writes all the inputs, clearing the skipped version where none is wanted, so
        // no row inherits from the one before.
        Preferences().SetSkipVersion(c.skipped ? c.version : "");
        // Read back through the query that SetUp installed.
        fullScreen = c.fullScreen;
        EXPECT_EQ(manager->shouldNotifyUser(c.check, c.version), c.offered)
            << "macOS " << c.macOS << " " << c.version << " check " << int(c.check);
    }
}

TEST_F(UpdateManagerTest, BoxesForManualChecksOnly) {
    // These are statuses that can bring up a box after a manual check. From an automatic check
    // they must pass silently.
    for (Check check : {Check::Background, Check::Startup}) {
        manager->onUpdateStatus(check, State::NoUpdateAvailable, "3.1.4");
        manager->onUpdateStatus(check, State::CheckFailed, QVariant());
        manager->onUpdateStatus(check, State::InstallFailed, 2);
    }
    EXPECT_TRUE(manager->boxes.empty());

    manager->onUpdateStatus(Check::Manual, State::NoUpdateAvailable, "3.1.4");
    ASSERT_EQ(manager->boxes.size(), 1u);
    EXPECT_EQ(manager->boxes[0].headline, "You're up to date!");
    EXPECT_TRUE(manager->boxes[0].description.startsWith("Tessaro 3.1.4")) << manager->boxes[0].description.toStdString();
    EXPECT_EQ(manager->boxes[0].accept, "OK");
    // An empty reject text stands for a box with a single button.
    EXPECT_TRUE(manager->boxes[0].reject.isEmpty());

    // A cancelled download shows nothing; other failures offer the website.
    manager->onUpdateStatus(Check::Manual, State::InstallFailed, 5);
    EXPECT_EQ(manager->boxes.size(), 1u);
    manager->answer = 0;
    // This box is shown too, but the answer 0 declines the website, so no link is recorded.
    manager->onUpdateStatus(Check::Manual, State::CheckFailed, QVariant());
    EXPECT_TRUE(manager->links.isEmpty());
    manager->answer = 1;
    manager->onUpdateStatus(Check::Manual, State::InstallFailed, 3);
    // The three boxes are the up-to-date notice, the failed check and the failed install. The
    // cancelled download added none.
    ASSERT_EQ(manager->boxes.size(), 3u);
    EXPECT_EQ(manager->boxes[2].headline, "Update Error!");
    EXPECT_EQ(manager->boxes[2].description,
              "An error occurred while retrieving update information.\nPlease try again later.");
    EXPECT_EQ(manager->boxes[2].accept, "Open Website");
    EXPECT_EQ(manager->boxes[2].reject, "Cancel");
    EXPECT_EQ(manager->links, QStringList{"pl_check_for_updates"});

    QSignalSpy quit(manager.get(), &NVTSUpdateManager::quit);
    manager->onUpdateStatus(Check::Background, State::VersionSkipped, "3.1.5");
    EXPECT_EQ(quit.count(), 0);
    // Only the step that hands over to the installer asks the program to quit, and it does so for
    // a background check as well.
    manager->onUpdateStatus(Check::Background, State::QuittingToInstall, QVariant());
    EXPECT_EQ(quit.count(), 1);
}

TEST_F(UpdateManagerTest, AutomaticChecksUnlessTestMode) {
    // The fixture's manager was built in test mode, so neither timer was started.
    EXPECT_FALSE(manager->delayedCheckTimer()->isActive());
    EXPECT_FALSE(manager->backgroundTimer()->isActive());

    Preferences().setIsInTestMode(false);
    // The mode and the switch are examined at construction, so each setting needs a manager of its
    // own.
    TestUpdateManager scheduled(nullptr);
    EXPECT_TRUE(scheduled.delayedCheckTimer()->isActive());
    // 300 s is five minutes after the start, in the milliseconds QTimer counts in.
    EXPECT_EQ(scheduled.delayedCheckTimer()->interval(), 300 * 1000);
    EXPECT_TRUE(scheduled.backgroundTimer()->isActive());
    // 1440 minutes make one day, or 86,400,000 ms, which still fits QTimer's int interval.
    EXPECT_EQ(scheduled.backgroundTimer()->interval(), 1440 * 60 * 1000);

    // The shared switch turns both off.
    Preferences().SetBackgroundCheckForUpdatesDisabled(true);
    TestUpdateManager disabled(nullptr);
    EXPECT_FALSE(disabled.delayedCheckTimer()->isActive());
    EXPECT_FALSE(disabled.backgroundTimer()->isActive());
}

TEST_F(UpdateManagerTest, SignedPackageFromLocalServerIsVerifiedAndOpened) {
    TrustTestRoot();
    OpenHandler handler;
    // From here on file URLs go to the handler's slot instead of a desktop program, so the
    // installer is recorded and not started.
    QDesktopServices::setUrlHandler("file", &handler, "open");
    TestServer server(TestServer::Https);
    server.put("Tessaro.pkg", ReadFile(PkiFile("signed.pkg")));
    // The feed comes from a local file, as with "-localUpdateFeed".
    server.put("feed.json", FeedFor("9.9", server.url("/Tessaro.pkg").toString()));
    // root() is the folder the server serves from, so the feed is read straight from disk while
    // the package address in it still goes over https.
    manager->mLocalFeedPath = server.root() + "/feed.json";

    QSignalSpy quit(manager.get(), &NVTSUpdateManager::quit);
    // The check runs through the event loop and the dialog appears later, hence the waits in this
    // test.
    manager->onCheckForUpdate(Check::Manual);
    ASSERT_TRUE(WaitFor([&] { return manager->dialog() != nullptr; }));
    auto* dialog = qobject_cast<NVTSUpdateDialog*>(manager->dialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->applicationName(), "Tessaro");
    dialog->findChild<QAbstractButton*>("pb_install")->click();
    // By the time quit is sent the installer has already been passed to the opener, so the
    // recorded URL can be checked straight away.
    ASSERT_TRUE(WaitFor([&] { return quit.count() > 0; }));
    ASSERT_EQ(handler.opened.size(), 1);
    const QFileInfo opened(handler.opened[0].toLocalFile());
    // The installer inside the signed package, checked against the compiled-in anchors.
    EXPECT_EQ(opened.fileName(), "Tessaro_9.9.deb");  // the version offered, which the package carries
    // The opened file is the payload taken out of the package, byte for byte, and not the
    // downloaded package itself.
    EXPECT_EQ(ReadFile(opened.filePath()), ReadFile(PkiFile("payload.bin")));
    EXPECT_TRUE(manager->boxes.empty());

    // A feed version that is a path is refused: the manual check shows the error box.
    server.put("feed.json", FeedFor("../x", server.url("/Tessaro.pkg").toString()));
    // The manager still points at the same feed path, so this check reads the new content. The
    // version becomes part of the installer's file name, and "../x" would lead out of the private
    // folder.
    manager->onCheckForUpdate(Check::Manual);
    ASSERT_TRUE(WaitFor([&] { return !manager->boxes.empty(); }));
    EXPECT_EQ(manager->boxes.back().headline, "Update Error!");
    // Still the one file from the first check: the refused feed opened nothing.
    EXPECT_EQ(handler.opened.size(), 1);
    // The handler is a local object, so it is unregistered before it is destroyed.
    QDesktopServices::unsetUrlHandler("file");
}

}  // namespace

#include "UpdateManagerTest.moc"

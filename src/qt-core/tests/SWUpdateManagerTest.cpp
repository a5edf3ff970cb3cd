/*
 * Drives the update manager from a check of the feed, through the offer dialog and the installer's
 * download and verification, to handing the installer to the system. A local HTTPS server supplies
 * feed and packages, and a URL handler catches what would be opened. The fixture collects every
 * status the manager emits; check() and install() act and then wait for that list to grow. Further
 * tests use the dialog directly, with a real web view for its release notes. Skipped versions and
 * other preferences persist between tests, so SetUp resets those that decide whether a check or an
 * offer happens.
 */
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "UpdateTestSupport.h"

#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTPublicSecrets.h"
#include "qt-core/Components/NVQTQWebEnginePageWithExternalLinks.h"
#include "qt-core/Components/NVQTSWUpdateDialog.h"
#include "qt-core/Components/NVQTSWUpdateDownloader.h"
#include "qt-core/Components/NVQTSWUpdateManager.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSslKey>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace QtCoreUpdateTest;

namespace {

// Catches what the system would open.
class OpenHandler : public QObject {
    Q_OBJECT
public slots:
    // Has to be a slot: QDesktopServices calls the handler by its name, given as the string
    // "open".
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

// The real manager with two points replaced: where the feed comes from, and whether opening the
// package succeeds.
class TestManager : public NVQTSWUpdateManager {
public:
    using NVQTSWUpdateManager::NVQTSWUpdateManager;
    QUrl downloadUpdateURL() const override { return feed; }
    // The system refusing to open the package.
    bool executeLocalFile(const QString& path) const override {
        // With refuseOpen set the base method is not reached, so nothing arrives at the handler.
        // Otherwise the real code runs and its file URL ends up in OpenHandler.
        return !refuseOpen && NVQTSWUpdateManager::executeLocalFile(path);
    }
    QUrl feed;
    bool refuseOpen = false;
};

// What extra holds depends on the state: the version for a check that found one or for a skip, the
// network error value for a failed download, and an invalid QVariant for a rejected feed or
// package.
struct Status {
    NVQTSWUpdateManager::CheckType check;
    NVQTSWUpdateManager::UpdateState state;
    QVariant extra;
};

// Fills both feed sections with the same version and address; only the manual one has release
// notes. The values go in without JSON escaping, which FeedOutcomes uses: the characters \n in a
// version become a real newline when the feed is parsed.
QByteArray feedFor(const QString& version, const QString& downloadURL, const QString& notes = QString()) {
    return QString(R"({"Manual": {"Version": "%1", "downloadURL": "%2", "ReleaseNotes": {"en": "%3"}},
                      "Automatic": {"Version": "%1", "downloadURL": "%2"}})")
        .arg(version, downloadURL, notes)
        .toUtf8();
}

// Holds only for a 2048-bit RSA key with a three-byte exponent. Such a key takes 294 bytes in DER,
// so the modulus begins at 294 - 5 - 256 = 33 and the result has 512 hex digits.
QString modulusHex(const char* certificate) {
    const QSslCertificate leaf = QSslCertificate::fromPath(PkiFile(certificate)).first();
    const QByteArray der = leaf.publicKey().toDer();
    // The modulus is the last 256 bytes before the public exponent's 5 bytes.
    return QString::fromLatin1(der.mid(der.size() - 5 - 256, 256).toHex());
}

// Points the temporary folder somewhere private for one test.
class PrivateTempFolder {
public:
    PrivateTempFolder() : saved_(qgetenv("TMPDIR")) {
        // The counter gives each object its own folder, so leftovers of one test cannot show up in
        // the listing of another.
        path_ = QString::fromStdString(QtCoreTest::Root()) + QString("/tmp-%1").arg(++count_);
        QDir().mkpath(path_);
        // Qt looks TMPDIR up whenever it is asked for the temporary path, so the change takes
        // effect even though the application already exists.
        qputenv("TMPDIR", QFile::encodeName(path_));
    }
    ~PrivateTempFolder() {
        // An unset variable and an empty one both read as empty here, and both are restored as
        // unset.
        if (saved_.isEmpty()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", saved_);
        }
    }
    QStringList updateFolders() const {
        // QDir::System adds links whose target is gone, which would otherwise be left out of the
        // listing.
        return QDir(path_).entryList({"Tessaro-update-*"}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    }
    const QString& path() const { return path_; }

private:
    static inline int count_ = 0;
    QByteArray saved_;
    QString path_;
};

// The members are destroyed in reverse order, so the manager goes before the handler and the
// server it may still be using.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        QtCoreGuiTest::Application();
        TrustTestRoot();
        NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
        // An earlier test may have skipped a version or turned background checks off.
        preferences->SetSkipVersion("");
        preferences->SetBackgroundCheckForUpdatesDisabled(false);
        // Opening a file URL now calls the handler, so no test starts a package installer on the
        // desktop.
        QDesktopServices::setUrlHandler("file", &handler, "open");
        manager.feed = server.url("/feed.json");
        QObject::connect(&manager, &NVQTSWUpdateManager::updateStatus,
                         [this](NVQTSWUpdateManager::CheckType check, NVQTSWUpdateManager::UpdateState state,
                                QVariant extra) { statuses.push_back({check, state, extra}); });
    }
    // The handler dies with the fixture; left registered, later file URLs would go to a destroyed
    // object.
    void TearDown() override { QDesktopServices::unsetUrlHandler("file"); }

    // Runs a check and waits for its status.
    Status check(const QByteArray& feed, NVQTSWUpdateManager::CheckType type = NVQTSWUpdateManager::Manual) {
        server.put("feed.json", feed);
        // Taken before the call because the manager can report a status from inside
        // onCheckForUpdate, as it does when the check cancels a running download.
        const size_t before = statuses.size();
        manager.onCheckForUpdate(type);
        EXPECT_TRUE(WaitFor([&] { return statuses.size() > before; }));
        return statuses.empty() ? Status{} : statuses.back();
    }
    // Offers the package and presses Install; waits for the final status.
    Status install(const QString& package, const QString& feedVersion = "9.9") {
        server.put("x.pkg", ReadFile(PkiFile(package)));
        const Status offered = check(feedFor(feedVersion, server.url("/x.pkg").toString()));
        EXPECT_EQ(offered.state, NVQTSWUpdateManager::UpdateAvailable);
        manager.showDialog();
        // Counted after the check, so the wait below ends with the status of the installation and
        // not with that of the offer.
        const size_t before = statuses.size();
        manager.dialog()->findChild<QAbstractButton*>("pb_install")->click();
        EXPECT_TRUE(WaitFor([&] { return statuses.size() > before; }));
        return statuses.back();
    }

    TestServer server{TestServer::Https};
    OpenHandler handler;
    TestManager manager{nullptr};
    std::vector<Status> statuses;
};

// The complete successful path, with each trace it leaves: the status, the opened file, the
// folder, the log and the closed dialog.
TEST_F(ManagerTest, CheckOfferDownloadVerifyOpenAndQuit) {
    PrivateTempFolder temp;
    QtCoreTest::LogCapture log;
    const Status status = install("signed.pkg");
    EXPECT_EQ(status.state, NVQTSWUpdateManager::QuittingToInstall);
    EXPECT_FALSE(status.extra.isValid());
    ASSERT_EQ(handler.opened.size(), 1);
    // The system is handed the installer the package carries, not the signed envelope.
    const QString path = handler.opened.first().toLocalFile();
    // Comparing contents shows that the payload was taken out of the signed package unchanged.
    EXPECT_EQ(ReadFile(path), ReadFile(PkiFile("payload.bin")));
    // Named for the version offered and carried, and its type; the envelope is gone.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{"Tessaro_9.9.deb"});
    struct stat folder{};
    // lstat does not follow links, so this also fails to give the expected mode if the folder's
    // path were a link to somewhere else.
    ASSERT_EQ(lstat(QFileInfo(path).absolutePath().toLocal8Bit().constData(), &folder), 0);
    // Only the owner may enter the folder, so other users cannot swap the installer between its
    // verification and its opening.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(log.Contains("Quitting application for software update."));
    EXPECT_EQ(manager.dialog(), nullptr);
    // The installer is left for the installer, also when the manager goes with the program.
    manager.dismiss();
    EXPECT_TRUE(QFileInfo::exists(path));
}

// The pins are compiled in: preferences naming another signer, root or identity change nothing.
TEST_F(ManagerTest, TrustAnchorsAreCompiledInAndNotPreferences) {
    // The remaining checks make sense only if the program was built with the test anchors, so a
    // mismatch ends the test here.
    ASSERT_EQ(NVQTPublicSecrets::GetSigningRoot(), ReadFile(PkiFile("root.pem"))) << "built with other anchors";
    EXPECT_EQ(NVQTPublicSecrets::GetSigningIdentity(), "ABCDE12345");
    const std::vector<unsigned char> pinned = NVQTPublicSecrets::GetPKGCSPubModulus();
    // 256 bytes are a 2048-bit modulus. The size must hold before the bytes are read through
    // data() below.
    ASSERT_EQ(pinned.size(), 256u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(pinned.data()), 256).toHex(), modulusHex("leaf.pem").toLatin1());
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    // All three preferences name the signer of other.pkg. If one were honoured, that package would
    // install or signed.pkg would stop installing; both are checked next.
    preferences->SetString("update_pkg_signing_modulus", modulusHex("other-leaf.pem").toStdString());
    preferences->SetString("update_signing_identity", "ZZZZZZZZZZ");
    preferences->SetString("update_signing_root_file", PkiFile("other-root.pem").toStdString());
    EXPECT_EQ(install("other.pkg").state, NVQTSWUpdateManager::InstallFailed);
    EXPECT_TRUE(handler.opened.isEmpty());
    EXPECT_EQ(install("signed.pkg").state, NVQTSWUpdateManager::QuittingToInstall);
    EXPECT_EQ(handler.opened.size(), 1);
    // Emptied again because preferences last beyond this test.
    for (const char* key : {"update_pkg_signing_modulus", "update_signing_identity", "update_signing_root_file"})
        preferences->SetString(key, "");
}

// A later check that finds nothing newer closes the open offer: "Install Update" would otherwise
// install the feed's version, the running one or an older one.
TEST_F(ManagerTest, NoOfferOfAVersionAtOrBelowTheRunningOne) {
    const QString pkg = server.url("/x.pkg").toString();
    for (const char* version : {"3.1.4.77", "3.0", "1.0"}) {
        SCOPED_TRACE(version);
        check(feedFor("9.9", pkg));
        manager.showDialog();
        ASSERT_NE(manager.dialog(), nullptr);
        // A background check is enough to withdraw an offer that a manual check opened.
        EXPECT_EQ(check(feedFor(version, pkg), NVQTSWUpdateManager::Background).state,
                  NVQTSWUpdateManager::NoUpdateAvailable);
        EXPECT_EQ(manager.dialog(), nullptr);
        manager.showDialog();  // the feed's version is kept, but never offered
        EXPECT_EQ(manager.dialog(), nullptr);
    }
    EXPECT_TRUE(handler.opened.isEmpty());
}

// The download folder goes with the offer; folders left by earlier runs go at the next check.
TEST_F(ManagerTest, DownloadFoldersDoNotPileUp) {
    PrivateTempFolder temp;
    const QString pkg = server.url("/x.pkg").toString();
    check(feedFor("9.9", pkg));
    manager.showDialog();
    manager.dialog()->findChild<QAbstractButton*>("pb_close")->click();
    EXPECT_TRUE(temp.updateFolders().isEmpty());
    // This package fails verification, so the folder is removed after the download was already
    // written into it.
    EXPECT_EQ(install("forged.pkg").state, NVQTSWUpdateManager::InstallFailed);
    EXPECT_TRUE(temp.updateFolders().isEmpty());
    manager.refuseOpen = true;
    // Here verification succeeds and only the opening fails; the folder must go all the same,
    // since nobody will use the installer.
    EXPECT_EQ(install("signed.pkg").state, NVQTSWUpdateManager::InstallFailed);
    EXPECT_TRUE(temp.updateFolders().isEmpty());

    // Earlier runs: a gone process's folder goes; a running process's folder, another user's and
    // a link are left alone (the link's target untouched).
    const QString gone = temp.path() + "/Tessaro-update-2147483646-abcdef";
    // The parent process stays alive while the test runs, so its id stands for another running
    // copy of the program.
    const QString running = temp.path() + QString("/Tessaro-update-%1-abcdef").arg(getppid());
    QDir().mkpath(gone);
    QDir().mkpath(running);
    // A file inside means that removing an empty folder is not enough. The temporary QFile closes
    // at the end of the statement and leaves the file behind.
    QFile(gone + "/Tessaro_1.0.bin").open(QIODevice::WriteOnly);
    const QString target = temp.path() + "/elsewhere";
    QDir().mkpath(target);
    QFile(target + "/keep").open(QIODevice::WriteOnly);
    // The link's name also carries an id that no process can have, so only its being a link can
    // save it and what it points to.
    ASSERT_TRUE(QFile::link(target, temp.path() + "/Tessaro-update-2147483645-link"));
    // The sweep is part of a check, so no installation is needed to trigger it.
    check(feedFor("9.9", pkg));
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_TRUE(QFileInfo::exists(target + "/keep"));
}

// Separates two kinds of failure by the extra value: a package that fails verification reports
// none, while a failed download reports its network error.
TEST_F(ManagerTest, InstallFailuresAreReportedAndOpenNothing) {
    struct Case {
        const char* package;
    } cases[] = {{"forged.pkg"}, {"selfsigned.pkg"}, {"alone.pkg"}, {"other.pkg"}, {"payload.bin"},
                 // Under the pinned root with the signing identity as unit, but a TLS server's
                 // certificate; the pinned key without the code-signing usage, or with "any usage".
                 {"server-unit.pkg"}, {"noeku.pkg"}, {"anyeku.pkg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        const Status status = install(c.package);
        EXPECT_EQ(status.state, NVQTSWUpdateManager::InstallFailed);
        EXPECT_FALSE(status.extra.isValid());
        EXPECT_EQ(manager.dialog(), nullptr);
    }
    EXPECT_TRUE(handler.opened.isEmpty());

    // A missing installer: the download's error.
    server.put("feed.json", feedFor("9.9", server.url("/missing").toString()));
    check(feedFor("9.9", server.url("/missing").toString()));
    manager.showDialog();
    manager.dialog()->findChild<QAbstractButton*>("pb_install")->click();
    // The last status at this point is the offer, so waiting for InstallFailed cannot end on an
    // old entry.
    ASSERT_TRUE(WaitFor([&] { return statuses.back().state == NVQTSWUpdateManager::InstallFailed; }));
    EXPECT_EQ(statuses.back().extra, QVariant(int(QNetworkReply::ContentNotFoundError)));

    // Opening fails: no quit request.
    manager.refuseOpen = true;
    QtCoreTest::LogCapture log;
    EXPECT_EQ(install("signed.pkg").state, NVQTSWUpdateManager::InstallFailed);
    // The result of the open call is logged as 0 for false.
    EXPECT_TRUE(log.Contains("returned 0"));
    EXPECT_FALSE(log.Contains("Quitting application"));
}

// The signed package must carry exactly the version offered (and shown): whoever serves the
// installer cannot pass off another genuine one (newer with a known fault, the running one, an
// older one, the one the user skipped, another revision), another product or bare bytes. Nothing
// is opened and nothing is left in the temporary folder.
TEST_F(ManagerTest, OnlyThePackageOfTheOfferedVersionInstalls) {
    PrivateTempFolder temp;
    struct Case {
        const char* offered;
        const char* package;  // its own version
        // Only the last case is true: both the product and the exact text of the version must
        // match the offer.
        bool installs;
    } cases[] = {
        {"9.9", "newer.pkg", false},      // 5.0, newer than the running 3.1.4.77
        {"9.9", "same.pkg", false},       // 3.1.4.77
        {"9.9", "old.pkg", false},        // 1.0
        {"9.9", "skipped.pkg", false},    // 9.8, skipped
        {"9.9", "revision.pkg", false},   // 9.9-1
        {"9.9", "product.pkg", false},    // "other" 9.9
        {"9.9", "raw.pkg", false},        // not a Debian package
        {"5.0", "signed.pkg", false},     // newer than offered
        {"9.9.0", "signed.pkg", false},   // another spelling is another version
        {"9.9", "signed.pkg", true},      // 9.9 (last: a handed-over installer stays)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " / " + c.package);
        // Set again in each round so that skipped.pkg always meets a skipped 9.8, whatever the
        // round before did to the preference.
        NVQTPreferenceBase::GetInstance()->SetSkipVersion("9.8");
        // The list is shared by all rounds, so the count of 1 and the emptiness below apply to
        // this round alone.
        handler.opened.clear();
        const Status status = install(c.package, c.offered);
        EXPECT_EQ(status.state, c.installs ? NVQTSWUpdateManager::QuittingToInstall : NVQTSWUpdateManager::InstallFailed);
        if (c.installs) {
            ASSERT_EQ(handler.opened.size(), 1);
            // The file is named after the version offered, so for 9.9 it is Tessaro_9.9.deb.
            EXPECT_EQ(QFileInfo(handler.opened.first().toLocalFile()).fileName(), QString("Tessaro_%1.deb").arg(c.offered));
        } else {
            EXPECT_TRUE(handler.opened.isEmpty());
            EXPECT_TRUE(temp.updateFolders().isEmpty()) << temp.updateFolders().join(", ").toStdString();
        }
    }
}

// A manual check offers a skipped version too; pressing "Install Update" for it is the user's
// new choice: it installs and is no longer skipped.
TEST_F(ManagerTest, InstallingASkippedVersionOnRequestUnskipsIt) {
    // install() makes a manual check and asserts that the update is offered, so it also proves
    // that skipping does not hide 9.8 from such a check.
    NVQTPreferenceBase::GetInstance()->SetSkipVersion("9.8");
    EXPECT_EQ(install("skipped.pkg", "9.8").state, NVQTSWUpdateManager::QuittingToInstall);
    EXPECT_EQ(handler.opened.size(), 1);
    EXPECT_FALSE(manager.shouldSkipVersion("9.8"));
}

TEST_F(ManagerTest, FeedOutcomes) {
    const QString pkg = server.url("/x.pkg").toString();
    struct Case {
        const char* what;
        QByteArray feed;
        NVQTSWUpdateManager::UpdateState state;
        QVariant extra;
    } cases[] = {
        {"newer", feedFor("9.9", pkg), NVQTSWUpdateManager::UpdateAvailable, QString("9.9")},
        {"same raw version", feedFor("3.1.4.77", pkg), NVQTSWUpdateManager::NoUpdateAvailable, QString("3.1.4.77")},
        {"prefix of the installed", feedFor("3.1.4", pkg), NVQTSWUpdateManager::NoUpdateAvailable, QString("3.1.4")},
        {"not JSON", "not json", NVQTSWUpdateManager::CheckFailed, QVariant()},
        {"no section", R"({"Automatic": {"Version": "9.9"}})", NVQTSWUpdateManager::CheckFailed, QVariant()},
        {"section not an object", R"({"Manual": 3})", NVQTSWUpdateManager::CheckFailed, QVariant()},
        {"path in the version", feedFor("9.9/../../x", pkg), NVQTSWUpdateManager::CheckFailed, QVariant()},
        // Only digits and dots: no newline after it, no space, no other script's digits.
        {"trailing newline", feedFor("9.9\\n", pkg), NVQTSWUpdateManager::CheckFailed, QVariant()},
        {"leading space", feedFor(" 9.9", pkg), NVQTSWUpdateManager::CheckFailed, QVariant()},
        {"Arabic-Indic digits", feedFor("\\u0669.\\u0669", pkg), NVQTSWUpdateManager::CheckFailed, QVariant()},
        {"empty component", feedFor("9..9", pkg), NVQTSWUpdateManager::CheckFailed, QVariant()},
        {"http installer", feedFor("9.9", "http://localhost/x.pkg"), NVQTSWUpdateManager::CheckFailed, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Status status = check(c.feed);
        EXPECT_EQ(status.state, c.state);
        EXPECT_EQ(status.extra, c.extra);
        EXPECT_EQ(status.check, NVQTSWUpdateManager::Manual);
    }
    QtCoreTest::LogCapture log;
    check("not json");
    EXPECT_TRUE(log.Contains("Parsing software update threw an exception!"));
    check(R"({"Manual": 3})");
    EXPECT_TRUE(log.Contains("Can't find valid data in downloaded file!"));
    // A rejected feed leaves no update data behind that a later dialog could offer.
    EXPECT_TRUE(manager.updateInfo().isEmpty());

    // A failed feed download: the error value.
    manager.feed = server.url("/missing");
    manager.onCheckForUpdate(NVQTSWUpdateManager::Background);
    // The checks before this one were all manual, so the background type marks the new status.
    ASSERT_TRUE(WaitFor([&] { return statuses.back().check == NVQTSWUpdateManager::Background; }));
    EXPECT_EQ(statuses.back().state, NVQTSWUpdateManager::CheckFailed);
    EXPECT_EQ(statuses.back().extra, QVariant(int(QNetworkReply::ContentNotFoundError)));
    // A feed over http is not fetched.
    manager.feed = QUrl("http://127.0.0.1:9/feed.json");
    manager.onCheckForUpdate(NVQTSWUpdateManager::Manual);
    EXPECT_EQ(statuses.back().state, NVQTSWUpdateManager::CheckFailed);
}

TEST_F(ManagerTest, SkipRemindAndRefresh) {
    check(feedFor("9.9", server.url("/x.pkg").toString()));
    manager.showDialog();
    manager.dialog()->findChild<QAbstractButton*>("pb_close")->click();
    // The one status is that of the check itself.
    EXPECT_EQ(statuses.size(), 1u);  // "Remind Me Later" reports nothing
    EXPECT_EQ(manager.dialog(), nullptr);

    manager.showDialog();
    NVQTSWUpdateDialog* dialog = manager.dialog();
    EXPECT_EQ(dialog->updateVersion(), "9.9");
    // Version parts compare as numbers: 10 is greater than 9, so 9.10.1 is newer than 9.9 although
    // it sorts first as text.
    check(feedFor("9.10.1", server.url("/x.pkg").toString()));
    // The same dialog object is kept and updated in place, so the pointer taken earlier stays
    // valid for the checks below.
    EXPECT_EQ(manager.dialog(), dialog);
    EXPECT_EQ(dialog->updateVersion(), "9.10.1");  // the open offer follows the newer feed
    EXPECT_TRUE(dialog->findChild<QLabel*>("lb_descText")->text().contains("9.10.1"));

    dialog->findChild<QAbstractButton*>("pb_skip")->click();
    EXPECT_EQ(statuses.back().state, NVQTSWUpdateManager::VersionSkipped);
    EXPECT_EQ(statuses.back().extra, QVariant(QString("9.10.1")));
    EXPECT_TRUE(manager.shouldSkipVersion("9.10.1"));
    // Skipping matches the exact spelling of the version; an added .0 makes it a different one.
    EXPECT_FALSE(manager.shouldSkipVersion("9.10.1.0"));
}

TEST_F(ManagerTest, ACheckDuringTheInstallerDownloadCancelsIt) {
    check(feedFor("9.9", server.url("/stall").toString()));
    manager.showDialog();
    manager.dialog()->findChild<QAbstractButton*>("pb_install")->click();
    // The request must have reached the server, otherwise there would be no running download to
    // cancel.
    ASSERT_TRUE(WaitFor([&] { return server.requestLog().contains("/stall"); }));
    const size_t before = statuses.size();
    server.put("feed.json", feedFor("9.9", server.url("/x.pkg").toString()));
    manager.onCheckForUpdate(NVQTSWUpdateManager::Manual);
    // No events are processed between the call and this line, so the cancellation is reported from
    // inside onCheckForUpdate. The dialog is gone by then as well.
    ASSERT_EQ(statuses.size(), before + 1);
    EXPECT_EQ(statuses.back().state, NVQTSWUpdateManager::InstallFailed);
    EXPECT_EQ(statuses.back().extra, QVariant(int(QNetworkReply::OperationCanceledError)));
    EXPECT_EQ(manager.dialog(), nullptr);
    // The second status belongs to the new check, which goes on after cancelling the download and
    // offers the update again.
    ASSERT_TRUE(WaitFor([&] { return statuses.size() == before + 2; }));
    EXPECT_EQ(statuses.back().state, NVQTSWUpdateManager::UpdateAvailable);
}

TEST_F(ManagerTest, TimedChecks) {
    manager.scheduleBackgroundCheck(5);
    // The argument is in minutes: 5 x 60 x 1000 = 300000 milliseconds.
    EXPECT_EQ(manager.backgroundTimer()->interval(), 300000);
    manager.scheduleBackgroundCheck(1);  // running: unchanged
    // Scheduling while the timer runs changes nothing; a new interval needs a stop first.
    EXPECT_EQ(manager.backgroundTimer()->interval(), 300000);
    manager.scheduleDelayedCheck(NVQTSWUpdateManager::Startup, 2);
    EXPECT_TRUE(manager.delayedCheckTimer()->isActive());
    EXPECT_TRUE(manager.delayedCheckTimer()->isSingleShot());
    // Both timers are stopped first, so that finding them inactive below shows that the disabled
    // preference kept them from starting.
    manager.stopBackroundCheck();
    manager.stopDelayedCheck();
    NVQTPreferenceBase::GetInstance()->SetBackgroundCheckForUpdatesDisabled(true);
    manager.scheduleBackgroundCheck(5);
    manager.scheduleDelayedCheck(NVQTSWUpdateManager::Startup, 2);
    EXPECT_FALSE(manager.backgroundTimer()->isActive());
    EXPECT_FALSE(manager.delayedCheckTimer()->isActive());
    NVQTPreferenceBase::GetInstance()->SetBackgroundCheckForUpdatesDisabled(false);
    // The timer's expiry runs a check of its type.
    server.put("feed.json", feedFor("9.9", server.url("/x.pkg").toString()));
    // A delay of 0 fires as soon as the event loop runs, which WaitFor does.
    manager.scheduleDelayedCheck(NVQTSWUpdateManager::Startup, 0);
    ASSERT_TRUE(WaitFor([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses.back().check, NVQTSWUpdateManager::Startup);
    EXPECT_EQ(statuses.back().state, NVQTSWUpdateManager::UpdateAvailable);
}

// Uses a dialog of its own, without the manager, and takes it through its offer, a click on a link
// in the notes, the download view and the buttons.
TEST_F(ManagerTest, DialogFacesAndScreenshots) {
    NVQTSWUpdateDialog dialog(nullptr);
    dialog.setUpdateVersion("9.9.0.100");
    const QString notes = QString::fromStdString(QtCoreTest::Root()) + "/notes.html";
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<h2>What's new</h2><ul><li>Faster routing</li><li>See <a href=\"https://example.invalid/more\">"
                   "the full list</a></li></ul>");
    }
    // The notes load into the dialog's web view, on the page whose clicked links open outside.
    QWebEngineView* view = dialog.releaseNotesView();
    ASSERT_NE(qobject_cast<NVQTQWebEnginePageWithExternalLinks*>(view->page()), nullptr);
    EXPECT_EQ(view->objectName(), "webView");
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    dialog.loadReleaseNotes(QUrl::fromLocalFile(notes));
    dialog.show();
    ASSERT_TRUE(WaitFor([&] { return loaded.count() >= 1; }));
    EXPECT_TRUE(loaded.first().at(0).toBool());
    QString text;
    // The page answers asynchronously through the callback, so the text can be checked only after
    // the wait below.
    view->page()->toPlainText([&](const QString& shown) { text = shown; });
    ASSERT_TRUE(WaitFor([&] { return !text.isEmpty(); }));
    EXPECT_TRUE(text.contains("Faster routing")) << text.toStdString();
    // isVisible() is true only if the parents are shown too, so this helper gives true only while
    // the dialog itself is on screen.
    auto visible = [&](const char* name) { return dialog.findChild<QWidget*>(name)->isVisible(); };
    EXPECT_TRUE(visible("pb_skip") && visible("pb_close") && visible("lb_descText"));
    EXPECT_FALSE(visible("progressBar"));
    EXPECT_EQ(dialog.findChild<QLabel*>("lb_descText")->text(),
              QString("Tessaro 9.9.0 (100) is now available \u2014 you have 3.1.4 (77).\nWould you like to install it now?"));
    QTest::qWait(300);  // the web view's first frame
    QtCoreGuiTest::Screenshot(&dialog, "14c-update-offer");

    // A mouse click on the link in the notes goes to the system's opener; the view stays.
    QVariantList centre;
    // Asks the page for the middle of the link, in coordinates of the view, so the click does not
    // depend on fonts or layout.
    view->page()->runJavaScript(
        "(() => { const r = document.querySelector('a').getBoundingClientRect();"
        " return [r.left + r.width / 2, r.top + r.height / 2]; })()",
        [&](const QVariant& result) { centre = result.toList(); });
    ASSERT_TRUE(WaitFor([&] { return centre.size() == 2; }));
    const QPoint at(qRound(centre[0].toDouble()), qRound(centre[1].toDouble()));
    OpenHandler web;
    QDesktopServices::setUrlHandler("https", &web, "open");
    // The web view takes its mouse input in a child widget, which it names as its focus proxy.
    // Events sent to the outer view might not reach the page.
    QWidget* surface = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseMove(surface, at);
    QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, at);
    const bool opened = WaitFor([&] { return !web.opened.isEmpty(); });
    // Comes before the assertion because a failed ASSERT leaves the function, and the handler
    // would stay registered on a local object that is gone.
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_TRUE(opened);
    EXPECT_EQ(web.opened, QList<QUrl>{QUrl("https://example.invalid/more")});
    // Leaves time for an unwanted navigation to begin before the address is compared.
    QTest::qWait(200);
    EXPECT_EQ(view->url(), QUrl::fromLocalFile(notes));
    // The refused navigation may report a stopped load; nothing else was loaded.
    for (int i = 1; i < loaded.count(); ++i) EXPECT_FALSE(loaded.at(i).at(0).toBool());
    // Emptied so that the next wait ends on a fresh answer and not on the text read before the
    // click.
    text.clear();
    view->page()->toPlainText([&](const QString& shown) { text = shown; });
    ASSERT_TRUE(WaitFor([&] { return !text.isEmpty(); }));
    EXPECT_TRUE(text.contains("Faster routing"));
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(visible("lb_releaseNotesUnavailable"));

    // The download view reuses pb_install as the cancel button and hides the other two, together
    // with the description.
    dialog.setDownloading(true);
    EXPECT_FALSE(visible("pb_skip") || visible("pb_close") || visible("lb_descText"));
    EXPECT_TRUE(visible("progressBar") && visible("lb_progressText") && visible("pb_install"));
    EXPECT_EQ(dialog.findChild<QAbstractButton*>("pb_install")->text(), "Cancel");
    dialog.onDownloadProgress("SW File", 12300000, 45600000);
    // 12.3 of 45.6 million bytes is 26.97 percent, which is cut to 26 and not rounded. A megabyte
    // counts as 1,000,000 bytes in the label.
    EXPECT_EQ(dialog.findChild<QProgressBar*>("progressBar")->value(), 26);
    EXPECT_EQ(dialog.findChild<QLabel*>("lb_progressText")->text(), "12.3 MB of 45.6 MB");
    QtCoreGuiTest::Screenshot(&dialog, "14c-update-download");
    // Qt reports a total of -1 when the size is unknown. The bar keeps its last value of 26 and
    // the label is cleared.
    dialog.onDownloadProgress("SW File", 5, -1);
    EXPECT_EQ(dialog.findChild<QProgressBar*>("progressBar")->value(), 26);
    EXPECT_TRUE(dialog.findChild<QLabel*>("lb_progressText")->text().isEmpty());
    // A total of zero must not lead to a division; the bar goes to 0.
    dialog.onDownloadProgress("SW File", 0, 0);
    EXPECT_EQ(dialog.findChild<QProgressBar*>("progressBar")->value(), 0);

    std::vector<int> clicks;
    QObject::connect(&dialog, &NVQTSWUpdateDialog::buttonClicked, [&](int b) { clicks.push_back(b); });
    dialog.findChild<QAbstractButton*>("pb_install")->click();
    // Closing the dialog by Escape or its window frame ends in reject(), so it has to report the
    // same button as closing the offer.
    dialog.reject();
    dialog.setDownloading(false);
    // reject() may have hidden the dialog, and then none of its children count as visible; either
    // state is accepted.
    EXPECT_TRUE(visible("pb_skip") || !dialog.isVisible());
    dialog.findChild<QAbstractButton*>("pb_install")->click();
    // pb_install was pressed twice with different results: Cancel while downloading, Install after
    // the dialog went back to the offer.
    EXPECT_EQ(clicks, (std::vector<int>{NVQTSWUpdateDialog::CancelButton, NVQTSWUpdateDialog::CloseButton,
                                        NVQTSWUpdateDialog::InstallButton}));
}

// A failed load swaps the web view for a notice in the dialog, and a later load that succeeds
// swaps them back.
TEST_F(ManagerTest, ReleaseNotesThatCannotLoadAreAnnouncedByTheDialog) {
    NVQTSWUpdateDialog dialog(nullptr);
    dialog.setUpdateVersion("9.9.0.100");
    QWebEngineView* view = dialog.releaseNotesView();
    auto* notice = dialog.findChild<QLabel*>("lb_releaseNotesUnavailable");
    ASSERT_NE(notice, nullptr);
    dialog.show();
    // Nothing listens on port 1: the connection is refused at once, as it is offline.
    dialog.loadReleaseNotes(QUrl("http://127.0.0.1:1/notes.html"));
    ASSERT_TRUE(WaitFor([&] { return notice->isVisible(); }));
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(notice->text(), "The release notes could not be loaded.\nCheck your internet connection, or install the "
                              "update without them.");
    QtCoreGuiTest::Screenshot(&dialog, "14c-update-offer-without-notes");

    // Notes that load show the web view again.
    const QString notes = QString::fromStdString(QtCoreTest::Root()) + "/notes-again.html";
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<p>Back online</p>");
    }
    // Created after the failed load has been announced, so the wait below is for the second load.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    dialog.loadReleaseNotes(QUrl::fromLocalFile(notes));
    ASSERT_TRUE(WaitFor([&] { return loaded.count() >= 1; }));
    EXPECT_TRUE(loaded.last().at(0).toBool());
    // Exactly one of the two widgets is shown: the view must return and the notice must go, or the
    // dialog would contradict itself.
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(notice->isVisible());
}

}  // namespace

#include "SWUpdateManagerTest.moc"

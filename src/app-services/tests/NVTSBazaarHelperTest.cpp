// The program's store links as the application object hands them over, against a store client
// on a loopback server: the link table, sign-in before a download and its retry, the
// confirmation, the plug-in page; a confirmed link reaches the download manager, and its file,
// fetched from the loopback file server, is installed.
#include "app-services/NVTSBazaarHelper.h"
#include "store/NVBZBasicBazaar.h"
#include "store/NVBZDownloadManager.h"
#include "store/NVBZModels.h"
#include "store/NVBZTokenNotifier.h"
#include "store/NVBZUser.h"
#include "store/tests/BrowserCatcher.h"
#include "store/tests/DownloadTestSupport.h"
#include "store/tests/StoreSandbox.h"
#include "portable-core/tests/SourceTree.h"

#include <QScopeGuard>
#include <QSignalSpy>

#include <filesystem>

using storetest::BrowserCatcher;
using storetest::LogCapture;
using storetest::waitFor;

namespace {

struct Started {
    QString itemId;
    QString name;
    NVBZDownloadCommon::SupportedFileTypes fileType;
};

// Answers the install dialogs instead of the user.
class AnsweringHelper : public NVTSBazaarHelper {
public:
    using NVTSBazaarHelper::NVTSBazaarHelper;
    QStringList headlines;

protected:
    bool runDialog(const QString& headline, const QString&, const QString&, const QString&, const QString&) override
    {
        headlines << headline;
        return false;
    }
};

class BazaarHelperTest : public testing::Test {
protected:
    void SetUp() override
    {
        sandbox.setRoute("/api/items/AbC/direct-link",
                         QJsonObject{{"body", QJsonDocument(QJsonObject{{"direct_link", sandbox.server.origin() + "/files/AbC.zip"},
                                                                        {"file_size", 3},
                                                                        {"product_name", "Thing"},
                                                                        {"version_number", "1.2"}})
                                                  .toJson(QJsonDocument::Compact)
                                                  .constData()}});
    }
    void TearDown() override
    {
        helper.reset();
        bazaar.reset();
        log.expectNoneOf(sandbox.secrets());
    }
    void create()
    {
        bazaar = std::make_shared<NVBZBasicBazaar>(NVBZ::AppInfo{"tessaro", "2.0.9.3864", "tessaro://"},
                                                   NVBZ::ClientInfo{"tessaro-v2", sandbox.data.path().toStdString(), {"tessaro"}},
                                                   NVBZ::Production);
        helper = std::make_unique<AnsweringHelper>(bazaar, sandbox.data.filePath("downloads"), QString());
        helper->setDownloadConfirmation([this](QWidget* parent, const QString& itemId) {
            asked.append(itemId);
            EXPECT_EQ(parent, helper->parentForAlerts());
            return accept;
        });
        QObject::connect(helper->getDownloadManager(), &NVBZDownloadManager::downloadStarted, [this](const QString& id) {
            const auto entry = helper->getDownloadManager()->downloadEntry(id);
            ASSERT_TRUE(entry.has_value());
            started.push_back({id, entry->name, entry->type});
        });
    }
    void signedIn()
    {
        sandbox.storeSession();
        create();
        ASSERT_TRUE(bazaar->user()->isLoggedIn());
    }
    int directLinkRequests() const
    {
        int n = 0;
        for (const auto& request : sandbox.server.requests())
            if (request.value("path").toString().endsWith("/direct-link"))
                ++n;
        return n;
    }
    // Completes the sign-in that the browser was sent to.
    void answerSignIn()
    {
        ASSERT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
        const QUrl answer = sandbox.answerFromAuthorisationServer(browser.opened.takeLast(), sandbox.kAccess);
        // As the application object hands a link over.
        helper->handleOpenUrlEvent(answer);
    }

    LogCapture log;
    storetest::StoreSandbox sandbox;
    BrowserCatcher browser;
    std::shared_ptr<NVBZBasicBazaar> bazaar;
    std::unique_ptr<AnsweringHelper> helper;
    bool accept = true;
    QStringList asked;
    std::vector<Started> started;
};

TEST_F(BazaarHelperTest, LinkTableWhileSignedIn)
{
    signedIn();
    using T = NVBZDownloadCommon::SupportedFileTypes;
    const struct {
        const char* link;
        const char* item;  // null: ignored
        T type;
        const char* name;
    } cases[] = {
        {"tessaro://", nullptr, T::Unknown, ""},
        {"tessaro:///", nullptr, T::Unknown, ""},
        // A plug-in goes to the download manager as a sound effect.
        {"tessaro://VST/x/AbC", "AbC", T::SoundEffect, "Thing, version 1.2"},
        {"tessaro://presets/x/AbC", "AbC", T::Preset, "Thing"},
        {"tessaro://skins/x/AbC", "AbC", T::Unknown, "[unspecified]"},
        {"tessaro://presets/x/AbC/", nullptr, T::Unknown, ""},
        {"tessaro://presets/AbC", nullptr, T::Unknown, ""},
        {"tessaro://presets/x/", nullptr, T::Unknown, ""},
        {"https://vst/x/AbC", nullptr, T::Unknown, ""},
    };
    for (const auto& c : cases) {
        asked.clear();
        started.clear();
        const int before = directLinkRequests();
        helper->handleOpenUrlEvent(QUrl(QString::fromLatin1(c.link)));
        if (c.item == nullptr) {
            storetest::drainEvents();
            EXPECT_TRUE(asked.isEmpty()) << c.link;
            EXPECT_EQ(directLinkRequests(), before) << c.link;
            continue;
        }
        EXPECT_EQ(asked, QStringList{c.item}) << c.link;
        ASSERT_TRUE(waitFor([&] { return !started.empty(); })) << c.link;
        EXPECT_EQ(started[0].itemId, c.item);
        EXPECT_EQ(started[0].fileType, c.type) << c.link;
        EXPECT_EQ(started[0].name, c.name) << c.link;
    }
    EXPECT_TRUE(browser.opened.isEmpty());

    const auto info = helper->getDownloadDeeplinkSchemeInfo(QUrl("tessaro://Presets/Seg/AbC?x=1"));
    EXPECT_EQ(info.kind, "presets");
    EXPECT_EQ(info.segment, "seg");
    EXPECT_EQ(info.itemId, "AbC?x=1");
    EXPECT_TRUE(helper->getDownloadDeeplinkSchemeInfo(QUrl("tessaro://a/b")).itemId.isNull());
}

TEST_F(BazaarHelperTest, DeclinedOrFailedDownloadsFetchOrStartNothing)
{
    signedIn();
    accept = false;
    helper->handleOpenUrlEvent(QUrl("tessaro://vst/x/AbC"));
    EXPECT_EQ(asked, QStringList{"AbC"});
    storetest::drainEvents();
    EXPECT_EQ(directLinkRequests(), 0);
    EXPECT_TRUE(started.empty());

    accept = true;
    helper->handleOpenUrlEvent(QUrl("tessaro://vst/x/Gone"));
    ASSERT_TRUE(waitFor([&] { return log.contains("Bazaar Download Failed - "); }));
    EXPECT_TRUE(started.empty());
}

TEST_F(BazaarHelperTest, SignInFirstThenTheLinkRuns)
{
    create();
    QSignalSpy succeeded(bazaar->user().get(), &NVBZUser::loginSucceeded);
    helper->handleOpenUrlEvent(QUrl("tessaro://vst/x/First"));
    // A second link while the sign-in is pending replaces the first.
    helper->handleOpenUrlEvent(QUrl("tessaro://vst/x/AbC"));
    EXPECT_TRUE(asked.isEmpty());  // nothing is asked before the sign-in
    answerSignIn();
    ASSERT_TRUE(waitFor([&] { return succeeded.count() == 1; }));
    EXPECT_EQ(succeeded.at(0).at(0).value<std::string>(), "handleOpenURLEventtessaro://vst/x/AbC");
    EXPECT_EQ(asked, QStringList{"AbC"});
    ASSERT_TRUE(waitFor([&] { return !started.empty(); }));
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].itemId, "AbC");
    EXPECT_EQ(started[0].fileType, NVBZDownloadCommon::SoundEffect);
    EXPECT_EQ(browser.opened.size(), 0);
}

TEST_F(BazaarHelperTest, AnotherSignInEndsThePendingLink)
{
    create();
    helper->handleOpenUrlEvent(QUrl("tessaro://vst/x/AbC"));
    // The account button signs in with its own context: the link's wait ends unrun.
    bazaar->user()->login("");
    QSignalSpy succeeded(bazaar->user().get(), &NVBZUser::loginSucceeded);
    answerSignIn();
    ASSERT_TRUE(waitFor([&] { return succeeded.count() == 1; }));
    EXPECT_EQ(succeeded.at(0).at(0).value<std::string>(), "");
    storetest::drainEvents();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(started.empty());

    // Signed in, a pending action neither signs in nor runs.
    bool ran = false;
    helper->ensureUserIsLoggedIn("x", [&] { ran = true; });
    storetest::drainEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(BazaarHelperTest, PluginPage)
{
    create();
    // Without sign-in the page opens at once.
    helper->openVstPage();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.takeFirst().path(), "/audio/vst");

    // With sign-in asked first: the browser shows the sign-in page, then the plug-in page.
    QSignalSpy succeeded(bazaar->user().get(), &NVBZUser::loginSucceeded);
    helper->openVstPageWithExplicitLogin();
    answerSignIn();
    ASSERT_TRUE(waitFor([&] { return succeeded.count() == 1; }));
    EXPECT_TRUE(succeeded.at(0).at(0).value<std::string>().starts_with("openPageWithExplicitLogin" +
                                                                      sandbox.server.origin().toStdString() + "/audio/vst?"));
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0].path(), "/audio/vst");

    // Signed in, the page opens through the website's auto-login address.
    browser.opened.clear();
    helper->openVstPageWithExplicitLogin();
    ASSERT_TRUE(waitFor([&] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened[0].path(), "/api/auth/login");
}

// A confirmed link end to end: the direct link's probe and GET are served by the loopback file
// server, and the component in the archive (made by Python's zipfile) lands in the user's
// component folder under a private data home.
TEST_F(BazaarHelperTest, AConfirmedLinkIsDownloadedAndInstalled)
{
    QTemporaryDir dataHome;
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_DATA_HOME", savedDataHome); });

    storetest::DownloadServer files;
    const QString archive = files.served("Synth.zip");
    const QJsonArray entries{QJsonObject{{"name", "Synth.component/Contents/Info.plist"}, {"data", "plist"}},
                             QJsonObject{{"name", "Synth.component/Contents/MacOS/Synth"}, {"data", "code"}}};
    ASSERT_EQ(QProcess::execute("/usr/bin/python3", {QString::fromStdString(SourceTreePath(APP_SERVICES_TEST_DIR "/make_zip.py")), archive,
                                                     QJsonDocument(entries).toJson(QJsonDocument::Compact)}),
              0);
    const QJsonObject download{{"direct_link", files.url("Synth.zip").toString()},
                               {"file_size", QFileInfo(archive).size()},
                               {"product_name", "Synth"},
                               {"version_number", "1.2"},
                               {"metadata", QJsonObject{{"mac_destination_path", "%AUDIO_COMPONENTS_PATH%/Synth.component"}}}};
    sandbox.setRoute("/api/items/Synth1/direct-link",
                     QJsonObject{{"body", QString::fromUtf8(QJsonDocument(download).toJson(QJsonDocument::Compact))}});

    signedIn();
    // The download folder is missing (as after a cache cleaner ran): it is made again, private.
    const QString folder = sandbox.data.filePath("downloads");
    ASSERT_FALSE(QFileInfo::exists(folder));
    QSignalSpy finished(helper->getDownloadManager(), &NVBZDownloadManager::downloadFinished);
    QSignalSpy failed(helper->getDownloadManager(), &NVBZDownloadManager::downloadFailed);
    helper->handleOpenUrlEvent(QUrl("tessaro://vst/x/Synth1"));
    ASSERT_TRUE(waitFor([&] { return finished.count() + failed.count() > 0; }));
    ASSERT_EQ(failed.count(), 0) << failed.at(0).at(1).toString().toStdString();
    EXPECT_EQ(finished.at(0).at(0).toString(), "Synth1");
    EXPECT_EQ(files.requests(), QStringList({"HEAD /Synth.zip", "GET /Synth.zip"}));

    // Installed while the signal was delivered.
    const QString component = dataHome.filePath("Audio/Plug-Ins/Components/Synth.component");
    EXPECT_EQ(storetest::fileSha256(component + "/Contents/Info.plist"), storetest::sha256("plist"));
    EXPECT_EQ(storetest::fileSha256(component + "/Contents/MacOS/Synth"), storetest::sha256("code"));
    EXPECT_EQ(helper->headlines, QStringList{"Plugin installation successful"});
    EXPECT_EQ(std::filesystem::status(folder.toStdString()).permissions(), std::filesystem::perms::owner_all);
    // The archive and its unpack folder are gone.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    const auto entry = helper->getDownloadManager()->downloadEntry("Synth1");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->status, NVBZDownloadCommon::Completed);
}

TEST(BazaarHelperEnvironment, OnlyExactlyStagingSelectsStaging)
{
    EXPECT_EQ(NVTSBazaarHelper::environmentForPreference("staging"), NVBZ::Staging);
    for (const char* value : {"Staging", "", "development", "staging "})
        EXPECT_EQ(NVTSBazaarHelper::environmentForPreference(value), NVBZ::Production) << value;
}

}  // namespace


// The content-update list against a local HTTPS server (content_server.py) whose test CA the
// default TLS configuration trusts; the update host preference points at it. Saved files are
// compared with what Python's json module writes for the same document.
#include "app-services/NVTSCUUpdateContentManager.h"
#include "app-services/tests/AppServicesTestSupport.h"

#include "appkit/NSWorkspace.h"
#include "appkit/Simulation.h"
#include "capture-kit/Simulation.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "core-audio/Simulation.h"
#include "device-support/NVTSSharedNames.h"
#include "dispatch/Simulation.h"
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "notification-center/NVTSNotificationCenter.h"
#include "portable-core/tests/HelperProcess.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTUserAgent.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace apps = AppKitSimulation;
namespace names = NVTSSharedNames;
using AppServicesTest::LogLines;
using json = nlohmann::json;

constexpr int kWait = 30000;

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

json list(const std::string& version, const std::vector<std::string>& entries)
{
    return json{{"version", version}, {"list", entries}};
}

json document(const std::string& notRoutable, const std::string& blacklisted)
{
    return json{{"NotRoutableApps", list(notRoutable, {"Zoom", "Teams"})},
                {"BlacklistedApps", list(blacklisted, {"com.example.chat", "Game"})}};
}

class ContentUpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        AppServicesTest::EnsureApp();
        NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
        sServerFolder = AppServicesTest::Root() + "/content-server";
        std::filesystem::create_directories(sServerFolder);
        sServer = new QProcess();
        sServer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sServer->setChildProcessModifier([test = getpid()] { HelperProcess::EndWithTest(test); });
        sServer->start(QStringLiteral("python3"),
                       {QString::fromStdString(AppServicesTest::HelperPath("content_server.py")),
                        QString::fromStdString(sServerFolder)});
        ASSERT_TRUE(sServer->waitForStarted(kWait));
        while (!sServer->canReadLine())  // the line may come in more than one piece
            ASSERT_TRUE(sServer->waitForReadyRead(kWait));
        const QList<QByteArray> ports = sServer->readLine().trimmed().split(' ');
        ASSERT_EQ(ports.size(), 2);
        sHttpsPort = ports[0].toInt();
        sHttpPort = ports[1].toInt();

        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(sServerFolder + "/ca.pem")));
        QSslConfiguration::setDefaultConfiguration(tls);

        sPreferences = new NVQTPreferenceBase(QSettings::UserScope, "Norvane Systems GmbH", "app-services-tests");
        sPreferences->SetString(NVTSCUUpdateContentManager::kUpdateHostPreferenceKey,
                                "127.0.0.1:" + std::to_string(sHttpsPort));
    }
    static void TearDownTestSuite()
    {
        delete sPreferences;
        sPreferences = nullptr;
        if (sServer != nullptr) {
            sServer->kill();
            sServer->waitForFinished(kWait);
            delete sServer;
            sServer = nullptr;
        }
    }

    void SetUp() override
    {
        apps::reset();
        CaptureKitSimulation::reset();
        CoreAudioSimulation::reset();
        DispatchSimulation::drainMainQueue();
        apps::setMainBundle("/opt/Tessaro.app");
        mChatPid = apps::launchApplication({"com.example.chat", "Chat"});
        apps::launchApplication({"com.example.player", "Player"});
        DispatchSimulation::drainMainQueue();

        sPreferences->SetBool(NVTSCUUpdateContentManager::kHideBlacklistedAppsPreferenceKey, true);
        std::filesystem::remove_all(localPath());
        std::filesystem::remove(sServerFolder + "/requests.jsonl");
        std::filesystem::remove(sServerFolder + "/config.json");

        manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
        auto group = std::make_shared<NVTSInputConfigurationGroup>("Tessaro Game", "Tessaro Game");
        group->AddInput(std::make_shared<NVTSInputConfiguration>("game-1", "Game", NVTSEngineItemTypeApplicationAudio));
        group->AddInput(std::make_shared<NVTSInputConfiguration>("game-2", "game", NVTSEngineItemTypeApplicationAudio));
        group->AddInput(std::make_shared<NVTSInputConfiguration>("player", "Player", NVTSEngineItemTypeApplicationAudio));
        manager->GetActiveConfiguration()->insertInputGroup(group, 0);
        mGroup = group;

        auto center = NVTSNotificationCenter::defaultNotificationCenter();
        for (const char* name : {names::kReloadNotRoutableAppsNotification, names::kReloadBlacklistedAppsNotification}) {
            const std::string notification = name;
            mObservers.emplace_back(notification, center->addObserver(notification, [this, notification](const auto&) {
                // Whether the hidden list had reached the group when the notification came.
                posted.push_back(notification + (members().size() == 3 ? "" : " (applied)"));
            }));
        }
    }
    void TearDown() override
    {
        auto center = NVTSNotificationCenter::defaultNotificationCenter();
        for (const auto& [name, observer] : mObservers)
            center->removeObserver(name, observer);
        mObservers.clear();
        posted.clear();
        updater.reset();
        manager.reset();
        NVTSSystemDeviceManager::setBlacklistedApps({});
        for (auto& app : NSWorkspace::sharedWorkspace().runningApplications())
            if (app->processIdentifier() != getpid())
                apps::terminateApplication(app->processIdentifier());
        DispatchSimulation::drainMainQueue();
        apps::reset();
        CaptureKitSimulation::reset();
        CoreAudioSimulation::reset();
        DispatchSimulation::drainMainQueue();
    }

    static std::string localPath()
    {
        return NVTSConfigurationFileManager::sharedManager()->GetAppDataDirectoryPath() + "/AppRoutingInfo.json";
    }
    static void serve(const std::string& body, const json& config = json::object())
    {
        writeFile(sServerFolder + "/body.bin", body);
        writeFile(sServerFolder + "/config.json", config.dump());
    }
    static std::vector<json> requests()
    {
        std::vector<json> result;
        std::istringstream lines(readFile(sServerFolder + "/requests.jsonl"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                result.push_back(json::parse(line));
        return result;
    }

    // Creates the manager, which downloads at once, and waits until the answer was handled.
    void runUpdate()
    {
        const int before = log.Count("Recieved response from server") + log.Count("Network request failed");
        updater = std::make_unique<NVTSCUUpdateContentManager>(manager);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return log.Count("Recieved response from server") + log.Count("Network request failed") > before; },
            kWait));
    }
    std::vector<std::string> members() const
    {
        std::vector<std::string> ids;
        for (const auto& input : mGroup->GetInputs())
            ids.push_back(input->GetIdentifier());
        return ids;
    }
    std::vector<std::string> appInputs() const
    {
        std::vector<std::string> ids;
        for (const auto& device : manager->GetSystemDeviceManager()->GetAppAudioInputs())
            ids.push_back(device->mIdentifier);
        return ids;
    }
    // Whether the saved file holds exactly what Python writes for the document in file source.
    static bool matchesPython(const std::string& source)
    {
        setenv("CHECK_SOURCE", source.c_str(), 1);
        setenv("CHECK_SAVED", localPath().c_str(), 1);
        const char* script =
            "import json,os\n"
            "d=json.load(open(os.environ['CHECK_SOURCE'],encoding='utf-8'))\n"
            "want=json.dumps(d,indent=4,sort_keys=True,ensure_ascii=False).encode('utf-8')\n"
            "got=open(os.environ['CHECK_SAVED'],'rb').read()\n"
            "raise SystemExit(0 if got==want else print(got, want) or 1)\n";
        setenv("CHECK_SCRIPT", script, 1);
        return std::system("python3 -c \"$CHECK_SCRIPT\"") == 0;
    }

    static inline std::string sServerFolder;
    static inline QProcess* sServer = nullptr;
    static inline int sHttpsPort = 0;
    static inline int sHttpPort = 0;
    static inline NVQTPreferenceBase* sPreferences = nullptr;

    LogLines log;
    std::shared_ptr<NVTSEngineConfigurationManager> manager;
    std::unique_ptr<NVTSCUUpdateContentManager> updater;
    std::shared_ptr<NVTSInputConfigurationGroup> mGroup;
    std::vector<std::pair<std::string, NVTSNotificationCenter::observer_itr_t>> mObservers;
    std::vector<std::string> posted;
    pid_t mChatPid = 0;
};

TEST_F(ContentUpdateTest, FirstRunSavesAppliesAndPostsBothLists)
{
    json body = document("1.0.0", "1.0.0");
    body["Extra"] = {{"note", "caf\u00e9 \U0001F3A7"}, {"n", 3}, {"empty", json::array()}};
    serve(body.dump());
    runUpdate();

    EXPECT_EQ(posted, (std::vector<std::string>{"reloadNotRoutableApps", "reloadBlacklistedApps (applied)"}));
    EXPECT_TRUE(matchesPython(sServerFolder + "/body.bin"));
    EXPECT_TRUE(log.Contains("AppRoutingInfo.json was saved locally"));
    // Exact, case-sensitive names leave the group; the device layer hides the bundle id.
    EXPECT_EQ(members(), (std::vector<std::string>{"game-2", "player"}));
    EXPECT_EQ(appInputs(), std::vector<std::string>{"com.example.player"});
    EXPECT_EQ(updater->getLocalBlacklistedApps(), (std::vector<std::string>{"com.example.chat", "Game"}));

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["scheme"], "https");
    EXPECT_EQ(sent[0]["path"], "/mac/ts-update/final/AppRoutingInfo.json");
    EXPECT_EQ(sent[0]["user_agent"], NVQTUserAgent::DefaultUserAgent(NVQTUserAgent::InfoFlags(0x1D)).toStdString());
    EXPECT_EQ(updater->getDownloadURLForFile("AppRoutingInfo.json").toString().toStdString(),
              "https://127.0.0.1:" + std::to_string(sHttpsPort) + "/mac/ts-update/final/AppRoutingInfo.json");
}

TEST_F(ContentUpdateTest, OnlyNewerListsAreSavedAppliedAndPosted)
{
    struct Case {
        const char* name;
        std::string localNotRoutable, localBlacklisted, notRoutable, blacklisted;
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {"equal versions", "1.2.3", "1.2.3", "1.2.3", "1.2.3", {}},
        {"1.10.0 is newer than 1.2.10", "1.2.10", "1.2.10", "1.10.0", "1.2.10", {"reloadNotRoutableApps"}},
        {"2.0.0 is older than 10.0.0", "10.0.0", "1.0.0", "2.0.0", "1.0.0", {}},
        {"both newer", "1.0.0", "1.0.0", "1.0.1", "1.1.0",
         {"reloadNotRoutableApps", "reloadBlacklistedApps (applied)"}},
        {"missing parts are 0", "1.2.0", "7.0.0", "1.2", "7", {}},
        {"1.2.1 is newer than 1.2", "1.2", "1.0.0", "1.2.1", "1.0.0", {"reloadNotRoutableApps"}},
        {"text after the digits", "10.0.6", "1.0.0", "10.0.7-beta", "1.0.0", {"reloadNotRoutableApps"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        writeFile(localPath(), document(c.localNotRoutable, c.localBlacklisted).dump());
        const std::string localBefore = readFile(localPath());
        serve(document(c.notRoutable, c.blacklisted).dump());
        runUpdate();
        EXPECT_EQ(posted, c.posted);
        if (c.posted.empty())
            EXPECT_EQ(readFile(localPath()), localBefore) << "saved although nothing was newer";
        else
            EXPECT_TRUE(matchesPython(sServerFolder + "/body.bin"));
    }
}

TEST_F(ContentUpdateTest, ANewerLocalListIsKeptWhenTheOtherListIsSaved)
{
    json local = document("3.0.0", "1.0.0");
    local["NotRoutableApps"]["list"] = {"Local"};
    writeFile(localPath(), local.dump());
    const json downloaded = document("2.0.0", "2.0.0");
    serve(downloaded.dump());
    runUpdate();

    EXPECT_EQ(posted, std::vector<std::string>{"reloadBlacklistedApps (applied)"});
    json expected = downloaded;
    expected["NotRoutableApps"] = local["NotRoutableApps"];
    writeFile(sServerFolder + "/expected.json", expected.dump());
    EXPECT_TRUE(matchesPython(sServerFolder + "/expected.json"));
}

TEST_F(ContentUpdateTest, UnusableAnswersChangeNothing)
{
    struct Case {
        const char* name;
        std::string body;
        json config;
        const char* logged;
    };
    json noVersion = document("2.0.0", "2.0.0");
    noVersion["BlacklistedApps"].erase("version");
    json numberVersion = document("2.0.0", "2.0.0");
    numberVersion["NotRoutableApps"]["version"] = 2;
    json listNotStrings = document("2.0.0", "2.0.0");
    listNotStrings["BlacklistedApps"]["list"] = {"a", 1};
    json noNotRoutable = document("2.0.0", "2.0.0");
    noNotRoutable.erase("NotRoutableApps");
    const std::string redirect = "http://127.0.0.1:" + std::to_string(sHttpPort) + "/mac/ts-update/final/AppRoutingInfo.json";
    const Case cases[] = {
        {"not JSON", "{\"NotRoutableApps\": ", json::object(), "is not JSON: nothing changed"},
        {"list without a version", noVersion.dump(), json::object(), "no usable version"},
        {"version not a text", numberVersion.dump(), json::object(), "no usable version"},
        {"non-numeric part", document("1.x.0", "2.0.0").dump(), json::object(), "no usable version"},
        {"part beyond 32 bits", document("99999999999.0.0", "2.0.0").dump(), json::object(), "no usable version"},
        {"entries not texts", listNotStrings.dump(), json::object(), "no usable version"},
        {"no NotRoutableApps", noNotRoutable.dump(), json::object(), "Recieved response from server"},
        {"a JSON array", "[1, 2]", json::object(), "Recieved response from server"},
        {"server error", document("2.0.0", "2.0.0").dump(), json{{"status", 500}}, "Network request failed with error code: "},
        {"redirect to http", document("2.0.0", "2.0.0").dump(), json{{"location", redirect}},
         "Network request failed with error code: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        writeFile(localPath(), document("1.0.0", "1.0.0").dump());
        const std::string localBefore = readFile(localPath());
        const int loggedBefore = log.Count(c.logged);
        serve(c.body, c.config);
        runUpdate();
        EXPECT_GT(log.Count(c.logged), loggedBefore);
        EXPECT_TRUE(posted.empty());
        EXPECT_EQ(readFile(localPath()), localBefore);
        EXPECT_EQ(members().size(), 3u);
        for (const auto& request : requests())
            EXPECT_EQ(request["scheme"], "https") << "followed a redirect to http";
    }
}

TEST_F(ContentUpdateTest, AnUnreadableLocalFileCountsAsVersionZero)
{
    writeFile(localPath(), "{ broken");
    serve(document("0.0.1", "0.0.1").dump());
    runUpdate();
    EXPECT_TRUE(log.Contains("is not JSON: its lists count as version 0.0.0"));
    EXPECT_EQ(posted, (std::vector<std::string>{"reloadNotRoutableApps", "reloadBlacklistedApps (applied)"}));
    EXPECT_TRUE(matchesPython(sServerFolder + "/body.bin"));
}

TEST_F(ContentUpdateTest, WithThePreferenceOffTheListIsSavedAndPostedButNotApplied)
{
    sPreferences->SetBool(NVTSCUUpdateContentManager::kHideBlacklistedAppsPreferenceKey, false);
    writeFile(localPath(), document("1.0.0", "1.0.0").dump());
    serve(document("1.0.0", "2.0.0").dump());
    runUpdate();
    EXPECT_EQ(posted, std::vector<std::string>{"reloadBlacklistedApps"});
    EXPECT_TRUE(matchesPython(sServerFolder + "/body.bin"));
    EXPECT_EQ(members().size(), 3u);
    EXPECT_EQ(appInputs(), (std::vector<std::string>{"com.example.chat", "com.example.player"}));
}

TEST_F(ContentUpdateTest, AFailedSaveIsAnErrorAndPostsNothing)
{
    std::filesystem::create_directories(localPath());  // a folder where the file belongs
    serve(document("1.0.0", "1.0.0").dump());
    runUpdate();
    EXPECT_TRUE(log.Contains("AppRoutingInfo.json could not be saved"));
    EXPECT_FALSE(log.Contains("was saved locally"));
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(members().size(), 3u);
}

TEST(ContentVersionNumbers, ReadLikeTheServerWritesThem)
{
    using Manager = NVTSCUUpdateContentManager;
    struct Case {
        const char* text;
        std::optional<Manager::VersionNumber> expected;
    };
    const Case cases[] = {
        {"1.2.3", Manager::VersionNumber{1, 2, 3}},   {"10.0.7-beta", Manager::VersionNumber{10, 0, 7}},
        {"1.2", Manager::VersionNumber{1, 2, 0}},     {"7", Manager::VersionNumber{7, 0, 0}},
        {" 4.5.6", Manager::VersionNumber{4, 5, 6}},  {"1.2.3.4", Manager::VersionNumber{1, 2, 3}},
        {"-1.0.0", Manager::VersionNumber{-1, 0, 0}}, {"", std::nullopt},
        {"a.1.1", std::nullopt},                      {"1..2", std::nullopt},
        {"1.2.", std::nullopt},                       {"2147483648.0.0", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Manager::convertVersionNumberFromString(c.text), c.expected) << c.text;
}

}  // namespace

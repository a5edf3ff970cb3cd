// Installing finished store downloads: archives made by Python's zipfile, the size check, the
// destination rules, atomic replacement, sanitised names and installers opened only when the
// user agreed. Dialogs are answered by the test.
#include "app-services/NVTSBazaarHelper.h"
#include "app-services/tests/AppServicesTestSupport.h"

#include "appkit/Simulation.h"
#include "device-support/NVTSSharedNames.h"
#include "portable-core/files/PortableFileSystem.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "store/NVBZDownloadManager.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AnsweringHelper : public NVTSBazaarHelper {
public:
    using NVTSBazaarHelper::NVTSBazaarHelper;
    struct Dialog {
        QString headline;
        QString description;
        QString acceptTitle;
    };
    std::vector<Dialog> dialogs;
    bool answer = true;
    int restarts = 0;

protected:
    bool runDialog(const QString& headline, const QString& description, const QString& acceptTitle, const QString&,
                   const QString&) override
    {
        dialogs.push_back({headline, description, acceptTitle});
        return answer;
    }
    bool requestRestart() override
    {
        ++restarts;
        return false;
    }
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

class BazaarInstall : public ::testing::Test {
protected:
    BazaarInstall()
    {
        AppServicesTest::EnsureApp();
        home = AppServicesTest::Root() + "/HOME";
        downloads = AppServicesTest::Root() + "/downloads";
        fs::remove_all(downloads);
        fs::create_directories(downloads);
        for (const std::string& folder : {NVTSDownloadedFileHandler::GetAudioUnitPath(),
                                          NVTSDownloadedFileHandler::GetAudioPresetPath(), home + "/Music"})
            fs::remove_all(folder);
        helper = std::make_unique<AnsweringHelper>(nullptr, QString::fromStdString(downloads), QString());
    }
    ~BazaarInstall() override { AppKitSimulation::recordOpenedItems(false); }

    // An archive made by Python's zipfile in the download folder; returns its bytes.
    std::string zip(const std::string& name, const QJsonArray& entries) const
    {
        const std::string path = downloads + "/" + name;
        const int code = QProcess::execute(
            QStringLiteral("/usr/bin/python3"),
            {QString::fromStdString(AppServicesTest::HelperPath("make_zip.py")), QString::fromStdString(path),
             QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact))});
        EXPECT_EQ(code, 0);
        return readFile(path);
    }
    static QJsonObject file(const char* name, const char* data) { return {{"name", name}, {"data", data}}; }

    // As the download manager reports a finished download of the file in the download folder.
    void finish(const std::string& name, const std::string& bytes, const std::string& product,
                const std::string& destination, NVBZDownloadCommon::SupportedFileTypes type = NVBZDownloadCommon::Vst,
                int64_t sizeOffset = 0)
    {
        NVBZ::DownloadInfo info;
        info.direct_link = "http://127.0.0.1/" + name;
        info.file_size = bytes.size() + sizeOffset;
        info.product_name = product;
        info.version_number = "1.2";
        info.mac_destination_path = destination;
        helper->cacheDownloadInfoAndGetDisplayName("item", info, type);
        emit helper->getDownloadManager()->downloadFinished(QStringLiteral("item"),
                                                            QString::fromStdString(downloads + "/" + name));
    }
    QString lastDialog() const { return helper->dialogs.empty() ? QString() : helper->dialogs.back().headline; }
    QString errorCode() const
    {
        if (helper->dialogs.empty() || helper->dialogs.back().headline != "Uh-oh!")
            return {};
        const QString text = helper->dialogs.back().description;
        const int open = text.indexOf('(');
        return text.mid(open + 1, text.indexOf(')') - open - 1);
    }

    std::string home;
    std::string downloads;
    std::unique_ptr<AnsweringHelper> helper;
};

TEST_F(BazaarInstall, ComponentArchiveInstalledThenReplacedWhole)
{
    const std::string target = NVTSDownloadedFileHandler::GetAudioUnitPath() + "/Synth.component";
    std::string bytes = zip("a1.zip", {file("Synth.component/Contents/Info.plist", "v1"),
                                       file("Synth.component/Contents/Old.txt", "old")});
    finish("a1.zip", bytes, "Synth", "%AUDIO_COMPONENTS_PATH%/Synth.component");
    ASSERT_EQ(helper->dialogs.size(), 1u);
    EXPECT_EQ(helper->dialogs[0].headline, "Plugin installation successful");
    EXPECT_EQ(helper->dialogs[0].description,
              "Synth, version 1.2, has been installed successfully. Please restart Tessaro.");
    EXPECT_EQ(helper->dialogs[0].acceptTitle, "Restart now");
    EXPECT_EQ(helper->restarts, 1);
    EXPECT_EQ(readFile(target + "/Contents/Info.plist"), "v1");
    // The archive and its unpack folder are gone.
    EXPECT_EQ(listing(downloads), std::vector<std::string>{});

    bytes = zip("a2.zip", {file("Synth.component/Contents/Info.plist", "v2")});
    finish("a2.zip", bytes, "Synth", "%AUDIO_COMPONENTS_PATH%/Synth.component");
    EXPECT_EQ(lastDialog(), "Plugin installation successful");
    EXPECT_EQ(listing(NVTSDownloadedFileHandler::GetAudioUnitPath()),
              (std::vector<std::string>{"Synth.component", "Synth.component/Contents",
                                        "Synth.component/Contents/Info.plist"}));
    EXPECT_EQ(readFile(target + "/Contents/Info.plist"), "v2");
}

TEST_F(BazaarInstall, PresetsGoToTheirFoldersAndReplaceTheOldFile)
{
    writeFile(downloads + "/p1.xml", "<p>1</p>");
    finish("p1.xml", "<p>1</p>", "Warm", "%AUDIO_PLUGIN_PRESETS_PATH%/Warm.xml", NVBZDownloadCommon::Preset);
    EXPECT_EQ(lastDialog(), "Preset installation successful");
    EXPECT_EQ(helper->dialogs.back().description, "Warm has been installed successfully.");
    writeFile(downloads + "/p2.xml", "<p>2</p>");
    finish("p2.xml", "<p>2</p>", "Warm", "%AUDIO_PLUGIN_PRESETS_PATH%/Warm.xml", NVBZDownloadCommon::Preset);
    EXPECT_EQ(readFile(NVTSDownloadedFileHandler::GetAudioPresetPath() + "/Warm.xml"), "<p>2</p>");

    writeFile(downloads + "/p3.xml", "<p>3</p>");
    finish("p3.xml", "<p>3</p>", "Cold", "~/Music/Presets/Cold.xml", NVBZDownloadCommon::Preset);
    EXPECT_EQ(lastDialog(), "Preset installation successful");
    EXPECT_EQ(readFile(home + "/Music/Presets/Cold.xml"), "<p>3</p>");
}

TEST_F(BazaarInstall, DestinationsOutsideTheUserFoldersAreRefused)
{
    fs::create_directories(home + "/Music");
    fs::create_symlink(AppServicesTest::Root() + "/outside", home + "/Music/Link");
    const char* refused[] = {
        "/tmp/Warm.xml",                                 // absolute: used unchanged
        "x%AUDIO_PLUGIN_PRESETS_PATH%/Warm.xml",        // an id further in does not count
        "%AUDIO_PLUGIN_PRESETS_PATH%/../../Warm.xml",   // leaves the folder
        "~/../Warm.xml",
        "~/.config/Warm.xml",                           // a hidden folder of home
        "~/Warm.xml",                                   // home itself
        "~/Music/Link/Warm.xml",                        // a link on the way
        "",
    };
    for (const char* destination : refused) {
        writeFile(downloads + "/p.xml", "<p/>");
        finish("p.xml", "<p/>", "Warm", destination, NVBZDownloadCommon::Preset);
        EXPECT_EQ(errorCode(), "40") << destination;
    }
    EXPECT_FALSE(fs::exists(AppServicesTest::Root() + "/outside"));
    EXPECT_FALSE(fs::exists("/tmp/Warm.xml"));
    EXPECT_FALSE(fs::exists(home + "/Warm.xml"));
    EXPECT_FALSE(fs::exists(home + "/.config/Warm.xml"));

    std::string out = "unchanged";
    EXPECT_FALSE(helper->resolveDestinationPath("x%AUDIO_COMPONENTS_PATH%/S.component", out));
    EXPECT_EQ(out, "unchanged");
    EXPECT_TRUE(helper->resolveDestinationPath("%AUDIO_COMPONENTS_PATH%/S.component", out));
    EXPECT_EQ(out, NVTSDownloadedFileHandler::GetAudioUnitPath() + "/S.component");
}

TEST_F(BazaarInstall, NothingIsInstalledUnlessTheSizeIsTheStores)
{
    for (int64_t offset : {-1, 1}) {
        writeFile(downloads + "/p.xml", "<p/>");
        finish("p.xml", "<p/>", "Warm", "%AUDIO_PLUGIN_PRESETS_PATH%/Warm.xml", NVBZDownloadCommon::Preset, offset);
        EXPECT_EQ(errorCode(), "-1");
        EXPECT_FALSE(fs::exists(NVTSDownloadedFileHandler::GetAudioPresetPath() + "/Warm.xml"));
        EXPECT_FALSE(fs::exists(downloads + "/p.xml"));
    }
}

TEST_F(BazaarInstall, UnhandledItemsGiveMinusOneAndNamesStayInTheDownloadFolder)
{
    // A text file alone, inside an archive and as a download; product names cannot leave the folder.
    std::string bytes = zip("t.ZIP", {file("readme.txt", "hi")});
    finish("t.ZIP", bytes, "../../Evil/..Name", "%AUDIO_PLUGIN_PRESETS_PATH%/x.xml");
    EXPECT_EQ(errorCode(), "-1");
    EXPECT_EQ(listing(downloads), std::vector<std::string>{});

    writeFile(downloads + "/t.txt", "hi");
    finish("t.txt", "hi", "../../Evil/..Name", "%AUDIO_PLUGIN_PRESETS_PATH%/x.xml");
    EXPECT_EQ(errorCode(), "-1");
    const auto names = listing(downloads);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].find('/'), std::string::npos);
    EXPECT_EQ(names[0].find(".."), std::string::npos);
    EXPECT_FALSE(fs::exists(AppServicesTest::Root() + "/Evil"));

    for (const auto& [name, expected] : std::vector<std::pair<std::string, std::string>>{
             {"Synth", "Synth"}, {".hidden", "hidden"}, {"a\\b\x01" "c", "abc"}, {"..", "_"}, {"", "_"},
             {"../../Evil/..Name", "--Evil-Name"}}) {
        const std::string sanitised = NVTSBazaarHelper::sanitisedProductName(name);
        EXPECT_EQ(sanitised.find('/'), std::string::npos) << name;
        EXPECT_EQ(sanitised.find(".."), std::string::npos) << name;
        EXPECT_NE(sanitised.front(), '.') << name;
        EXPECT_EQ(sanitised, expected) << name;
    }

    // A finished download nobody started here: logged, nothing shown.
    AppServicesTest::LogLines log;
    helper->dialogs.clear();
    emit helper->getDownloadManager()->downloadFinished("other", QString::fromStdString(downloads + "/x.zip"));
    EXPECT_TRUE(log.Contains("Couldn't find download processing info for downloaded file"));
    EXPECT_TRUE(helper->dialogs.empty());
}

TEST_F(BazaarInstall, InstallersOpenOnlyAfterTheUserAgreed)
{
    AppKitSimulation::recordOpenedItems(true);
    helper->answer = false;
    writeFile(downloads + "/s.pkg", "pkg");
    finish("s.pkg", "pkg", "Setup", "");
    ASSERT_EQ(helper->dialogs.size(), 1u);
    EXPECT_EQ(helper->dialogs[0].headline, "Open the downloaded installer?");
    EXPECT_TRUE(helper->dialogs[0].description.contains("Setup.pkg"));
    EXPECT_TRUE(AppKitSimulation::openedItems().empty());

    helper->answer = true;
    const std::string bytes = zip("s.zip", {file("Setup.pkg", "pkg")});
    finish("s.zip", bytes, "Setup", "");
    // Kept beside the archive: the unpack folder goes once processing ends.
    EXPECT_EQ(AppKitSimulation::openedItems(), std::vector<std::string>{downloads + "/Setup.pkg"});
    EXPECT_EQ(readFile(downloads + "/Setup.pkg"), "pkg");
}

// A successful install records the time and the asset name, each name once; a failed one
// changes nothing. The values reach the preferences file.
TEST_F(BazaarInstall, SuccessfulDownloadsAreRecordedInThePreferences)
{
    const std::string latestKey = NVTSSharedNames::kPrefLatestBazaarDownload;
    const std::string namesKey = NVTSSharedNames::kPrefBazaarDownloadedAssetNames;
    const std::string countKey = NVTSSharedNames::kPrefBazaarDownloadCount;
    std::string file;
    {
        NVQTPreferenceBase preferences(QSettings::UserScope, "Norvane Systems GmbH", "bazaar-install-tests");
        file = preferences.GetPreferenceFilePath();
        ASSERT_EQ(file.rfind(AppServicesTest::Root(), 0), 0u) << file;  // a private folder
        for (const std::string& key : {latestKey, namesKey, countKey})
            preferences.Remove(key);
        preferences.SetString(latestKey, "earlier");

        const struct {
            const char* product;
            int64_t sizeOffset;  // not 0: the install fails
            const char* names;
            int count;
        } cases[] = {
            {"Warm", 1, "", 0},
            {"Warm", 0, "Warm", 1},
            {"Warm", 0, "Warm", 1},       // the same asset again
            {"Cold", 0, "Warm;Cold", 2},
            {"War", 0, "Warm;Cold;War", 3},  // whole names are compared
            {"Dark", -1, "Warm;Cold;War", 3},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.product);
            const std::string latestBefore = preferences.GetString(latestKey, "");
            writeFile(downloads + "/p.xml", "<p/>");
            finish("p.xml", "<p/>", c.product, std::string("%AUDIO_PLUGIN_PRESETS_PATH%/") + c.product + ".xml",
                   NVBZDownloadCommon::Preset, c.sizeOffset);
            EXPECT_EQ(preferences.GetString(namesKey, "none"), c.count == 0 ? "none" : c.names);
            EXPECT_EQ(preferences.GetInt(countKey, 0), c.count);
            const std::string latest = preferences.GetString(latestKey, "");
            if (c.sizeOffset != 0) {
                EXPECT_EQ(latest, latestBefore);
            } else {
                EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(latest), Qt::TextDate).isValid()) << latest;
            }
        }
    }
    EXPECT_EQ(NVQTPreferenceBase::GetInstance(), nullptr);
    NVQTPreferenceBase reopened(QSettings::UserScope, "Norvane Systems GmbH", "bazaar-install-tests");
    EXPECT_EQ(reopened.GetPreferenceFilePath(), file);
    EXPECT_EQ(reopened.GetString(namesKey, ""), "Warm;Cold;War");
    EXPECT_EQ(reopened.GetInt(countKey, 0), 3);
}

TEST_F(BazaarInstall, DisplayNamesAndThePrivateDownloadFolder)
{
    NVBZ::DownloadInfo info;
    info.product_name = "Synth";
    info.version_number = "1.2";
    EXPECT_EQ(helper->cacheDownloadInfoAndGetDisplayName("a", info, NVBZDownloadCommon::Vst), "Synth, version 1.2");
    EXPECT_EQ(helper->cacheDownloadInfoAndGetDisplayName("a", info, NVBZDownloadCommon::Preset), "Synth");
    EXPECT_EQ(helper->cacheDownloadInfoAndGetDisplayName("a", info, NVBZDownloadCommon::Unknown), "[unspecified]");

    const std::string folder = NVTSBazaarHelper::createSubDirInSystemTempDir(fs::path("Tessaro") / "Downloads");
    EXPECT_EQ(folder, AppServicesTest::Root() + "/XDG_CACHE_HOME/Tessaro/Downloads");
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(NVTSBazaarHelper::createSubDirInSystemTempDir("/tmp/x"), "");
    EXPECT_EQ(NVTSBazaarHelper::createSubDirInSystemTempDir("../x"), "");
    fs::create_symlink("/tmp", AppServicesTest::Root() + "/XDG_CACHE_HOME/Linked");
    EXPECT_EQ(NVTSBazaarHelper::createSubDirInSystemTempDir(fs::path("Linked") / "Downloads"), "");
}

}  // namespace

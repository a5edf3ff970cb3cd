// Manual and automatic backups in the application-data folder.
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/tests/ModelFixtures.h"
#include "mixer-config/tests/TempFolder.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Manager = NVTSFilterConfigurationManager;

// Serves as the translation callback of the backup calls. It returns the text unchanged, so the
// folders keep the names "Manual Backups" and "Automatic Backups".
std::string english(const std::string& text)
{
    return text;
}

// Each test gets its own temporary data folder and a configuration with one input, so backups of
// one test are not seen by the next.
class ConfigurationBackupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1);
        NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
        backups = folder.file("data/Norvane/Tessaro/Backups");
        config->insertInput("app", "App", NVTSEngineItemTypeApplicationAudio, 0);
    }
    // The temporary folder belongs to this fixture object, so the variable must not go on pointing
    // to it in later tests.
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

    TempFolder folder;
    std::string backups;
    std::shared_ptr<NVTSEngineConfiguration> config = std::make_shared<NVTSEngineConfiguration>();
    std::string error;
};

TEST_F(ConfigurationBackupsTest, ManualBackupsGetTheExtensionRules)
{
    // The extension is added unless the title already ends in it, and the comparison respects
    // case: "Done.tessaro" stays, while "LOUD.TESSARO" gets a second, lower-case ending.
    const struct {
        const char* title;
        const char* file;
    } cases[] = {
        {"Before show", "Before show.tessaro"},
        {"Done.tessaro", "Done.tessaro"},
        {"LOUD.TESSARO", "LOUD.TESSARO.tessaro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(Manager::CreateManualBackupForConfiguration(config, c.title, "2.0", error, english)) << error;
        EXPECT_TRUE(NplFile_FileExists(backups + "/Manual Backups/" + c.file));
    }
    // The result 0 stands for success and the configuration comes back through the second
    // argument. Its single input is the one SetUp inserted.
    std::shared_ptr<NVTSEngineConfiguration> restored;
    EXPECT_EQ(Manager::ReadTessaroSettingsFromFile(backups + "/Manual Backups/Done.tessaro", restored), 0);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getInputCount(), 1u);
}

TEST_F(ConfigurationBackupsTest, HostileTitlesStayInsideTheFolder)
{
    // Each title holds a path separator or is a dot name with a meaning of its own to the file
    // system. The file must still lie directly in the backup folder, and the save must use the
    // very path that was announced.
    for (const char* title : {"../../escape", "/etc/passwd", "..", ".", "a:b/c"}) {
        SCOPED_TRACE(title);
        const std::string path = Manager::GetManualBackupFilePathForFileName(title, english);
        EXPECT_EQ(NplFile_GetFolderPath(path), backups + "/Manual Backups");
        ASSERT_TRUE(Manager::CreateManualBackupForConfiguration(config, title, "2.0", error, english));
        EXPECT_TRUE(NplFile_FileExists(path));
    }
    EXPECT_FALSE(NplFile_ItemExists(folder.file("data/Norvane/escape.tessaro")));
}

TEST_F(ConfigurationBackupsTest, AutomaticBackupsKeepTheirNameAndFoldersComeBack)
{
    // An automatic backup takes its name as given: no extension is added, unlike with manual ones.
    ASSERT_TRUE(Manager::CreateAutomaticBackupForConfiguration(config, "Automatic Backup 01.02.2026 10-00", "2.0",
                                                               english));
    EXPECT_TRUE(NplFile_FileExists(backups + "/Automatic Backups/Automatic Backup 01.02.2026 10-00"));

    // With the whole backup folder gone, the next save has to make both the folder and its
    // subfolder again.
    NplFile_DeleteFolder(backups);
    // Translates a single folder name, which shows that the name on disk comes from the callback
    // while the title "x" follows the usual extension rule.
    auto german = [](const std::string& text) {
        return text == "Manual Backups" ? std::string("Manuelle Sicherungen") : text;
    };
    ASSERT_TRUE(Manager::CreateManualBackupForConfiguration(config, "x", "2.0", error, german));
    EXPECT_TRUE(NplFile_FileExists(backups + "/Manuelle Sicherungen/x.tessaro"));
}

TEST_F(ConfigurationBackupsTest, FailuresAreReportedNeverWrittenElsewhere)
{
    // The backup folder cannot be made: a file stands in its place.
    NplFile_CreateFolder(folder.file("data/Norvane/Tessaro"), true);
    writeText(backups, "not a folder");
    EXPECT_EQ(Manager::GetBackupDirectoryPath(), "");
    EXPECT_FALSE(Manager::CreateManualBackupForConfiguration(config, "x", "2.0", error, english));
    // Only the manual backup has an error text to fill; the automatic one reports failure by its
    // result alone.
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Manager::CreateAutomaticBackupForConfiguration(config, "auto", "2.0", english));
    // These names are relative and so point to the working directory, where a save without a
    // backup folder might otherwise leave its file.
    EXPECT_FALSE(NplFile_ItemExists("x.tessaro"));
    EXPECT_FALSE(NplFile_ItemExists("auto"));
    ::unlink(backups.c_str());

    // The blocking file is gone by now, so the folder can be made and the failure below comes from
    // the content alone.
    auto bad = std::make_shared<NVTSEngineConfiguration>();
    // The byte 0xff never occurs in UTF-8, so no JSON text can be made from this name.
    bad->insertInput("id", "bad \xff", NVTSEngineItemTypeSystemDevice, 0);
    EXPECT_FALSE(Manager::CreateManualBackupForConfiguration(bad, "bad", "2.0", error, english));
    EXPECT_EQ(error, "Settings empty.");
    // The failed save leaves no file behind, not even a partial one.
    EXPECT_FALSE(NplFile_ItemExists(backups + "/Manual Backups/bad.tessaro"));
}

}  // namespace

// The configuration file in the application-data folder. A program of its own: the manager
// is process-wide and exists only once the product names are set.
#include "mixer-config/file/NVTSConfigurationFileManager.h"
#include "mixer-config/tests/ModelFixtures.h"
#include "mixer-config/tests/TempFolder.h"
#include "portable-core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// The manager lives as long as the process, while each test has its own data folder. SetUp
// therefore points the data home to the new folder and puts the manager's switches back to their
// normal state.
class ConfigurationFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", folder.file("data").c_str(), 1);
        NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
        manager = NVTSConfigurationFileManager::sharedManager();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointer without checking it again.
        ASSERT_NE(manager, nullptr);
        // Saving may have been suspended or redirected by an earlier test, and the manager keeps
        // such settings from one test to the next.
        manager->EnableSavingToFile();
        manager->SaveBesideTheConfigurationFile(false);
        appData = folder.file("data/Norvane/Tessaro");
        path = appData + "/MixerConfiguration.json";
    }
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

    // The ID is also the name, so the saved text differs for each ID and the tests can tell by it
    // which configuration a file holds.
    std::shared_ptr<NVTSEngineConfiguration> withInput(const std::string& id)
    {
        auto config = std::make_shared<NVTSEngineConfiguration>();
        config->insertInput(id, id, NVTSEngineItemTypeApplicationAudio, 0);
        return config;
    }

    TempFolder folder;
    NVTSConfigurationFileManager* manager = nullptr;
    std::string appData;
    std::string path;
};

// Has to run before every fixture test of this program, because SetUp there sets the names and the
// manager would already exist. That is why it is a plain TEST and stands first.
TEST(ConfigurationFileManagerNames, ManagerExistsOnlyAfterTheNamesAreSet)
{
    EXPECT_EQ(NVTSConfigurationFileManager::sharedManager(), nullptr);
    NVTSConfigurationFileManager::SetApplicationNames("Tessaro", "Tessaro", "Tessaro");
    auto* first = NVTSConfigurationFileManager::sharedManager();
    EXPECT_NE(first, nullptr);
    // Later calls return the same object, so a caller may keep the pointer.
    EXPECT_EQ(NVTSConfigurationFileManager::sharedManager(), first);
    EXPECT_EQ(PRODUCT_NAME_LONG, "Tessaro");
}

TEST_F(ConfigurationFileManagerTest, FolderIsCreatedPrivateUnderTheDataHome)
{
    EXPECT_EQ(manager->GetPersistentConfigurationFilePath(), path);
    struct stat status {};
    ASSERT_EQ(::stat(appData.c_str(), &status), 0);
    // The mask removes the file type bits and leaves the permissions: everything for the owner,
    // nothing for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(ConfigurationFileManagerTest, WithoutAnyHomeNothingIsWrittenRelatively)
{
    const char* home = std::getenv("HOME");
    // Copied into a string, because the pointer from getenv may no longer be valid once the
    // variable is removed.
    const std::string savedHome = home ? home : "";
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // The user database still knows the home folder: the path stays absolute.
    const std::string fallback = NVAVGetAppDataDirectory(false);
    // A variable that was not set before stays unset instead of coming back as an empty one.
    if (home)
        ::setenv("HOME", savedHome.c_str(), 1);
    // Having no folder at all is an acceptable answer; a relative path is not, since files would
    // then land in the working directory.
    EXPECT_TRUE(fallback.empty() || fallback[0] == '/') << fallback;
}

// The backup is always one save behind: there is none after "one", it holds "one" after "two", and
// "two" after "three".
TEST_F(ConfigurationFileManagerTest, SavesKeepTheLastContentAsBackup)
{
    EXPECT_FALSE(manager->SettingsFileExists());
    ASSERT_TRUE(manager->SavePersistentConfiguration(withInput("one")));
    EXPECT_FALSE(NplFile_ItemExists(path + ".bak"));
    const std::string first = readText(path);
    ASSERT_TRUE(manager->SavePersistentConfiguration(withInput("two")));
    EXPECT_EQ(readText(path + ".bak"), first);
    const std::string second = readText(path);
    ASSERT_TRUE(manager->SavePersistentConfiguration(withInput("three")));
    EXPECT_EQ(readText(path + ".bak"), second);
    EXPECT_TRUE(manager->SettingsFileExists());

    // Loading takes the main file, so the newest input comes back and not the one in the backup.
    auto loaded = manager->LoadPersistentConfiguration();
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->getInputWithID("three").lock(), nullptr);
}

TEST_F(ConfigurationFileManagerTest, SuspendedSavingTouchesNothing)
{
    ASSERT_TRUE(manager->SavePersistentConfiguration(withInput("one")));
    const std::string before = readText(path);
    manager->DisableSavingToFile();
    // A suspended save reports false and stops before the backup step, so no ".bak" appears
    // although there is a file to back up.
    EXPECT_FALSE(manager->SavePersistentConfiguration(withInput("two")));
    EXPECT_EQ(readText(path), before);
    EXPECT_FALSE(NplFile_ItemExists(path + ".bak"));
    manager->EnableSavingToFile();
    // Saving works again at once, without making or loading anything anew.
    EXPECT_TRUE(manager->SavePersistentConfiguration(withInput("two")));
    EXPECT_NE(readText(path), before);
}

// A run with the default settings saves beside the user's file, which stays as it was.
TEST_F(ConfigurationFileManagerTest, ARunWithTheDefaultSettingsLeavesTheUsersFileAlone)
{
    ASSERT_TRUE(manager->SavePersistentConfiguration(withInput("mine")));
    const std::string mine = readText(path);
    // Redirects saves only: the load further down still reads the user's own file and finds "mine"
    // in it.
    manager->SaveBesideTheConfigurationFile(true);
    const std::string beside = appData + "/MixerConfiguration-default_settings.json";
    EXPECT_EQ(manager->GetDefaultSettingsRunFilePath(), beside);
    ASSERT_TRUE(manager->SavePersistentConfiguration(withInput("defaults")));
    EXPECT_EQ(readText(path), mine);
    // A redirected save must not rotate the user's file into a backup either.
    EXPECT_FALSE(NplFile_ItemExists(path + ".bak"));
    EXPECT_NE(readText(beside).find("\"defaults\""), std::string::npos);
    auto loaded = manager->LoadPersistentConfiguration();
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->getInputWithID("mine").lock(), nullptr);
    manager->SaveBesideTheConfigurationFile(false);
    // With the redirection off, the next save goes to the user's file again and changes its
    // content.
    ASSERT_TRUE(manager->SavePersistentConfiguration(withInput("later")));
    EXPECT_NE(readText(path), mine);
}

TEST_F(ConfigurationFileManagerTest, OlderSettingsFileCounts)
{
    // The folder holds no "MixerConfiguration.json", so the answer can only come from the older
    // file name. The file is empty of settings, so its presence is what counts.
    writeText(manager->GetAppDataDirectoryPath() + "/Settings.json", "{}");
    EXPECT_TRUE(manager->SettingsFileExists());
}

TEST_F(ConfigurationFileManagerTest, FilesThatFailToLoadAreKeptAside)
{
    // The suffix tells why a file was set aside: a version above 3 was written by a newer program,
    // and everything else that fails counts as unreadable, be it one value of the wrong type or
    // text that is not JSON.
    const struct {
        const char* what;
        std::string text;
        const char* aside;
    } cases[] = {
        {"newer version", R"({"version": 4, "configuration": {"inputs": [], "outputs": []}})", ".newer-version-1"},
        {"one bad key",
         R"({"version": 3, "configuration": {"inputs": [], "outputs": [], "bufferSetting": {"inputBuffer": "x"}}})",
         ".unreadable-1"},
        {"not JSON", "{ broken", ".unreadable-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each round without files kept aside, so that the numbering begins at 1 again.
        NplFile_DeleteFolder(appData);
        // Called for its effect: it makes the folder again, which the write below needs.
        manager->GetAppDataDirectoryPath();
        writeText(path, c.text);
        LogCapture log;
        EXPECT_EQ(manager->LoadPersistentConfiguration(), nullptr);
        EXPECT_EQ(readText(path), c.text);  // nothing is moved before a save
        // The save is what moves the refused file aside, with its bytes unchanged, before the new
        // content takes its place.
        ASSERT_TRUE(manager->SavePersistentConfiguration(std::make_shared<NVTSEngineConfiguration>()));
        EXPECT_EQ(readText(path + c.aside), c.text);
        EXPECT_NE(manager->LoadPersistentConfiguration(), nullptr);  // the defaults beside it
        EXPECT_TRUE(log.contains("Kept configuration file that could not be loaded"));
    }

    // A second unreadable file never replaces the first one kept aside.
    writeText(path, "{ broken again");
    EXPECT_EQ(manager->LoadPersistentConfiguration(), nullptr);
    ASSERT_TRUE(manager->SavePersistentConfiguration(std::make_shared<NVTSEngineConfiguration>()));
    // The folder still holds what the last round above kept aside, so the number 1 is taken and
    // the second file gets 2.
    EXPECT_EQ(readText(path + ".unreadable-1"), "{ broken");
    EXPECT_EQ(readText(path + ".unreadable-2"), "{ broken again");
}

}  // namespace

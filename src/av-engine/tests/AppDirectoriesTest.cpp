/*
 * Checks where the application's data, movie, picture and desktop folders lie, when they are
 * created, and which names go into their paths. The fixture points the home variables at a fresh
 * temporary folder before each test, so the expected paths are known and nothing is created in the
 * real home. Product names are process-wide state that the path tests depend on, so they are set
 * there too.
 */
#include "av-engine/AppDataDirectory.h"
#include "av-engine/NVAVEngineSettings.h"
#include "portable-core/files/PortableFileSystem.h"
#include "portable-core/files/StandardFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class AppDirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/av-engine-home-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home = pattern;
        const char* oldHome = std::getenv("HOME");
        savedHome = oldHome ? oldHome : "";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        NVAVSetProductNames("Tessaro", "Tessaro", "Tessaro");
    }
    void TearDown() override
    {
        ::setenv("HOME", savedHome.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        NplFile_DeleteFolder(home);
    }
    std::string home;
    std::string savedHome;
};

TEST_F(AppDirectoriesTest, AppDataFolderIsCreatedOnlyWhenAsked)
{
    const std::string expected = home + "/.local/share/Norvane/Tessaro";
    EXPECT_EQ(NVAVGetAppDataDirectory(false), expected);
    // Checked before the creating call below: a plain query must not leave even a parent folder
    // behind.
    EXPECT_FALSE(NplFile_ItemExists(home + "/.local/share"));
    EXPECT_EQ(NVAVGetAppDataDirectory(true), expected);
    EXPECT_TRUE(NplFile_FolderExists(expected));
}

TEST_F(AppDirectoriesTest, MovieAndPictureFoldersCarryTheProductNameAndDesktopIsNeverMade)
{
    const std::string movies = NplStandardFolders::Search(NplStandardFolders::kMoviesDirectory, 1).front();
    EXPECT_EQ(NVAVGetMovieDirectory(false), movies + "/Tessaro");
    // Only the base folder is tested, because its absence also proves that the product folder
    // inside it wasn't made.
    EXPECT_FALSE(NplFile_ItemExists(movies));
    EXPECT_EQ(NVAVGetPictureDirectory(true), home + "/Pictures/Tessaro");
    EXPECT_TRUE(NplFile_FolderExists(home + "/Pictures/Tessaro"));
    EXPECT_EQ(NVAVGetDesktopDirectory(), home + "/Desktop");
    EXPECT_FALSE(NplFile_ItemExists(home + "/Desktop"));
}

TEST_F(AppDirectoriesTest, CompanyAndProductNames)
{
    NVAVSetProductNames("Short", "Long Name", "Compact");
    EXPECT_EQ(PRODUCT_NAME_SHORT, "Short");
    EXPECT_EQ(PRODUCT_NAME_LONG, "Long Name");
    EXPECT_EQ(PRODUCT_NAME_COMPACT, "Compact");
    // True selects the short form; the company names below stay fixed whatever product names are
    // set.
    EXPECT_EQ(NVAVEngineSettings::GetProductName(true), "Short");
    EXPECT_EQ(NVAVEngineSettings::GetProductName(false), "Long Name");
    EXPECT_EQ(NVAVEngineSettings::GetCompanyName(true), "Norvane");
    EXPECT_EQ(NVAVEngineSettings::GetCompanyName(false), "Norvane Systems");
    // A second call must replace the first set completely, with no name cached by the getters.
    NVAVSetProductNames("Tessaro", "Tessaro", "Tessaro");
    EXPECT_EQ(NVAVEngineSettings::GetProductName(true), "Tessaro");
    EXPECT_EQ(NVAVEngineSettings::GetProductName(false), "Tessaro");
}

}  // namespace

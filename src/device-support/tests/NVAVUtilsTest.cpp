/*
 * Tests where the program finds its own executable and resources, and how it compares paths. The
 * directory tests steer a simulated executable path and main bundle, with real folders on disk for
 * the resources. Path comparison works on the text alone.
 */
#include "device-support/NVAVUtils.h"

#include "core-foundation/Simulation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

class NVAVUtilsTest : public ::testing::Test {
protected:
    // The simulated path outlives a test, so it is reset here, even when an ASSERT ends the test
    // early.
    void TearDown() override { CFSimulation::setExecutablePath(""); }
};

TEST_F(NVAVUtilsTest, ExecutableDirectory)
{
    CFSimulation::setExecutablePath("/Applications/A.app/Contents/MacOS/A");
    EXPECT_EQ(NVAVGetExecutableDirectory(), "/Applications/A.app/Contents/MacOS");

    // Longer than the first buffer: read through the second call.
    const std::string folder = "/opt/" + std::string(600, 'd');
    CFSimulation::setExecutablePath(folder + "/tool");
    EXPECT_EQ(NVAVGetExecutableDirectory(), folder);

    CFSimulation::setExecutablePath("");
    // readlink adds no terminating null; the zeroed array and the byte held back provide it.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(NVAVGetExecutableDirectory(), std::filesystem::path(self).parent_path().string());
}

TEST_F(NVAVUtilsTest, ResourcesDirectoryOfTheMainBundle)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(testing::TempDir()) / ("nvav-utils-" + std::to_string(getpid())) / "A.app";
    fs::create_directories(root / "Contents/Resources");
    CFSimulation::registerBundle("com.norvane.test.utils", root.string());
    ASSERT_TRUE(CFSimulation::setMainBundle("com.norvane.test.utils"));
    EXPECT_EQ(NVAVGetResourcesDirectory(), "Contents/Resources");

    // The nested bundle is created between two queries, so the answer has to be looked up anew:
    // first the relative default, then the full path inside NVAVResources.bundle.
    fs::create_directories(root / "Contents/Resources/NVAVResources.bundle/Contents/Resources");
    EXPECT_EQ(NVAVGetResourcesDirectory(), (root / "Contents/Resources/NVAVResources.bundle/Contents/Resources").string());

    CFSimulation::unregisterBundle("com.norvane.test.utils");
    fs::remove_all(root.parent_path());
}

TEST(NVAVIsSamePath, LowerCaseAndSeparatorsOnly)
{
    EXPECT_TRUE(NVAVIsSamePath("Data\\Sub\\File", "data/sub/file"));
    EXPECT_TRUE(NVAVIsSamePath("", ""));
    EXPECT_FALSE(NVAVIsSamePath("/a/b", "/a/b/"));
    EXPECT_FALSE(NVAVIsSamePath("/a/b", "/a/./b"));
    EXPECT_FALSE(NVAVIsSamePath("/a//b", "/a/b"));
}

}  // namespace

// The process activity and the bundle paths over the AppKit stand-in.

#include "devices/NVTSApplicationBundle.h"
#include "devices/NVTSProcessActivity.h"

#include "appkit/Simulation.h"
#include "av-engine/NVAVEngineSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace {

// The simulated AppKit state is shared by the process, so it is reset on both sides of a test.
class ProcessActivityTest : public ::testing::Test {
protected:
    void SetUp() override { AppKitSimulation::reset(); }
    void TearDown() override { AppKitSimulation::reset(); }
};

TEST_F(ProcessActivityTest, OneActivityAtATime)
{
    {
        NVTSProcessActivity activity;
        EXPECT_EQ(activity.Begin(), 0);
        // A second Begin() also returns 0 but starts nothing: the list still holds one activity.
        EXPECT_EQ(activity.Begin(), 0);
        ASSERT_EQ(AppKitSimulation::activities().size(), 1u);
        EXPECT_EQ(AppKitSimulation::activities()[0].options, 0xFF00FFFFFFull);
        EXPECT_EQ(AppKitSimulation::activities()[0].reason, "Tessaro Mixer");
        activity.End();
        EXPECT_EQ(AppKitSimulation::activeActivityCount(), 0);
        // Ending twice must not upset the count: the next Begin() brings it to exactly 1.
        activity.End();
        activity.Begin();
        EXPECT_EQ(AppKitSimulation::activeActivityCount(), 1);
    }
    EXPECT_EQ(AppKitSimulation::activeActivityCount(), 0) << "destruction ends the activity";
    // activities() keeps ended entries. The two effective Begin() calls give 2 here while the
    // active count is 0.
    EXPECT_EQ(AppKitSimulation::activities().size(), 2u);
}

TEST_F(ProcessActivityTest, BundleResourcesAndSupportFolder)
{
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/tessaro-bundle-XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string resources = root + "/Tessaro.app/Contents/Resources";
    ASSERT_EQ(std::system(("mkdir -p '" + resources + "'").c_str()), 0);
    // The dotted names test the split between name and extension: "x.y" with "z" must find x.y.z,
    // while "x.y" alone must find x.y and not its longer neighbour.
    for (const char* name : {"Licenses.txt", "x.y.z", "x.y"})
        std::ofstream(resources + "/" + name) << "x";
    AppKitSimulation::setMainBundle(root + "/Tessaro.app");

    EXPECT_EQ(NVTSApplicationBundle::PathForBundleResource("Licenses.txt"), resources + "/Licenses.txt");
    EXPECT_EQ(NVTSApplicationBundle::PathForBundleResource("Licenses", "txt"), resources + "/Licenses.txt");
    EXPECT_EQ(NVTSApplicationBundle::PathForBundleResource("x.y", "z"), resources + "/x.y.z");
    EXPECT_EQ(NVTSApplicationBundle::PathForBundleResource("x.y"), resources + "/x.y");
    EXPECT_EQ(NVTSApplicationBundle::PathForBundleResource("Missing.txt"), "");

    const char* saved = std::getenv("XDG_DATA_DIRS");
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string previous = saved ? saved : "";
    // Two folders are listed and the result is expected under the first one.
    setenv("XDG_DATA_DIRS", (root + "/share:/usr/share").c_str(), 1);
    EXPECT_EQ(NVTSApplicationBundle::SystemApplicationSupportFolder(),
              root + "/share/" + NVAVEngineSettings::GetCompanyName(true) + "/" + NVAVEngineSettings::GetProductName(false));
    struct stat st;
    // A non-zero stat means that the folder is absent, so asking for the path had no effect on the
    // disk.
    EXPECT_NE(stat((root + "/share").c_str(), &st), 0) << "nothing is created";
    if (saved)
        setenv("XDG_DATA_DIRS", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_DIRS");
    std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace

// ACE's answers follow the simulated state; install blocks and installs the carried version.
#include "capture-kit/ACE.h"
#include "capture-kit/Simulation.h"

#include <gtest/gtest.h>

#include <future>
#include <string>

namespace kit = CaptureKitSimulation;

namespace {

// A null version becomes "(none)", since building a std::string from a null pointer is undefined.
std::string text(const char* version) { return version ? version : "(none)"; }

TEST(ACE, VersionsFollowTheState) {
    // A version is installable only when nothing is installed or the carried one is newer: 1.2
    // over 1.0 is offered, 2.0 under 2.0.1 is not.
    const struct {
        const char* installed;
        const char* carried;
        const char* expectInstalled;
        const char* expectInstallable;
    } cases[] = {
        {"1.0", "1.0", "1.0", "(none)"},
        {"1.0", "1.2", "1.0", "1.2"},
        {"1.10", "1.9", "1.10", "(none)"},  // numeric, not text, order
        {"", "1.2", "(none)", "1.2"},
        {"2.0.1", "2.0", "2.0.1", "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " / " + c.carried);
        kit::ACEState s;
        s.installedVersion = c.installed;
        s.carriedVersion = c.carried;
        kit::setACEState(s);
        EXPECT_EQ(text(ACEGetInstalledVersion()), c.expectInstalled);
        EXPECT_EQ(text(ACEGetInstallableVersion()), c.expectInstallable);
    }
    kit::reset();
}

TEST(ACE, InstallBlocksUntilItEndsAndChangesTheState) {
    kit::reset();
    kit::ACEState s;
    s.installedVersion = "";
    s.carriedVersion = "1.4";
    s.authorizationRequired = true;
    s.authorizedAfterInstall = false;
    kit::setACEState(s);
    // Kept as the raw pointer, not copied, so that reading it after the install tests the pointer
    // itself.
    const char* before = ACEGetInstallableVersion();
    EXPECT_FALSE(ACEGetInstalledVersionAuthorized());

    // Set before the thread starts, or the install could finish before the checks below.
    kit::holdInstall(true);
    auto install = std::async(std::launch::async, [] { return ACEInstall(nullptr, nullptr); });
    ASSERT_TRUE(kit::waitForInstallStarted());
    // The start has been confirmed, so a timeout here means a blocked install, not a thread that
    // has yet to run.
    EXPECT_EQ(install.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    kit::holdInstall(false);
    EXPECT_TRUE(install.get());
    EXPECT_EQ(text(ACEGetInstalledVersion()), "1.4");
    EXPECT_EQ(text(before), "1.4");  // texts handed out earlier stay valid
    // Carried and installed are now both 1.4, so nothing newer is left.
    EXPECT_EQ(ACEGetInstallableVersion(), nullptr);
    EXPECT_TRUE(ACEGetAuthorizationRequired());
    EXPECT_FALSE(ACEGetInstalledVersionAuthorized());  // the user still has to allow it

    // The installedVersion in s is still empty, so setting s again also removes the 1.4 installed
    // above.
    s.installSucceeds = false;
    kit::setACEState(s);
    EXPECT_FALSE(ACEInstall(nullptr, nullptr));
    EXPECT_EQ(ACEGetInstalledVersion(), nullptr);
    // The failed attempt counts too, and setACEState leaves the count alone.
    EXPECT_EQ(kit::aceInstallCount(), 2);

    EXPECT_FALSE(kit::aceLoggingEnabled());
    ACEEnableLogging();
    EXPECT_TRUE(kit::aceLoggingEnabled());
    kit::reset();
    EXPECT_EQ(text(ACEGetInstalledVersion()), "1.0");
}

}  // namespace

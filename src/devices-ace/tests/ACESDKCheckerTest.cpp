/*
 * Runs the status query through combinations of system version, installed component and
 * authorization, all set through the two simulations. Each row replaces both states completely
 * before asking, so rows do not depend on their order. The 14.2 and 14.3 rows sit on either side
 * of the version limit.
 */
#include "appkit/Simulation.h"
#include "capture-kit/Simulation.h"
#include "devices-ace/NVTSACESDKChecker.h"

#include <gtest/gtest.h>

namespace {

TEST(ACESDKChecker, StatusFollowsSystemVersionInstallationAndAuthorization)
{
    const struct {
        const char* what;
        bool known;
        long major, minor;
        const char* installed;
        bool required, authorized;
        int status;
    } cases[] = {
        {"14.3 needs nothing", true, 14, 3, "", true, false, 0},
        {"15.0 needs nothing", true, 15, 0, "", false, false, 0},
        {"14.2 not installed", true, 14, 2, "", false, false, 1},
        {"unknown system, not installed", false, 0, 0, "", false, false, 1},
        {"13.6 not authorized", true, 13, 6, "1.2", true, false, 2},
        {"13.6 authorized", true, 13, 6, "1.2", true, true, 0},
        {"13.6 no authorization needed", true, 13, 6, "1.2", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty optional stands for a system whose version cannot be told; the checker then
        // goes on to the component's state.
        AppKitSimulation::setOperatingSystemVersion(
            c.known ? std::optional<NSOperatingSystemVersion>(NSOperatingSystemVersion{c.major, c.minor, 0}) : std::nullopt);
        CaptureKitSimulation::ACEState state;
        state.installedVersion = c.installed;
        state.authorizationRequired = c.required;
        state.installedVersionAuthorized = c.authorized;
        CaptureKitSimulation::setACEState(state);
        EXPECT_EQ(NVTSACESDKChecker::GetACESDKStatus(), c.status);
    }
    // Both simulations outlive the test, so they are put back for the tests that follow; the
    // default state reports 0.
    AppKitSimulation::reset();
    CaptureKitSimulation::reset();
    EXPECT_EQ(NVTSACESDKChecker::GetACESDKStatus(), 0);
}

}  // namespace

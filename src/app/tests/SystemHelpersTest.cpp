// Application icons, the system queries and the capture-component install prompt over the
// appkit and capture-kit stand-ins, the engine on the driven clock.
#include "app/controller/NVTSACESDKUIHelper.h"
#include "app/controller/NVTSAppIconProvider.h"
#include "app/controller/NVTSApplicationInformation.h"
#include "app/controller/NVTSPadlumeAppChecker.h"

#include "appkit/Simulation.h"
#include "capture-kit/Simulation.h"
#include "config-manager/tests/FakeAudioEngine.h"
#include "dispatch/Simulation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// QApplication keeps references to argc and argv for its whole life, so both are static. The
// instance check lets other suites in the same program call this too, since Qt allows only one
// application object. The object is never deleted here.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "app-strip-tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

class SystemHelpersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void SetUp() override
    {
        AppKitSimulation::reset();
        CaptureKitSimulation::reset();
        // Recording must be on before the code under test opens anything, because the tests
        // compare openedItems() with exact lists.
        AppKitSimulation::recordOpenedItems(true);
        AppKitSimulation::setOperatingSystemVersion(NSOperatingSystemVersion{13, 6, 0});
    }
    void TearDown() override
    {
        AppKitSimulation::recordOpenedItems(false);
        AppKitSimulation::reset();
        CaptureKitSimulation::reset();
    }
};

// pngcheck's verdict on the bytes, e.g. "OK: ... (24x24, ...".
std::string PngCheck(const void* data, int length)
{
    // The folder and the icon in it are removed when the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath("icon.png");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // pngcheck reads the file.
    std::ofstream(path.toStdString(), std::ios::binary).write(static_cast<const char*>(data), length);
    QProcess process;
    process.start("pngcheck", {path});
    // If pngcheck cannot be started, the output stays empty and the caller's check for "OK:"
    // fails.
    process.waitForFinished();
    return process.readAllStandardOutput().toStdString();
}

TEST_F(SystemHelpersTest, IconsComeAsPngOfTheAskedSizeOrNotAtAll)
{
    AppKitSimulation::installApplication({"com.example.player", "Player"});
    for (int size : {24, 144}) {
        SCOPED_TRACE(size);
        void* data = nullptr;
        const int length = NVTSAppIconProvider::CopyPNGAppIconDataForDeviceIdentifier("com.example.player", &data,
                                                                                       size, size, true);
        ASSERT_GT(length, 0);
        const std::string verdict = PngCheck(data, length);
        // rfind with position 0 can match only at the very start, so "OK:" further along in the
        // output does not count.
        EXPECT_EQ(verdict.rfind("OK:", 0), 0u) << verdict;
        EXPECT_NE(verdict.find("(" + std::to_string(size) + "x" + std::to_string(size)), std::string::npos) << verdict;
        // The buffer belongs to the caller and is released with free, not delete. Each pass of the
        // loop gets its own.
        std::free(data);
    }

    void* data = nullptr;
    EXPECT_EQ(NVTSAppIconProvider::CopyPNGAppIconDataForDeviceIdentifier("com.example.none", &data, 24, 24, true), 0);
    // For an unknown application the result is 0 and the out pointer stays null, so there is
    // nothing to free.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(NVTSAppIconProvider::CopyPNGAppIconDataForDeviceIdentifier("com.example.player", nullptr, 24, 24, true),
              0);

    // The odd 3x3 size is a marker: a failed lookup must leave the caller's pixmap as it was,
    // while a successful one replaces it with the asked 21x21.
    QPixmap pixmap(3, 3);
    EXPECT_FALSE(NVTSAppIconProvider::AppIconPixmapForDeviceIdentifier("com.example.none", "", pixmap, 0, 0, false));
    EXPECT_EQ(pixmap.size(), QSize(3, 3));
    EXPECT_TRUE(NVTSAppIconProvider::AppIconPixmapForDeviceIdentifier("com.example.player", "", pixmap, 21, 21, true));
    EXPECT_EQ(pixmap.size(), QSize(21, 21));
}

TEST_F(SystemHelpersTest, CompanionCopyrightAndOpenedItems)
{
    EXPECT_FALSE(NVTSPadlumeAppChecker::GetPadlumeAppIsInstalled());
    EXPECT_FALSE(NVTSPadlumeAppChecker::GetPadlumeAppIsRunning());
    const AppKitSimulation::Application companion("com.norvane.Padlume", "Padlume");
    AppKitSimulation::installApplication(companion);
    EXPECT_TRUE(NVTSPadlumeAppChecker::GetPadlumeAppIsInstalled());
    AppKitSimulation::launchApplication(companion);
    // The second launch of the same application makes a second running instance, which is why
    // terminateApplications returns 2 below.
    AppKitSimulation::launchApplication(companion);
    // Blocks queued by the launches must have run before the running state is asked. The same
    // holds after the termination.
    DispatchSimulation::drainMainQueue();
    EXPECT_TRUE(NVTSPadlumeAppChecker::GetPadlumeAppIsRunning());
    EXPECT_EQ(AppKitSimulation::terminateApplications("com.norvane.Padlume"), 2);
    DispatchSimulation::drainMainQueue();
    EXPECT_FALSE(NVTSPadlumeAppChecker::GetPadlumeAppIsRunning());

    AppKitSimulation::setMainBundle("/nonexistent/Tessaro.app");
    EXPECT_EQ(NVTSApplicationInformation::GetApplicationCopyrightString(), "");

    NVTSApplicationInformation::LaunchSoundPreferencePanes();
    // The space and the "#" have to be percent-encoded, as "%20" and "%23". A bare "#" would start
    // a URL fragment and cut the path short.
    NVTSApplicationInformation::OpenFileAtPath("/tmp/My Profile #1.json");
    EXPECT_EQ(AppKitSimulation::openedItems(),
              (std::vector<std::string>{"file:///System/Library/PreferencePanes/Sound.prefPane",
                                        "file:///tmp/My%20Profile%20%231.json"}));
}

// Answers the next modal box with the button of that object name, recording its texts.
void AnswerNextBox(const QString& button, QString* seen)
{
    // The box blocks its caller in an event loop of its own, so this must be called before the
    // prompt. The zero timer then fires inside that loop, when the box is already the active modal
    // widget.
    QTimer::singleShot(0, [button, seen] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        // Texts are appended with "|" after each, so a caller that wants only the next box's texts
        // clears the string first.
        for (auto* child : box->findChildren<QAbstractButton*>())
            if (!child->text().isEmpty())
                *seen += child->text() + "|";
        auto* target = box->findChild<QAbstractButton*>(button);
        ASSERT_NE(target, nullptr);
        target->click();
    });
}

TEST_F(SystemHelpersTest, PromptFollowsTheComponentStatus)
{
    Journal journal;
    auto engine = std::make_shared<FakeAudioEngine>(journal);
    // The lambda holds a shared pointer, so the engine lives as long as this provider is set.
    NVTSACESDKUIHelper::SetAudioEngineProvider([engine] { return engine; });

    // Usable: no box at all (a box would wait forever).
    NVTSACESDKUIHelper::ShowAlertAndInstallSDK();

    // Installed but not authorised: "Cancel" opens and installs nothing, the first button
    // opens the instructions without a language.
    CaptureKitSimulation::ACEState state;
    state.authorizationRequired = true;
    state.installedVersionAuthorized = false;
    CaptureKitSimulation::setACEState(state);
    QString seen;
    AnswerNextBox("cancelButton", &seen);
    NVTSACESDKUIHelper::ShowAlertAndInstallSDK();
    EXPECT_TRUE(seen.contains("Show Instructions")) << seen.toStdString();
    EXPECT_TRUE(AppKitSimulation::openedItems().empty());
    AnswerNextBox("acceptButton", &seen);
    NVTSACESDKUIHelper::ShowAlertAndInstallSDK();
    ASSERT_EQ(AppKitSimulation::openedItems().size(), 1u);
    const std::string url = AppKitSimulation::openedItems()[0];
    EXPECT_NE(url.find("/l/tessaro_help_ra_installer_on_apple_silicon"), std::string::npos) << url;
    EXPECT_EQ(url.find("language"), std::string::npos) << url;
    EXPECT_EQ(CaptureKitSimulation::aceInstallCount(), 0);
    EXPECT_TRUE(journal.empty());

    // Not installed: "Install Component" stops mixing, installs 2 s later on a worker and
    // starts mixing 2 s after the installer returns, on the main queue.
    state = {};
    // Resetting the state first drops the authorisation flags, so only the missing version decides
    // which prompt appears.
    state.installedVersion = "";
    CaptureKitSimulation::setACEState(state);
    // The driven clock has to be in place before the button is clicked, so that the two delays are
    // measured by run() and not by real time.
    DispatchSimulation::useDrivenClock();
    // Each round runs what is due on the main queue and then waits for the worker it may have
    // started. The last drain picks up what the second round's worker posted back.
    auto run = [](uint64_t ns) {
        DispatchSimulation::advanceClock(ns);
        for (int i = 0; i < 2; ++i) {  // main queue -> worker -> main queue
            DispatchSimulation::drainMainQueue();
            DispatchSimulation::waitUntilIdle();
        }
        DispatchSimulation::drainMainQueue();
    };
    seen.clear();
    AnswerNextBox("acceptButton", &seen);
    NVTSACESDKUIHelper::ShowAlertAndInstallSDK();
    EXPECT_TRUE(seen.contains("Install Component")) << seen.toStdString();
    EXPECT_EQ(journal, (Journal{"stop"}));
    // 1.9 s is just short of the 2 s delay. The next 0.2 s brings the clock to 2.1 s, and the
    // install runs.
    run(1'900'000'000ull);
    EXPECT_EQ(CaptureKitSimulation::aceInstallCount(), 0);
    run(200'000'000ull);
    EXPECT_EQ(CaptureKitSimulation::aceInstallCount(), 1);
    EXPECT_EQ(journal, (Journal{"stop"}));
    // The clock now stands at 4.0 s, still less than 2 s after the install ran at 2.1 s. The last
    // 0.2 s takes it to 4.2 s and mixing starts.
    run(1'900'000'000ull);
    EXPECT_EQ(journal, (Journal{"stop"}));
    run(200'000'000ull);
    EXPECT_EQ(journal, (Journal{"stop", "start"}));

    // Without an engine nothing is installed and mixing is not touched.
    NVTSACESDKUIHelper::SetAudioEngineProvider(nullptr);
    journal.clear();
    AnswerNextBox("acceptButton", &seen);
    NVTSACESDKUIHelper::ShowAlertAndInstallSDK();
    // Five seconds cover both 2 s delays together. The count of 1 checked next is left from the
    // install above.
    run(5'000'000'000ull);
    EXPECT_EQ(CaptureKitSimulation::aceInstallCount(), 1);
    EXPECT_TRUE(journal.empty());
    // The clock mode is shared by the whole process, so real time is restored for the tests that
    // follow.
    DispatchSimulation::useRealClock();
}

}  // namespace

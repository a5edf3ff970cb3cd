// The workspace stand-in: running applications and their notices on the main queue, the
// frontmost application, installed bundles, launching and the launcher behind openURL.
#include "appkit/CGWindowList.h"
#include "appkit/NSApplication.h"
#include "appkit/NSScreen.h"
#include "appkit/NSBundle.h"
#include "appkit/NSWorkspace.h"
#include "appkit/Simulation.h"
#include "dispatch/Simulation.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace sim = AppKitSimulation;

namespace {

// Gives each test a known workspace and records the workspace's notices in seen, checking that
// each arrives on the thread that built the fixture. Launches and terminations reach seen when a
// test drains the main queue, so the tests drain before they look.
class Workspace : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        // Work still queued from an earlier test is run before the observer is added, so that its
        // notices do not land in seen.
        DispatchSimulation::drainMainQueue();
        sim::setMainBundle("/opt/Tessaro.app");
        NSWorkspace::sharedWorkspace().notificationCenter().addObserver(this, "", [this](const NSNotification& n) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            seen.push_back(n);
        });
    }
    // The workspace's center outlives the fixture and the handler holds this, so the registration
    // must go before the fixture is destroyed.
    void TearDown() override {
        NSWorkspace::sharedWorkspace().notificationCenter().removeObserver(this);
        sim::reset();
    }
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<NSNotification> seen;
};

// Keeps the order of the running list, which the tests compare exactly: this program first, then
// the others in order of launch.
std::vector<std::string> runningIds() {
    std::vector<std::string> ids;
    for (auto& app : NSWorkspace::sharedWorkspace().runningApplications()) ids.push_back(app->bundleIdentifier());
    return ids;
}

// Follows two applications through launch and one through termination, comparing the state before
// and after each drain. The helper's policy is prohibited, yet it is announced and listed like a
// regular application.
TEST_F(Workspace, LaunchAndTerminationArePostedOnTheMainQueueWithTheApplication) {
    sim::Application player{"com.example.Player", "Player", NSApplicationActivationPolicyRegular};
    sim::Application helper{"com.example.Helper", "Helper", NSApplicationActivationPolicyProhibited};
    const pid_t p = sim::launchApplication(player);
    sim::launchApplication(helper);
    // Nothing changes before the main thread runs its queue.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(runningIds(), std::vector<std::string>{"com.norvane.Tessaro"});

    // One queued block for each launch, hence 2.
    EXPECT_EQ(DispatchSimulation::drainMainQueue(), 2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].name, NSWorkspaceDidLaunchApplicationNotification);
    ASSERT_TRUE(seen[0].application);
    EXPECT_EQ(seen[0].application->bundleIdentifier(), "com.example.Player");
    EXPECT_EQ(seen[0].application->localizedName(), "Player");
    EXPECT_EQ(seen[0].application->activationPolicy(), NSApplicationActivationPolicyRegular);
    EXPECT_EQ(seen[0].application->processIdentifier(), p);
    EXPECT_EQ(seen[1].application->activationPolicy(), NSApplicationActivationPolicyProhibited);
    EXPECT_EQ(runningIds(), (std::vector<std::string>{"com.norvane.Tessaro", "com.example.Player", "com.example.Helper"}));

    // A reference kept by a caller stays valid after the application ends and is the same object
    // that the termination notice carries.
    auto held = seen[0].application;
    EXPECT_TRUE(sim::terminateApplication(p));
    // The second call fails although the queue has not run: the instance counts as ended at once,
    // while isTerminated and the running list change with the drain.
    EXPECT_FALSE(sim::terminateApplication(p));
    EXPECT_FALSE(held->isTerminated());
    DispatchSimulation::drainMainQueue();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].name, NSWorkspaceDidTerminateApplicationNotification);
    EXPECT_EQ(seen[2].application, held);
    EXPECT_TRUE(held->isTerminated());
    EXPECT_EQ(runningIds(), (std::vector<std::string>{"com.norvane.Tessaro", "com.example.Helper"}));
}

// Launching, activating and terminating each affect the frontmost application differently: a
// launch takes effect with the drain, an activation at once, and the end of the front one hands
// the place back to this program.
TEST_F(Workspace, FrontmostFollowsLaunchesActivationAndTermination) {
    auto& ws = NSWorkspace::sharedWorkspace();
    EXPECT_EQ(ws.frontmostApplication()->processIdentifier(), getpid());
    const pid_t editor = sim::launchApplication({"com.example.Editor", "Editor"});
    // The tray is launched after the editor, so the editor staying in front shows that the policy
    // decides and not the order of launch.
    const pid_t tray = sim::launchApplication({"com.example.Tray", "Tray", NSApplicationActivationPolicyAccessory});
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(ws.frontmostApplication()->bundleIdentifier(), "com.example.Editor");  // accessories stay behind
    sim::activateApplication(tray);
    EXPECT_EQ(ws.frontmostApplication()->processIdentifier(), tray);
    EXPECT_TRUE(ws.frontmostApplication()->isActive());
    sim::terminateApplication(tray);
    DispatchSimulation::drainMainQueue();
    // The editor is still running here, so the front place does not pass to the application that
    // held it before.
    EXPECT_EQ(ws.frontmostApplication()->bundleIdentifier(), "com.norvane.Tessaro");
    sim::terminateApplication(editor);
    DispatchSimulation::drainMainQueue();
}

// The object in self is fetched once, before the policy change, and must report the new policy
// afterwards; it reflects the program's state and is no snapshot.
TEST_F(Workspace, TheProgramItselfIsListedWithItsCurrentPolicy) {
    auto self = NSRunningApplication::currentApplication();
    EXPECT_EQ(self->bundleIdentifier(), "com.norvane.Tessaro");
    EXPECT_EQ(self->localizedName(), "Tessaro");
    EXPECT_EQ(self->bundleURLPath(), "/opt/Tessaro.app");
    NSApplication::sharedApplication().setActivationPolicy(NSApplicationActivationPolicyAccessory);
    EXPECT_EQ(self->activationPolicy(), NSApplicationActivationPolicyAccessory);
    EXPECT_EQ(sim::activationPolicyChanges(), 1);

    // A second instance of the program is another running application with the same identifier.
    EXPECT_EQ(NSRunningApplication::runningApplicationsWithBundleIdentifier("com.norvane.Tessaro").size(), 1u);
    // Shares identifier and path with this program, so the process identifier is what tells the
    // two apart.
    sim::launchApplication({"com.norvane.Tessaro", "Tessaro", NSApplicationActivationPolicyRegular, "/opt/Tessaro.app"});
    DispatchSimulation::drainMainQueue();
    auto both = NSRunningApplication::runningApplicationsWithBundleIdentifier("com.norvane.Tessaro");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]->processIdentifier(), getpid());
    EXPECT_NE(both[1]->processIdentifier(), getpid());
    // The description launched above has the default version "1", but the bundle at that path was
    // registered by setMainBundle in SetUp with its default "3864", and that registration is the
    // one that answers.
    EXPECT_EQ(NSBundle::bundleWithPath(both[1]->bundleURLPath())->objectForInfoDictionaryKey("CFBundleVersion"), "3864");
}

// Covers what a description gives once it is installed without running: a path, a bundle with its
// versions, and the ability to be launched by identifier.
TEST_F(Workspace, InstalledApplicationsHavePathsBundlesAndLaunchOnRequest) {
    auto& ws = NSWorkspace::sharedWorkspace();
    sim::Application app{"com.example.Game", "Game"};
    app.shortVersion = "3.1";
    app.version = "310";
    sim::installApplication(app);
    // The description leaves its path out, so the path is built from the localized name: "Game"
    // gives "/Applications/Game.app".
    EXPECT_EQ(ws.absolutePathForAppBundleWithIdentifier("com.example.Game"), "/Applications/Game.app");
    EXPECT_EQ(ws.absolutePathForAppBundleWithIdentifier("com.example.Missing"), "");
    EXPECT_EQ(ws.absolutePathForAppBundleWithIdentifier("com.norvane.Tessaro"), "/opt/Tessaro.app");
    auto bundle = NSBundle::bundleWithPath("/Applications/Game.app");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.Game");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey("CFBundleShortVersionString"), "3.1");
    EXPECT_FALSE(NSBundle::bundleWithPath("/Applications/Other.app"));

    EXPECT_FALSE(ws.launchAppWithBundleIdentifier("com.example.Missing", 0));
    EXPECT_TRUE(ws.launchAppWithBundleIdentifier("com.example.Game", 0));
    // Called before the queue has run, so the first launch must already be known here; otherwise a
    // second instance would start and the count below would be 2.
    EXPECT_TRUE(ws.launchAppWithBundleIdentifier("com.example.Game", 0));  // activates the running one
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(NSRunningApplication::runningApplicationsWithBundleIdentifier("com.example.Game").size(), 1u);
    // Requests are recorded whatever their outcome, so the failed one for the missing application
    // is listed as well.
    EXPECT_EQ(sim::launchRequests(), (std::vector<std::string>{"com.example.Missing", "com.example.Game", "com.example.Game"}));
    EXPECT_EQ(sim::terminateApplications("com.example.Game"), 1);
    DispatchSimulation::drainMainQueue();
}

// Uses a real folder on disk, because resource lookup depends on the files that exist there. The
// main bundle set here replaces the one from SetUp.
TEST_F(Workspace, MainBundleAnswersIdentifierVersionsAndResources) {
    // A writable array and not a string literal pointer, since mkdtemp overwrites the X characters
    // in place with the name it picks.
    char folder[] = "/tmp/appkit-bundle-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string root = std::string(folder) + "/Tessaro.app";
    ASSERT_EQ(system(("mkdir -p '" + root + "/Contents/Resources' && touch '" + root + "/Contents/Resources/Licenses.txt'").c_str()), 0);
    sim::setMainBundle(root, "com.norvane.Tessaro", "2.1.0", "4000");
    auto main = NSBundle::mainBundle();
    EXPECT_EQ(main->bundleIdentifier(), "com.norvane.Tessaro");
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleShortVersionString"), "2.1.0");
    EXPECT_EQ(main->objectForInfoDictionaryKey("CFBundleVersion"), "4000");
    EXPECT_EQ(main->objectForInfoDictionaryKey("NoSuchKey"), "");
    EXPECT_EQ(main->bundlePath(), root);
    EXPECT_EQ(main->pathForResource("Licenses", "txt"), root + "/Contents/Resources/Licenses.txt");
    EXPECT_EQ(main->pathForResource("Licenses.txt", ""), root + "/Contents/Resources/Licenses.txt");
    EXPECT_EQ(main->pathForResource("Licenses", "rtf"), "");
    // The name would resolve to the very file found above, through Resources and back, yet a name
    // that climbs out of the resource folder must not lead to it.
    EXPECT_EQ(main->pathForResource("../Resources/Licenses", "txt"), "");
    ASSERT_EQ(system(("rm -rf '" + std::string(folder) + "'").c_str()), 0);
}

// Checks which texts get through to the launcher. A refused text must both answer false and leave
// no trace in the recorded list.
TEST_F(Workspace, OpenedItemsGoToTheLauncherAndUnsafeTextsAreRefused) {
    auto& ws = NSWorkspace::sharedWorkspace();
    // Has to come before the first open, or the texts would be handed to xdg-open on the machine
    // running the test.
    sim::recordOpenedItems(true);
    EXPECT_TRUE(ws.openURL("https://example.com/l/help?language=en"));
    EXPECT_TRUE(ws.openFile("/tmp"));
    // A file must exist and, as the next line shows, be given by an absolute path.
    EXPECT_FALSE(ws.openFile("/no/such/file"));
    EXPECT_FALSE(ws.openFile("relative/path"));
    EXPECT_FALSE(ws.openURL("--help"));  // would be read as an option of the opener
    EXPECT_FALSE(ws.openURL("https://example.com/\nsecond"));
    EXPECT_FALSE(ws.openURL(""));
    EXPECT_EQ(sim::openedItems(), (std::vector<std::string>{"https://example.com/l/help?language=en", "/tmp"}));
}

// Ties the window list to running applications through the owner's process identifier, and checks
// the answers when there is no window list or no screen.
TEST_F(Workspace, ScreenWindowsAndTheApplicationsOwningThem) {
    ASSERT_TRUE(NSScreen::mainScreen());
    EXPECT_EQ(NSScreen::mainScreen()->deviceSize().width, 1920);
    const pid_t video = sim::launchApplication({"com.example.Video", "Video"});
    const pid_t agent = sim::launchApplication({"com.example.Agent", "Agent", NSApplicationActivationPolicyProhibited});
    DispatchSimulation::drainMainQueue();
    auto app = NSRunningApplication::runningApplicationWithProcessIdentifier(video);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->isActive());
    EXPECT_TRUE(app->ownsMenuBar());
    // Activation brings the agent to the front in spite of its prohibited policy, but such an
    // application still does not own the menu bar.
    sim::activateApplication(agent);
    EXPECT_FALSE(NSRunningApplication::runningApplicationWithProcessIdentifier(agent)->ownsMenuBar());
    EXPECT_FALSE(NSRunningApplication::runningApplicationWithProcessIdentifier(99999));

    // The last two flags say whether the window is on screen and whether it is a desktop element.
    CGWindowInfo desktop{NSMakeRect(0, 0, 1920, 1080), 1, "Finder", true, true};
    CGWindowInfo hidden{NSMakeRect(0, 0, 800, 600), video, "Video", false, false};
    CGWindowInfo full{NSMakeRect(0, 0, 1920, 1080), video, "Video", true, false};
    sim::setWindows(std::vector<CGWindowInfo>{desktop, hidden, full});
    auto list = CGWindowListCopyWindowInfo(kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    ASSERT_TRUE(list);
    // Of the three windows, desktop is dropped as a desktop element and hidden as off screen,
    // which leaves full.
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].ownerPID, video);
    EXPECT_EQ(CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID)->size(), 3u);
    // An unavailable list is different from an empty one: the copy answers null, so callers must
    // test the result before reading its size.
    sim::setWindows(std::nullopt);
    EXPECT_FALSE(CGWindowListCopyWindowInfo(kCGWindowListOptionAll, kCGNullWindowID));
    sim::setMainScreenSize(0, 0);
    EXPECT_FALSE(NSScreen::mainScreen());
    sim::terminateApplications("com.example.Video");
    sim::terminateApplications("com.example.Agent");
    DispatchSimulation::drainMainQueue();
}

// Works on a center of its own, so the fixture's observer is not involved. Observers are told
// apart by address: ownerB exists just to lend its address as a key, while a serves as both
// counter and key.
TEST_F(Workspace, ObserversCanBeRemovedPerNameAndDuringAPost) {
    NSNotificationCenter center;
    int a = 0, b = 0;
    int ownerB = 0;
    center.addObserver(&a, "one", [&](const NSNotification&) {
        ++a;
        // Removes an observer that the running post has not reached yet. Observers are called in
        // the order they were added, so this one runs first, and the post must check the
        // registration again before calling the next.
        center.removeObserver(&ownerB);
    });
    center.addObserver(&ownerB, "one", [&](const NSNotification&) { ++b; });
    center.postNotification({"one", nullptr});
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);  // removed by the observer before it
    // This key has no registration under "two", so the one under "one" stays and the next post
    // raises a to 2.
    center.removeObserver(&a, "two");
    center.postNotification({"one", nullptr});
    EXPECT_EQ(a, 2);
    center.removeObserver(&a, "one");
    center.postNotification({"one", nullptr});
    EXPECT_EQ(a, 2);
}

}  // namespace

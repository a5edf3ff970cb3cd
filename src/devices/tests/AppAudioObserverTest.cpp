// Running applications: which are listed as application-audio sources, the launch and
// termination notices, several instances, activation rules, launching and the front.
#include "appkit/NSWorkspace.h"
#include "appkit/Simulation.h"
#include "capture-kit/Simulation.h"
#include "core-audio/Simulation.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "dispatch/Simulation.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace sim = AppKitSimulation;
using AppAudio = NVTSDeviceObserverAppAudio;

namespace {

// Counts the announcements it receives. The fixture's notice handler reads the count while a
// notice is being delivered, which lets a test check which of the two comes first.
struct Counter : KVObserver {
    void UpdateObserver(NVAVObjectID, NVAVPropertyKVPair, KVCProperty*) override { ++calls; }
    int calls = 0;
};

// Every test gets freshly reset simulations and a handler for both application notices. Work
// posted by a simulated launch or end takes effect when the test drains the main queue, so
// expectations follow a drain.
class Applications : public ::testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        CaptureKitSimulation::reset();
        CoreAudioSimulation::reset();
        // Runs work still queued from earlier, so that it can't add notices to this test.
        DispatchSimulation::drainMainQueue();
        sim::setMainBundle("/opt/Tessaro.app");
        auto center = NVTSNotificationCenter::defaultNotificationCenter();
        for (const char* name : {AppAudio::AppInstanceLaunchedNotification, AppAudio::AppInstanceTerminatedNotification})
            registrations.emplace_back(name, center->addObserver(name, [this, name](const NVTSNotificationUserInfo& info) {
                const std::string* id = NVTSNotificationUserInfoValue<std::string>(info, AppAudio::AppInstanceIdKey);
                // A failed ASSERT in this lambda leaves only the lambda: the notice goes
                // unrecorded and the test itself carries on.
                ASSERT_NE(id, nullptr);
                notices.push_back(std::string(name) + " " + *id);
                // Samples the counter at the moment of the notice. A 1 at the first notice means
                // the observer had already been told when the notice was posted.
                countAtPost.push_back(kv.calls);
            }));
    }
    void TearDown() override {
        auto center = NVTSNotificationCenter::defaultNotificationCenter();
        // Removed first, so that the applications ended below no longer call a handler that writes
        // to this fixture.
        for (auto& [name, position] : registrations) center->removeObserver(name, position);
        // Ending every application empties the process-wide source list through the observer.
        AppAudio cleaner;
        // The sources are dropped by an initialized observer, and a test may have none left, so
        // one is set up just for the cleanup.
        cleaner.Init();
        // The simulated list may hold the test process itself, which must not be ended.
        for (auto& app : NSWorkspace::sharedWorkspace().runningApplications())
            if (app->processIdentifier() != getpid()) sim::terminateApplication(app->processIdentifier());
        // The terminations have to be handled before the simulations are reset, or their sources
        // would stay in the process-wide list for the next test.
        DispatchSimulation::drainMainQueue();
        sim::reset();
        CaptureKitSimulation::reset();
    }
    // Keeps the order of the source list, so comparisons check the order as well as the content.
    static std::vector<std::string> sourceIds() {
        std::vector<std::string> ids;
        for (auto& s : AppAudio::GetAppAudioSources()) ids.push_back(s->GetIdentifier());
        return ids;
    }

    // Removal needs both the name and the position returned by addObserver, so they are kept in
    // pairs.
    std::vector<std::pair<std::string, NVTSNotificationCenter::observer_itr_t>> registrations;
    std::vector<std::string> notices;
    std::vector<int> countAtPost;
    Counter kv;
};

// No observer is initialized here: the sources come from GetAppAudioSources and from activation
// alone.
TEST_F(Applications, ListingRules) {
    const struct {
        sim::Application app;
        bool listed;
    } cases[] = {
        {{"com.example.Player", "Player"}, true},
        {{"com.norvane.Padlume", "Padlume", NSApplicationActivationPolicyAccessory}, true},
        {{"com.example.Menu", "Menu", NSApplicationActivationPolicyAccessory}, false},
        {{"com.example.Daemon", "Daemon", NSApplicationActivationPolicyProhibited}, false},
        {{"com.example.Nameless", ""}, false},
        {{"", "Anonymous"}, false},
        {{"com.norvane.Tessaro", "Tessaro"}, false},  // a second instance of this program
    };
    for (const auto& c : cases) sim::launchApplication(c.app);
    DispatchSimulation::drainMainQueue();
    const auto first = AppAudio::GetAppAudioSources();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.app.bundleIdentifier + "/" + c.app.localizedName);
        EXPECT_EQ(AppAudio::AppAudioForBundleIdentifier(c.app.bundleIdentifier) != nullptr, c.listed);
    }
    // The two listed applications appear in launch order, and the five others leave no entry.
    EXPECT_EQ(sourceIds(), (std::vector<std::string>{"com.example.Player", "com.norvane.Padlume"}));
    EXPECT_EQ(first[0]->GetName(), "Player");
    EXPECT_EQ(AppAudio::GetAppAudioSources(), first);  // the same objects

    // Activation has no accessory rule; a source made by it has no name. Not running: nothing.
    EXPECT_EQ(AppAudio::ActivateAppAudioDevice("com.example.Gone", nullptr, nullptr, "mix"), "");
    // The failed activation must not leave a source behind.
    EXPECT_EQ(AppAudio::AppAudioForBundleIdentifier("com.example.Gone"), nullptr);
    // Menu was kept out of the list as an accessory application, yet activation by its identifier
    // succeeds and creates its source.
    EXPECT_EQ(AppAudio::ActivateAppAudioDevice("com.example.Menu", nullptr, nullptr, "mix"), "9999");
    auto menu = AppAudio::AppAudioForBundleIdentifier("com.example.Menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetName(), "");
    EXPECT_TRUE(menu->GetIsActive());
    // The source made by activation now appears in the list too, after the ones found earlier.
    EXPECT_EQ(sourceIds().back(), "com.example.Menu");
    AppAudio::DeactiveAllAppAudioDevices();
    EXPECT_FALSE(menu->GetIsActive());
}

TEST_F(Applications, LaunchAndTerminationEachPostOneNoticeAndTwoInstancesShareOneSource) {
    AppAudio observer;
    ASSERT_EQ(observer.Init(), 1);
    ASSERT_EQ(observer.AttachObserver(&kv), 1);
    // The process number is kept because both instances share a bundle identifier, and the test
    // has to end one particular instance.
    const pid_t one = sim::launchApplication({"com.example.Player", "Player"});
    sim::launchApplication({"com.norvane.Tessaro", "Tessaro"});  // this program: nothing
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(notices, std::vector<std::string>{"AppInstanceLaunchedNotification com.example.Player"});
    EXPECT_EQ(countAtPost, std::vector<int>{1});
    EXPECT_EQ(observer.GetLastChangedBundleId(), "com.example.Player");

    const pid_t two = sim::launchApplication({"com.example.Player", "Player"});
    DispatchSimulation::drainMainQueue();
    ASSERT_EQ(sourceIds(), std::vector<std::string>{"com.example.Player"});  // one source for both
    auto source = AppAudio::AppAudioForBundleIdentifier("com.example.Player");
    // The capture is given this variable's address, so the variable must outlive the capture. It
    // would be destroyed before source, which is why source is reset by hand further down.
    int context = 0;
    EXPECT_EQ(AppAudio::ActivateAppAudioDevice("com.example.Player", [](AudioBufferList*, UInt64, Float64, int64_t, void*) {},
                                               &context, "mix"),
              "9999");
    // From here on the list holds terminations only, so the later size of 2 means one for each
    // instance.
    notices.clear();
    ASSERT_TRUE(sim::terminateApplication(one));
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(notices, std::vector<std::string>{"AppInstanceTerminatedNotification com.example.Player"});
    // The other instance still runs: its source and its capture stay.
    EXPECT_EQ(AppAudio::AppAudioForBundleIdentifier("com.example.Player"), source);
    EXPECT_TRUE(source->GetIsActive());

    ASSERT_TRUE(sim::terminateApplication(two));
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(notices.size(), 2u);
    // Ending the last instance removes the source from the lookup, although the test's own pointer
    // still keeps the object alive.
    EXPECT_EQ(AppAudio::AppAudioForBundleIdentifier("com.example.Player"), nullptr);
    // Two launches and two terminations of Player make 4; the launch of this program's own bundle
    // adds none.
    EXPECT_EQ(kv.calls, 4);  // one announcement per notice
    observer.DetachObserver(&kv);
    source.reset();  // the last holder: the destructor stops capture

    observer.Deinit();
    sim::launchApplication({"com.example.Late", "Late"});
    DispatchSimulation::drainMainQueue();
    // Still 2: after Deinit the launch of Late posts nothing.
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(Applications, OpenAppLaunchesOnlyInstalledApplicationsAndFrontmostIsReported) {
    EXPECT_FALSE(AppAudio::OpenApp(""));
    EXPECT_FALSE(AppAudio::OpenApp("com.example.NotInstalled"));
    // Both refusals come before any launch is requested, so nothing is recorded.
    EXPECT_TRUE(sim::launchRequests().empty());
    // Installed but not running, which is the state OpenApp needs to have something to launch.
    sim::installApplication({"com.example.Editor", "Editor"});
    EXPECT_TRUE(AppAudio::OpenApp("com.example.Editor"));
    EXPECT_EQ(sim::launchRequests(), std::vector<std::string>{"com.example.Editor"});
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(AppAudio::GetBundleIDOfFrontmostApplication(), "com.example.Editor");
    EXPECT_TRUE(AppAudio::UpdateIsInstalledFlag("com.example.Editor"));  // no source: the path test
    EXPECT_FALSE(AppAudio::IsAppInstalled("com.example.Editor"));        // no source
    // Called for its effect: it creates the source for the running Editor, which turns the next
    // IsAppInstalled answer from false to true.
    AppAudio::GetAppAudioSources();
    EXPECT_TRUE(AppAudio::IsAppInstalled("com.example.Editor"));
    EXPECT_TRUE(AppAudio::ImageExistsForBundleIdentifier("com.example.Editor"));
}

}  // namespace

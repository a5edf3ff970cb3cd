// The system device manager over simulated audio devices and applications: which handler runs
// for which change, which caches each change makes stale, the filters and the lookups.
#include "appkit/NSWorkspace.h"
#include "appkit/Simulation.h"
#include "capture-kit/Simulation.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "core-audio/Simulation.h"
#include "devices/NVTSDeviceObserverAppAudio.h"
#include "dispatch/Simulation.h"
#include "mixer-config/tools/NVTSConfigurationCalculator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

namespace audio = CoreAudioSimulation;
namespace apps = AppKitSimulation;

namespace {

// Replaces the five handlers with notes, so none of the base class's reactions to a change run and
// a test sees only what was called, in what order and with which flag.
class RecordingManager : public NVTSEngineConfigurationManager {
public:
    using NVTSEngineConfigurationManager::NVTSEngineConfigurationManager;
    void handleAppearedSystemInputs(const std::vector<std::string>& ids, bool more) override { note("in+", ids, more); }
    void handleDisappearedSystemInputs(const std::vector<std::string>& ids, bool more) override { note("in-", ids, more); }
    void handleAppearedSystemOutputs(const std::vector<std::string>& ids, bool more) override { note("out+", ids, more); }
    void handleDisappearedSystemOutputs(const std::vector<std::string>& ids, bool more) override { note("out-", ids, more); }
    void handleDefaultSystemOutChanged(const std::string& id, bool more) override { note("default", {id}, more); }

    std::vector<std::string> calls;

private:
    // Builds one line per call: "in+" with the ids "a" and "b" and more set gives "in+ a b
    // (more)". An empty id list leaves just the word in front, so a call without devices would
    // still show up.
    void note(const std::string& what, const std::vector<std::string>& ids, bool more)
    {
        std::string line = what;
        for (const auto& id : ids)
            line += " " + id;
        calls.push_back(line + (more ? " (more)" : ""));
    }
};

// Keeps the order of the list, so comparing the result with a vector checks the order as well as
// the content. The entries are dereferenced unchecked and must not be null.
template <typename List>
std::vector<std::string> ids(const List& list)
{
    std::vector<std::string> result;
    for (const auto& device : list)
        result.push_back(device->mIdentifier);
    return result;
}

// Gives each test a manager over a simulated machine that has only built-in speakers, which are
// also the default output. The device manager pointer is borrowed from the manager and must not be
// used once that is reset.
class SystemDeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        apps::reset();
        CaptureKitSimulation::reset();
        audio::reset();
        // Work that the resets or an earlier test left on the main queue runs here, before a
        // manager exists that could record it.
        DispatchSimulation::drainMainQueue();
        apps::setMainBundle("/opt/Tessaro.app");
        // The speakers and the default are set before the manager is built, so the tests can
        // compare its calls with nothing but the changes they make themselves.
        speakers = audio::addDevice(audio::builtInSpeakers());
        audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, speakers);
        manager = std::make_unique<RecordingManager>(std::make_shared<FakeAudioEngine>(journal));
        devices = manager->GetSystemDeviceManager();
    }
    void TearDown() override
    {
        // The manager goes first, so that the terminations and resets below are not handed to it.
        manager.reset();
        // The list is static and would otherwise hide applications in the next test too.
        NVTSSystemDeviceManager::setBlacklistedApps({});
        NVTSDeviceObserverAppAudio cleaner;
        cleaner.Init();
        // The test's own process is skipped by its pid, and the other running applications are
        // ended one by one.
        for (auto& app : NSWorkspace::sharedWorkspace().runningApplications())
            if (app->processIdentifier() != getpid())
                apps::terminateApplication(app->processIdentifier());
        // Drained before the simulations are reset and while the local observer still lives, so
        // notices of the terminations are handled against the state they belong to.
        DispatchSimulation::drainMainQueue();
        apps::reset();
        CaptureKitSimulation::reset();
        audio::reset();
        DispatchSimulation::drainMainQueue();
    }
    // Waits until the device notices have arrived, then runs the main queue work they caused. The
    // other order would drain a queue that is still empty. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    void settle()
    {
        ASSERT_TRUE(audio::waitForNotifications());
        DispatchSimulation::drainMainQueue();
    }

    // Declared ahead of the manager and so destroyed after it, since the fake engine inside the
    // manager is built on this journal.
    Journal journal;
    AudioObjectID speakers = 0;
    std::unique_ptr<RecordingManager> manager;
    NVTSSystemDeviceManager* devices = nullptr;
};

TEST_F(SystemDeviceManagerTest, PluggingAMicrophoneWithOutputsCallsInputsThenOutputs)
{
    auto mic = audio::norvaneMicrophone();
    const std::string uid = mic.uid;
    audio::addDevice(mic);
    settle();
    // One device with both directions gives two calls. The first carries the flag because the
    // outputs are still to follow, and the last one carries none.
    ASSERT_EQ(manager->calls.size(), 2u);
    EXPECT_EQ(manager->calls[0], "in+ " + uid + " (more)");
    EXPECT_EQ(manager->calls[1], "out+ " + uid);
}

TEST_F(SystemDeviceManagerTest, CachesGoStaleOnlyForWhatTheChangeCanAffect)
{
    // These first reads fill the caches while only the speakers exist. Without them the empty
    // answers further down would not show that a cache was used.
    EXPECT_TRUE(devices->GetSystemAudioInputs().empty());
    const auto outputsBefore = ids(devices->GetAudioOutputs(NVTSEngineItemType(0)));
    (void)devices->GetAllUserVisibleAudioOutputs();

    // The device is there, but no notice has been handled yet: the caches answer.
    audio::addDevice(audio::usbMicrophone("Desk Mic", "desk-mic"));
    // Only waits and does not drain, so the notice stays on the main queue and the device manager
    // has not handled it yet.
    ASSERT_TRUE(audio::waitForNotifications());
    EXPECT_TRUE(devices->GetSystemAudioInputs().empty());

    // An application change does not list devices again.
    devices->otherAppLaunched("com.example.Player");
    EXPECT_TRUE(devices->GetSystemAudioInputs().empty());
    EXPECT_EQ(manager->calls, std::vector<std::string>{"in+ com.example.Player"});

    // The device notice makes the input caches stale, not the outputs.
    DispatchSimulation::drainMainQueue();
    // The same read that was empty twice now finds the microphone, because draining the queue let
    // the notice be handled.
    EXPECT_EQ(ids(devices->GetSystemAudioInputs()), std::vector<std::string>{"desk-mic"});
    EXPECT_EQ(ids(devices->GetAudioOutputs(NVTSEngineItemType(0))), outputsBefore);

    // Explicit invalidation: all inputs but the virtual ones.
    (void)devices->GetVirtualAudioInputs();
    audio::addDevice(audio::virtualDevice("Loop", "loop-in"));
    ASSERT_TRUE(audio::waitForNotifications());
    devices->InvalidateAllInputsCacheExceptVirtual();
    // Still empty although the loop device exists, because the list read just before it was added
    // is kept. The next call drops that list, and the same read then gives "loop-in".
    EXPECT_TRUE(devices->GetVirtualAudioInputs().empty());
    devices->InvalidateAppVirtualAudioCache();
    EXPECT_EQ(ids(devices->GetVirtualAudioInputs()), std::vector<std::string>{"loop-in"});
}

TEST_F(SystemDeviceManagerTest, LaunchedApplicationReachesTheManagerAndBlockedOnesAreHidden)
{
    // Written in another case than the launched "com.example.chat", so the test also shows that
    // the comparison ignores case.
    NVTSSystemDeviceManager::setBlacklistedApps({"COM.Example.Chat"});
    apps::launchApplication({"com.example.Player", "Player"});
    apps::launchApplication({"com.example.chat", "Chat"});
    DispatchSimulation::drainMainQueue();
    // Blocked applications are still reported; they are only not offered.
    EXPECT_EQ(manager->calls, (std::vector<std::string>{"in+ com.example.Player", "in+ com.example.chat"}));
    EXPECT_EQ(ids(devices->GetAppAudioInputs()), std::vector<std::string>{"com.example.Player"});
    // The lookup for system inputs finds applications as well, by bundle id.
    const auto app = devices->GetSystemAudioInputWithIdentifier("com.example.Player");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->mItemType, NVTSEngineItemTypeApplicationAudio);
    EXPECT_EQ(app->mTerminalType, NVTSAudioOutputTerminalType(4));
}

TEST_F(SystemDeviceManagerTest, InputFiltersOutputListsAndLookups)
{
    audio::addDevice(audio::usbMicrophone("ARKDeviceAggregate: capture", "ark-aggregate"));
    audio::addDevice(audio::usbMicrophone("Norvane Virtual Audio 2ch", "nva"));
    audio::addDevice(audio::virtualDevice("Tessaro Stream", "NorvaneTessaroStream"));
    audio::addDevice(audio::virtualDevice("Tessaro Stream Out", "NorvaneTessaroStreamOut"));
    audio::addDevice(audio::virtualDevice("Tessaro System", "NorvaneTessaroCh1"));
    audio::addDevice(audio::norvaneMicrophone("Cirro Mic 3", "cirro-3"));
    settle();

    // Six devices were added and one remains in each of these two lists. Comparing whole vectors
    // also proves that the aggregate, the "nva" device and both stream devices were left out.
    EXPECT_EQ(ids(devices->GetVirtualAudioInputs()), std::vector<std::string>{"NorvaneTessaroCh1"});
    EXPECT_EQ(ids(devices->GetSystemAudioInputs()), std::vector<std::string>{"cirro-3"});

    const auto all = ids(devices->GetAudioOutputs(NVTSEngineItemType(0)));
    // The microphone has an output too: it is in the full list but not in the one offered to the
    // user, while the stream output is offered.
    EXPECT_NE(std::find(all.begin(), all.end(), "cirro-3"), all.end());
    const auto visible = ids(devices->GetAllUserVisibleAudioOutputs());
    EXPECT_EQ(std::find(visible.begin(), visible.end(), "cirro-3"), visible.end());
    EXPECT_NE(std::find(visible.begin(), visible.end(), "NorvaneTessaroStreamOut"), visible.end());

    // The default output is listed twice; the marked entry is last and is the one found.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.back(), "builtin-speakers@@SystemDefaultDevice@@");
    // Counts exact matches only, so the marked entry with the longer identifier is not included
    // and the plain one is found once.
    EXPECT_EQ(std::count(all.begin(), all.end(), "builtin-speakers"), 1);
    const auto defaultOutput = devices->GetSystemDefaultOutput();
    ASSERT_TRUE(defaultOutput);
    EXPECT_EQ(defaultOutput->mIdentifier, "builtin-speakers@@SystemDefaultDevice@@");
    EXPECT_TRUE(devices->GetSystemAudioOutputWithIdentifier("builtin-speakers"));
    EXPECT_FALSE(devices->GetSystemAudioOutputWithIdentifier("nowhere"));
    // A device that the input filter removes cannot be found by its identifier either, even though
    // it is plugged in.
    EXPECT_FALSE(devices->GetSystemAudioInputWithIdentifier("nva"));
}

TEST_F(SystemDeviceManagerTest, IgnoredChangesAreNotHandedOnButStillListedAfterwards)
{
    // Fills the input cache, so the last check of this part can show that the ignored change still
    // made it stale.
    EXPECT_TRUE(devices->GetSystemAudioInputs().empty());
    EXPECT_THROW(devices->performIgnoringSystemDeviceChanges([&] {
        audio::addDevice(audio::usbMicrophone("Desk Mic", "desk-mic"));
        // The queue is drained inside the ignoring span, so the notice is handled while the flag
        // is set. A failed ASSERT returns from the lambda without throwing, which makes
        // EXPECT_THROW fail as well.
        ASSERT_TRUE(audio::waitForNotifications());
        DispatchSimulation::drainMainQueue();
        throw std::runtime_error("interrupted");
    }),
                 std::runtime_error);
    // The flag is put back although the work ended with an exception.
    EXPECT_FALSE(devices->GetIsIgnoringSystemDeviceChanges());
    EXPECT_TRUE(manager->calls.empty());
    EXPECT_EQ(ids(devices->GetSystemAudioInputs()), std::vector<std::string>{"desk-mic"});

    // Application changes are handed on while ignoring.
    devices->performIgnoringSystemDeviceChanges([] { apps::launchApplication({"com.example.Player", "Player"}); });
    DispatchSimulation::drainMainQueue();
    EXPECT_EQ(manager->calls, std::vector<std::string>{"in+ com.example.Player"});
}

TEST_F(SystemDeviceManagerTest, DefaultOutputChangeAndRemovalReachTheManager)
{
    const AudioObjectID phones = audio::addDevice(audio::headphones());
    settle();
    // Drops the calls made for plugging in the headphones, so the next comparison holds only the
    // change of the default.
    manager->calls.clear();
    audio::setDefaultDevice(kAudioHardwarePropertyDefaultOutputDevice, phones);
    settle();
    // The manager gets the marked identifier of the default entry, not the plain "headphones".
    EXPECT_EQ(manager->calls, std::vector<std::string>{"default headphones@@SystemDefaultDevice@@"});
    EXPECT_EQ(devices->GetSystemDefaultOutput()->mIdentifier, "headphones@@SystemDefaultDevice@@");
    manager->calls.clear();
    audio::removeDevice(phones);
    settle();
    ASSERT_FALSE(manager->calls.empty());
    // Compares only the start of the first call, since removing the current default may bring
    // further calls after it. Calling rfind with position 0 tests for a prefix.
    EXPECT_EQ(manager->calls.front().rfind("out- headphones", 0), 0u) << manager->calls.front();
}

// The whole road: a device notice makes the caches stale before the manager lists them, so a
// plugged microphone enables its channel, with one engine push.
TEST_F(SystemDeviceManagerTest, APluggedMicrophoneEnablesItsChannel)
{
    // Writes into the same journal as the fake engine, which makes the order of engine pushes and
    // observer calls visible in one list.
    struct EnableObserver : NVTSConfigurationObserverInterface {
        explicit EnableObserver(Journal& journal) : journal(journal) {}
        void didEnableInputWithIdentifier(const std::string& id) override { journal.push_back("enabled " + id); }
        Journal& journal;
    };
    // Releases the fixture's manager, so that only the one built below reacts to the notices. The
    // devices pointer is invalid from here on.
    manager.reset();
    NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(
        [](const NVTSInputConfigurationGroup* group) { return group->GetHasAvailabeInputs(); });
    // The getter is static, so it is cleared on every way out of the test. Being declared before
    // the manager and the configuration, this object is destroyed after them.
    struct ResetGetter {
        ~ResetGetter() { NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(nullptr); }
    } resetGetter;
    auto engine = std::make_shared<FakeAudioEngine>(journal);
    auto configurationManager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    auto configuration = std::make_shared<NVTSEngineConfiguration>();
    auto group = std::make_shared<NVTSInputConfigurationGroup>("desk", "Desk");
    group->AddInput(std::make_shared<NVTSInputConfiguration>("desk-mic", "Desk Mic", NVTSEngineItemTypeSystemDevice));
    configuration->insertInput(group, 0);
    configurationManager->SetActiveConfiguration(configuration);
    auto observer = std::make_shared<EnableObserver>(journal);
    configurationManager->addConfigurationObserver(observer);
    EXPECT_FALSE(group->GetIsAvailable());
    // Forgets the pushes made by activating the configuration, so the final comparison counts only
    // what the plugged device causes.
    journal.clear();

    audio::addDevice(audio::usbMicrophone("Desk Mic", "desk-mic"));
    settle();
    EXPECT_TRUE(group->GetIsAvailable());
    // Exactly one push comes first, then the notice, which names the group "desk" and not its
    // member "desk-mic".
    EXPECT_EQ(journal, (Journal{"update", "enabled desk"}));
}

TEST(SystemDeviceManagerMoreComing, ReadsTheFlagOrFalse)
{
    bool yes = true;
    const bool* none = nullptr;
    // The values are pointers to the flag: a pointer to true gives true, while a missing key and a
    // null pointer both count as false.
    EXPECT_TRUE(NVTSSystemDeviceManager::GetMoreNotificationsComing({{"moreComing", &yes}}));
    EXPECT_FALSE(NVTSSystemDeviceManager::GetMoreNotificationsComing({}));
    EXPECT_FALSE(NVTSSystemDeviceManager::GetMoreNotificationsComing({{"moreComing", none}}));
}

}  // namespace
